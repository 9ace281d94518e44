// JPEG pictures from outside the program, decoded with libjpeg so that its
// warnings of a premature end or corrupt data refuse the picture.
#include "graphics/TarrowImage.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jerror.h>
#include <jpeglib.h>

#include "graphics/TarrowSurface.h"

namespace {

// The error manager: errors and the warnings of damaged data end the decode.
struct JpegTrap {
    jpeg_error_mgr manager;
    jmp_buf jump;
    int result;
};

[[noreturn]] void OnJpegError(j_common_ptr info)
{
    JpegTrap* trap = (JpegTrap*)info->err;
    trap->result = trap->manager.msg_code == JERR_OUT_OF_MEMORY ? TARROW_ERR_MEMORY : TARROW_ERR_FORMAT;
    longjmp(trap->jump, 1);
}

void OnJpegMessage(j_common_ptr info, int level)
{
    if (level >= 0) return;   // trace messages
    JpegTrap* trap = (JpegTrap*)info->err;
    switch (trap->manager.msg_code) {
    case JWRN_JPEG_EOF:           // premature end of the file
    case JWRN_HIT_MARKER:         // premature end of a data segment
    case JWRN_EXTRANEOUS_DATA:    // bytes before a marker
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
        trap->result = TARROW_ERR_FORMAT;
        longjmp(trap->jump, 1);
    default:
        break;
    }
}

void Quiet(j_common_ptr) {}

// The scale (n / 8) libjpeg decodes at: the smallest that still covers the box.
int ScaleEighths(int width, int height, int boxW, int boxH)
{
    for (int n = 1; n < 8; n++)
        if ((width * n + 7) / 8 >= boxW && (height * n + 7) / 8 >= boxH) return n;
    return 8;
}

}  // namespace

int TE_DecodeUntrustedJpeg(ITarrowSurfaceOwner* owner, CTarrowSurface* surface, const uint8_t* bytes, int size,
                           int64_t maxPixels, int fitWidth, int fitHeight)
{
    if (!surface || !bytes || size <= 0) {
        return TARROW_ERR_ARGUMENT;
    }
    JpegTrap trap;
    jpeg_decompress_struct info;
    memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = OnJpegError;
    trap.manager.emit_message = OnJpegMessage;
    trap.manager.output_message = Quiet;
    trap.result = TARROW_OK;
    // Held across the jump: plain pointers, freed after it.
    uint8_t* volatile rows = nullptr;
    uint8_t* volatile line = nullptr;
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        free(rows);
        free(line);
        return trap.result;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, (unsigned long)size);
    jpeg_read_header(&info, TRUE);
    const int width = (int)info.image_width, height = (int)info.image_height;
    if (width <= 0 || height <= 0 || (int64_t)width * height > maxPixels) {
        jpeg_destroy_decompress(&info);
        return TARROW_ERR_BAD_FORMAT;
    }
    // The box the picture is scaled down into, its aspect kept, never up.
    int wantW = width, wantH = height;
    if (fitWidth > 0 && fitHeight > 0 && (width > fitWidth || height > fitHeight)) {
        const double scale = std::min((double)fitWidth / width, (double)fitHeight / height);
        wantW = std::min(width, std::max(1, (int)(width * scale + 0.5)));
        wantH = std::min(height, std::max(1, (int)(height * scale + 0.5)));
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    info.scale_num = (unsigned)ScaleEighths(width, height, wantW, wantH);
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    const int w = (int)info.output_width, h = (int)info.output_height, channels = info.output_components;
    if (w <= 0 || h <= 0 || (channels != 3 && channels != 4)) {
        trap.result = TARROW_ERR_FORMAT;
        longjmp(trap.jump, 1);
    }
    rows = (uint8_t*)malloc((size_t)w * h * 3);
    line = (uint8_t*)malloc((size_t)w * channels);
    if (!rows || !line) {
        trap.result = TARROW_ERR_MEMORY;
        longjmp(trap.jump, 1);
    }
    while (info.output_scanline < info.output_height) {
        uint8_t* out = rows + (size_t)info.output_scanline * w * 3;
        JSAMPROW row = channels == 3 ? out : line;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) {
            trap.result = TARROW_ERR_FORMAT;
            longjmp(trap.jump, 1);
        }
        if (channels == 4) {
            // Adobe's CMYK is stored inverted: ink = 255 - value.
            const bool inverted = info.saw_Adobe_marker;
            for (int x = 0; x < w; x++) {
                const uint8_t* p = line + 4 * x;
                const int k = inverted ? p[3] : 255 - p[3];
                for (int c = 0; c < 3; c++) out[3 * x + c] = (uint8_t)((inverted ? p[c] : 255 - p[c]) * k / 255);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    free(line);
    line = nullptr;

    int result;
    if (w == wantW && h == wantH) {
        const CTarrowSurfaceDesc rowDesc = { w, h, w * 3, TARROW_FORMAT_RGBA8888, 0 };
        result = TE_ImportPixels(owner, rows, &rowDesc, 0, 1, surface, nullptr);
    } else {
        // The rest of the way to the box, as the gdk-pixbuf loaders go.
        GdkPixbuf* decoded =
            gdk_pixbuf_new_from_data(rows, GDK_COLORSPACE_RGB, FALSE, 8, w, h, w * 3, nullptr, nullptr);
        GdkPixbuf* scaled = decoded ? gdk_pixbuf_scale_simple(decoded, wantW, wantH, GDK_INTERP_BILINEAR) : nullptr;
        if (scaled) {
            const CTarrowSurfaceDesc rowDesc = { wantW, wantH, gdk_pixbuf_get_rowstride(scaled), TARROW_FORMAT_RGBA8888,
                                                 0 };
            result = TE_ImportPixels(owner, gdk_pixbuf_read_pixels(scaled), &rowDesc,
                                     gdk_pixbuf_get_n_channels(scaled) == 4, 1, surface, nullptr);
            g_object_unref(scaled);
        } else {
            result = TARROW_ERR_MEMORY;
        }
        if (decoded) g_object_unref(decoded);
    }
    free(rows);
    return result;
}

#include "graphics/TarrowImage.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include "graphics/TarrowPixelCodec.h"
#include "graphics/TarrowSurface.h"
#include "graphics/TarrowSurfaceOwner.h"

int TE_ImportPixels(ITarrowSurfaceOwner* owner, const uint8_t* rows, const CTarrowSurfaceDesc* rowDesc, int hasAlpha,
                    int premultiply, CTarrowSurface* surface, const CTarrowSurfaceDesc* desc)
{
    if (!rows || !rowDesc || !surface) {
        return TARROW_ERR_ARGUMENT;
    }
    if (rowDesc->format != TARROW_FORMAT_RGBA8888 && rowDesc->format != TARROW_FORMAT_ARGB8888) {
        return TARROW_ERR_BAD_FORMAT;
    }
    const int sbpp = hasAlpha ? 4 : 3;
    if (rowDesc->width <= 0 || rowDesc->height <= 0 || rowDesc->pitch < rowDesc->width * sbpp) {
        return TARROW_ERR_ARGUMENT;
    }
    CTarrowSurfaceDesc d = { rowDesc->width, rowDesc->height, 0, desc ? desc->format : 0, desc ? desc->flags : 0 };
    int result = surface->Create(owner, &d);
    if (result != TARROW_OK) {
        return result;
    }
    const TarrowPixelFormat f = surface->desc.format;
    if (f == TARROW_FORMAT_RGB565 && hasAlpha) {
        result = surface->CreateAlphaPlane();
        if (result != TARROW_OK) {
            surface->Release();
            return result;
        }
    }
    uint8_t* dst = (uint8_t*)surface->Lock(nullptr, 0);
    const int w = rowDesc->width, h = rowDesc->height;
    const int sw = surface->desc.width, sh = surface->desc.height;
    const int bpp = TE_PixelFormatBytes(f);
    const int pitch = surface->desc.pitch;
    uint8_t* plane = surface->alphaPlane;
    const uint8_t* inverse = f == TARROW_FORMAT_PAL8 ? TE_OwnerInversePalette(owner) : nullptr;
    const bool bgr = rowDesc->format == TARROW_FORMAT_ARGB8888;

    for (int y = 0; y < h; y++) {
        const uint8_t* sp = rows + (size_t)y * rowDesc->pitch;
        uint8_t* dp = dst + (size_t)y * pitch;
        for (int x = 0; x < w; x++, sp += sbpp, dp += bpp) {
            uint32_t r = bgr ? sp[2] : sp[0];
            uint32_t g = sp[1];
            uint32_t b = bgr ? sp[0] : sp[2];
            const uint32_t a = hasAlpha ? sp[3] : 255;
            if (hasAlpha && premultiply && a < 255) {
                r = (r * a) >> 8;
                g = (g * a) >> 8;
                b = (b * a) >> 8;
            }
            if (f == TARROW_FORMAT_RGBA8888) {
                dp[0] = (uint8_t)r;
                dp[1] = (uint8_t)g;
                dp[2] = (uint8_t)b;
                dp[3] = (uint8_t)a;
                continue;
            }
            const uint32_t c = (a << 24) | (r << 16) | (g << 8) | b;
            TE_WritePixelValue(f, dp, TE_ARGBToPixelValue(f, c, inverse));
            if (plane) {
                plane[(size_t)y * sw + x] = (uint8_t)a;
            }
        }
        // right-hand padding of a power-of-two surface
        if (sw > w) {
            memset(dp, 0, (size_t)(sw - w) * bpp);
            if (plane) {
                memset(plane + (size_t)y * sw + w, 0, (size_t)(sw - w));
            }
        }
    }
    for (int y = h; y < sh; y++) {
        memset(dst + (size_t)y * pitch, 0, (size_t)pitch);
        if (plane) {
            memset(plane + (size_t)y * sw, 0, (size_t)sw);
        }
    }
    surface->Unlock();
    return TARROW_OK;
}

namespace {

// 7 for a loader that ran out of memory, else 4; frees the error.
int DecodeFailure(GError* error)
{
    const bool memory =
        error && error->domain == GDK_PIXBUF_ERROR && error->code == GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    if (error) {
        g_error_free(error);
    }
    return memory ? TARROW_ERR_MEMORY : TARROW_ERR_FORMAT;
}

// Imports a decoded image of 8-bit RGB or RGBA into `surface`; 4 for other layouts.
int ImportPixbuf(ITarrowSurfaceOwner* owner, GdkPixbuf* image, CTarrowSurface* surface, const CTarrowSurfaceDesc* desc)
{
    const int channels = gdk_pixbuf_get_n_channels(image);
    if (gdk_pixbuf_get_colorspace(image) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(image) != 8 ||
        (channels != 3 && channels != 4)) {
        return TARROW_ERR_FORMAT;
    }
    const CTarrowSurfaceDesc rowDesc = { gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image),
                                         gdk_pixbuf_get_rowstride(image), TARROW_FORMAT_RGBA8888, 0 };
    return TE_ImportPixels(owner, gdk_pixbuf_read_pixels(image), &rowDesc, channels == 4 ? 1 : 0, 1, surface, desc);
}

}

int TE_DecodeImageBytes(ITarrowSurfaceOwner* owner, const CTarrowSurfaceDesc* desc, CTarrowSurface* surface,
                        const uint8_t* bytes, int size)
{
    if (!bytes || size <= 0 || !surface) {
        return TARROW_ERR_ARGUMENT;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes, size, nullptr);
    if (!stream) {
        return TARROW_ERR_MEMORY;
    }
    GError* error = nullptr;
    GdkPixbuf* image;
    const int w = desc ? desc->width : 0, h = desc ? desc->height : 0;
    if (w != 0 || h != 0) {
        // gdk-pixbuf takes -1 for a dimension it may choose itself
        image = gdk_pixbuf_new_from_stream_at_scale(stream, w > 0 ? w : -1, h > 0 ? h : -1, FALSE, nullptr, &error);
    } else {
        image = gdk_pixbuf_new_from_stream(stream, nullptr, &error);
    }
    g_input_stream_close(stream, nullptr, nullptr);
    g_object_unref(stream);
    if (!image) {
        return DecodeFailure(error);
    }
    if (error) {
        g_error_free(error);
    }
    const int result = ImportPixbuf(owner, image, surface, desc);
    g_object_unref(image);
    return result;
}

namespace {

// What the size-prepared step checks and asks for: the pixel limit of the header,
// and the box a picture is scaled down into (0 x 0: its own size).
struct PixelLimit {
    int64_t maxPixels;
    int fitWidth;
    int fitHeight;
    int refused;
};

void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data)
{
    PixelLimit* limit = (PixelLimit*)data;
    if (width <= 0 || height <= 0 || (int64_t)width * height > limit->maxPixels) {
        limit->refused = 1;
        // a size of 0 x 0 stops the loader before it allocates the pixels
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    if (limit->fitWidth <= 0 || limit->fitHeight <= 0 || (width <= limit->fitWidth && height <= limit->fitHeight)) {
        return;
    }
    // The aspect kept, never scaled up.
    const double scale = std::min((double)limit->fitWidth / width, (double)limit->fitHeight / height);
    const int w = std::max(1, (int)(width * scale + 0.5));
    const int h = std::max(1, (int)(height * scale + 0.5));
    gdk_pixbuf_loader_set_size(loader, std::min(w, (int)width), std::min(h, (int)height));
}

// "png" or "jpeg" by the signature, else null.
const char* PictureType(const uint8_t* bytes, int size)
{
    static const uint8_t png[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    if (size >= 8 && memcmp(bytes, png, 8) == 0) {
        return "png";
    }
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return "jpeg";
    }
    return nullptr;
}

// A piece of the picture's bytes that goes to the loader.
struct ByteRun {
    int at;
    int size;
};

// The pieces of a PNG that reach the loader: the signature and every chunk up to
// and including IEND, less the ancillary chunks other than tRNS (the only one that
// changes the pixels). Texts, profiles and the like only cost time, and their
// compressed forms inflate to far more than they take. 4 when a chunk runs past
// the end of the data or the data ends before IEND.
int PngRuns(const uint8_t* d, int n, std::vector<ByteRun>& runs)
{
    runs.assign(1, ByteRun{ 0, 8 });
    int i = 8;
    for (;;) {
        if (n - i < 12) {
            return TARROW_ERR_FORMAT;
        }
        const uint32_t length = (uint32_t)d[i] << 24 | (uint32_t)d[i + 1] << 16 | (uint32_t)d[i + 2] << 8 | d[i + 3];
        if (length > (uint32_t)(n - i - 12)) {
            return TARROW_ERR_FORMAT;
        }
        const uint8_t* type = d + i + 4;
        const int whole = 12 + (int)length;
        if (!(type[0] & 0x20) || memcmp(type, "tRNS", 4) == 0) {
            ByteRun& last = runs.back();
            if (last.at + last.size == i) {
                last.size += whole;
            } else {
                runs.push_back(ByteRun{ i, whole });
            }
        }
        i += whole;
        if (memcmp(type, "IEND", 4) == 0) {
            return TARROW_OK;
        }
    }
}

// A JPEG's markers walked with the entropy-coded data skipped: its scans, the
// pixels and components its frame header claims, and whether its end marker
// came before the data ran out.
struct JpegShape {
    int scans;
    int64_t pixels;
    int components;
    bool ended;
};

JpegShape JpegWalk(const uint8_t* d, int n)
{
    JpegShape shape = { 0, 0, 0, false };
    int i = 2;
    while (i + 2 <= n) {
        const uint8_t m = d[i + 1];
        if (d[i] != 0xFF || m == 0xFF) {
            i++;   // entropy-coded data or fill
        } else if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            i += 2;   // stuffed zero, TEM, restart
        } else if (m == 0xD9) {
            shape.ended = true;
            break;
        } else if (i + 4 > n) {
            break;
        } else {
            // Every scan costs the decoder a pass over its components' blocks.
            shape.scans += m == 0xDA;
            const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
            if (frame && shape.pixels == 0 && i + 10 <= n) {
                shape.pixels = (int64_t)(d[i + 5] << 8 | d[i + 6]) * (d[i + 7] << 8 | d[i + 8]);
                shape.components = d[i + 9];
            }
            i += 2 + (d[i + 2] << 8 | d[i + 3]);
        }
    }
    return shape;
}

// Whether a frame of that many components and pixels may have that many
// scans, each a pass of the decoder over its components' blocks (up to about
// 1.3 ms at 2048 x 2048). Encoders' progressive scripts take a few scans per
// component: libjpeg's 2 + 4 n for n components up to four (10 for YCbCr) and
// 6 n past four, mozjpeg's at most 6 for grey and 16 for YCbCr, jpegli's 1 + 4
// per component, Photoshop's 3 to 5; 2 + 6 per component pass at any size.
// Hand-written scripts may take more: they pass while scans times pixels
// stays within the passes of such a script over a picture of the largest
// size (at most 100 scans). Either way the scans cost less than the entropy
// data of a legal 4 MiB picture.
const int kMaxJpegScans = 100;
const int64_t kMaxJpegScanPixels = 16 * (int64_t)TARROW_PICTURE_MAX_PIXELS;

bool JpegScansAllowed(int scans, int components, int64_t pixels)
{
    return scans <= 2 + 6 * components || (scans <= kMaxJpegScans && scans * pixels <= kMaxJpegScanPixels);
}

}

namespace {

uint32_t ReadU32BE(const uint8_t* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The checks that need no decoding, with the pieces of the picture that go
// to the loader: TE_CheckUntrustedImage's results, and its type.
int Inspect(const uint8_t* bytes, int size, int64_t maxPixels, std::vector<ByteRun>& runs, const char** typeOut)
{
    if (!bytes || size <= 0) {
        return TARROW_ERR_ARGUMENT;
    }
    const char* type = PictureType(bytes, size);
    if (!type) {
        return TARROW_ERR_UNSUPPORTED;
    }
    if (size > TARROW_PICTURE_MAX_BYTES) {
        return TARROW_ERR_BAD_FORMAT;
    }
    if (type[0] == 'j') {
        const JpegShape shape = JpegWalk(bytes, size);
        if (!JpegScansAllowed(shape.scans, shape.components, shape.pixels) || shape.pixels > maxPixels) {
            return TARROW_ERR_BAD_FORMAT;
        }
        if (!shape.ended) {
            return TARROW_ERR_FORMAT;
        }
        runs.assign(1, ByteRun{ 0, size });
    } else {
        // The header's size, when the first chunk is one.
        if (size >= 24 && memcmp(bytes + 12, "IHDR", 4) == 0) {
            // Two 32-bit sides: their product fits 64 bits only unsigned.
            const uint64_t pixels = (uint64_t)ReadU32BE(bytes + 16) * ReadU32BE(bytes + 20);
            if (pixels == 0 || maxPixels <= 0 || pixels > (uint64_t)maxPixels) {
                return TARROW_ERR_BAD_FORMAT;
            }
        }
        if (PngRuns(bytes, size, runs) != TARROW_OK) {
            return TARROW_ERR_FORMAT;
        }
    }
    *typeOut = type;
    return TARROW_OK;
}

}

int TE_CheckUntrustedImage(const uint8_t* bytes, int size, int64_t maxPixels)
{
    std::vector<ByteRun> runs;
    const char* type = nullptr;
    return Inspect(bytes, size, maxPixels, runs, &type);
}

int TE_DecodeUntrustedImage(ITarrowSurfaceOwner* owner, CTarrowSurface* surface, const uint8_t* bytes, int size,
                            int64_t maxPixels, int fitWidth, int fitHeight)
{
    if (!surface) {
        return TARROW_ERR_ARGUMENT;
    }
    std::vector<ByteRun> runs;
    const char* type = nullptr;
    const int inspected = Inspect(bytes, size, maxPixels, runs, &type);
    if (inspected != TARROW_OK) {
        return inspected;
    }
    if (type[0] == 'j') {
        return TE_DecodeUntrustedJpeg(owner, surface, bytes, size, maxPixels, fitWidth, fitHeight);
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
    if (!loader) {
        return TARROW_ERR_UNSUPPORTED;
    }
    PixelLimit limit = { maxPixels, fitWidth, fitHeight, 0 };
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &limit);
    GError* error = nullptr;
    bool written = true;
    for (size_t i = 0; written && !limit.refused && i < runs.size(); i++) {
        written = gdk_pixbuf_loader_write(loader, bytes + runs[i].at, (gsize)runs[i].size, &error) != FALSE;
    }
    // closed even after a failed write, which the loader expects before it goes
    written = gdk_pixbuf_loader_close(loader, written ? &error : nullptr) != FALSE && written;
    int result;
    if (limit.refused) {
        result = TARROW_ERR_BAD_FORMAT;
        if (error) {
            g_error_free(error);
        }
    } else if (!written) {
        result = DecodeFailure(error);
    } else {
        if (error) {
            g_error_free(error);
        }
        GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader);
        result = image ? ImportPixbuf(owner, image, surface, nullptr) : TARROW_ERR_FORMAT;
    }
    g_object_unref(loader);
    return result;
}

#include "graphics/TarrowImage.h"

#include <stdlib.h>
#include <string.h>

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
        const bool memory = error && error->domain == GDK_PIXBUF_ERROR &&
                            error->code == GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
        if (error) {
            g_error_free(error);
        }
        return memory ? TARROW_ERR_MEMORY : TARROW_ERR_FORMAT;
    }
    if (error) {
        g_error_free(error);
    }
    const int channels = gdk_pixbuf_get_n_channels(image);
    int result = TARROW_ERR_FORMAT;
    if (gdk_pixbuf_get_colorspace(image) == GDK_COLORSPACE_RGB && gdk_pixbuf_get_bits_per_sample(image) == 8 &&
        (channels == 3 || channels == 4)) {
        const CTarrowSurfaceDesc rowDesc = { gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image),
                                             gdk_pixbuf_get_rowstride(image), TARROW_FORMAT_RGBA8888, 0 };
        result = TE_ImportPixels(owner, gdk_pixbuf_read_pixels(image), &rowDesc, channels == 4 ? 1 : 0, 1, surface,
                                 desc);
    }
    g_object_unref(image);
    return result;
}

// The surface's paths through the X server: pixmap lock and system-font text.
#include "graphics/TarrowSurface.h"

#include <stdlib.h>
#include <string.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdk.h>
#include <glib.h>
#include <pango/pango.h>

#include "core/TarrowMath.h"
#include "core/TarrowString.h"
#include "graphics/TarrowPixelCodec.h"
#include "graphics/TarrowSurfaceOwner.h"

namespace {

// Also serves as the list of formats that can be locked: LockPixmap gives up on a depth of 0.
int PixmapDepth(TarrowPixelFormat f)
{
    switch (f) {
    case 1: return 8;
    case 2: case 3: case 4: return 16;
    case 5: return 24;
    case 6: case 7: return 32;
    default: return 0;
    }
}

// An X image over pixel memory in the surface's layout (least significant byte
// first, bits per pixel = depth). False when Xlib refuses the layout.
bool WrapImage(XImage* img, TarrowPixelFormat f, int w, int h, int pitch, uint8_t* data)
{
    // The image only borrows data and lives in the caller's variable. It must not go to
    // XDestroyImage, which would free both.
    memset(img, 0, sizeof *img);
    img->width = w;
    img->height = h;
    img->format = ZPixmap;
    img->data = (char*)data;
    img->byte_order = LSBFirst;
    img->bitmap_unit = 8;
    img->bitmap_bit_order = LSBFirst;
    img->bitmap_pad = 8;
    img->depth = PixmapDepth(f);
    img->bytes_per_line = pitch;
    // Format 5 is described as packed 24-bit pixels; Xlib converts in XPutImage when the server
    // keeps that depth in another layout.
    img->bits_per_pixel = PixmapDepth(f);
    return XInitImage(img) != 0;
}

// Surface raw value of an X pixel value (format 5 is stored r, g, b in memory,
// which an LSB-first 24-bit X pixel reads as r | g << 8 | b << 16).
uint32_t XToRaw(TarrowPixelFormat f, uint32_t v)
{
    // Swaps the lowest and the third byte and keeps the middle one: 0x332211 becomes 0x112233. The
    // other formats have the same value on both sides.
    return f == 5 ? ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16) : v;
}

}

// Copies the surface into a new server pixmap for X drawing. From then on the drawing lands in the
// pixmap, and pixels does not show it until UnlockPixmap copies it back.
int CTarrowSurface::LockPixmap(void** handle)
{
    if (!pixels) {
        return TARROW_ERR_EMPTY;
    }
    // One lock at a time: a second call fails and leaves the first one's pixmap and GC in place.
    if (xPixmap || xGC) {
        return TARROW_ERR_PIXMAP_LOCKED;
    }
    Display* dpy = (Display*)TE_OwnerDisplay(owner);
    const int depth = PixmapDepth(desc.format);
    if (!dpy || !depth || desc.width <= 0 || desc.height <= 0) {
        return TARROW_ERR_PIXMAP_FAILED;
    }
    const Pixmap pix = XCreatePixmap(dpy, RootWindow(dpy, DefaultScreen(dpy)), (unsigned)desc.width,
                                     (unsigned)desc.height, (unsigned)depth);
    GC gc = pix ? XCreateGC(dpy, pix, 0, nullptr) : nullptr;
    if (!pix || !gc) {
        if (pix) {
            XFreePixmap(dpy, pix);
        }
        return TARROW_ERR_PIXMAP_FAILED;
    }
    XImage img;
    if (WrapImage(&img, desc.format, desc.width, desc.height, desc.pitch, pixels)) {
        XPutImage(dpy, pix, gc, &img, 0, 0, 0, 0, (unsigned)desc.width, (unsigned)desc.height);
    }
    xPixmap = pix;
    xGC = gc;
    if (handle) {
        *handle = gc;
    }
    // The address is kept, not just the value: UnlockPixmap writes null through it, so the
    // caller's variable must still exist then.
    xLockHandle = handle;
    return TARROW_OK;
}

void CTarrowSurface::UnlockPixmap()
{
    Display* dpy = (Display*)TE_OwnerDisplay(owner);
    // Without a lock there is nothing to copy back or free, so an extra call changes nothing.
    if (!xPixmap || !dpy) {
        return;
    }
    XSync(dpy, False);
    XImage* img = XGetImage(dpy, xPixmap, 0, 0, (unsigned)desc.width, (unsigned)desc.height, AllPlanes, ZPixmap);
    if (img && pixels) {
        const int bpp = TE_PixelFormatBytes(desc.format);
        // Rows can be copied whole only when the server's image has the surface's own layout. A
        // server that holds depth 24 in 32-bit pixels sends format 5 through the pixel loop below.
        if (img->bits_per_pixel == bpp * 8 && img->byte_order == LSBFirst) {
            // Xlib pads its rows by its own rule, so the shorter row counts: a pitch of 6 against
            // 8 bytes per line copies 6, and neither buffer is overrun.
            const int n = desc.pitch < img->bytes_per_line ? desc.pitch : img->bytes_per_line;
            for (int y = 0; y < desc.height; y++) {
                memcpy(pixels + (size_t)y * desc.pitch, img->data + (size_t)y * img->bytes_per_line, (size_t)n);
            }
        } else {
            for (int y = 0; y < desc.height; y++) {
                for (int x = 0; x < desc.width; x++) {
                    TE_WritePixelValue(desc.format, pixels + (size_t)y * desc.pitch + (size_t)x * bpp,
                                       XToRaw(desc.format, (uint32_t)XGetPixel(img, x, y)));
                }
            }
        }
    }
    if (img) {
        // This image came from XGetImage, so its data is freed along with it, unlike one set up by
        // WrapImage.
        XDestroyImage(img);
    }
    XFreePixmap(dpy, xPixmap);
    if (xGC) {
        XFreeGC(dpy, (GC)xGC);
    }
    xPixmap = 0;
    xGC = nullptr;
    if (xLockHandle) {
        *xLockHandle = nullptr;
    }
    xLockHandle = nullptr;
}

// Takes the drawable's size, not its contents: the new surface starts zeroed. The size chosen is
// also written back into the caller's d.
int CTarrowSurface::CreateFromDrawable(ITarrowSurfaceOwner* app, CTarrowSurfaceDesc* d, unsigned long drawable)
{
    if (!drawable || !d) {
        return TARROW_ERR_ARGUMENT;
    }
    Display* dpy = (Display*)TE_OwnerDisplay(app);
    if (!dpy) {
        return TARROW_ERR_PLATFORM;
    }
    Window root;
    int gx, gy;
    unsigned int dw = 0, dh = 0, border, depth;
    // Both sides are divisors in the aspect computation below, so an empty drawable is refused
    // here.
    if (!XGetGeometry(dpy, drawable, &root, &gx, &gy, &dw, &dh, &border, &depth) || dw == 0 || dh == 0) {
        return TARROW_ERR_PLATFORM;
    }
    if (d->flags & TARROW_SURFACE_KEEP_ASPECT) {
        if (d->width == 0 && d->height == 0) {
            d->width = (int)dw;
            d->height = (int)dh;
        } else if (d->height < d->width) {
            d->height = (int)((double)dh * d->width / dw);
        } else {
            d->width = (int)((double)dw * d->height / dh);
        }
        // Odd widths go up by one, 321 to 322, without the height being derived again.
        if (d->width & 1) {
            d->width++;
        }
    }
    // Also catches a derived side that was cut to 0: a 1000x1 drawable at width 100 gives height
    // 0, and the surface then takes the full 1000x1.
    if (d->width == 0 || d->height == 0) {
        d->width = (int)dw;
        d->height = (int)dh;
    }
    const int result = Create(app, d);
    if (result != TARROW_OK) {
        return result;
    }
    memset(pixels, 0, (size_t)byteSize);
    void* handle = nullptr;
    if (LockPixmap(&handle) == TARROW_OK) {
        UnlockPixmap();
    }
    return TARROW_OK;
}

// Draws with Pango on a GDK canvas between two copies: surface pixmap to canvas, text, canvas to
// pixmap. Returns the text's height in pixels, or 0 when nothing could be done. With
// TARROW_TEXT_MEASURE both copies and the drawing are left out and only rect->bottom is set.
int CTarrowSurface::DrawSystemText(CTarrowRect* rect, const CTarrowString& fontName, int fontSize,
                                   const CTarrowString& text, uint32_t color, int flags)
{
    if (text.IsEmpty() || !rect || !pixels) {
        return 0;
    }
    Display* dpy = (Display*)TE_OwnerDisplay(owner);
    GdkWindow* root = gdk_get_default_root_window();
    if (!dpy || !root) {
        return 0;
    }
    // A lock the caller already holds is used and left in place; pixels then gets the text when
    // the caller unlocks.
    const bool lockedHere = xPixmap == 0;
    void* handle = nullptr;
    if (lockedHere && LockPixmap(&handle) != TARROW_OK) {
        return 0;
    }
    const TarrowPixelFormat f = desc.format;
    const int w = desc.width, h = desc.height, bpp = TE_PixelFormatBytes(f);
    const bool measure = (flags & TARROW_TEXT_MEASURE) != 0;
    const uint32_t* palette = f == 1 ? TE_OwnerPalette(owner) : nullptr;

    // Depth -1 takes the root window's depth. X copies areas only between drawables of equal
    // depth, which is why the surface's pixels travel through client memory.
    GdkPixmap* canvas = gdk_pixmap_new(root, w, h, -1);
    GdkColormap* colormap = gdk_colormap_get_system();
    gdk_drawable_set_colormap(canvas, colormap);
    XSync(dpy, False);
    if (!measure) {
        // the surface's pixmap into the canvas, pixel by pixel
        XImage* img = XGetImage(dpy, xPixmap, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
        GdkPixbuf* rgb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
        if (img && rgb) {
            uint8_t* out = gdk_pixbuf_get_pixels(rgb);
            const int stride = gdk_pixbuf_get_rowstride(rgb);
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) {
                    const uint32_t c = TE_PixelValueToARGB(f, XToRaw(f, (uint32_t)XGetPixel(img, x, y)), palette);
                    uint8_t* p = out + (size_t)y * stride + (size_t)x * 3;
                    p[0] = (uint8_t)(c >> 16);
                    p[1] = (uint8_t)(c >> 8);
                    p[2] = (uint8_t)c;
                }
            }
            gdk_draw_pixbuf(canvas, nullptr, rgb, 0, 0, 0, 0, w, h, GDK_RGB_DITHER_NONE, 0, 0);
        }
        if (rgb) {
            g_object_unref(rgb);
        }
        if (img) {
            XDestroyImage(img);
        }
    }

    PangoContext* context = gdk_pango_context_get();
    PangoLayout* layout = pango_layout_new(context);
    const int nameLength = fontName.GetLength();
    char* name = (char*)g_malloc((size_t)nameLength + 1);
    fontName.ToChars(name);
    // Pango reads the trailing number as the size in points: "Sans" and 12 become "Sans 12".
    char* descText = g_strdup_printf("%s %d", name, fontSize);
    PangoFontDescription* font = pango_font_description_from_string(descText);
    pango_layout_set_font_description(layout, font);
    // In 64 bits: a width of more than 2^21 pixels overflows an int in Pango units.
    pango_layout_set_width(layout, TE_SaturateInt(((int64_t)rect->right - rect->left) * PANGO_SCALE));
    // Lines break between words, and inside a word only when it does not fit a line by itself.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, (flags & TARROW_BLIT_CENTER_X)  ? PANGO_ALIGN_CENTER
                                       : (flags & TARROW_TEXT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                                     : PANGO_ALIGN_LEFT);
    // The result is null for invalid UTF-16; the layout then holds an empty text.
    gchar* utf8 = g_utf16_to_utf8((const gunichar2*)text.GetBuffer(), text.GetLength(), nullptr, nullptr, nullptr);
    pango_layout_set_text(layout, utf8 ? utf8 : "", -1);
    int height = 0;
    pango_layout_get_pixel_size(layout, nullptr, &height);

    if (measure) {
        rect->bottom = TE_SaturateInt((int64_t)rect->top + height);
    } else {
        GdkGC* gc = gdk_gc_new(canvas);
        GdkColor fg;
        fg.pixel = 0;
        // GDK colours have 16 bits per channel; 257 spreads the byte over both halves, so 0x80
        // becomes 0x8080 and 0xFF becomes 0xFFFF. The alpha of color is not used.
        fg.red = (guint16)(((color >> 16) & 0xFF) * 257);
        fg.green = (guint16)(((color >> 8) & 0xFF) * 257);
        fg.blue = (guint16)((color & 0xFF) * 257);
        gdk_draw_layout_with_colors(canvas, gc, rect->left, rect->top, layout, &fg, nullptr);
        g_object_unref(gc);
        // The drawing must have reached the canvas before it is read back.
        gdk_flush();
        // the canvas back into the surface's pixmap, pixel by pixel; alpha is kept
        GdkPixbuf* back = gdk_pixbuf_get_from_drawable(nullptr, canvas, colormap, 0, 0, 0, 0, w, h);
        // A buffer of its own with the surface's pitch; pixels is left alone here because the
        // alpha is still read from it, and UnlockPixmap fills it later.
        uint8_t* raw = (uint8_t*)malloc((size_t)desc.pitch * h);
        if (back && raw) {
            const uint8_t* in = gdk_pixbuf_get_pixels(back);
            const int stride = gdk_pixbuf_get_rowstride(back);
            const int channels = gdk_pixbuf_get_n_channels(back);
            const uint8_t* inverse = f == 1 ? TE_OwnerInversePalette(owner) : nullptr;
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) {
                    const uint8_t* p = in + (size_t)y * stride + (size_t)x * channels;
                    uint8_t* q = pixels + (size_t)y * desc.pitch + (size_t)x * bpp;
                    // The canvas has no alpha, so it comes from the surface's memory: 0x80123456
                    // there and pure red on the canvas give 0x80FF0000.
                    const uint32_t alpha = TE_PixelFormatHasAlpha(f) ? TE_ReadPixelValue(f, q) & 0xFF000000u
                                                                     : 0xFF000000u;
                    const uint32_t c = alpha | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
                    TE_WritePixelValue(f, raw + (size_t)y * desc.pitch + (size_t)x * bpp,
                                       TE_ARGBToPixelValue(f, c, inverse));
                }
            }
            XImage img;
            if (WrapImage(&img, f, w, h, desc.pitch, raw)) {
                XPutImage(dpy, xPixmap, (GC)xGC, &img, 0, 0, 0, 0, (unsigned)w, (unsigned)h);
            }
        }
        free(raw);
        if (back) {
            g_object_unref(back);
        }
    }
    g_free(utf8);
    pango_font_description_free(font);
    g_free(descText);
    g_free(name);
    g_object_unref(layout);
    g_object_unref(context);
    g_object_unref(canvas);
    // Ending the lock is what brings the text from the pixmap into pixels.
    if (lockedHere) {
        UnlockPixmap();
    }
    return height;
}

/*
 * Reads an X display's root window into packed 8-bit RGB, looks up single pixels in it and writes
 * it as a PNG. Capture works out each channel's place from the image's colour masks and scales it
 * to 8 bits, so that displays of different depths end in one format. Pixel and Save use what the
 * last successful Capture left, since a failed one returns before it touches the stored picture.
 */
#include "XScreenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {
// The position and width of a mask's bits.
void MaskShift(unsigned long mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    // A zero mask has no set bit to stop the next loop.
    if (!mask) return;
    // A mask of 0xF800 gives shift 11 and then 5 bits.
    while (!(mask & 1)) { mask >>= 1; shift++; }
    while (mask & 1) { mask >>= 1; bits++; }
}

uint8_t Channel(unsigned long pixel, int shift, int bits)
{
    // Also keeps the division below from dividing by zero.
    if (bits <= 0) return 0;
    const unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
    // Stretches the channel's full range to 255: of 5 bits, 31 gives 255 and 16 gives 4080 / 31 =
    // 131.
    return (uint8_t)(v * 255 / ((1ul << bits) - 1));
}
}

int XScreenshot::Capture(const char* displayName)
{
    Display* d = XOpenDisplay(displayName);
    if (!d) return 0;
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    int ok = 0;
    if (XGetWindowAttributes(d, root, &a)) {
        XImage* image = XGetImage(d, root, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
        if (image) {
            int rs, rb, gs, gb, bs, bb;
            MaskShift(image->red_mask, rs, rb);
            MaskShift(image->green_mask, gs, gb);
            MaskShift(image->blue_mask, bs, bb);
            width = a.width;
            height = a.height;
            rgb.assign((size_t)width * height * 3, 0);
            for (int y = 0; y < height; y++) {
                for (int x = 0; x < width; x++) {
                    const unsigned long p = XGetPixel(image, x, y);
                    uint8_t* out = &rgb[((size_t)y * width + x) * 3];
                    out[0] = Channel(p, rs, rb);
                    out[1] = Channel(p, gs, gb);
                    out[2] = Channel(p, bs, bb);
                }
            }
            XDestroyImage(image);
            ok = 1;
        }
    }
    XCloseDisplay(d);
    return ok;
}

uint32_t XScreenshot::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = &rgb[((size_t)y * width + x) * 3];
    return ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
}

int XScreenshot::Save(const std::string& path) const
{
    if (width <= 0 || height <= 0) return 0;
    // The pixbuf uses rgb's memory without copying or freeing it, so rgb has to stay as it is
    // until the unref. Rows are width * 3 bytes, with no padding.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, width, height,
                                                 width * 3, nullptr, nullptr);
    if (!pixbuf) return 0;
    GError* error = nullptr;
    // The null ends the variable list of save options.
    const gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, (const char*)nullptr);
    if (error) g_error_free(error);
    g_object_unref(pixbuf);
    return saved ? 1 : 0;
}

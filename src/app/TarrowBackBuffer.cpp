// Software presentation through an X shared-memory back buffer.
#include "app/TarrowApplication.h"

#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "graphics/TarrowPixelCodec.h"

namespace {

// The segment of one back buffer. The image's rows (in the visual's layout) come
// first; when the surface's format is not the visual's layout, the surface's pixels
// follow them and are converted into the image on every present.
struct SBackBufferSegment {
    // XShmCreateImage stores the address of info in obdata. Casting that back to the whole segment
    // works only while info is the first member.
    XShmSegmentInfo info;   // first: the image's obdata points here
    int direct;             // the surface's pixels are the image's
};

// Written by CatchXError and read by CreateBackBuffer once XSync has returned.
int g_xError = 0;

// Replaces Xlib's default handler, which would end the process, while a failing attach is still
// recoverable. The stored value is never 0, so 0 reliably means no error.
int CatchXError(Display*, XErrorEvent* e)
{
    g_xError = e->error_code ? e->error_code : 1;
    return 0;
}

// 1 when a surface format's memory already is the image's layout.
int IsDirectLayout(TarrowPixelFormat f, const XImage* img)
{
    // The masks below describe whole pixel values, so they match the surface's bytes only in a
    // least-significant-byte-first image.
    if (img->byte_order != LSBFirst) return 0;
    if (img->bits_per_pixel == 32 && img->green_mask == 0xFF00) {
        if (f == TARROW_FORMAT_ARGB8888) return img->red_mask == 0xFF0000 && img->blue_mask == 0xFF;
        if (f == TARROW_FORMAT_RGBA8888) return img->red_mask == 0xFF && img->blue_mask == 0xFF0000;
    }
    if (img->bits_per_pixel == 16 && f == TARROW_FORMAT_RGB565) {
        return img->red_mask == 0xF800 && img->green_mask == 0x7E0 && img->blue_mask == 0x1F;
    }
    return 0;
}

struct ChannelMap {
    int shift;
    int bits;
};

// Splits a channel mask into position and width: 0xF800 gives shift 11 and 5 bits.
ChannelMap MapOf(unsigned long mask)
{
    ChannelMap m = { 0, 0 };
    // A zero mask has no set bit to stop at, so the first loop would never end.
    if (!mask) return m;
    while (!(mask & 1)) {
        mask >>= 1;
        m.shift++;
    }
    while (mask & 1) {
        mask >>= 1;
        m.bits++;
    }
    return m;
}

inline unsigned long Place(uint32_t c8, const ChannelMap& m)
{
    // Channels narrower than 8 bits lose their low bits and wider ones are shifted up. For 5 bits
    // at shift 11, 0xFF becomes 31 and then 0xF800; for 10 bits it becomes 0x3FC.
    const unsigned long v = m.bits >= 8 ? (unsigned long)c8 << (m.bits - 8) : c8 >> (8 - m.bits);
    return v << m.shift;
}

// The surface's pixels into the image, through their colours.
void ConvertInto(XImage* img, CTarrowSurface& s, const uint32_t* palette)
{
    const TarrowPixelFormat f = s.desc.format;
    const int bpp = TE_PixelFormatBytes(f);
    const ChannelMap r = MapOf(img->red_mask), g = MapOf(img->green_mask), b = MapOf(img->blue_mask);
    for (int y = 0; y < s.desc.height; y++) {
        const uint8_t* src = s.pixels + (size_t)y * s.desc.pitch;
        uint8_t* dst = (uint8_t*)img->data + (size_t)y * img->bytes_per_line;
        for (int x = 0; x < s.desc.width; x++, src += bpp) {
            // Going through ARGB lets one loop serve every surface format; the palette matters for
            // indexed pixels.
            const uint32_t c = TE_PixelValueToARGB(f, TE_ReadPixelValue(f, src), palette);
            const unsigned long v = Place((c >> 16) & 0xFF, r) | Place((c >> 8) & 0xFF, g) | Place(c & 0xFF, b);
            switch (img->bits_per_pixel) {
            case 32: memcpy(dst + (size_t)x * 4, &v, 4); break;
            case 16: {
                const uint16_t w = (uint16_t)v;
                memcpy(dst + (size_t)x * 2, &w, 2);
                break;
            }
            // Other pixel sizes take the slower Xlib call, which knows the image's layout.
            default: XPutPixel(img, x, y, v); break;
            }
        }
    }
}

}

// Makes the shared segment, attaches it on both sides and wraps its pixels as backBuffer. Each
// failure undoes the steps taken so far. The arguments are checked before the old buffer is
// released, so a bad format or size leaves that buffer in place.
int ITarrowApplication::CreateBackBuffer(TarrowPixelFormat format)
{
    if (format == TARROW_FORMAT_DEFAULT) format = TARROW_FORMAT_RGBA8888;
    int w = clientRect.right - clientRect.left, h = clientRect.bottom - clientRect.top;
    // The width is made even before any halving: 801 becomes 800, or 400 at half size. An unset
    // displayMode receives the size before halving.
    if (w & 1) w -= 1;
    if (displayMode.width == 0) displayMode.width = w;
    if (displayMode.height == 0) displayMode.height = h;
    if (displayMode.flags & TARROW_MODE_HALF_BACKBUFFER) {
        w /= 2;
        h /= 2;
    }
    // A matching buffer is kept with its contents, and presentCallback stays as it was.
    if (shmImage && backBuffer.pixels && backBuffer.desc.width == w && backBuffer.desc.height == h &&
        backBuffer.desc.format == format) {
        return TARROW_OK;
    }
    const int rowBytes = w * TE_PixelFormatBytes(format);
    if (!TE_IsPixelFormat(format)) return TARROW_ERR_BAD_FORMAT;
    if (w <= 0 || h <= 0) return TARROW_ERR_ARGUMENT;
    if (!display || !XShmQueryExtension(display)) return TARROW_ERR_PLATFORM;
    ReleaseBackBuffer();

    SBackBufferSegment* seg = new SBackBufferSegment;
    memset(seg, 0, sizeof *seg);
    // 0 is a valid segment id, so -1 marks that there is none.
    seg->info.shmid = -1;
    XImage* img = XShmCreateImage(display, DefaultVisual(display, screen), (unsigned)DefaultDepth(display, screen),
                                  ZPixmap, nullptr, &seg->info, (unsigned)w, (unsigned)h);
    if (!img) {
        delete seg;
        return TARROW_ERR_PLATFORM;
    }
    seg->direct = IsDirectLayout(format, img);
    const size_t imageBytes = (size_t)img->bytes_per_line * (size_t)img->height;
    const size_t surfaceBytes = (size_t)rowBytes * (size_t)h;
    // A direct surface shares the image's memory, so the larger of the two sizes is enough;
    // otherwise both must fit one after the other. At 800 by 600 with 4 bytes per pixel on each
    // side, that is 1,920,000 or 3,840,000 bytes.
    const size_t size = seg->direct ? (imageBytes > surfaceBytes ? imageBytes : surfaceBytes) : imageBytes + surfaceBytes;
    seg->info.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    void* addr = seg->info.shmid >= 0 ? shmat(seg->info.shmid, nullptr, 0) : (void*)-1;
    if (addr == (void*)-1) {
        if (seg->info.shmid >= 0) shmctl(seg->info.shmid, IPC_RMID, nullptr);
        XDestroyImage(img);
        delete seg;
        return TARROW_ERR_PLATFORM;
    }
    seg->info.shmaddr = img->data = (char*)addr;
    // The server only reads the segment, since presenting copies from it to the window.
    seg->info.readOnly = True;
    memset(addr, 0xFF, size);

    g_xError = 0;
    XErrorHandler previous = XSetErrorHandler(CatchXError);
    const Bool attached = XShmAttach(display, &seg->info);
    // XShmAttach merely queues a request, and a refusal arrives later as an X error. XSync brings
    // it in while CatchXError is still installed, and makes sure the server has handled the attach
    // before the id is marked for removal.
    XSync(display, False);
    XSetErrorHandler(previous);
    shmctl(seg->info.shmid, IPC_RMID, nullptr);   // lives until both sides detach
    if (!attached || g_xError) {
        img->data = nullptr;
        XDestroyImage(img);
        shmdt(addr);
        delete seg;
        return TARROW_ERR_PLATFORM;
    }
    // Set before Wrap, so that ReleaseBackBuffer can find and undo everything if wrapping fails.
    shmImage = img;

    // In the indirect case the surface starts right behind the image's rows.
    uint8_t* pixelsAt = (uint8_t*)addr + (seg->direct ? 0 : imageBytes);
    const CTarrowSurfaceDesc d = { w, h, rowBytes, format, 0 };
    const int wrapped = backBuffer.Wrap(this, &d, pixelsAt);
    if (wrapped != TARROW_OK) {
        ReleaseBackBuffer();
        return wrapped;
    }
    backBuffer.Clear(0, nullptr);
    presentCallback = &ITarrowApplication::PresentBackBuffer;
    return TARROW_OK;
}

// PresentFrame uses this callback only when there is no graphicsExt.
void ITarrowApplication::UseSoftwarePresent()
{
    presentCallback = &ITarrowApplication::PresentBackBuffer;
}

void ITarrowApplication::PresentBackBuffer()
{
    XImage* img = (XImage*)shmImage;
    if (!img || !display || !window || !backBuffer.pixels) return;
    const SBackBufferSegment* seg = (const SBackBufferSegment*)img->obdata;
    if (!seg->direct) {
        const uint32_t* colors = nullptr;
        if (backBuffer.desc.format == TARROW_FORMAT_PAL8) {
            // Called for its side effect: when no reverse table exists yet, it builds the default
            // palette that GetPalette is then asked for.
            GetInversePalette();
            colors = GetPalette();
        }
        ConvertInto(img, backBuffer, colors);
    }
    XShmPutImage(display, (Window)window, gc ? gc : DefaultGC(display, screen), img, 0, 0, 0, 0,
                 (unsigned)img->width, (unsigned)img->height, False);
    // The server reads the shared memory directly, so drawing must not continue until it has
    // processed the copy; otherwise the next frame could show in this one.
    XSync(display, False);
}

void ITarrowApplication::ReleaseBackBuffer()
{
    // The surface's pixels lie inside the segment, so it lets go of them before the memory is
    // unmapped.
    backBuffer.Release();
    XImage* img = (XImage*)shmImage;
    if (img) {
        // Fetched before XDestroyImage, because the image holds the only pointer to the segment
        // record, and shmdt still needs the address in it.
        SBackBufferSegment* seg = (SBackBufferSegment*)img->obdata;
        if (display) {
            XShmDetach(display, &seg->info);
            XSync(display, False);
        }
        img->data = nullptr;
        XDestroyImage(img);
        shmdt(seg->info.shmaddr);
        delete seg;
        shmImage = nullptr;
    }
    // Done even without an image, so PresentFrame can't call into a released buffer.
    presentCallback = nullptr;
}

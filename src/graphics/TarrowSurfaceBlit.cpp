// Unscaled software blits of the surface (opaque, blended, raster-op and tinted) and
// their clipping.
#include "graphics/TarrowSurface.h"

#include <stdint.h>
#include <string.h>

#include "graphics/TarrowSurfacePixels.h"
#include "graphics/TarrowSurfaceSpans.h"

namespace {

// A blit being clipped: the target corner and the source rectangle, in 64 bits.
struct BlitPlacement {
    int64_t x, y, left, top, width, height;
};

// Cuts one axis of a placement to [low, high): the target position, the first source
// pixel and the length; mirrored, the opposite source edge is cut.
inline void ClipAxis(int64_t& at, int64_t& first, int64_t& length, int64_t low, int64_t high, bool mirrored)
{
    if (at < low) {
        const int64_t d = low - at;
        length -= d;
        if (!mirrored) first += d;
        at = low;
    }
    if (at + length > high) {
        const int64_t o = at + length - high;
        length -= o;
        if (mirrored) first += o;
    }
}

// Cuts the placement to `c`. False when nothing is left.
inline bool ClipPlacement(BlitPlacement& p, const CTarrowRect& c, int flags)
{
    ClipAxis(p.x, p.left, p.width, c.left, c.right, (flags & TARROW_BLIT_MIRROR_X) != 0);
    ClipAxis(p.y, p.top, p.height, c.top, c.bottom, (flags & TARROW_BLIT_MIRROR_Y) != 0);
    return p.width > 0 && p.height > 0;
}

// Keeps one axis of a source rectangle, [first, end), inside [0, size); the part that
// stays is drawn where it was (mirrored, the far edge moves the target position).
inline void KeepInside(int32_t& first, int32_t& end, int size, int64_t& at, bool mirrored)
{
    if (first < 0) {
        if (!mirrored) at -= first;
        first = 0;
    }
    if (end > size) {
        if (mirrored) at += (int64_t)end - size;
        end = size;
    }
}

inline CTarrowRect PlacedSource(const BlitPlacement& p)
{
    return { (int32_t)p.left, (int32_t)p.top, (int32_t)(p.left + p.width), (int32_t)(p.top + p.height) };
}

// Preparation of the unscaled blits: centring (on the source rectangle, or with
// `centreOnSource` on the source surface), the source rectangle kept inside the source,
// clipping unless TARROW_BLIT_NOCLIP (to the surface then). Returns 0 when nothing is
// left to draw; otherwise sets the corner, the source rectangle and the lock modes to 0
// and returns 1. Inline: the plain copy of a small surface is little more than this.
inline int PrepareBlit(CTarrowSurface* target, CTarrowSurface* src, int* x, int* y, const CTarrowRect* srcRect,
                       int flags, int centreOnSource, CTarrowRect* out)
{
    const int sw = src->desc.width, sh = src->desc.height;
    const bool useRect = srcRect && !centreOnSource;
    int64_t px = *x, py = *y;
    // Sizes of a rectangle of ints span up to 2^32 - 1: in 64 bits.
    if (flags & TARROW_BLIT_CENTER_X) {
        const int64_t w = useRect ? (int64_t)srcRect->right - srcRect->left : sw;
        px = (target->desc.width >> 1) - (w >> 1);
    }
    if (flags & TARROW_BLIT_CENTER_Y) {
        const int64_t h = useRect ? (int64_t)srcRect->bottom - srcRect->top : sh;
        py = (target->desc.height >> 1) - (h >> 1);
    }
    CTarrowRect r = srcRect ? *srcRect : CTarrowRect{ 0, 0, sw, sh };
    if (r.left >= r.right || r.top >= r.bottom) {
        return 0;
    }
    KeepInside(r.left, r.right, sw, px, (flags & TARROW_BLIT_MIRROR_X) != 0);
    KeepInside(r.top, r.bottom, sh, py, (flags & TARROW_BLIT_MIRROR_Y) != 0);
    if (r.left >= r.right || r.top >= r.bottom || px > INT32_MAX || py > INT32_MAX) {
        return 0;
    }
    const CTarrowRect area = (flags & TARROW_BLIT_NOCLIP)
                                 ? CTarrowRect{ 0, 0, target->desc.width, target->desc.height }
                                 : TE_SurfaceDrawArea(target);
    BlitPlacement p = { px, py, r.left, r.top, (int64_t)r.right - r.left, (int64_t)r.bottom - r.top };
    if (!ClipPlacement(p, area, flags)) {
        return 0;
    }
    *x = (int)p.x;
    *y = (int)p.y;
    target->lockMode = 0;
    src->lockMode = 0;
    *out = PlacedSource(p);
    return 1;
}

// Walks the rows of a prepared blit: the target row at (x, y + i) and the source row,
// mirrored as the flags say; the source pointer names the first pixel to read.
struct BlitRows {
    CTarrowSurface* dst;
    CTarrowSurface* src;
    CTarrowRect r;
    int x, y, bpp, step, mirrorY;

    int Width() const { return r.right - r.left; }
    int Height() const { return r.bottom - r.top; }
    int SourceRow(int i) const { return mirrorY ? r.bottom - 1 - i : r.top + i; }
    int SourceColumn() const { return step < 0 ? r.right - 1 : r.left; }
    uint8_t* Target(int i) const { return dst->pixels + (size_t)(y + i) * dst->desc.pitch + (size_t)x * bpp; }
    const uint8_t* Source(int i) const
    {
        return src->pixels + (size_t)SourceRow(i) * src->desc.pitch + (size_t)SourceColumn() * bpp;
    }
    uint8_t* TargetAlpha(int i) const { return dst->alphaPlane + (size_t)(y + i) * dst->desc.width + x; }
    const uint8_t* SourceAlpha(int i) const
    {
        return src->alphaPlane + (size_t)SourceRow(i) * src->desc.width + SourceColumn();
    }
};

BlitRows MakeRows(CTarrowSurface* dst, CTarrowSurface* src, const CTarrowRect& r, int x, int y, int flags)
{
    BlitRows b;
    b.dst = dst;
    b.src = src;
    b.r = r;
    b.x = x;
    b.y = y;
    b.bpp = TE_PixelFormatBytes(dst->desc.format);
    b.step = (flags & TARROW_BLIT_MIRROR_X) ? -1 : 1;
    b.mirrorY = (flags & TARROW_BLIT_MIRROR_Y) ? 1 : 0;
    return b;
}

void CopyAlphaRows(const BlitRows& b)
{
    for (int i = 0; i < b.Height(); i++) {
        TE_SpanCopy<uint8_t>(b.TargetAlpha(i), b.SourceAlpha(i), b.Width(), b.step);
    }
}

template <typename T>
void Opaque16Or8(const BlitRows& b, int flags, uint32_t key, uint32_t keyMask, uint32_t halfMask)
{
    const int keyed = flags & TARROW_BLIT_COLORKEY;
    const int n = b.Width();
    for (int i = 0; i < b.Height(); i++) {
        T* d = (T*)b.Target(i);
        const T* s = (const T*)b.Source(i);
        if (flags & TARROW_BLIT_HALF) {
            if (sizeof(T) == 1) {
                TE_SpanChecker8((uint8_t*)d, (const uint8_t*)s, n, b.step, i & 1, keyed, key);
            } else {
                TE_SpanHalf<T>(d, s, n, b.step, halfMask, keyed, key, keyMask);
            }
        } else if (keyed) {
            TE_SpanCopyKeyed<T>(d, s, n, b.step, key, keyMask);
        } else {
            TE_SpanCopy<T>(d, s, n, b.step);
        }
    }
}

// Both surfaces without alpha planes to copy (formats with their own alpha ignore planes).
bool PixelsOnly(const CTarrowSurface* d, const CTarrowSurface* s)
{
    return TE_PixelFormatHasAlpha(d->desc.format) || !d->alphaPlane || !s->alphaPlane;
}

// The pixels of an opaque copy of whole rows of equal pitches, read forwards, in one
// block; false, copying nothing, for any other copy.
bool CopyBlock(CTarrowSurface* d, const CTarrowSurface* s, const CTarrowRect& r, int x, int y, int flags)
{
    const int w = r.right - r.left;
    if ((flags & (TARROW_BLIT_PREMULTIPLIED | TARROW_BLIT_ALPHA_ONLY | TARROW_BLIT_COLORKEY | TARROW_BLIT_HALF |
                  TARROW_BLIT_MIRROR_X | TARROW_BLIT_MIRROR_Y)) ||
        x != 0 || r.left != 0 || w != d->desc.width || w != s->desc.width || d->desc.pitch != s->desc.pitch ||
        d->desc.pitch != w * TE_PixelFormatBytes(d->desc.format)) {
        return false;
    }
    const size_t pitch = (size_t)d->desc.pitch;
    memmove(d->pixels + (size_t)y * pitch, s->pixels + (size_t)r.top * pitch, pitch * (size_t)(r.bottom - r.top));
    return true;
}

// Any opaque copy but the pixels-only block, which Blit makes itself. Not inlined, nor
// is Blend: Blit's plain block copy then needs no large frame.
__attribute__((noinline)) void Opaque(const BlitRows& b, TarrowPixelFormat f, int flags, uint32_t key)
{
    const int n = b.Width();
    if (f == 6 || f == 7) {
        if (flags & TARROW_BLIT_ALPHA_ONLY) {
            for (int i = 0; i < b.Height(); i++) {
                const uint32_t* s = (const uint32_t*)(b.src->pixels + (size_t)b.SourceRow(i) * b.src->desc.pitch +
                                                      (size_t)b.r.left * 4);
                uint32_t* d = (uint32_t*)b.Target(i);
                if (s == d) continue;
                TE_SpanAlphaByte32(d, s, n);
            }
            return;
        }
        Opaque16Or8<uint32_t>(b, flags, key & 0x00FFFFFFu, 0x00FFFFFFu, 0xFEFEFEFEu);
        return;
    }
    if (!PixelsOnly(b.dst, b.src)) {
        // Blit leaves the block copy of such a pair to here, beside its alpha rows.
        CopyAlphaRows(b);
        if (CopyBlock(b.dst, b.src, b.r, b.x, b.y, flags)) {
            return;
        }
    }
    if (flags & TARROW_BLIT_ALPHA_ONLY) {
        return;
    }
    switch (f) {
    case 1:
        Opaque16Or8<uint8_t>(b, flags, key & 0xFF, 0xFF, 0);
        break;
    case 2: case 3: case 4:
        Opaque16Or8<uint16_t>(b, flags, key & 0xFFFF, 0xFFFF, TE_PixelFormatHalfMask(f));
        break;
    case 5:
        for (int i = 0; i < b.Height(); i++) {
            if (!(flags & (TARROW_BLIT_COLORKEY | TARROW_BLIT_HALF)) && b.step > 0) {
                memmove(b.Target(i), b.Source(i), (size_t)n * 3);
            } else {
                TE_Span24(b.Target(i), b.Source(i), n, b.step, flags & TARROW_BLIT_COLORKEY, key & 0xFFFFFF,
                          flags & TARROW_BLIT_HALF);
            }
        }
        break;
    default:
        break;
    }
}

__attribute__((noinline)) void Blend(const BlitRows& b, TarrowPixelFormat f, int flags, uint32_t key)
{
    const int n = b.Width();
    const int keyed = flags & TARROW_BLIT_COLORKEY;
    if ((f == 6 || f == 7) && !keyed && b.step > 0 && b.src != b.dst) {
        // All rows in one call; mirrored vertically the source walks upwards.
        const ptrdiff_t srcPitch = b.mirrorY ? -(ptrdiff_t)b.src->desc.pitch : (ptrdiff_t)b.src->desc.pitch;
        TE_SpanBlend32Rows(b.Target(0), b.dst->desc.pitch, b.Source(0), srcPitch, n, b.Height());
        return;
    }
    for (int i = 0; i < b.Height(); i++) {
        uint8_t* d = b.Target(i);
        const uint8_t* s = b.Source(i);
        switch (f) {
        case 1:
            TE_SpanBlend8(d, s, b.SourceAlpha(i), n, b.step, keyed, key & 0xFF, TE_SurfacePalette(b.dst),
                          TE_SurfaceInverse(b.dst));
            break;
        case 2:
            TE_SpanBlend16<TarrowLayout444>((uint16_t*)d, (const uint16_t*)s, b.SourceAlpha(i), n, b.step, keyed,
                                            key & 0xFFFF);
            break;
        case 3:
            TE_SpanBlend16<TarrowLayout555>((uint16_t*)d, (const uint16_t*)s, b.SourceAlpha(i), n, b.step, keyed,
                                            key & 0xFFFF);
            break;
        case 4:
            TE_SpanBlend16<TarrowLayout565>((uint16_t*)d, (const uint16_t*)s, b.SourceAlpha(i), n, b.step, keyed,
                                            key & 0xFFFF);
            break;
        case 5:
            TE_Span24(d, s, n, b.step, keyed, key & 0xFFFFFF, 0);
            break;
        default:
            TE_SpanBlend32Ex((uint32_t*)d, (const uint32_t*)s, n, b.step, keyed, key & 0x00FFFFFFu);
            break;
        }
    }
}

// Whole-surface copy of an equal source: one block, or row by row for other pitches.
void CopyWhole(CTarrowSurface* dst, CTarrowSurface* src)
{
    if (dst->pixels == src->pixels) {
        return;
    }
    if (dst->desc.pitch == src->desc.pitch) {
        memmove(dst->pixels, src->pixels, (size_t)dst->desc.pitch * dst->desc.height);
        return;
    }
    const size_t row = (size_t)dst->desc.width * TE_PixelFormatBytes(dst->desc.format);
    for (int y = 0; y < dst->desc.height; y++) {
        memmove(dst->pixels + (size_t)y * dst->desc.pitch, src->pixels + (size_t)y * src->desc.pitch, row);
    }
}

}

void TE_SurfaceClipBlit(const CTarrowSurface* target, int* x, int* y, const CTarrowRect* clip, CTarrowRect* srcRect,
                        int flags)
{
    const CTarrowRect c = clip ? *clip : CTarrowRect{ 0, 0, target->desc.width, target->desc.height };
    BlitPlacement p = { *x, *y, srcRect->left, srcRect->top, (int64_t)srcRect->right - srcRect->left,
                        (int64_t)srcRect->bottom - srcRect->top };
    if (!ClipPlacement(p, c, flags)) {
        *srcRect = { 0, 0, 0, 0 };
        return;
    }
    *srcRect = PlacedSource(p);
    *x = (int)p.x;
    *y = (int)p.y;
}

int CTarrowSurface::Blit(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int flags)
{
    if (!src) {
        return TARROW_ERR_ARGUMENT;
    }
    const TarrowPixelFormat f = desc.format;
    if (!TE_IsPixelFormat(f) || src->desc.format != f) {
        return TARROW_ERR_BAD_FORMAT;
    }
    if ((flags & TARROW_BLIT_PREMULTIPLIED) && !TE_PixelFormatHasAlpha(src->desc.format) && !src->alphaPlane) {
        flags &= ~TARROW_BLIT_PREMULTIPLIED;
    }
    if (x == 0 && y == 0 && !srcRect && flags == 0 && src->desc.width == desc.width &&
        src->desc.height == desc.height && pixels && src->pixels) {
        CopyWhole(this, src);
        lockMode = 0;
        Unlock();
        return TARROW_OK;
    }
    CTarrowRect r;
    if (!PrepareBlit(this, src, &x, &y, srcRect, flags, 0, &r)) {
        return TARROW_OK;
    }
    if (!pixels || !src->pixels) {
        return TARROW_ERR_EMPTY;
    }
    // Whole rows: one block, before any row walk is set up.
    if (PixelsOnly(this, src) && CopyBlock(this, src, r, x, y, flags)) {
        Unlock();
        return TARROW_OK;
    }
    const BlitRows rows = MakeRows(this, src, r, x, y, flags);
    if (flags & TARROW_BLIT_PREMULTIPLIED) {
        Blend(rows, f, flags, src->colorKey);
    } else {
        Opaque(rows, f, flags, src->colorKey);
    }
    Unlock();
    return TARROW_OK;
}

int CTarrowSurface::BlitRasterOp(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int op, int flags)
{
    if (!src) {
        return TARROW_ERR_ARGUMENT;
    }
    const TarrowPixelFormat f = desc.format;
    if (!TE_SpanChannelFormat(f) || src->desc.format != f) {
        return TARROW_ERR_BAD_FORMAT;
    }
    if (op < 0 || op > 4) {
        return TARROW_ERR_ARGUMENT;
    }
    CTarrowRect r;
    if (!PrepareBlit(this, src, &x, &y, srcRect, flags, 1, &r)) {
        return TARROW_OK;
    }
    if (!pixels || !src->pixels) {
        return TARROW_ERR_EMPTY;
    }
    const BlitRows rows = MakeRows(this, src, r, x, y, 0);
    const int keyed = flags & TARROW_BLIT_COLORKEY;
    const int n = rows.Width();
    for (int i = 0; i < rows.Height(); i++) {
        uint8_t* d = rows.Target(i);
        const uint8_t* s = rows.Source(i);
        if (f == 1) {
            TE_SpanRasterOp8(d, s, n, op, keyed, src->colorKey & 0xFF, TE_SurfacePalette(this), TE_SurfaceInverse(this));
        } else if (f == 4) {
            TE_SpanRasterOp565((uint16_t*)d, (const uint16_t*)s, n, op, keyed, src->colorKey & 0xFFFF);
        } else {
            TE_SpanRasterOp32((uint32_t*)d, (const uint32_t*)s, n, op, keyed, src->colorKey & 0x00FFFFFFu);
        }
    }
    Unlock();
    return TARROW_OK;
}

int CTarrowSurface::BlitTinted(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int r, int g, int b,
                               int flags)
{
    if (!src) {
        return TARROW_ERR_ARGUMENT;
    }
    r = TE_Clamp255(r);
    g = TE_Clamp255(g);
    b = TE_Clamp255(b);
    if (r == 255 && g == 255 && b == 255) {
        return Blit(x, y, src, srcRect, flags);
    }
    if (r == 0 && g == 0 && b == 0) {
        return TARROW_OK;
    }
    const TarrowPixelFormat f = desc.format;
    if (!TE_SpanChannelFormat(f) || src->desc.format != f) {
        return TARROW_ERR_BAD_FORMAT;
    }
    CTarrowRect rect;
    if (!PrepareBlit(this, src, &x, &y, srcRect, flags, 0, &rect)) {
        return TARROW_OK;
    }
    if (!pixels || !src->pixels) {
        return TARROW_ERR_EMPTY;
    }
    // Source rows read forwards; the flags mirror the target instead.
    const BlitRows rows = MakeRows(this, src, rect, x, y, 0);
    const int keyed = flags & TARROW_BLIT_COLORKEY;
    const int reverse = (flags & TARROW_BLIT_MIRROR_X) ? 1 : 0;
    const int n = rows.Width(), h = rows.Height();
    for (int i = 0; i < h; i++) {
        uint8_t* d = rows.Target((flags & TARROW_BLIT_MIRROR_Y) ? h - 1 - i : i);
        const uint8_t* s = rows.Source(i);
        if (f == 1) {
            TE_SpanTint8(d, s, n, r, g, b, keyed, src->colorKey & 0xFF, reverse, TE_SurfacePalette(this),
                         TE_SurfaceInverse(this));
        } else if (f == 4) {
            TE_SpanTint565((uint16_t*)d, (const uint16_t*)s, n, r, g, b, keyed, src->colorKey & 0xFFFF, reverse);
        } else if (f == 6) {
            TE_SpanTint32((uint32_t*)d, (const uint32_t*)s, n, b, g, r, keyed, src->colorKey & 0x00FFFFFFu, reverse);
        } else {
            TE_SpanTint32((uint32_t*)d, (const uint32_t*)s, n, r, g, b, keyed, src->colorKey & 0x00FFFFFFu, reverse);
        }
    }
    Unlock();
    return TARROW_OK;
}

int CTarrowSurface::BlitTintedGrey(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int grey, int flags)
{
    return BlitTinted(x, y, src, srcRect, grey, grey, grey, flags);
}

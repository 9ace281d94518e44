// Pixel access of the software rasteriser, and the helpers its drawing operations share.
#include "graphics/TarrowSurfacePixels.h"

#include "graphics/TarrowPixelCodec.h"
#include "graphics/TarrowSurfaceOwner.h"

namespace {

const uint32_t kNoPalette[256] = { 0 };
const uint8_t kNoInverse[4096] = { 0 };

inline bool Inside(const CTarrowSurface* s, int x, int y)
{
    return x >= 0 && y >= 0 && x < s->desc.width && y < s->desc.height;
}

// Does no checking: callers must have tested the pixels, position and format. The size_t casts
// keep y * pitch from overflowing int on large surfaces.
inline uint8_t* PixelAt(const CTarrowSurface* s, int x, int y)
{
    return s->pixels + (size_t)y * s->desc.pitch + (size_t)x * TE_PixelFormatBytes(s->desc.format);
}

}

const uint32_t* TE_SurfacePalette(CTarrowSurface* s)
{
    TE_OwnerInversePalette(s->owner);   // builds the default palette on first use
    const uint32_t* p = TE_OwnerPalette(s->owner);
    return p ? p : kNoPalette;
}

const uint8_t* TE_SurfaceInverse(CTarrowSurface* s)
{
    const uint8_t* p = TE_OwnerInversePalette(s->owner);
    return p ? p : kNoInverse;
}

// Format 1 alone needs the owner's inverse table, to turn a colour into a palette index. Formats
// 2, 3 and 5 ignore the colour passed in.
uint32_t TE_SurfacePack(CTarrowSurface* s, uint32_t c)
{
    const TarrowPixelFormat f = s->desc.format;
    switch (f) {
    case 1: return TE_ARGBToPixelValue(f, c, TE_SurfaceInverse(s));
    case 2: case 3: return 0xFFFFu;
    case 5: return 0xFFFFFFu;
    default: return TE_ARGBToPixelValue(f, c, nullptr);
    }
}

uint32_t TE_SurfaceGetPixelRaw(const CTarrowSurface* s, int x, int y)
{
    // Tested before the format, so an empty surface reads as 0 even if its format is unknown.
    if (!s->pixels || !Inside(s, x, y)) {
        return 0;
    }
    if (!TE_IsPixelFormat(s->desc.format)) {
        return 0xFFFFFFFFu;
    }
    return TE_ReadPixelValue(s->desc.format, PixelAt(s, x, y));
}

// The position is tested first, so a bad position is reported even when the format is unknown or
// there are no pixels. The value is stored unconverted, and neither lockMode nor Unlock is
// involved.
int TE_SurfaceSetPixelRaw(CTarrowSurface* s, int x, int y, uint32_t value)
{
    if (!Inside(s, x, y)) {
        return TARROW_ERR_ARGUMENT;
    }
    if (!TE_IsPixelFormat(s->desc.format)) {
        return TARROW_ERR_BAD_FORMAT;
    }
    if (!s->pixels) {
        return TARROW_ERR_EMPTY;
    }
    TE_WritePixelValue(s->desc.format, PixelAt(s, x, y), value);
    return TARROW_OK;
}

int TE_SurfaceSetPixel(CTarrowSurface* s, int x, int y, uint32_t argb)
{
    // Set even when the pixel is then refused and 0 is returned.
    s->lockMode = 0;
    if (!s->pixels || !Inside(s, x, y) || !TE_IsPixelFormat(s->desc.format)) {
        return 0;
    }
    TE_WritePixelValue(s->desc.format, PixelAt(s, x, y), TE_SurfacePack(s, argb));
    return 1;
}

uint32_t TE_SurfacePackRGBA(CTarrowSurface* s, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Formats that TE_SurfacePack can really convert are listed, and the rest give all bits set.
    // For them the channels are first joined as ARGB: r, g, b, a of 0x11, 0x22, 0x33, 0xFF make
    // 0xFF112233.
    switch (s->desc.format) {
    case 1: case 4: case 6: case 7:
        return TE_SurfacePack(s, (uint32_t)a << 24 | (uint32_t)r << 16 | (uint32_t)g << 8 | b);
    default:
        return 0xFFFFFFFFu;
    }
}

uint32_t TE_SurfaceGetHalfMask(const CTarrowSurface* s)
{
    return TE_IsPixelFormat(s->desc.format) ? TE_PixelFormatHalfMask(s->desc.format) : 0xFFFFFFFFu;
}

int TE_SurfaceGetBitsPerPixel(const CTarrowSurface* s)
{
    return TE_PixelFormatBytes(s->desc.format) * 8;
}

void TE_SurfaceSetColorKey(CTarrowSurface* s, uint32_t key)
{
    // Drops the top byte, so 0xFF00FF00 and 0x0000FF00 set the same key.
    s->colorKey = key & 0x00FFFFFFu;
}

uint8_t* TE_SurfaceGetAlphaPlane(CTarrowSurface* s)
{
    return s->alphaPlane;
}

// Stamps one packed colour on a pixel and on the neighbours chosen by a bit mask, then calls
// Unlock once for the whole group.
int TE_SurfacePlotPixel(CTarrowSurface* s, int x, int y, uint32_t argb, uint32_t neighbours)
{
    if (!s->pixels) {
        return TARROW_ERR_EMPTY;
    }
    // Keeps one pixel away from each edge so the neighbours need no test of their own: on a 100 x
    // 100 surface x and y may run from 1 to 98. Anything nearer the edge is skipped with
    // TARROW_OK, and a surface under 3 pixels wide or high takes nothing.
    if (x <= 0 || y <= 0 || x >= s->desc.width - 1 || y >= s->desc.height - 1) {
        return TARROW_OK;
    }
    const TarrowPixelFormat f = s->desc.format;
    if (!TE_IsPixelFormat(f)) {
        return TARROW_ERR_BAD_FORMAT;
    }
    s->lockMode = 0;
    const uint32_t v = TE_SurfacePack(s, argb);
    // Entry i belongs to bit i of neighbours, so the order must not change. With y growing
    // downwards, a mask of 0x05 picks entries 0 and 2, the pixels to the right and below.
    static const int8_t offsets[8][2] = { { 1, 0 }, { 1, 1 }, { 0, 1 }, { -1, 1 },
                                          { -1, 0 }, { -1, -1 }, { 0, -1 }, { 1, -1 } };
    TE_WritePixelValue(f, PixelAt(s, x, y), v);
    for (int i = 0; i < 8; i++) {
        if (neighbours & (1u << i)) {
            TE_WritePixelValue(f, PixelAt(s, x + offsets[i][0], y + offsets[i][1]), v);
        }
    }
    s->Unlock();
    return TARROW_OK;
}

// --- CTarrowSurface's pixel access: the functions above ---------------------------------

uint32_t CTarrowSurface::GetPixelRaw(int x, int y) const
{
    return TE_SurfaceGetPixelRaw(this, x, y);
}

int CTarrowSurface::SetPixelRaw(int x, int y, uint32_t value)
{
    return TE_SurfaceSetPixelRaw(this, x, y, value);
}

void CTarrowSurface::SetPixel(int x, int y, uint32_t argb)
{
    // Unlock runs for each pixel written, so for many pixels it is cheaper to call
    // TE_SurfaceSetPixel and unlock once at the end.
    if (TE_SurfaceSetPixel(this, x, y, argb)) {
        Unlock();
    }
}

uint32_t CTarrowSurface::PackRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return TE_SurfacePackRGBA(this, r, g, b, a);
}

uint32_t CTarrowSurface::GetHalfMask() const
{
    return TE_SurfaceGetHalfMask(this);
}

int CTarrowSurface::GetBitsPerPixel() const
{
    return TE_SurfaceGetBitsPerPixel(this);
}

void CTarrowSurface::SetColorKey(uint32_t key)
{
    TE_SurfaceSetColorKey(this, key);
}

uint8_t* CTarrowSurface::GetAlphaPlane()
{
    return TE_SurfaceGetAlphaPlane(this);
}

int CTarrowSurface::PlotPixel(int x, int y, uint32_t argb, uint32_t neighbours)
{
    return TE_SurfacePlotPixel(this, x, y, argb, neighbours);
}

void CTarrowSurface::ClipBlit(int* x, int* y, const CTarrowRect* clipRect, CTarrowRect* srcRect, int flags) const
{
    TE_SurfaceClipBlit(this, x, y, clipRect, srcRect, flags);
}

#ifndef TARROW_GRAPHICS_TARROWSURFACEPIXELS_H
#define TARROW_GRAPHICS_TARROWSURFACEPIXELS_H

// Pixel access of the software rasteriser on a surface, and the helpers its drawing
// operations share (packing, blit clipping, palettes).

#include <stdint.h>

#include "graphics/TarrowRect.h"
#include "graphics/TarrowSurface.h"

// The stored value of a pixel: the byte, the 16-bit word, r << 16 | g << 8 | b, or the
// 32-bit word. 0 outside the surface or without pixels; 0xFFFFFFFF for an unknown format.
uint32_t TE_SurfaceGetPixelRaw(const CTarrowSurface* s, int x, int y);
// 1; 2 outside the surface; 3 without pixels; 11 for an unknown format.
int TE_SurfaceSetPixelRaw(CTarrowSurface* s, int x, int y, uint32_t value);
// Writes the packed colour (no clip test; nothing outside the surface); lock mode 0.
// The texture is not uploaded: call Unlock after a batch of pixels (the member SetPixel
// does so per pixel). 1 when a pixel was written, else 0.
int TE_SurfaceSetPixel(CTarrowSurface* s, int x, int y, uint32_t argb);
// The packed pixel of a colour; 0xFFFFFFFF for formats 2, 3, 5 and unknown formats.
uint32_t TE_SurfacePackRGBA(CTarrowSurface* s, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// The halving mask of the half-transparent copy; 0 for format 1, all bits for unknown ones.
uint32_t TE_SurfaceGetHalfMask(const CTarrowSurface* s);
// 8, 16, 24 or 32; 0 for an unknown format.
int TE_SurfaceGetBitsPerPixel(const CTarrowSurface* s);
// Stores the low 24 bits as the colour key.
void TE_SurfaceSetColorKey(CTarrowSurface* s, uint32_t key);
uint8_t* TE_SurfaceGetAlphaPlane(CTarrowSurface* s);
// The pixel and the neighbours of `neighbours` (0x01 right, then clockwise: 0x02 below
// right, 0x04 below, ... 0x80 above right), only when the 3 x 3 block lies inside the
// surface. 1; 3 without pixels; 11 for an unknown format.
int TE_SurfacePlotPixel(CTarrowSurface* s, int x, int y, uint32_t argb, uint32_t neighbours);

// Clips a blit at (x, y) of the source rectangle to `clip` (null: the whole surface),
// in place; mirrored blits cut the opposite source edge.
void TE_SurfaceClipBlit(const CTarrowSurface* target, int* x, int* y, const CTarrowRect* clip, CTarrowRect* srcRect,
                        int flags);

// The clip kept inside the surface.
inline CTarrowRect TE_SurfaceDrawArea(const CTarrowSurface* s)
{
    return s->clip.Intersect({ 0, 0, s->desc.width, s->desc.height });
}

// The colour packed for the surface's format: formats 2, 3 and 5 have no rule and
// come out with all bits set.
uint32_t TE_SurfacePack(CTarrowSurface* s, uint32_t argb);

// The owner's palette and inverse table; all zero without an owner.
const uint32_t* TE_SurfacePalette(CTarrowSurface* s);
const uint8_t* TE_SurfaceInverse(CTarrowSurface* s);

#endif

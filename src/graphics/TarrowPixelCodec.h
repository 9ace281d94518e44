#ifndef TARROW_GRAPHICS_TARROWPIXELCODEC_H
#define TARROW_GRAPHICS_TARROWPIXELCODEC_H

#include <stdint.h>
#include "graphics/TarrowPixelFormat.h"

// Raw pixel values and their colours, per pixel format.
// Raw values: format 1 the index, 2..4 the 16-bit word, 5 r << 16 | g << 8 | b (bytes
// red, green, blue in memory), 6 the word 0xAARRGGBB, 7 the little-endian word of the
// bytes red, green, blue, alpha (0xAABBGGRR).

inline uint32_t TE_ReadPixelValue(TarrowPixelFormat f, const uint8_t* p)
{
    switch (f) {
    case 1: return p[0];
    case 2: case 3: case 4: return (uint32_t)p[0] | ((uint32_t)p[1] << 8);
    case 5: return ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
    case 6: case 7:
        return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    default: return 0;
    }
}

inline void TE_WritePixelValue(TarrowPixelFormat f, uint8_t* p, uint32_t v)
{
    switch (f) {
    case 1: p[0] = (uint8_t)v; break;
    case 2: case 3: case 4: p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); break;
    case 5: p[0] = (uint8_t)(v >> 16); p[1] = (uint8_t)(v >> 8); p[2] = (uint8_t)v; break;
    case 6: case 7:
        p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); p[2] = (uint8_t)(v >> 16); p[3] = (uint8_t)(v >> 24);
        break;
    default: break;
    }
}

// Colour 0xAARRGGBB of a raw value. Formats without alpha give alpha 255; the low
// bits of narrow channels are zero. `palette` (256 x 0x00RRGGBB) serves format 1.
inline uint32_t TE_PixelValueToARGB(TarrowPixelFormat f, uint32_t v, const uint32_t* palette)
{
    switch (f) {
    case 1: return 0xFF000000u | (palette ? (palette[v & 0xFF] & 0xFFFFFFu) : 0u);
    case 2: return 0xFF000000u | (((v >> 8) & 0xF) << 20) | (((v >> 4) & 0xF) << 12) | ((v & 0xF) << 4);
    case 3: return 0xFF000000u | (((v >> 10) & 0x1F) << 19) | (((v >> 5) & 0x1F) << 11) | ((v & 0x1F) << 3);
    case 4: return 0xFF000000u | (((v >> 11) & 0x1F) << 19) | (((v >> 5) & 0x3F) << 10) | ((v & 0x1F) << 3);
    case 5: return 0xFF000000u | (v & 0xFFFFFFu);
    case 6: return v;
    case 7: return (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
    default: return 0xFFFFFFFFu;
    }
}

// Index of the 4096-entry inverse palette for a colour.
inline uint32_t TE_InversePaletteIndex(uint32_t argb)
{
    return (((argb >> 20) & 0xF) << 8) | (((argb >> 12) & 0xF) << 4) | ((argb >> 4) & 0xF);
}

// Raw value of a colour 0xAARRGGBB; `inverse` (4096 entries) serves format 1.
inline uint32_t TE_ARGBToPixelValue(TarrowPixelFormat f, uint32_t c, const uint8_t* inverse)
{
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    switch (f) {
    case 1: return inverse ? inverse[TE_InversePaletteIndex(c)] : 0u;
    case 2: return ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    case 3: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case 4: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case 5: return c & 0xFFFFFFu;
    case 6: return c;
    case 7: return (c & 0xFF00FF00u) | (r) | (b << 16);
    default: return 0xFFFFFFFFu;
    }
}

#endif

#ifndef TARROW_TESTS_TARROWRASTERTESTSURFACE_H
#define TARROW_TESTS_TARROWRASTERTESTSURFACE_H

// Surfaces for the rasteriser's tests: released on destruction, filled with
// deterministic raw values, read back raw.

#include <gtest/gtest.h>

#include <stdint.h>

#include "app/TarrowApplication.h"
#include "graphics/TarrowPixelCodec.h"
#include "graphics/TarrowSurface.h"
#include "graphics/TarrowSurfacePixels.h"

struct RasterSurface : CTarrowSurface {
    ~RasterSurface() { Release(); }
};

// An application without a display: only its palette (the default 3-3-2) is used.
class RasterPaletteApp : public ITarrowApplication {
public:
    RasterPaletteApp() { SetPalette(nullptr); }
    void OnFrame() override {}
};

inline uint32_t RasterHash(int x, int y, uint32_t seed)
{
    uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// Mask of the bits a raw value of the format holds.
inline uint32_t RasterRawMask(int format)
{
    switch (format) {
    case 1: return 0xFF;
    case 2: return 0x0FFF;
    case 3: return 0x7FFF;
    case 4: return 0xFFFF;
    case 5: return 0xFFFFFF;
    default: return 0xFFFFFFFFu;
    }
}

inline uint32_t RasterRaw(const CTarrowSurface& s, int x, int y) { return TE_SurfaceGetPixelRaw(&s, x, y); }

inline void RasterPut(CTarrowSurface& s, int x, int y, uint32_t raw) { TE_SurfaceSetPixelRaw(&s, x, y, raw); }

// Creates the surface and fills it with hashed raw values (seed 0: all zero).
inline void RasterMake(CTarrowSurface& s, ITarrowApplication* owner, int w, int h, int format, uint32_t seed)
{
    CTarrowSurfaceDesc d = { w, h, 0, format, 0 };
    ASSERT_EQ(s.Create(owner, &d), 1);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) RasterPut(s, x, y, seed ? RasterHash(x, y, seed) & RasterRawMask(format) : 0);
}

inline void RasterMakePlane(CTarrowSurface& s, uint32_t seed)
{
    ASSERT_EQ(s.CreateAlphaPlane(), 1);
    for (int i = 0; i < s.desc.width * s.desc.height; i++) s.alphaPlane[i] = (uint8_t)RasterHash(i, 7, seed);
}

#endif

/*
 * Checks the basic operations of a software surface: creating and wrapping pixels, reading and
 * mapping colours, alpha, tiles, clipping, unit conversion and locking. Most tests walk a table of
 * inputs with expected results, or write raw values straight into the pixel memory and read them
 * back through the surface. Expected colours are ARGB, while raw values follow each format's own
 * layout, and the two differ in most formats. Calls report 1 for success and other small numbers
 * for particular failures, which the tests pin down.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "graphics/TarrowPixelCodec.h"
#include "graphics/TarrowSurface.h"

namespace {

// A surface that releases itself.
struct Surface : CTarrowSurface {
    ~Surface() { Release(); }
};

// Hands back Create's result so that the caller can ASSERT on it. The adjusted description is lost
// here; tests that need it call Create themselves.
int MakeSurface(CTarrowSurface& s, int w, int h, int format, int flags = 0)
{
    CTarrowSurfaceDesc d = { w, h, 0, format, flags };
    return s.Create(nullptr, &d);
}

// Does no range check: the surface must hold pixels and (x, y) must lie inside it.
uint8_t* At(CTarrowSurface& s, int x, int y)
{
    return s.pixels + (size_t)y * s.desc.pitch + (size_t)x * TE_PixelFormatBytes(s.desc.format);
}

TEST(TarrowSurface, CreateSizesAndFormats)
{
    struct Case {
        int w, h, format, flags;
        int result;
        int outW, outH, pitch;
    };
    // Flag 0x2 raises each side to a power of two, so 100 becomes 128 and 0 becomes 1; without it
    // a zero side is refused with 2. The pitch is the width times the pixel size with no padding,
    // 3 * 3 = 9 in format 5.
    const Case cases[] = {
        { 100, 1, 7, 0x2, 1, 128, 1, 512 },
        { 0, 5, 7, 0x2, 1, 1, 8, 4 },
        { 0, 5, 7, 0, 2, 0, 5, 0 },
        { 5, 0, 7, 0, 2, 5, 0, 0 },
        { 3, 2, 1, 0, 1, 3, 2, 3 },
        { 3, 2, 2, 0, 1, 3, 2, 6 },
        { 3, 2, 3, 0, 1, 3, 2, 6 },
        { 3, 2, 4, 0, 1, 3, 2, 6 },
        { 3, 2, 5, 0, 1, 3, 2, 9 },
        { 3, 2, 6, 0, 1, 3, 2, 12 },
        { 3, 2, 0, 0, 1, 3, 2, 12 },   // the default format is 7
        { 3, 2, 8, 0, 11, 3, 2, 0 },
        { 3, 2, -1, 0, 11, 3, 2, 0 },
    };
    for (const Case& c : cases) {
        Surface s;
        // The incoming pitch of 77 must be ignored, and the size Create settled on is written back
        // into d.
        CTarrowSurfaceDesc d = { c.w, c.h, 77, c.format, c.flags };
        EXPECT_EQ(s.Create(nullptr, &d), c.result) << c.w << "x" << c.h << " format " << c.format;
        EXPECT_EQ(d.width, c.outW);
        EXPECT_EQ(d.height, c.outH);
        if (c.result != 1) {
            EXPECT_EQ(s.pixels, nullptr);
            continue;
        }
        EXPECT_NE(s.pixels, nullptr);
        EXPECT_EQ(s.desc.pitch, c.pitch);
        EXPECT_EQ(s.byteSize, c.pitch * c.outH);
        EXPECT_EQ(s.GetPixelFormat(), c.format ? c.format : 7);
        EXPECT_EQ(s.clip.right, c.outW);
        EXPECT_EQ(s.clip.bottom, c.outH);
        EXPECT_EQ(s.tileColumns, 1);
        EXPECT_EQ(s.tileRows, 1);
        EXPECT_EQ(s.ownsPixels, 1);
    }
    // an unknown format keeps the description
    Surface bad;
    CTarrowSurfaceDesc d = { 4, 4, 0, 9, 0 };
    EXPECT_EQ(bad.Create(nullptr, &d), 11);
    EXPECT_EQ(bad.desc.format, 9);
    EXPECT_EQ(bad.Create(nullptr, nullptr), 2);
}

TEST(TarrowSurface, ReleaseEmptiesAndWrapReleasesWhatItHeld)
{
    Surface s;
    ASSERT_EQ(MakeSurface(s, 8, 8, 4), 1);
    ASSERT_EQ(s.CreateAlphaPlane(), 1);
    // Wrap must free the created pixels and the plane (the leak checker sees it otherwise).
    uint8_t memory[4 * 4 * 4];
    CTarrowSurfaceDesc d = { 4, 4, 16, 7, 0 };
    // The surface now borrows this array: ownsPixels is 0, and byteSize is 16 * 4 rows = 64.
    EXPECT_EQ(s.Wrap(nullptr, &d, memory), 1);
    EXPECT_EQ(s.pixels, memory);
    EXPECT_EQ(s.alphaPlane, nullptr);
    EXPECT_EQ(s.ownsPixels, 0);
    EXPECT_EQ(s.byteSize, 64);
    EXPECT_EQ(s.desc.pitch, 16);
    s.Release();   // must not free the wrapped memory
    EXPECT_EQ(s.pixels, nullptr);
    EXPECT_EQ(s.desc.width, 0);
    EXPECT_EQ(s.GetWidth(), 0);
}

TEST(TarrowSurface, GetPixelPerFormat)
{
    struct Case {
        int format;
        uint32_t raw;
        uint32_t argb;
    };
    // Short fields are shifted up with zeros below them: in format 2 the digits A, 5, 3 become A0,
    // 50, 30. Formats without alpha read as opaque.
    const Case cases[] = {
        { 2, 0x0FFF, 0xFFF0F0F0u },
        { 2, 0x0A53, 0xFFA05030u },
        { 3, 0x7FFF, 0xFFF8F8F8u },
        { 3, 0x7C00, 0xFFF80000u },
        { 4, 0xFFFF, 0xFFF8FCF8u },   // low bits are zero, not replicated
        { 4, 0x07E0, 0xFF00FC00u },
        { 5, 0x123456, 0xFF123456u },
        { 6, 0x80112233u, 0x80112233u },
        { 7, 0x80332211u, 0x80112233u },   // bytes 0x11, 0x22, 0x33, 0x80
    };
    for (const Case& c : cases) {
        Surface s;
        ASSERT_EQ(MakeSurface(s, 2, 2, c.format), 1);
        memset(s.pixels, 0, (size_t)s.byteSize);
        // Pixel (1, 1) depends on both the pitch and the pixel size, so an error in either reads
        // one of the zeroed neighbours.
        TE_WritePixelValue(c.format, At(s, 1, 1), c.raw);
        EXPECT_EQ(s.GetPixel(1, 1), c.argb) << "format " << c.format;
        EXPECT_EQ(s.lockMode, 1);
        EXPECT_EQ(s.GetPixel(-1, 0), 0u);
        EXPECT_EQ(s.GetPixel(2, 0), 0u);
        EXPECT_EQ(s.GetPixel(0, 2), 0u);
        // a pixel maps back to its raw value where the format keeps every bit
        if (c.format == 6 || c.format == 7 || c.format == 5 || c.raw == 0xFFFF || c.raw == 0x07E0) {
            EXPECT_EQ(s.MapColor(c.argb), c.raw) << "format " << c.format;
        }
    }
    // formats 1 to 5 take alpha from the plane
    Surface p;
    ASSERT_EQ(MakeSurface(p, 2, 1, 4), 1);
    ASSERT_EQ(p.CreateAlphaPlane(), 1);
    TE_WritePixelValue(4, At(p, 0, 0), 0xFFFF);
    p.alphaPlane[0] = 0x40;
    EXPECT_EQ(p.GetPixel(0, 0), 0x40F8FCF8u);
    Surface e;
    EXPECT_EQ(e.GetPixel(0, 0), 0u);
}

TEST(TarrowSurface, MapColor)
{
    struct Case {
        int format;
        uint32_t argb;
        uint32_t value;
    };
    // Formats 2 to 5 drop the alpha, while 6 and 7 keep it. Format 7 also swaps red and blue, so
    // 0x80123456 is stored as 0x80563412.
    const Case cases[] = {
        { 2, 0xFFA05030u, 0x0A53 }, { 3, 0xFFF80000u, 0x7C00 }, { 4, 0xFF102030u, (0x10 >> 3) << 11 | (0x20 >> 2) << 5 | (0x30 >> 3) },
        { 5, 0x80123456u, 0x123456 }, { 6, 0x80123456u, 0x80123456u }, { 7, 0x80123456u, 0x80563412u },
    };
    for (const Case& c : cases) {
        Surface s;
        ASSERT_EQ(MakeSurface(s, 1, 1, c.format), 1);
        EXPECT_EQ(s.MapColor(c.argb), c.value) << "format " << c.format;
    }
}

TEST(TarrowSurface, ColorKeyFromPixel)
{
    Surface s;
    ASSERT_EQ(MakeSurface(s, 2, 1, 7), 1);
    TE_WritePixelValue(7, At(s, 1, 0), 0x80332211u);
    EXPECT_EQ(s.SetColorKeyFromPixel(1, 0), 1);
    // The key is the low 24 bits of the raw value, not of the ARGB colour, which would be 0x112233
    // here.
    EXPECT_EQ(s.colorKey, 0x332211u);
    // A position outside the surface sets the key to 0 instead of keeping the old one.
    s.SetColorKeyFromPixel(5, 0);
    EXPECT_EQ(s.colorKey, 0u);
    Surface t;
    ASSERT_EQ(MakeSurface(t, 1, 1, 5), 1);
    TE_WritePixelValue(5, At(t, 0, 0), 0xABCDEF);
    t.SetColorKeyFromPixel(0, 0);
    EXPECT_EQ(t.colorKey, 0xABCDEFu);
}

TEST(TarrowSurface, AlphaPlaneAndSetAlpha)
{
    Surface s7;
    ASSERT_EQ(MakeSurface(s7, 64, 64, 7), 1);
    // Format 7 stores alpha in the pixel itself, so a separate plane is refused with 11.
    EXPECT_EQ(s7.CreateAlphaPlane(), 11);
    uint8_t plane[64 * 64];
    memset(plane, 128, sizeof plane);
    // Pixel 0 gets alpha 128 and pixel 1 gets 255, so both the scaled and the unscaled path are
    // covered.
    plane[1] = 255;
    CTarrowSurfaceDesc pd = { 64, 64, 64, 1, 0 };
    CTarrowSurfaceDesc wrongFormat = { 64, 64, 64, 4, 0 };
    CTarrowSurfaceDesc wrongSize = { 63, 64, 64, 1, 0 };
    EXPECT_EQ(s7.SetAlpha(&wrongFormat, plane), 11);
    EXPECT_EQ(s7.SetAlpha(&wrongSize, plane), 4);

    const uint8_t px[4] = { 200, 100, 50, 255 };
    memcpy(At(s7, 0, 0), px, 4);
    memcpy(At(s7, 1, 0), px, 4);
    EXPECT_EQ(s7.SetAlpha(&pd, plane), 1);
    const uint8_t* p = At(s7, 0, 0);
    // Colours are multiplied by alpha and shifted down by 8: 200 * 128 >> 8 = 100. Calling
    // SetAlpha again would darken them again, since the pixels themselves are changed.
    EXPECT_EQ(p[0], 100);
    EXPECT_EQ(p[1], 50);
    EXPECT_EQ(p[2], 25);
    EXPECT_EQ(p[3], 128);
    p = At(s7, 1, 0);   // alpha 255: left as it is
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(p[3], 255);

    Surface s6;
    ASSERT_EQ(MakeSurface(s6, 64, 64, 6), 1);
    TE_WritePixelValue(6, At(s6, 0, 0), 0xFFC86432u);
    EXPECT_EQ(s6.SetAlpha(&pd, plane), 1);
    EXPECT_EQ(TE_ReadPixelValue(6, At(s6, 0, 0)), 0x80643219u);

    // 5:6:5 keeps a plane and premultiplies per field
    Surface s4;
    ASSERT_EQ(MakeSurface(s4, 64, 64, 4), 1);
    TE_WritePixelValue(4, At(s4, 0, 0), 0xFFFF);
    EXPECT_EQ(s4.SetAlpha(&pd, plane), 1);
    ASSERT_NE(s4.alphaPlane, nullptr);
    EXPECT_EQ(s4.alphaPlane[0], 128);
    EXPECT_EQ(s4.alphaPlane[1], 255);
    const uint32_t v = TE_ReadPixelValue(4, At(s4, 0, 0));
    // Each field is widened to 8 bits, scaled and cut back: 248 * 128 >> 11 = 15 for red and blue,
    // 252 * 128 >> 10 = 31 for green.
    EXPECT_EQ(v >> 11, (128u * (31 << 3)) >> 11);
    EXPECT_EQ((v >> 5) & 0x3F, (128u * (63 << 2)) >> 10);
    EXPECT_EQ(v & 0x1F, (128u * (31 << 3)) >> 11);
    EXPECT_EQ(s4.GetPixel(0, 0) >> 24, 128u);

    // the plane's pitch is honoured
    Surface s2;
    ASSERT_EQ(MakeSurface(s2, 2, 2, 2), 1);
    // The 99s are row padding. The surface's own plane is packed, so index 2 is the first pixel of
    // the second row.
    const uint8_t pitched[] = { 1, 2, 99, 3, 4, 99 };
    CTarrowSurfaceDesc pitchDesc = { 2, 2, 3, 1, 0 };
    EXPECT_EQ(s2.SetAlpha(&pitchDesc, pitched), 1);
    EXPECT_EQ(s2.alphaPlane[2], 3);
    EXPECT_EQ(s2.alphaPlane[3], 4);

    Surface empty;
    EXPECT_EQ(empty.CreateAlphaPlane(), 3);
}

TEST(TarrowSurface, SetAlphaFromSurfaceUsesBlue)
{
    Surface s, a;
    ASSERT_EQ(MakeSurface(s, 2, 1, 4), 1);
    ASSERT_EQ(MakeSurface(a, 2, 1, 7), 1);
    TE_WritePixelValue(7, At(a, 0, 0), 0xFF4000FFu);   // blue byte 0x40
    TE_WritePixelValue(7, At(a, 1, 0), 0xFFFF0000u);   // blue byte 0xFF
    EXPECT_EQ(s.SetAlphaFromSurface(&a), 1);
    EXPECT_EQ(s.alphaPlane[0], 0x40);
    EXPECT_EQ(s.alphaPlane[1], 0xFF);
    Surface other;
    ASSERT_EQ(MakeSurface(other, 3, 1, 7), 1);
    // A size mismatch gives 2 here, where SetAlpha gives 4.
    EXPECT_EQ(s.SetAlphaFromSurface(&other), 2);
}

TEST(TarrowSurface, Tiles)
{
    Surface s;
    ASSERT_EQ(MakeSurface(s, 64, 32, 7), 1);
    CTarrowRect r;
    s.GetTileRect(3, &r);   // one tile: the whole surface
    EXPECT_EQ(r.right, 64);
    s.SetTileSize(16, 16);
    EXPECT_EQ(s.tileColumns, 4);
    EXPECT_EQ(s.tileRows, 2);
    struct Case {
        int index;
        CTarrowRect r;
    };
    // With 4 columns, tile 5 is column 5 % 4 = 1 and row 5 / 4 = 1. An index below 0 or past the
    // last tile, 7, gives the whole surface.
    const Case cases[] = {
        { 0, { 0, 0, 16, 16 } }, { 5, { 16, 16, 32, 32 } }, { 7, { 48, 16, 64, 32 } },
        { 8, { 0, 0, 64, 32 } }, { -1, { 0, 0, 64, 32 } },
    };
    for (const Case& c : cases) {
        s.GetTileRect(c.index, &r);
        EXPECT_EQ(r.left, c.r.left) << c.index;
        EXPECT_EQ(r.top, c.r.top) << c.index;
        EXPECT_EQ(r.right, c.r.right) << c.index;
        EXPECT_EQ(r.bottom, c.r.bottom) << c.index;
    }
    CTarrowFloatRect f;
    s.GetTileRectRelative(5, &f);
    EXPECT_FLOAT_EQ(f.left, 0.25f);
    EXPECT_FLOAT_EQ(f.top, 0.5f);
    EXPECT_FLOAT_EQ(f.right, 0.5f);
    EXPECT_FLOAT_EQ(f.bottom, 1.0f);
    // A zero side is refused, and the earlier tile size and counts stay in force.
    s.SetTileSize(0, 16);
    EXPECT_EQ(s.tileWidth, 16);
    EXPECT_EQ(s.tileColumns, 4);
}

TEST(TarrowSurface, ClipAndConversions)
{
    Surface s;
    ASSERT_EQ(MakeSurface(s, 800, 480, 7), 1);
    CTarrowRect big = { -10, -10, 10000, 10000 };
    s.SetClip(&big);
    EXPECT_EQ(s.clip.left, 0);
    EXPECT_EQ(s.clip.top, 0);
    EXPECT_EQ(s.clip.right, 800);
    EXPECT_EQ(s.clip.bottom, 480);
    // Edges are limited to the surface but not put in order, so left may end up greater than
    // right, which leaves nothing to draw.
    CTarrowRect inverted = { 50, 0, 10, 480 };
    s.SetClip(&inverted);
    EXPECT_EQ(s.clip.left, 50);
    EXPECT_EQ(s.clip.right, 10);
    s.SetClip(nullptr);
    EXPECT_EQ(s.clip.right, 800);

    Surface odd;
    ASSERT_EQ(MakeSurface(odd, 801, 3, 7), 1);
    EXPECT_EQ(odd.ToPixelX(0.5f), 400);
    // Conversion cuts towards zero: -0.001 * 801 is about -0.8 and gives 0, where rounding down
    // would give -1.
    EXPECT_EQ(odd.ToPixelX(-0.001f), 0);
    EXPECT_EQ(odd.ToPixelY(1.0f), 3);
    EXPECT_FLOAT_EQ(s.ToRelativeX(200), 0.25f);
    EXPECT_FLOAT_EQ(s.ToRelativeY(240), 0.5f);
}

TEST(TarrowSurface, LockAndInvert)
{
    Surface s;
    ASSERT_EQ(MakeSurface(s, 1, 1, 5), 1);   // 3 bytes: not a whole word
    CTarrowSurfaceDesc out;
    uint8_t* p = (uint8_t*)s.Lock(&out, 0);
    ASSERT_EQ(p, s.pixels);
    EXPECT_EQ(out.pitch, 3);
    p[0] = 0x00;
    p[1] = 0x0F;
    p[2] = 0xF0;
    s.Unlock();
    s.Invert();
    // Each byte is inverted, the odd third one included: 00, 0F, F0 become FF, F0, 0F. Format 5
    // stores red first, so they read as 0xFFF00F under full alpha.
    EXPECT_EQ(s.GetPixel(0, 0), 0xFFFFF00Fu);
}

}

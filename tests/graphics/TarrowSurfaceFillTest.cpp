// Software fills, gradients and lines.
#include <gtest/gtest.h>

#include <string.h>

#include "TarrowRasterTestSurface.h"

namespace {

TEST(TarrowSurfaceFill, ClearClampsItsRectangleInPlace)
{
    // The caller's rectangle holds the clamped one afterwards; one wholly
    // outside (left past the width, right below 0, ...) is left as it was.
    struct Case {
        CTarrowRect rect, after;
        bool draws;
    } cases[] = {
        { { -5, -5, 10, 10 }, { 0, 0, 10, 10 }, true },
        { { 90, 95, 130, 140 }, { 90, 95, 100, 100 }, true },
        { { -20, 40, 200, 41 }, { 0, 40, 100, 41 }, true },
        { { 100, 0, 120, 10 }, { 100, 0, 100, 10 }, false },    // empty once clamped
        { { 30, 30, 20, 40 }, { 30, 30, 20, 40 }, false },      // inverted
        { { 101, 0, 120, 10 }, { 101, 0, 120, 10 }, false },
        { { 0, 101, 10, 120 }, { 0, 101, 10, 120 }, false },
        { { -9, -9, -1, 5 }, { -9, -9, -1, 5 }, false },
        { { 0, -9, 5, -1 }, { 0, -9, 5, -1 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                        << c.rect.bottom);
        RasterSurface s;
        RasterMake(s, nullptr, 100, 100, 6, 0);
        CTarrowRect r = c.rect;
        ASSERT_EQ(s.Clear(0xFF112233u, &r), 1);
        EXPECT_EQ(r.left, c.after.left);
        EXPECT_EQ(r.top, c.after.top);
        EXPECT_EQ(r.right, c.after.right);
        EXPECT_EQ(r.bottom, c.after.bottom);
        for (int y = 0; y < 100; y++)
            for (int x = 0; x < 100; x++) {
                const bool in = c.draws && x >= c.after.left && x < c.after.right && y >= c.after.top &&
                                y < c.after.bottom;
                ASSERT_EQ(RasterRaw(s, x, y), in ? 0xFF112233u : 0u) << x << "," << y;
            }
    }
    // Without pixels the rectangle is clamped first (here to nothing).
    RasterSurface none;
    EXPECT_EQ(none.Clear(0, nullptr), 3);
    CTarrowRect r = { -1, -1, 0, 0 };
    EXPECT_EQ(none.Clear(0, &r), 1);
    EXPECT_EQ(r.left, 0);
}

TEST(TarrowSurfaceFill, ClearPerFormatAndAlphaPlane)
{
    RasterPaletteApp app;
    const struct {
        int format;
        uint32_t raw;   // 0xFF336699 packed
    } cases[] = {
        { 1, app.GetInversePalette()[0x369] }, { 2, 0xFFFF }, { 3, 0xFFFF }, { 4, (0x33u >> 3) << 11 | (0x66u >> 2) << 5 | (0x99u >> 3) },
        { 5, 0xFFFFFF }, { 6, 0xFF336699u }, { 7, 0xFF996633u },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        RasterSurface s;
        RasterMake(s, &app, 7, 5, c.format, 3);
        if (c.format <= 5) RasterMakePlane(s, 1);
        CTarrowRect r = { 2, 1, 5, 4 };
        ASSERT_EQ(s.Clear(0x80336699u | 0xFF000000u, &r), 1);
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 7; x++) {
                const bool in = x >= 2 && x < 5 && y >= 1 && y < 4;
                if (in) {
                    EXPECT_EQ(RasterRaw(s, x, y), c.raw);
                    if (s.alphaPlane) {
                        EXPECT_EQ(s.alphaPlane[y * 7 + x], 255);
                    }
                }
            }
        ASSERT_EQ(s.Clear(0, nullptr), 1);
        for (int i = 0; i < 35; i++) ASSERT_EQ(RasterRaw(s, i % 7, i / 7), 0u);
        if (s.alphaPlane) {
            for (int i = 0; i < 35; i++) ASSERT_EQ(s.alphaPlane[i], 0);
        }
    }
    // Black without a rectangle on 5:6:5 with a plane: pixels 0, plane 255.
    RasterSurface s;
    RasterMake(s, nullptr, 4, 4, 4, 3);
    RasterMakePlane(s, 2);
    ASSERT_EQ(s.Clear(0xFF000000u, nullptr), 1);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(RasterRaw(s, i % 4, i / 4), 0u);
        EXPECT_EQ(s.alphaPlane[i], 255);
    }
}

TEST(TarrowSurfaceFill, FillRGBMultipliesInsideTheClip)
{
    RasterSurface s;
    RasterMake(s, nullptr, 10, 10, 4, 0);
    for (int i = 0; i < 100; i++) RasterPut(s, i % 10, i / 10, 20u << 11 | 40u << 5 | 10u);
    const CTarrowRect clip = { 2, 3, 8, 9 };
    s.SetClip(&clip);
    EXPECT_EQ(s.FillRGB(nullptr, 255, 255, 255), 1);
    EXPECT_EQ(RasterRaw(s, 4, 4), 20u << 11 | 40u << 5 | 10u);
    ASSERT_EQ(s.FillRGB(nullptr, 255, 0, 999), 1);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) {
            const bool in = x >= 2 && x < 8 && y >= 3 && y < 9;
            ASSERT_EQ(RasterRaw(s, x, y), in ? (19u << 11 | 0u << 5 | 9u) : (20u << 11 | 40u << 5 | 10u)) << x << "," << y;
        }
    // 32-bit: channel positions follow the format, alpha stays.
    RasterSurface s6, s7;
    RasterMake(s6, nullptr, 1, 1, 6, 0);
    RasterMake(s7, nullptr, 1, 1, 7, 0);
    RasterPut(s6, 0, 0, 0x80C8C8C8u);
    RasterPut(s7, 0, 0, 0x80C8C8C8u);
    ASSERT_EQ(s6.FillRGB(nullptr, 128, 255, 0), 1);
    ASSERT_EQ(s7.FillRGB(nullptr, 128, 255, 0), 1);
    EXPECT_EQ(RasterRaw(s6, 0, 0), 0x80000000u | (200u * 128 >> 8) << 16 | (200u * 255 >> 8) << 8);
    EXPECT_EQ(RasterRaw(s7, 0, 0), 0x80000000u | (200u * 255 >> 8) << 8 | (200u * 128 >> 8));
    RasterSurface s5;
    RasterMake(s5, nullptr, 2, 2, 5, 0);
    EXPECT_EQ(s5.FillGrey(nullptr, 10), 11);
}

// Expected 32-bit gradient value of column x, row y for a rectangle {l, t, l + W, t + H}
// with corner colours of one channel (fixed point c x 65535), the row's first
// written column being x0.
uint32_t GradientAt(int x, int y, int x0, int t, int W, int H, int64_t c1, int64_t c2, int64_t c3, int64_t c4)
{
    const int64_t k = y - t;
    const int64_t left = c1 * 65535 + k * ((c4 - c1) * 65535 / H);
    const int64_t right = c2 * 65535 + k * ((c3 - c2) * 65535 / H);
    const int64_t step = (right - left) / W;
    return (uint32_t)((left + (x - x0) * step) >> 16);
}

// The clip bounds the fill on the right and at the bottom only; the row
// starts at the left colour in its first written column, also when the
// rectangle begins left of the surface.
TEST(TarrowSurfaceFill, GradientRowsStartAtTheirFirstColumn)
{
    RasterSurface s;
    RasterMake(s, nullptr, 100, 100, 6, 0);
    const CTarrowRect clip = { 5, 3, 40, 8 };
    s.SetClip(&clip);
    // Red runs 0..255 left to right on top, blue 255..0 down the left side.
    const CTarrowRect r = { -10, -4, 50, 10 };
    ASSERT_EQ(s.FillGradient(0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u, 0xFF000000u, &r), 1);
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++) {
            uint32_t want = 0;
            if (x < 40 && y < 8) {
                want = GradientAt(x, y, 0, -4, 60, 14, 0, 255, 255, 0) << 16 |
                       GradientAt(x, y, 0, -4, 60, 14, 255, 0, 0, 0);
            }
            ASSERT_EQ(RasterRaw(s, x, y), want) << x << "," << y;
        }
    // The listed case: {-10, 0, 50, 10} under the clip {0, 0, 100, 100} writes
    // columns 0 to 49, c1 in column 0 and a step of (c2 - c1) / 60.
    RasterSurface w;
    RasterMake(w, nullptr, 100, 100, 6, 0);
    const CTarrowRect wide = { -10, 0, 50, 10 };
    ASSERT_EQ(w.FillGradient(0xFF000000u, 0xFFFF0000u, 0xFFFF0000u, 0xFF000000u, &wide), 1);
    EXPECT_EQ(RasterRaw(w, 0, 0), 0u);
    EXPECT_EQ(RasterRaw(w, 49, 9), (uint32_t)((49 * (255 * 65535 / 60)) >> 16) << 16);
    EXPECT_EQ(RasterRaw(w, 50, 0), 0u);
    EXPECT_EQ(RasterRaw(w, 0, 10), 0u);
    // A rectangle far above the surface: its rows there are only counted.
    RasterSurface tall;
    RasterMake(tall, nullptr, 4, 4, 6, 0);
    const CTarrowRect above = { 0, -2000000000, 4, 4 };
    ASSERT_EQ(tall.FillGradient(0xFF000000u, 0xFF000000u, 0xFFFF0000u, 0xFFFF0000u, &above), 1);
    EXPECT_EQ(RasterRaw(tall, 0, 3) >> 16, GradientAt(0, 3, 0, -2000000000, 4, 2000000004, 0, 0, 255, 255));
    // Format 7 writes red into its first byte; 255 comes out as 254.
    RasterSurface s7;
    RasterMake(s7, nullptr, 4, 4, 7, 0);
    ASSERT_EQ(s7.FillGradient(0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, nullptr), 1);
    EXPECT_EQ(s7.pixels[0], 254);
    EXPECT_EQ(s7.pixels[2], 0);
    EXPECT_EQ(s7.pixels[3], 0);   // alpha is not written
    RasterSurface s4;
    RasterMake(s4, nullptr, 4, 4, 4, 0);
    ASSERT_EQ(s4.FillGradient(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr), 1);
    EXPECT_EQ(RasterRaw(s4, 3, 3), 0xFFFFu);   // 254 still fills the 5- and 6-bit fields
    RasterSurface s3;
    RasterMake(s3, nullptr, 4, 4, 3, 0);
    EXPECT_EQ(s3.FillGradient(0, 0, 0, 0, nullptr), 11);
    const CTarrowRect empty = { 3, 0, 3, 4 };
    EXPECT_EQ(s3.FillGradient(0, 0, 0, 0, &empty), 1);
}

TEST(TarrowSurfaceFill, LineRows)
{
    RasterSurface s;
    RasterMake(s, nullptr, 20, 20, 6, 0);
    ASSERT_EQ(s.DrawLine(0, 0, 10, 0, 0xFF00FF00u, 0xFF00FF00u), 1);
    for (int x = 0; x < 20; x++) EXPECT_EQ(RasterRaw(s, x, 0), x < 10 ? 0xFF00FF00u : 0u) << x;
    ASSERT_EQ(s.DrawLine(15, 0, 15, 10, 0xFF0000FFu, 0xFF0000FFu), 1);
    for (int y = 0; y < 20; y++) EXPECT_EQ(RasterRaw(s, 15, y), y <= 10 ? 0xFF0000FFu : 0u) << y;
    EXPECT_EQ(RasterRaw(s, 14, 5), 0u);
    EXPECT_EQ(RasterRaw(s, 16, 5), 0u);

    // A black-to-white gradient over 256 rows: the colour climbs by one per row;
    // the alpha is not interpolated, each word's alpha byte is 0.
    RasterSurface g;
    RasterMake(g, nullptr, 4, 256, 6, 0);
    ASSERT_EQ(g.DrawLine(1, 0, 1, 255, 0xFF000000u, 0xFFFFFFFFu), 1);
    for (int y = 0; y < 256; y++) {
        const uint32_t c = (uint32_t)(((int64_t)y * (255 * 65536 / 256)) >> 16);
        ASSERT_EQ(RasterRaw(g, 1, y), c << 16 | c << 8 | c) << y;
    }
}

TEST(TarrowSurfaceFill, LinesFromFarAwayArrive)
{
    RasterSurface s;
    RasterMake(s, nullptr, 64, 48, 7, 0);
    // Vertical through the whole surface from a million rows above it.
    ASSERT_EQ(s.DrawLine(30, -1000000, 30, 1000000, 0xFFFFFFFFu, 0xFFFFFFFFu), 1);
    for (int y = 0; y < 48; y++) ASSERT_EQ(RasterRaw(s, 30, y), 0xFFFFFFFFu) << y;
    // A diagonal whose ends lie beyond 32767: the row runs follow the exact slope
    // (each row's run ends just before the next row's start column; blue is the third byte).
    RasterMake(s, nullptr, 64, 48, 7, 0);
    ASSERT_EQ(s.DrawLine(-40000, -40000, 40000, 40000, 0xFF0000FFu, 0xFF0000FFu), 1);
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++) ASSERT_EQ(RasterRaw(s, x, y), x == y - 1 ? 0xFFFF0000u : 0u) << x << "," << y;
    // Clipped on every side.
    RasterMake(s, nullptr, 64, 48, 7, 0);
    const CTarrowRect clip = { 10, 10, 20, 20 };
    s.SetClip(&clip);
    ASSERT_EQ(s.DrawLine(0, 15, 63, 15, 0xFF00FF00u, 0xFF00FF00u), 1);
    for (int x = 0; x < 64; x++) ASSERT_EQ(RasterRaw(s, x, 15), x >= 10 && x < 20 ? 0xFF00FF00u : 0u) << x;
    // Formats without a packing rule draw nothing.
    RasterSurface s5;
    RasterMake(s5, nullptr, 8, 8, 5, 0);
    EXPECT_EQ(s5.DrawLine(0, 0, 7, 7, 0xFFFFFFFFu, 0xFFFFFFFFu), 1);
    EXPECT_EQ(RasterRaw(s5, 3, 3), 0u);
}

}

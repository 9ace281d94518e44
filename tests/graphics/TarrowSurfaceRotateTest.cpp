// Rotated software blits.
#include <gtest/gtest.h>

#include <math.h>

#include "TarrowRasterTestSurface.h"

namespace {

// A source whose pixel (x, y) names its own column and row.
void MakeNamed(CTarrowSurface& s, int w, int h, int format)
{
    // The column takes bits 0 to 7 and the row bits 8 to 15, so names stay distinct while both
    // sides are at most 256: (10, 20) is 0xFF00140A before the mask.
    RasterMake(s, nullptr, w, h, format, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) RasterPut(s, x, y, (0xFF000000u | (uint32_t)y << 8 | (uint32_t)x) & RasterRawMask(format));
}

TEST(TarrowSurfaceRotate, AngleZeroMapsColumnsAcrossTheSquare)
{
    for (int f : { 4, 5, 6, 7 }) {
        SCOPED_TRACE(f);
        RasterSurface dst, src;
        RasterMake(dst, nullptr, 200, 200, f, 0);
        MakeNamed(src, 100, 100, f);
        // Half-side 70 gives a scale divisor of 70 * 10 / 7 = 100, the source's own size, so the
        // picture is drawn 1:1.
        ASSERT_EQ(dst.BlitRotated(100, 100, &src, 0.0f, 70, 0), 1);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 200; x++) {
                const int i = y - 100, j = x - 100;
                // A cosine of 1 is held as 65535, just short of 65536, and the shift rounds down.
                // So j = 0 and j = 1 both give column 50, j = 50 gives 99 and j = -50 gives 0.
                const int sx = 50 + ((j * 65535) >> 16), sy = 50 + ((i * 65535) >> 16);
                uint32_t want = 0;
                if (i >= -70 && i < 70 && j >= -70 && j < 70 && sx >= 0 && sx < 100 && sy >= 0 && sy < 100)
                    want = RasterRaw(src, sx, sy);
                ASSERT_EQ(RasterRaw(dst, x, y), want) << x << "," << y;
            }
        EXPECT_EQ(RasterRaw(dst, 50, 100), RasterRaw(src, 0, 50));
        EXPECT_EQ(RasterRaw(dst, 100, 100), RasterRaw(dst, 101, 100));   // column 50 drawn twice
        EXPECT_EQ(RasterRaw(dst, 150, 100), RasterRaw(src, 99, 50));
        EXPECT_EQ(RasterRaw(dst, 151, 100), 0u);
    }
}

TEST(TarrowSurfaceRotate, QuarterTurnKeyAndClip)
{
    RasterSurface dst, src;
    RasterMake(dst, nullptr, 120, 120, 6, 0);
    MakeNamed(src, 64, 64, 6);
    // Pixel names are unique, so the key removes just this one source pixel.
    src.colorKey = RasterRaw(src, 10, 20) & 0xFFFFFF;
    const CTarrowRect clip = { 0, 0, 60, 120 };
    dst.SetClip(&clip);
    const float angle = (float)M_PI / 2;
    ASSERT_EQ(dst.BlitRotated(60, 60, &src, angle, 50, TARROW_BLIT_COLORKEY), 1);
    // Integer division gives 71, so 64 source pixels spread over 71 target pixels. At this angle
    // stepC truncates to 0 and stepS is 59073, so the source column follows the target row alone.
    const int K = 50 * 10 / 7;
    const int64_t stepS = (int64_t)64 * (int)(sinf(angle) * 65535.0) / K;
    const int64_t stepC = (int64_t)64 * (int)(cosf(angle) * 65535.0) / K;
    int drawn = 0;
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 120; x++) {
            const int64_t i = y - 60, j = x - 60;
            const int64_t sx = 32 + ((i * stepS + j * stepC) >> 16), sy = 32 + ((i * stepC - j * stepS) >> 16);
            uint32_t want = 0;
            if (i >= -50 && i < 50 && j >= -50 && j < 50 && x < 60 && sx >= 0 && sx < 64 && sy >= 0 && sy < 64 &&
                !(sx == 10 && sy == 20))
                want = RasterRaw(src, (int)sx, (int)sy);
            drawn += want != 0;
            ASSERT_EQ(RasterRaw(dst, x, y), want) << x << "," << y;
        }
    // Shows that the model expected a real picture, so the comparison above was not one of blanks.
    EXPECT_GT(drawn, 1000);
}

TEST(TarrowSurfaceRotate, OutsideHalfAndFormats)
{
    RasterSurface dst, src;
    RasterMake(dst, nullptr, 40, 40, 7, 0);
    MakeNamed(src, 20, 20, 7);
    // The square spans x from -61 to -2, off the target: the call draws nothing and still returns
    // 1.
    EXPECT_EQ(dst.BlitRotated(-31, 10, &src, 1.0f, 30, 0), 1);
    EXPECT_EQ(dst.BlitRotated(10, 71, &src, 1.0f, 30, 0), 1);
    EXPECT_EQ(dst.BlitRotated(10, 10, nullptr, 1.0f, 30, 0), 2);
    for (int i = 0; i < 1600; i++) ASSERT_EQ(RasterRaw(dst, i % 40, i / 40), 0u);
    // Half: ((m & s) >> 1) + ((m & d) >> 1).
    RasterSurface grey, white;
    RasterMake(grey, nullptr, 10, 10, 7, 0);
    RasterMake(white, nullptr, 10, 10, 7, 0);
    for (int i = 0; i < 100; i++) {
        RasterPut(grey, i % 10, i / 10, 0xFF404040u);
        RasterPut(white, i % 10, i / 10, 0xFFFFFFFFu);
    }
    ASSERT_EQ(grey.BlitRotated(5, 5, &white, 0.0f, 7, TARROW_BLIT_HALF), 1);
    // The mask clears each byte's low bit so that the shift cannot leak into the byte below. Each
    // colour byte becomes 0x7F + 0x20 = 0x9F.
    EXPECT_EQ(RasterRaw(grey, 5, 5), ((0xFEFEFEFEu & 0xFFFFFFFFu) >> 1) + ((0xFEFEFEFEu & 0xFF404040u) >> 1));
    RasterSurface d5;
    RasterMake(d5, nullptr, 10, 10, 5, 0);
    EXPECT_EQ(d5.BlitRotated(5, 5, &white, 0.0f, 7, 0), 11);
}

}

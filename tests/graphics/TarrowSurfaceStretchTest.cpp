/*
 * Checks stretched blits in two ways: small pictures with pixels worked out by hand, and a table
 * of cases compared byte for byte with a slow box-average model. With the filter flag a target
 * pixel is the average of the source pixels it covers, read as colours, so source and target
 * formats may differ. Without it, rows of raw pixel values are stretched by repeating them, with
 * mirroring, colour key, blending and alpha-only variants. The hand-worked tests build surfaces
 * through the pixel codec, while the table draws the model and the real stretch into twin targets
 * that start out alike. Each test builds its own surfaces, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "graphics/TarrowMatrix4.h"
#include "graphics/TarrowPixelCodec.h"
#include "graphics/TarrowSurface.h"

#include "TarrowRasterTestSurface.h"

namespace {

// Releasing in the destructor frees the pixels even when a failed ASSERT leaves the test early.
struct Surface : CTarrowSurface {
    ~Surface() { Release(); }
};

// Returns void because ASSERT_EQ needs that; a failure ends only this function, not the calling
// test. The pitch is passed as 0, and the loop then steps by the one Create stored in desc.
void Make(CTarrowSurface& s, int w, int h, int format, uint32_t fill = 0)
{
    CTarrowSurfaceDesc d = { w, h, 0, format, 0 };
    ASSERT_EQ(s.Create(nullptr, &d), 1);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            TE_WritePixelValue(format, s.pixels + y * s.desc.pitch + x * TE_PixelFormatBytes(format),
                               TE_ARGBToPixelValue(format, fill, nullptr));
        }
    }
}

// Takes an ARGB colour and converts it to the surface's format. Tests that need an exact stored
// value call TE_WritePixelValue instead.
void Put(CTarrowSurface& s, int x, int y, uint32_t argb)
{
    const int f = s.desc.format;
    TE_WritePixelValue(f, s.pixels + y * s.desc.pitch + x * TE_PixelFormatBytes(f), TE_ARGBToPixelValue(f, argb, nullptr));
}

// Returns the value as stored, not ARGB. In format 7 red and blue are swapped between the two, so
// compare Raw with raw values and GetPixel with colours.
uint32_t Raw(CTarrowSurface& s, int x, int y)
{
    const int f = s.desc.format;
    return TE_ReadPixelValue(f, s.pixels + y * s.desc.pitch + x * TE_PixelFormatBytes(f));
}

TEST(TarrowSurfaceStretch, FilteredHalvingAveragesExactlyTheCoveredPixels)
{
    Surface src, dst;
    Make(src, 64, 64, 7);
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            // Each channel grows evenly, so every 2 x 2 sum divides by 4 without a remainder:
            // target (0, 0) has red (0 + 4 + 0 + 4) / 4 = 2 and blue (0 + 1 + 1 + 2) / 4 = 1.
            Put(src, x, y, 0xFF000000u | (uint32_t)(x * 4) << 16 | (uint32_t)(y * 4) << 8 | (uint32_t)((x + y) & 0xFF));
        }
    }
    Make(dst, 32, 32, 7);
    EXPECT_EQ(dst.StretchBlit(nullptr, &src, nullptr, TARROW_BLIT_FILTER), 1);
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            uint32_t sum[3] = { 0, 0, 0 };
            for (int j = 0; j < 2; j++) {
                for (int i = 0; i < 2; i++) {
                    const uint32_t c = src.GetPixel(2 * x + i, 2 * y + j);
                    sum[0] += (c >> 16) & 0xFF;
                    sum[1] += (c >> 8) & 0xFF;
                    sum[2] += c & 0xFF;
                }
            }
            const uint32_t want = 0xFF000000u | (sum[0] / 4) << 16 | (sum[1] / 4) << 8 | (sum[2] / 4);
            ASSERT_EQ(dst.GetPixel(x, y), want) << x << "," << y;
        }
    }
}

// Target rectangles wider and taller than the int range. The filter maps the visible
// 8 x 8 at the middle of a 4e9-pixel rectangle all to source pixel (2, 2), and each
// column at the far ends of the int range to source column 2. The row path's float
// cuts of the source may leave it nothing to draw, but whatever it draws is a source
// pixel.
TEST(TarrowSurfaceStretch, RectanglesBeyondTheIntRangeDrawOnlyTheSource)
{
    Surface src;
    Make(src, 4, 4, 7);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            Put(src, x, y, 0xFF000000u | (uint32_t)(x * 60) << 16 | (uint32_t)(y * 60) << 8);
        }
    }
    // The source has no blue at all, so full blue marks a pixel that was not drawn.
    const uint32_t untouched = 0xFF0000FFu;
    // The width is 4000000000. Target x = 0 lies 2000000000 from the left edge, and 2000000000 * 4
    // / 4000000000 gives source column 2, whose red is 2 * 60 = 120.
    const CTarrowRect huge = { -2000000000, -2000000000, 2000000000, 2000000000 };
    // Here right - left is 2^32 - 1, which no 32-bit int holds. Only the width is extreme: 8 rows
    // over 4 source rows is a plain y / 2.
    const CTarrowRect widest = { INT32_MIN, 0, INT32_MAX, 8 };
    Surface dst;
    Make(dst, 8, 8, 7, untouched);
    EXPECT_EQ(dst.StretchBlit(&huge, &src, nullptr, TARROW_BLIT_FILTER), 1);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            ASSERT_EQ(dst.GetPixel(x, y), 0xFF000000u | 120u << 16 | 120u << 8) << x << "," << y;
        }
    }
    EXPECT_EQ(dst.StretchBlit(&widest, &src, nullptr, TARROW_BLIT_FILTER), 1);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            ASSERT_EQ(dst.GetPixel(x, y), 0xFF000000u | 120u << 16 | (uint32_t)(y / 2 * 60) << 8) << x << "," << y;
        }
    }
    const int flags[] = { 0, TARROW_BLIT_MIRROR_X | TARROW_BLIT_MIRROR_Y, TARROW_BLIT_NOCLIP };
    for (const CTarrowRect& r : { huge, widest }) {
        for (int f : flags) {
            Surface row;
            Make(row, 8, 8, 7, untouched);
            EXPECT_EQ(row.StretchBlit(&r, &src, nullptr, f), 1) << f;
            for (int y = 0; y < 8; y++) {
                for (int x = 0; x < 8; x++) {
                    const uint32_t c = row.GetPixel(x, y);
                    // Source pixels have alpha 255, no blue, and red and green in steps of 60, so
                    // a blend with the blue background fails this test.
                    const bool fromSource =
                        (c & 0xFF0000FFu) == 0xFF000000u && ((c >> 16) & 0xFF) % 60 == 0 && ((c >> 8) & 0xFF) % 60 == 0;
                    ASSERT_TRUE(c == untouched || fromSource) << f << " " << x << "," << y << " " << std::hex << c;
                }
            }
        }
    }
}

TEST(TarrowSurfaceStretch, FilteredCellDoesNotBleedIntoItsNeighbours)
{
    // A sprite sheet of two 32 x 32 cells, red and blue, with a green row below.
    Surface sheet, dst;
    // Row 32 and column 32 are the first ones outside the cell. Target pixel 15 should cover 30
    // and 31 only; reading one further would mix in blue or green and spoil the pure red.
    Make(sheet, 64, 33, 7, 0xFFFF0000u);
    for (int y = 0; y < 32; y++) {
        for (int x = 32; x < 64; x++) {
            Put(sheet, x, y, 0xFF0000FFu);
        }
    }
    for (int x = 0; x < 64; x++) {
        Put(sheet, x, 32, 0xFF00FF00u);
    }
    Make(dst, 16, 16, 7);
    const CTarrowRect cell = { 0, 0, 32, 32 };
    EXPECT_EQ(dst.StretchBlit(nullptr, &sheet, &cell, TARROW_BLIT_FILTER), 1);
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            ASSERT_EQ(dst.GetPixel(x, y), 0xFFFF0000u) << x << "," << y;
        }
    }
}

TEST(TarrowSurfaceStretch, FilteredIntoEveryFormat)
{
    // a uniform colour comes out as that colour in the target's own format
    for (int f = 2; f <= 7; f++) {
        Surface src, dst;
        Make(src, 8, 8, 7, 0xFF8040C0u);
        // Neither 8 to 3 nor 8 to 5 is a whole ratio, so neighbouring boxes share source pixels;
        // the average of one colour must still be that colour.
        Make(dst, 3, 5, f, 0);
        EXPECT_EQ(dst.StretchBlit(nullptr, &src, nullptr, TARROW_BLIT_FILTER), 1) << "format " << f;
        // The expected colour makes the same trip through the target format, so whatever bits the
        // format drops are missing on both sides.
        const uint32_t want = TE_PixelValueToARGB(f, TE_ARGBToPixelValue(f, 0xFF8040C0u, nullptr), nullptr);
        for (int y = 0; y < 5; y++) {
            for (int x = 0; x < 3; x++) {
                ASSERT_EQ(dst.GetPixel(x, y), want) << "format " << f;
            }
        }
    }
    // the filter reads colours, so another source format is fine
    Surface s4, d7;
    Make(s4, 4, 4, 4, 0xFFFFFFFFu);
    Make(d7, 2, 2, 7, 0);
    EXPECT_EQ(d7.StretchBlit(nullptr, &s4, nullptr, TARROW_BLIT_FILTER), 1);
    // White in 5:6:5 reads back with zero low bits: 31 << 3 is 0xF8 and 63 << 2 is 0xFC. The
    // filter averages those colours rather than 0xFF.
    EXPECT_EQ(d7.GetPixel(1, 1), 0xFFF8FCF8u);
}

TEST(TarrowSurfaceStretch, FilteredUpscaleAndClip)
{
    Surface src, dst;
    Make(src, 2, 1, 7);
    Put(src, 0, 0, 0xFF000000u);
    Put(src, 1, 0, 0xFFFF0000u);
    // The fill is a value the source cannot produce, so column 3 shows whether the clip held.
    Make(dst, 4, 1, 7, 0x11111111u);
    const CTarrowRect clip = { 0, 0, 3, 1 };
    dst.SetClip(&clip);
    EXPECT_EQ(dst.StretchBlit(nullptr, &src, nullptr, TARROW_BLIT_FILTER), 1);
    EXPECT_EQ(dst.GetPixel(0, 0), 0xFF000000u);
    // Target column 1 covers source 0.5 to 1, which is column 0 alone, and column 2 starts exactly
    // at source column 1. Doubling therefore repeats pixels and makes no in-between colour.
    EXPECT_EQ(dst.GetPixel(1, 0), 0xFF000000u);
    EXPECT_EQ(dst.GetPixel(2, 0), 0xFFFF0000u);
    EXPECT_EQ(dst.GetPixel(3, 0), 0x11111111u);   // outside the clip
}

TEST(TarrowSurfaceStretch, SourceRectangleIsKeptInsideTheSource)
{
    Surface src, a, b;
    Make(src, 16, 16, 7, 0xFF204060u);
    Make(a, 8, 8, 7);
    Make(b, 8, 8, 7);
    const CTarrowRect outside = { -10, -10, 26, 26 };
    EXPECT_EQ(a.StretchBlit(nullptr, &src, &outside, TARROW_BLIT_FILTER), 1);
    EXPECT_EQ(b.StretchBlit(nullptr, &src, nullptr, TARROW_BLIT_FILTER), 1);
    // The source is a single colour, so equal bytes mean that nothing from beyond its edges
    // entered an average.
    EXPECT_EQ(memcmp(a.pixels, b.pixels, (size_t)a.byteSize), 0);
    EXPECT_EQ(a.StretchBlit(nullptr, &src, &outside, 0), 1);   // row stretch as well
    const CTarrowRect gone = { 20, 20, 30, 30 };
    // A source rectangle that misses the source entirely is not an error: the result is 1. A null
    // source is one, with result 2.
    EXPECT_EQ(a.StretchBlit(nullptr, &src, &gone, 0), 1);
    EXPECT_EQ(a.StretchBlit(nullptr, nullptr, nullptr, 0), 2);
}

TEST(TarrowSurfaceStretch, RowStretchRefusesAnotherSourceFormat)
{
    Surface src, dst;
    Make(src, 4, 4, 4);
    Make(dst, 8, 8, 7);
    // Without the filter raw values are moved unconverted, so formats 4 and 7 cannot be mixed and
    // the call returns 11.
    EXPECT_EQ(dst.StretchBlit(nullptr, &src, nullptr, 0), 11);
}

TEST(TarrowSurfaceStretch, EqualSizeReportsTheBlitResult)
{
    Surface src, dst;
    Make(src, 4, 4, 7, 0xFF00FF00u);
    Make(dst, 8, 8, 7);
    const CTarrowRect d = { 2, 2, 6, 6 };
    // Both calls copy the same 4 x 4 pixels to the same place, so it doesn't matter which argument
    // is evaluated first.
    EXPECT_EQ(dst.StretchBlit(&d, &src, nullptr, 0), dst.Blit(2, 2, &src, nullptr, 0));
}

TEST(TarrowSurfaceStretch, RowStretchReadsAndMirrors)
{
    struct Case {
        int flags;
        // The source column expected in each target column: x / 2 when plain, (7 - x) / 2 when
        // mirrored.
        int columns[8];
    };
    const Case cases[] = {
        { 0, { 0, 0, 1, 1, 2, 2, 3, 3 } },
        { TARROW_BLIT_MIRROR_X, { 3, 3, 2, 2, 1, 1, 0, 0 } },
    };
    // Format 5 is left out because the row stretch draws nothing into a 24-bit target.
    for (int f : { 1, 2, 3, 4, 6, 7 }) {
        for (const Case& c : cases) {
            Surface src, dst;
            Make(src, 4, 2, f);
            Make(dst, 8, 4, f);
            for (int y = 0; y < 2; y++) {
                for (int x = 0; x < 4; x++) {
                    // Values run from 1 to 14, each different and none zero, so a pixel left at
                    // the target's initial 0 is caught. They also fit the single byte of format 1.
                    TE_WritePixelValue(f, src.pixels + y * src.desc.pitch + x * TE_PixelFormatBytes(f),
                                       (uint32_t)(10 * y + x + 1));
                }
            }
            EXPECT_EQ(dst.StretchBlit(nullptr, &src, nullptr, c.flags), 1);
            for (int y = 0; y < 4; y++) {
                for (int x = 0; x < 8; x++) {
                    ASSERT_EQ(Raw(dst, x, y), (uint32_t)(10 * (y / 2) + c.columns[x] + 1))
                        << "format " << f << " flags " << c.flags << " at " << x << "," << y;
                }
            }
        }
    }
    // format 1 with the filter flag takes the row stretch (indexes copied, not averaged)
    Surface s1, d1;
    Make(s1, 2, 1, 1);
    s1.pixels[0] = 7;
    s1.pixels[1] = 9;
    Make(d1, 4, 1, 1);
    EXPECT_EQ(d1.StretchBlit(nullptr, &s1, nullptr, TARROW_BLIT_FILTER), 1);
    EXPECT_EQ(d1.pixels[0], 7);
    EXPECT_EQ(d1.pixels[1], 7);
    EXPECT_EQ(d1.pixels[2], 9);
    EXPECT_EQ(d1.pixels[3], 9);
}

TEST(TarrowSurfaceStretch, RowStretchMirrorYAndClip)
{
    Surface src, dst;
    Make(src, 1, 4, 7);
    for (int y = 0; y < 4; y++) {
        TE_WritePixelValue(7, src.pixels + y * src.desc.pitch, (uint32_t)(y + 1));
    }
    Make(dst, 2, 8, 7);
    EXPECT_EQ(dst.StretchBlit(nullptr, &src, nullptr, TARROW_BLIT_MIRROR_Y), 1);
    const uint32_t mirrored[8] = { 4, 4, 3, 3, 2, 2, 1, 1 };
    for (int y = 0; y < 8; y++) {
        EXPECT_EQ(Raw(dst, 0, y), mirrored[y]) << y;
    }
    // clip the top half away: the source's top edge moves down with it
    memset(dst.pixels, 0, (size_t)dst.byteSize);
    // Target row 4 still reads source row 4 / 2 = 2, whose value is 3. If the cut rows were not
    // taken off the source as well, the picture would start again at value 1.
    const CTarrowRect clip = { 0, 4, 2, 8 };
    dst.SetClip(&clip);
    EXPECT_EQ(dst.StretchBlit(nullptr, &src, nullptr, 0), 1);
    const uint32_t clipped[8] = { 0, 0, 0, 0, 3, 3, 4, 4 };
    for (int y = 0; y < 8; y++) {
        EXPECT_EQ(Raw(dst, 1, y), clipped[y]) << y;
    }
}

TEST(TarrowSurfaceStretch, RowStretchBlendsAndKeys)
{
    Surface src, dst;
    Make(src, 2, 1, 7);
    TE_WritePixelValue(7, src.pixels, 0x80404040u);       // premultiplied grey, alpha 128
    TE_WritePixelValue(7, src.pixels + 4, 0x00FFFFFFu);   // alpha 0: target unchanged
    Make(dst, 4, 1, 7);
    for (int x = 0; x < 4; x++) {
        TE_WritePixelValue(7, dst.pixels + 4 * x, 0xFFC8C8C8u);
    }
    EXPECT_EQ(dst.StretchBlit(nullptr, &src, nullptr, TARROW_BLIT_PREMULTIPLIED), 1);
    // The source is already multiplied by its alpha, so only the target is scaled: 200 * 127 >> 8
    // = 99, and 64 + 99 = 163. The target's alpha byte is expected to end at 0xFF.
    const uint32_t blended = 0x40 + ((0xC8 * (255 - 128)) >> 8);
    EXPECT_EQ(Raw(dst, 0, 0), 0xFF000000u | blended << 16 | blended << 8 | blended);
    // Adding this source without a special case for alpha 0 would give 255 + (200 * 255 >> 8) =
    // 454, far over a byte, so the pixel has to be skipped.
    EXPECT_EQ(Raw(dst, 3, 0), 0xFFC8C8C8u);

    // colour key on the low 24 bits
    Surface key, kd;
    Make(key, 2, 1, 6);
    TE_WritePixelValue(6, key.pixels, 0xFF123456u);
    TE_WritePixelValue(6, key.pixels + 4, 0x00ABCDEFu);
    // The key has no alpha part: the first pixel matches although its alpha byte is 0xFF. The
    // second pixel doesn't match and is copied whole, its zero alpha included.
    key.colorKey = 0x123456;
    Make(kd, 4, 1, 6, 0xFF000000u);
    EXPECT_EQ(kd.StretchBlit(nullptr, &key, nullptr, TARROW_BLIT_COLORKEY), 1);
    EXPECT_EQ(Raw(kd, 0, 0), 0xFF000000u);
    EXPECT_EQ(Raw(kd, 2, 0), 0x00ABCDEFu);

    // alpha byte only
    Surface ad;
    Make(ad, 4, 1, 6, 0xFF102030u);
    EXPECT_EQ(ad.StretchBlit(nullptr, &key, nullptr, TARROW_BLIT_ALPHA_ONLY), 1);
    // Column 3 reads the second source pixel, whose alpha is 0. Only that byte is taken; the
    // target keeps its colour 0x102030.
    EXPECT_EQ(Raw(ad, 3, 0), 0x00102030u);

    // a 24-bit target draws nothing
    Surface s5, d5;
    Make(s5, 2, 2, 5, 0xFFFFFFFFu);
    Make(d5, 4, 4, 5, 0);
    // The result is 1 although nothing is drawn, so a caller cannot tell this case from the return
    // value.
    EXPECT_EQ(d5.StretchBlit(nullptr, &s5, nullptr, 0), 1);
    EXPECT_EQ(Raw(d5, 1, 1), 0u);
    Surface s7;   // whatever the source, a 24-bit target takes nothing
    Make(s7, 2, 2, 7, 0xFFFFFFFFu);
    EXPECT_EQ(d5.StretchBlit(nullptr, &s7, nullptr, 0), 1);
    EXPECT_EQ(Raw(d5, 1, 1), 0u);
}

TEST(TarrowSurfaceStretch, RowStretchBlends565WithTheSourcePlane)
{
    Surface src, dst;
    Make(src, 3, 1, 4);
    ASSERT_EQ(src.CreateAlphaPlane(), 1);
    const uint32_t s565 = (10u << 11) | (20u << 5) | 5u;
    for (int x = 0; x < 3; x++) {
        TE_WritePixelValue(4, src.pixels + 2 * x, s565);
    }
    // One pixel for each branch: 255 replaces the target, 0 leaves it alone and 100 blends. Each
    // source pixel fills two target columns, so columns 0, 2 and 5 check them in turn.
    src.alphaPlane[0] = 255;
    src.alphaPlane[1] = 0;
    src.alphaPlane[2] = 100;
    Make(dst, 6, 1, 4);
    const uint32_t d565 = (30u << 11) | (60u << 5) | 30u;
    for (int x = 0; x < 6; x++) {
        TE_WritePixelValue(4, dst.pixels + 2 * x, d565);
    }
    EXPECT_EQ(dst.StretchBlit(nullptr, &src, nullptr, TARROW_BLIT_PREMULTIPLIED), 1);
    EXPECT_EQ(Raw(dst, 0, 0), s565);
    EXPECT_EQ(Raw(dst, 2, 0), d565);
    // Each field is blended at its own width with 255 - 100 = 155: red 10 + 18 = 28, green 20 + 36
    // = 56, blue 5 + 18 = 23. All stay within 5 or 6 bits, so no carry reaches the next field.
    const uint32_t r5 = 10 + ((30 * 155) >> 8), g6 = 20 + ((60 * 155) >> 8), b5 = 5 + ((30 * 155) >> 8);
    EXPECT_EQ(Raw(dst, 5, 0), (r5 << 11) | (g6 << 5) | b5);
}

TEST(TarrowSurfaceStretch, RelativeAndTransformedForms)
{
    Surface src, dst;
    Make(src, 2, 2, 7, 0xFF00FF00u);
    Make(dst, 8, 8, 7, 0);
    // null rectangle and null matrix: over the whole target
    EXPECT_EQ(dst.StretchBlitTransformed(nullptr, nullptr, &src, nullptr, TARROW_BLIT_FILTER), 1);
    EXPECT_EQ(dst.GetPixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(dst.GetPixel(7, 7), 0xFF00FF00u);

    // the matrix's x and y translation move the destination
    memset(dst.pixels, 0, (size_t)dst.byteSize);
    CTarrowMatrix4 m;
    m.SetIdentity();
    // Elements 3 and 7 hold the x and y translation, as fractions of the target: 0.5 * 8 moves the
    // picture 4 pixels right and 0.25 * 8 moves it 2 down. The quarter rectangle is 2 pixels wide
    // and high, hence x 4 to 5 and y 2 to 3.
    m.m[3] = 0.5f;
    m.m[7] = 0.25f;
    const CTarrowFloatRect quarter = { 0.0f, 0.0f, 0.25f, 0.25f };
    Surface dot;
    Make(dot, 1, 1, 7, 0xFF00FF00u);
    EXPECT_EQ(dst.StretchBlitTransformed(&quarter, &m, &dot, nullptr, TARROW_BLIT_FILTER), 1);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            const bool inside = x >= 4 && x < 6 && y >= 2 && y < 4;
            EXPECT_EQ(dst.GetPixel(x, y), inside ? 0xFF00FF00u : 0u) << x << "," << y;
        }
    }
    // a relative source rectangle is a fraction of the source
    Surface sheet;
    Make(sheet, 4, 2, 7, 0xFFFF0000u);
    Put(sheet, 2, 0, 0xFF0000FFu);
    Put(sheet, 3, 0, 0xFF0000FFu);
    Put(sheet, 2, 1, 0xFF0000FFu);
    Put(sheet, 3, 1, 0xFF0000FFu);
    // On the 4-pixel-wide sheet, 0.5 to 1 means columns 2 and 3, which are all blue; any red in
    // the result would come from the wrong half.
    const CTarrowFloatRect right = { 0.5f, 0.0f, 1.0f, 1.0f };
    EXPECT_EQ(dst.StretchBlitRelative(nullptr, &sheet, &right, TARROW_BLIT_FILTER), 1);
    EXPECT_EQ(dst.GetPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(dst.GetPixel(7, 7), 0xFF0000FFu);
    EXPECT_EQ(dst.StretchBlitRelative(nullptr, nullptr, &right, 0), 2);
}

// --- the filtered stretch against a pixel-by-pixel model -------------------------

CTarrowRect Meet(const CTarrowRect& a, const CTarrowRect& b)
{
    // Rectangles that don't overlap give right <= left or bottom <= top. That is left as it is,
    // because the loops in ModelFilter then simply don't run.
    return { a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
             a.bottom < b.bottom ? a.bottom : b.bottom };
}

// Each target pixel of the visible part of the target rectangle is the average of the
// source pixels its area covers, read one by one with GetPixel.
void ModelFilter(CTarrowSurface& dst, CTarrowSurface& src, const CTarrowRect* dstRect, const CTarrowRect* srcRect,
                 int flags)
{
    const CTarrowRect sb = { 0, 0, src.desc.width, src.desc.height };
    const CTarrowRect s = Meet(srcRect ? *srcRect : sb, sb);
    const CTarrowRect tb = { 0, 0, dst.desc.width, dst.desc.height };
    const CTarrowRect d = dstRect ? *dstRect : tb;
    // TARROW_BLIT_NOCLIP drops the clip rectangle but not the target's bounds, so the model never
    // writes outside its pixels.
    const CTarrowRect v = Meet(d, (flags & TARROW_BLIT_NOCLIP) ? tb : Meet(dst.clip, tb));
    // The scale comes from the whole target rectangle d, not its visible part v, so clipping cuts
    // the picture without shifting it. The 64-bit sizes keep the products below from overflowing.
    const int64_t sw = s.right - s.left, sh = s.bottom - s.top, tw = d.right - d.left, th = d.bottom - d.top;
    const int f = dst.desc.format;
    for (int y = v.top; y < v.bottom; y++) {
        const int j0 = s.top + (int)((y - d.top) * sh / th);
        const int j1 = s.top + (int)(((y - d.top + 1) * sh + th - 1) / th);
        for (int x = v.left; x < v.right; x++) {
            const int k0 = s.left + (int)((x - d.left) * sw / tw);
            // The start rounds down and the end rounds up, so a partly covered source pixel counts
            // in full. For 17 columns onto 7, target 0 takes columns 0 to 2 and target 1 takes 2
            // to 4; column 2 is in both.
            const int k1 = s.left + (int)(((x - d.left + 1) * sw + tw - 1) / tw);
            uint64_t sum[4] = { 0, 0, 0, 0 }, n = 0;
            for (int j = j0; j < j1; j++) {
                for (int k = k0; k < k1; k++, n++) {
                    const uint32_t c = src.GetPixel(k, j);
                    for (int i = 0; i < 4; i++) sum[i] += (c >> (24 - 8 * i)) & 0xFF;
                }
            }
            uint32_t c = 0;
            // Channels are packed from alpha down to blue, each average cut to a whole number.
            // When no source pixel is covered, n is 0, the division is skipped and the result is
            // transparent black.
            for (int i = 0; i < 4 && n; i++) c = (c << 8) | (uint32_t)(sum[i] / n);
            TE_WritePixelValue(f, dst.pixels + (size_t)y * dst.desc.pitch + (size_t)x * TE_PixelFormatBytes(f),
                               TE_ARGBToPixelValue(f, c, nullptr));
            // A format without alpha bits would lose the averaged alpha, so it goes to the plane
            // when there is one. The plane's rows are exactly width bytes apart, unlike the pixel
            // rows.
            if (!TE_PixelFormatHasAlpha(f) && dst.alphaPlane) {
                dst.alphaPlane[(size_t)y * dst.desc.width + x] = (uint8_t)(c >> 24);
            }
        }
    }
}

struct FilterCase {
    // More than a label: the test compares it with "rect wholly outside" to choose the expected
    // lockMode, so renaming that case changes the check.
    const char* name;
    int sw, sh, tw, th;
    // The three use flags decide whether the rectangle after them is applied; when one is false, a
    // null rectangle is passed or the clip is left alone.
    bool useSrcRect;
    CTarrowRect srcRect;
    bool useDstRect;
    CTarrowRect dstRect;
    bool useClip;
    CTarrowRect clip;
    int flags;
    int sourcePad;   // extra bytes at the end of each source row
};

// Exact halvings are tried with clips, offsets and row padding, then other ratios, enlarging and
// one-pixel sides. Every target and source size must be at least 1.
const FilterCase kFilterCases[] = {
    { "2:1", 64, 64, 32, 32, false, {}, false, {}, false, {}, 0, 0 },
    { "2:1 small", 10, 6, 5, 3, false, {}, false, {}, false, {}, 0, 0 },
    { "2:1 rect partly outside", 16, 16, 8, 8, false, {}, true, { -3, 2, 5, 10 }, false, {}, 0, 0 },
    { "2:1 clipped", 16, 16, 8, 8, false, {}, false, {}, true, { 1, 1, 6, 7 }, 0, 0 },
    { "2:1 source rect", 16, 12, 8, 8, true, { 3, 1, 13, 9 }, true, { 1, 2, 6, 6 }, false, {}, 0, 0 },
    { "2:1 mirror flags ignored", 12, 8, 6, 4, false, {}, false, {}, false, {},
      TARROW_BLIT_MIRROR_X | TARROW_BLIT_MIRROR_Y, 0 },
    { "2:1 padded source rows", 14, 10, 7, 5, false, {}, false, {}, false, {}, 0, 12 },
    { "3:1", 30, 21, 10, 7, false, {}, false, {}, false, {}, 0, 0 },
    { "uneven", 17, 13, 7, 5, false, {}, false, {}, false, {}, 0, 0 },
    { "upscale", 3, 5, 11, 13, false, {}, false, {}, false, {}, 0, 0 },
    { "down across, up down", 20, 3, 7, 9, false, {}, false, {}, false, {}, 0, 1 },
    { "noclip", 9, 9, 6, 6, false, {}, false, {}, true, { 2, 2, 4, 4 }, TARROW_BLIT_NOCLIP, 0 },
    { "large boxes", 300, 200, 3, 2, false, {}, false, {}, false, {}, 0, 0 },
    { "mipmap tail 2x1", 2, 1, 1, 1, false, {}, false, {}, false, {}, 0, 0 },
    { "mipmap tail 1x2", 1, 2, 1, 1, false, {}, false, {}, false, {}, 0, 0 },
    { "mipmap 4x1", 4, 1, 2, 1, false, {}, false, {}, false, {}, 0, 0 },
    { "rect wholly outside", 8, 8, 4, 4, false, {}, true, { 10, 10, 14, 14 }, false, {}, 0, 0 },
};

void FillRandom(uint8_t* p, size_t n, uint32_t seed)
{
    for (size_t i = 0; i < n; i++) p[i] = (uint8_t)RasterHash((int)i, 3, seed);
}

TEST(TarrowSurfaceStretch, FilteredMatchesThePixelModel)
{
    // Declared outside the loops because each wrapped source is given its address and must not
    // outlive it.
    RasterPaletteApp app;
    for (const FilterCase& c : kFilterCases) {
        for (int sf = 1; sf <= 7; sf++) {
            // Starts at 2 because a format 1 target takes the row stretch even with the filter
            // flag, and the model doesn't describe that.
            for (int tf = 2; tf <= 7; tf++) {
                for (int planes = 0; planes < 4; planes++) {
                    const bool srcPlane = (planes & 1) && !TE_PixelFormatHasAlpha(sf);
                    const bool dstPlane = (planes & 2) && !TE_PixelFormatHasAlpha(tf);
                    // Skips a combination that asks for a plane on a format with its own alpha, as
                    // it would only repeat another one. The second test needs != 0 because planes
                    // & 2 is 2, not 1.
                    if ((planes & 1) != srcPlane || ((planes & 2) != 0) != dstPlane) continue;
                    SCOPED_TRACE(::testing::Message() << c.name << ": source format " << sf << " target format " << tf
                                                      << " planes " << planes);
                    const int bpp = TE_PixelFormatBytes(sf);
                    const int pitch = c.sw * bpp + c.sourcePad;
                    // Wrapped, not owned, by src, so it is declared first and destroyed after it.
                    std::vector<uint8_t> memory((size_t)pitch * c.sh);
                    FillRandom(memory.data(), memory.size(), (uint32_t)(sf * 31 + tf));
                    RasterSurface src, dst, model;
                    const CTarrowSurfaceDesc sd = { c.sw, c.sh, pitch, sf, 0 };
                    ASSERT_EQ(src.Wrap(&app, &sd, memory.data()), 1);
                    if (srcPlane) RasterMakePlane(src, 5);
                    RasterMake(dst, nullptr, c.tw, c.th, tf, 9);
                    // Both targets start with the same contents, so comparing the whole surfaces
                    // also catches a write outside the target rectangle.
                    RasterMake(model, nullptr, c.tw, c.th, tf, 9);
                    if (dstPlane) {
                        RasterMakePlane(dst, 11);
                        RasterMakePlane(model, 11);
                    }
                    if (c.useClip) {
                        dst.SetClip(&c.clip);
                        model.SetClip(&c.clip);
                    }
                    const std::vector<uint8_t> before(memory);
                    ModelFilter(model, src, c.useDstRect ? &c.dstRect : nullptr, c.useSrcRect ? &c.srcRect : nullptr,
                                c.flags);
                    // The model read the source through GetPixel, which sets lockMode to 1.
                    // Clearing it makes the check below speak for StretchBlit alone.
                    src.lockMode = 0;
                    EXPECT_EQ(dst.StretchBlit(c.useDstRect ? &c.dstRect : nullptr, &src,
                                              c.useSrcRect ? &c.srcRect : nullptr, c.flags | TARROW_BLIT_FILTER),
                              1);
                    ASSERT_EQ(memcmp(dst.pixels, model.pixels, (size_t)dst.byteSize), 0);
                    if (dstPlane) {
                        ASSERT_EQ(memcmp(dst.alphaPlane, model.alphaPlane, (size_t)c.tw * c.th), 0);
                    }
                    EXPECT_EQ(memory, before);   // the source is only read
                    EXPECT_EQ(dst.lockMode, 0);
                    EXPECT_EQ(src.lockMode, strcmp(c.name, "rect wholly outside") ? 1 : 0);   // read like GetPixel
                }
            }
        }
    }
}

TEST(TarrowSurfaceStretch, FilteredOntoItselfReadsWhatItHasWritten)
{
    // The halved top-left quarter lands over its own source, pixel by pixel in order.
    for (int f = 2; f <= 7; f++) {
        SCOPED_TRACE(f);
        RasterSurface s, model;
        RasterMake(s, nullptr, 12, 10, f, 21);
        RasterMake(model, nullptr, 12, 10, f, 21);
        // Order matters because the areas overlap: target (2, 2) averages columns and rows 2 and
        // 3, and (3, 3) is itself a later target. Drawing backwards would change that average.
        const CTarrowRect from = { 0, 0, 8, 8 }, to = { 1, 1, 5, 5 };
        ModelFilter(model, model, &to, &from, 0);
        EXPECT_EQ(s.StretchBlit(&to, &s, &from, TARROW_BLIT_FILTER), 1);
        ASSERT_EQ(memcmp(s.pixels, model.pixels, (size_t)s.byteSize), 0);
    }
}

// A source without pixels reads as transparent black.
TEST(TarrowSurfaceStretch, FilteredFromASourceWithoutPixels)
{
    RasterSurface src, dst;
    const CTarrowSurfaceDesc d = { 8, 8, 32, 7, 0 };
    src.Wrap(nullptr, &d, nullptr);
    // Filled beforehand, so the zeros below prove that the stretch wrote them rather than skipping
    // the draw.
    RasterMake(dst, nullptr, 4, 4, 7, 3);
    EXPECT_EQ(dst.StretchBlit(nullptr, &src, nullptr, TARROW_BLIT_FILTER), 1);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) ASSERT_EQ(RasterRaw(dst, x, y), 0u);
}

}

// Pixel access of the software rasteriser and the arithmetic of its row operations,
// seen through one- and two-pixel drawings.
#include <gtest/gtest.h>

#include <string.h>

#include "TarrowRasterTestSurface.h"

namespace {

struct PixelCase {
    int format;
    uint32_t raw;   // what SetPixel(0x80FF8040) stores
};

TEST(TarrowSurfacePixel, SetPixelPacksPerFormat)
{
    RasterPaletteApp app;
    // The table takes the top 4 bits of each channel: 255, 128 and 64 become 15, 8 and 4, index
    // 0xF84. Alpha plays no part.
    const uint32_t index = app.GetInversePalette()[(0xF << 8) | (0x8 << 4) | 0x4];
    // Formats 2, 3 and 5 have no packing rule and store all bits set. Format 4 drops low bits: 255
    // >> 3 = 31, 128 >> 2 = 32, 64 >> 3 = 8. Format 6 keeps the colour value as it is, while
    // format 7 puts red in the lowest byte.
    const PixelCase cases[] = {
        { 1, index },
        { 2, 0xFFFF },
        { 3, 0xFFFF },
        { 4, 31u << 11 | 32u << 5 | 8u },
        { 5, 0xFFFFFF },
        { 6, 0x80FF8040u },
        { 7, 0x804080FFu },   // bytes 255, 128, 64, 128
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.format);
        RasterSurface s;
        RasterMake(s, &app, 3, 2, c.format, 0);
        // A nonzero value set by hand makes it visible that SetPixel resets lockMode.
        s.lockMode = 1;
        TE_SurfaceSetPixel(&s, 1, 1, 0x80FF8040u);
        // Writes just left and right of the row must be dropped. An unchecked one could land in
        // neighbouring memory, so the loop below wants every pixel but (1, 1) still 0.
        TE_SurfaceSetPixel(&s, -1, 0, 0x80FF8040u);
        TE_SurfaceSetPixel(&s, 3, 0, 0x80FF8040u);
        EXPECT_EQ(s.lockMode, 0);
        EXPECT_EQ(RasterRaw(s, 1, 1), c.raw);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++)
                if (x != 1 || y != 1) {
                    EXPECT_EQ(RasterRaw(s, x, y), 0u) << x << "," << y;
                }
        // Without a packing rule PackRGBA returns the full 32 bits set; what SetPixel stored is
        // the same value cut to the pixel's width, such as 0xFFFF for format 2.
        EXPECT_EQ(TE_SurfacePackRGBA(&s, 255, 128, 64, 128),
                  (c.format == 2 || c.format == 3 || c.format == 5) ? 0xFFFFFFFFu : c.raw);
    }
    RasterSurface s7;
    RasterMake(s7, nullptr, 1, 1, 7, 0);
    TE_SurfaceSetPixel(&s7, 0, 0, 0x80FF8040u);
    const uint8_t bytes[4] = { 255, 128, 64, 128 };
    EXPECT_EQ(memcmp(s7.pixels, bytes, 4), 0);
}

TEST(TarrowSurfacePixel, RawAccessBoundsAndFormats)
{
    for (int f = 1; f <= 7; f++) {
        SCOPED_TRACE(f);
        RasterSurface s;
        RasterMake(s, nullptr, 4, 3, f, 0);
        // The mask fits the value to the format, so that what is read back can equal what was
        // written.
        const uint32_t v = 0x89ABCDEFu & RasterRawMask(f);
        EXPECT_EQ(TE_SurfaceSetPixelRaw(&s, 3, 2, v), 1);
        EXPECT_EQ(RasterRaw(s, 3, 2), v);
        EXPECT_EQ(TE_SurfaceSetPixelRaw(&s, 4, 0, v), 2);
        EXPECT_EQ(TE_SurfaceSetPixelRaw(&s, 0, -1, v), 2);
        // A read outside the surface gives 0, the same as a zero pixel, so the value alone does
        // not tell a caller that the position was wrong. A write does report it, with 2.
        EXPECT_EQ(RasterRaw(s, -1, 0), 0u);
        EXPECT_EQ(RasterRaw(s, 0, 3), 0u);
        EXPECT_EQ(TE_SurfaceGetBitsPerPixel(&s), TE_PixelFormatBytes(f) * 8);
    }
    // 24-bit values are the bytes red, green, blue.
    RasterSurface s5;
    RasterMake(s5, nullptr, 1, 1, 5, 0);
    TE_SurfaceSetPixelRaw(&s5, 0, 0, 0x123456);
    // Red is the highest byte of a 24-bit value but comes first in memory, the reverse of format
    // 7, where the first byte is the lowest.
    EXPECT_EQ(s5.pixels[0], 0x12);
    EXPECT_EQ(s5.pixels[2], 0x56);

    uint8_t memory[16] = { 0 };
    RasterSurface bad;
    // Format 9 is not one of the seven. Wrap puts the surface over the test's own array, and two
    // rows of pitch 4 stay well inside its 16 bytes.
    const CTarrowSurfaceDesc d = { 2, 2, 4, 9, 0 };
    bad.Wrap(nullptr, &d, memory);
    // An unknown format reads as all bits set and writes as error 11, which keeps it apart from a
    // position outside, with its 0 and 2.
    EXPECT_EQ(RasterRaw(bad, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(TE_SurfaceSetPixelRaw(&bad, 0, 0, 1), 11);
    EXPECT_EQ(TE_SurfaceGetHalfMask(&bad), 0xFFFFFFFFu);
    EXPECT_EQ(TE_SurfaceGetBitsPerPixel(&bad), 0);

    RasterSurface empty;
    EXPECT_EQ(TE_SurfaceGetBitsPerPixel(&empty), 0);
    // The colour key keeps the low 24 bits, and setting it does not need any pixels.
    TE_SurfaceSetColorKey(&empty, 0xAB123456u);
    EXPECT_EQ(empty.colorKey, 0x123456u);
}

TEST(TarrowSurfacePixel, HalfMasks)
{
    // Each mask clears the lowest bit of every channel, so a pixel can be masked and shifted right
    // by one to halve it without a bit falling into the next channel. For 5:6:5 white, 0xFFFF &
    // 0xF7DE shifted is 0x7BEF, fields 15, 31, 15. A palette index has no channels, so format 1
    // has mask 0; entry 0 just pads the array.
    const uint32_t masks[8] = { 0, 0, 0x0EEE, 0x7BDE, 0xF7DE, 0xFEFEFE, 0xFEFEFEFE, 0xFEFEFEFE };
    for (int f = 1; f <= 7; f++) {
        RasterSurface s;
        RasterMake(s, nullptr, 1, 1, f, 0);
        EXPECT_EQ(TE_SurfaceGetHalfMask(&s), masks[f]) << f;
    }
}

TEST(TarrowSurfacePixel, PlotPixelNeedsTheWholeBlockInside)
{
    RasterSurface s;
    RasterMake(s, nullptr, 10, 10, 6, 0);
    // On a 10-wide surface x = 0 and x = 9 have no room for the 3 x 3 block. The call then draws
    // nothing, not even the centre, but still returns 1, so the result does not show whether
    // anything was plotted.
    EXPECT_EQ(TE_SurfacePlotPixel(&s, 0, 5, 0xFF112233u, 0xFF), 1);
    EXPECT_EQ(TE_SurfacePlotPixel(&s, 9, 5, 0xFF112233u, 0xFF), 1);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) ASSERT_EQ(RasterRaw(s, x, y), 0u);
    EXPECT_EQ(TE_SurfacePlotPixel(&s, 5, 5, 0xFF112233u, 0xFF), 1);
    EXPECT_EQ(TE_SurfacePlotPixel(&s, 2, 2, 0xFF445566u, 0x01 | 0x40), 1);   // right and above
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) {
            uint32_t want = 0;
            if (x >= 4 && x <= 6 && y >= 4 && y <= 6) want = 0xFF112233u;
            if ((x == 2 && y == 2) || (x == 3 && y == 2) || (x == 2 && y == 1)) want = 0xFF445566u;
            EXPECT_EQ(RasterRaw(s, x, y), want) << x << "," << y;
        }
    RasterSurface none;
    EXPECT_EQ(TE_SurfacePlotPixel(&none, 5, 5, 0, 0), 3);
}

// One source pixel drawn onto one target pixel.
struct SpanCase {
    const char* name;
    int format;
    uint32_t target, source;   // raw values
    uint32_t expected;
};

// Puts d in a 1 x 1 target and s in a 1 x 1 source, runs the operation and returns the target's
// raw value. The application matters for format 1, whose colours come from its palette. EXPECT is
// used because gtest's ASSERT cannot stand in a function that returns a value.
uint32_t RasterOpOnce(int format, uint32_t d, uint32_t s, int op, ITarrowApplication* app = nullptr)
{
    RasterSurface dst, src;
    RasterMake(dst, app, 1, 1, format, 0);
    RasterMake(src, app, 1, 1, format, 0);
    RasterPut(dst, 0, 0, d);
    RasterPut(src, 0, 0, s);
    EXPECT_EQ(dst.BlitRasterOp(0, 0, &src, nullptr, op, 0), 1);
    return RasterRaw(dst, 0, 0);
}

TEST(TarrowSurfacePixel, RasterOpArithmetic)
{
    // 32-bit add saturates the colour bytes; the result's alpha byte is 0.
    EXPECT_EQ(RasterOpOnce(7, 0xFF102030u, 0x00F0F0F0u, 0), 0x00FFFFFFu);
    EXPECT_EQ(RasterOpOnce(6, 0x80102030u, 0x00101010u, 0), 0x00203040u);
    // Subtract is target minus source, clamped at 0, alpha byte 0.
    EXPECT_EQ(RasterOpOnce(7, 0xFF102030u, 0x00201010u, 1), 0x00001020u);
    // 5:6:5 fields: (1, 1, 1) - (2, 4, 2) clamps every field.
    EXPECT_EQ(RasterOpOnce(4, 1u << 11 | 1u << 5 | 1u, 2u << 11 | 4u << 5 | 2u, 1), 0u);
    // Each field clamps by itself with no carry into its neighbour: 30 + 3 stops at 31, 60 + 5
    // stops at 63, and 3 + 1 is simply 4.
    EXPECT_EQ(RasterOpOnce(4, 30u << 11 | 60u << 5 | 3u, 3u << 11 | 5u << 5 | 1u, 0), 31u << 11 | 63u << 5 | 4u);
    // Operations 2 and 3 are XOR and AND on the whole 32-bit value. Unlike add and subtract they
    // work on the alpha byte too: here 0xF0 ^ 0x0F gives 0xFF, and 0xF0 & 0x0F gives 0.
    EXPECT_EQ(RasterOpOnce(6, 0xF0F0F0F0u, 0x0FF00FF0u, 2), 0xFF00FF00u);
    EXPECT_EQ(RasterOpOnce(6, 0xF0F0F0F0u, 0x0FF00FF0u, 3), 0x00F000F0u);
    EXPECT_EQ(RasterOpOnce(4, 0x00F0u, 0x0F00u, 4), 0x0FF0u);
}

// Subtract on a palette target is source minus target; on the wider formats
// target minus source: one pair of colours gives two results.
TEST(TarrowSurfacePixel, PaletteSubtractIsSourceMinusTarget)
{
    RasterPaletteApp app;
    const uint32_t* pal = app.GetPalette();
    const uint8_t* inv = app.GetInversePalette();
    struct Case {
        const char* what;
        int d, s;
    } cases[] = {
        {"a grey-blue source on a white target", 0xFF, 0x49},
        {"a white source on a grey-blue target", 0x49, 0xFF},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const uint32_t D = pal[k.d], S = pal[k.s];
        // Computes the expected difference channel by channel, clamped at 0, so the argument order
        // alone decides which colour is taken from which.
        auto sub = [](uint32_t a, uint32_t b) {
            uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int c = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
                out |= (uint32_t)(c > 0 ? c : 0) << shift;
            }
            return out;
        };
        // For a palette target the indices are turned into colours, subtracted, and the result
        // mapped back through the inverse table, hence the lookup in the expected value.
        const uint32_t narrow = RasterOpOnce(1, (uint32_t)k.d, (uint32_t)k.s, 1, &app);
        EXPECT_EQ(narrow, inv[TE_InversePaletteIndex(0xFF000000u | sub(S, D))]);
        // The same two colours on a 32-bit target: target minus source.
        const uint32_t wide = RasterOpOnce(6, 0xFF000000u | D, 0xFF000000u | S, 1);
        EXPECT_EQ(wide & 0x00FFFFFFu, sub(D, S));
        // Makes sure this pair can tell the two orders apart. With equal colours both differences
        // would be black and the test would pass either way.
        EXPECT_NE(narrow, inv[TE_InversePaletteIndex(wide)]);
    }
}

TEST(TarrowSurfacePixel, MultiplyGradientAndBlendRows)
{
    // Multiply-fill of 5:6:5 white by 128.
    RasterSurface s;
    RasterMake(s, nullptr, 1, 1, 4, 0);
    RasterPut(s, 0, 0, 0xFFFF);
    // Each field is scaled as value * 128 >> 8, so 31 becomes 15 and 63 becomes 31.
    EXPECT_EQ(s.FillGrey(nullptr, 128), 1);
    EXPECT_EQ(RasterRaw(s, 0, 0), 15u << 11 | 31u << 5 | 15u);

    // A gradient from white to white: channels carried as c x 65535 and
    // written as value >> 16, so 255 comes out as 254.
    RasterSurface g;
    RasterMake(g, nullptr, 8, 2, 6, 0);
    // 255 * 65535 is 255 short of 255 * 65536, so the shift by 16 drops it to 254. The top byte
    // stays at the 0 the new surface began with.
    EXPECT_EQ(g.FillGradient(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr), 1);
    for (int x = 0; x < 8; x++) EXPECT_EQ(RasterRaw(g, x, 1), 0x00FEFEFEu);   // alpha byte not written

    // Premultiplied 32-bit: alpha 0 leaves the target even with colour bytes set;
    // alpha 255 copies the colour and keeps the target's alpha byte.
    const SpanCase blends[] = {
        { "alpha 0", 7, 0x40112233u, 0x00FFFFFFu, 0x40112233u },
        { "alpha 255", 7, 0x40112233u, 0xFFAABBCCu, 0x40AABBCCu },
        { "alpha 128", 6, 0xFF808080u, 0x80404040u, 0xFF404040u + 0x3F3F3Fu },
    };
    for (const SpanCase& c : blends) {
        SCOPED_TRACE(c.name);
        RasterSurface dst, src;
        RasterMake(dst, nullptr, 1, 1, c.format, 0);
        RasterMake(src, nullptr, 1, 1, c.format, 0);
        RasterPut(dst, 0, 0, c.target);
        RasterPut(src, 0, 0, c.source);
        EXPECT_EQ(dst.Blit(0, 0, &src, nullptr, TARROW_BLIT_PREMULTIPLIED), 1);
        EXPECT_EQ(RasterRaw(dst, 0, 0), c.expected);
    }
}

// Each bit of the neighbour mask adds one pixel around the centre.
TEST(TarrowSurfacePixel, PlotPixelNeighbourBits)
{
    struct Bit {
        uint32_t mask;
        int dx, dy;
    };
    // With y running downwards the bits go clockwise from the right: right, below right, below,
    // below left, left, above left, above, above right.
    const Bit bits[] = { { 0x01, 1, 0 },  { 0x02, 1, 1 },   { 0x04, 0, 1 },  { 0x08, -1, 1 },
                         { 0x10, -1, 0 }, { 0x20, -1, -1 }, { 0x40, 0, -1 }, { 0x80, 1, -1 } };
    for (const Bit& b : bits) {
        SCOPED_TRACE(b.mask);
        RasterSurface s;
        RasterMake(s, nullptr, 5, 5, 7, 0);
        s.lockMode = 1;
        EXPECT_EQ(s.PlotPixel(2, 2, 0xFF0000FFu, b.mask), 1);
        EXPECT_EQ(s.lockMode, 0);
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 5; x++) {
                // The centre is drawn whatever the mask says, so each case lights exactly two
                // pixels.
                const bool lit = (x == 2 && y == 2) || (x == 2 + b.dx && y == 2 + b.dy);
                EXPECT_EQ(RasterRaw(s, x, y), lit ? 0xFFFF0000u : 0u) << x << "," << y;   // bytes 0, 0, 255, 255
            }
    }
    // Only the inner pixels of a 3 x 3 surface qualify; formats without a packing rule
    // plot all bits set.
    RasterSurface small;
    RasterMake(small, nullptr, 3, 3, 3, 0);
    // The mask is 0, so no neighbour is asked for, yet x = 2 is still refused: the test is on the
    // position, not on the pixels that would be drawn. From (1, 1) the neighbour on that same
    // border can be lit.
    EXPECT_EQ(small.PlotPixel(2, 1, 0xFF123456u, 0), 1);
    EXPECT_EQ(RasterRaw(small, 2, 1), 0u);
    EXPECT_EQ(small.PlotPixel(1, 1, 0xFF123456u, 0x01), 1);
    EXPECT_EQ(RasterRaw(small, 1, 1), 0xFFFFu);
    EXPECT_EQ(RasterRaw(small, 2, 1), 0xFFFFu);
}

// The surface's members give what the pixel-access functions give.
TEST(TarrowSurfacePixel, SurfaceMembers)
{
    RasterPaletteApp app;
    const uint32_t masks[8] = { 0, 0, 0x0EEE, 0x7BDE, 0xF7DE, 0xFEFEFE, 0xFEFEFEFE, 0xFEFEFEFE };
    for (int f = 1; f <= 7; f++) {
        SCOPED_TRACE(f);
        // s is driven through the members and ref through the free functions, with the same steps,
        // so the two buffers can be compared byte for byte at the end.
        RasterSurface s, ref;
        RasterMake(s, &app, 4, 3, f, 0);
        RasterMake(ref, &app, 4, 3, f, 0);
        const uint32_t v = 0x89ABCDEFu & RasterRawMask(f);
        EXPECT_EQ(s.SetPixelRaw(3, 2, v), 1);
        EXPECT_EQ(s.GetPixelRaw(3, 2), v);
        EXPECT_EQ(s.SetPixelRaw(4, 2, v), 2);
        EXPECT_EQ(s.GetPixelRaw(-1, 0), 0u);
        EXPECT_EQ(s.GetBitsPerPixel(), TE_PixelFormatBytes(f) * 8);
        EXPECT_EQ(s.GetHalfMask(), masks[f]);
        EXPECT_EQ(s.PackRGBA(255, 128, 64, 128), TE_SurfacePackRGBA(&ref, 255, 128, 64, 128));

        s.lockMode = 1;
        s.SetPixel(1, 1, 0x80FF8040u);
        EXPECT_EQ(s.lockMode, 0);
        TE_SurfaceSetPixel(&ref, 1, 1, 0x80FF8040u);
        // ref needs the raw pixel that s was given above, or the buffers would differ at (3, 2).
        // The two SetPixel calls on s that follow lie outside and have no counterpart on ref, so
        // the comparison also shows they wrote nothing.
        ref.SetPixelRaw(3, 2, v);
        s.SetPixel(-1, 0, 0x80FF8040u);
        s.SetPixel(0, 3, 0x80FF8040u);
        EXPECT_EQ(memcmp(s.pixels, ref.pixels, (size_t)s.byteSize), 0);

        EXPECT_EQ(s.GetAlphaPlane(), nullptr);
        // The plane is created just for formats that hold no alpha in the pixel itself. Before
        // that, GetAlphaPlane returns null in every format.
        if (!TE_PixelFormatHasAlpha(f)) {
            ASSERT_EQ(s.CreateAlphaPlane(), 1);
            EXPECT_EQ(s.GetAlphaPlane(), s.alphaPlane);
        }
        s.SetColorKey(0xFF00FF00u);
        EXPECT_EQ(s.colorKey, 0x0000FF00u);
    }

    // Unknown format and no pixels.
    uint8_t memory[16] = { 0 };
    RasterSurface bad;
    // Four rows of pitch 4 fill the 16-byte array. The surface is large enough for (1, 1) to have
    // its whole block inside, so PlotPixel's 11 below comes from the format and not from the
    // position.
    const CTarrowSurfaceDesc d = { 4, 4, 4, 9, 0 };
    bad.Wrap(nullptr, &d, memory);
    EXPECT_EQ(bad.GetPixelRaw(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(bad.SetPixelRaw(0, 0, 1), 11);
    EXPECT_EQ(bad.PlotPixel(1, 1, 0xFFFFFFFFu, 0xFF), 11);
    EXPECT_EQ(bad.GetBitsPerPixel(), 0);
    EXPECT_EQ(bad.GetHalfMask(), 0xFFFFFFFFu);
    EXPECT_EQ(bad.PackRGBA(1, 2, 3, 4), 0xFFFFFFFFu);
    // SetPixel returns nothing, so the array itself is checked for stray writes.
    bad.SetPixel(1, 1, 0xFFFFFFFFu);
    for (uint8_t b : memory) EXPECT_EQ(b, 0);
    RasterSurface none;
    EXPECT_EQ(none.GetPixelRaw(0, 0), 0u);
    EXPECT_EQ(none.PlotPixel(1, 1, 0, 0), 3);
}

// One call to ClipBlit: the target position and source rectangle going in, and what both must be
// afterwards. useClip chooses between passing clip and passing null, which leaves the surface's
// own bounds as the limit.
struct ClipCase {
    const char* name;
    int x, y;
    bool useClip;
    CTarrowRect clip;
    CTarrowRect src;
    int flags;
    int wantX, wantY;
    CTarrowRect wantSrc;
};

TEST(TarrowSurfacePixel, ClipBlitCutsTheSourceEdgeThatShows)
{
    // Cutting two columns at the left normally drops source columns 0 and 1. Mirrored, the right
    // end of the source is what shows at the left, so columns 2 and 3 go and 0 to 2 remain. At x =
    // 8 on the 10-wide surface a source from 1 to 5 keeps two columns: 1 to 3, or 3 to 5 when
    // mirrored. Twelve rows from y = -1 lose one at each end.
    const ClipCase cases[] = {
        { "inside", 1, 1, false, {}, { 0, 0, 4, 4 }, 0, 1, 1, { 0, 0, 4, 4 } },
        { "left", -2, 1, false, {}, { 0, 0, 4, 4 }, 0, 0, 1, { 2, 0, 4, 4 } },
        { "left mirrored", -2, 1, false, {}, { 0, 0, 4, 4 }, TARROW_BLIT_MIRROR_X, 0, 1, { 0, 0, 2, 4 } },
        { "right", 8, 0, false, {}, { 1, 0, 5, 2 }, 0, 8, 0, { 1, 0, 3, 2 } },
        { "right mirrored", 8, 0, false, {}, { 1, 0, 5, 2 }, TARROW_BLIT_MIRROR_X, 8, 0, { 3, 0, 5, 2 } },
        { "top and bottom", 0, -1, false, {}, { 0, 0, 2, 12 }, 0, 0, 0, { 0, 1, 2, 11 } },
        { "top mirrored", 0, -1, false, {}, { 0, 0, 2, 4 }, TARROW_BLIT_MIRROR_Y, 0, 0, { 0, 0, 2, 3 } },
        { "clip rectangle", 0, 0, true, { 2, 3, 5, 6 }, { 0, 0, 10, 10 }, 0, 2, 3, { 2, 3, 5, 6 } },
    };
    RasterSurface s;
    RasterMake(s, nullptr, 10, 10, 7, 0);
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        // ClipBlit changes the position and the rectangle in place, so it works on copies and the
        // table stays as written.
        int x = c.x, y = c.y;
        CTarrowRect r = c.src;
        s.ClipBlit(&x, &y, c.useClip ? &c.clip : nullptr, &r, c.flags);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
        EXPECT_EQ(r.left, c.wantSrc.left);
        EXPECT_EQ(r.top, c.wantSrc.top);
        EXPECT_EQ(r.right, c.wantSrc.right);
        EXPECT_EQ(r.bottom, c.wantSrc.bottom);
    }
    // Wholly outside: an empty source rectangle.
    int x = 20, y = 0;
    CTarrowRect r = { 0, 0, 4, 4 };
    s.ClipBlit(&x, &y, nullptr, &r, 0);
    // Either axis may be the empty one and left may even pass right, so a caller has to test with
    // >= on both axes, not for equality.
    EXPECT_TRUE(r.left >= r.right || r.top >= r.bottom);
}

}

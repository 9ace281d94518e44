// Unscaled software blits: clipping with mirroring, opaque, keyed and half copies per
// format, premultiplied blends, alpha planes, raster ops and tints.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "TarrowRasterTestSurface.h"

namespace {

// Numbers of the pixel formats that the opaque and whole-row tests step through. Here 1 is an
// index into a palette, 2 to 4 pack three fields into 16 bits, and 6 and 7 are 32-bit with alpha
// in the top byte and red and blue swapped between them. Formats 1 to 5 keep their alpha in a
// separate plane, if they have one.
const int kFormats[] = { 1, 2, 3, 4, 5, 6, 7 };

// What an opaque blit leaves in one target pixel.
uint32_t OpaqueExpected(int format, int flags, uint32_t s, uint32_t d, uint32_t key, int row, int column)
{
    // With 32-bit pixels the top byte is alpha and takes no part in the key comparison, so
    // 0x12345678 matches the key 0x345678. The other formats compare the whole raw value.
    const uint32_t keyMask = format >= 6 ? 0xFFFFFFu : 0xFFFFFFFFu;
    // The key is tested before the half copy, so a keyed pixel keeps the target unchanged instead
    // of mixing half of the key colour into it.
    if ((flags & TARROW_BLIT_COLORKEY) && (s & keyMask) == key) return d;
    if (flags & TARROW_BLIT_HALF) {
        // Palette indices cannot be averaged, so format 1 thins the source out into a
        // checkerboard: row 0 takes source pixels in columns 0, 2, 4, row 1 in columns 1, 3, 5.
        // Both counts start at the first pixel drawn, not at the surface's corner.
        if (format == 1) return (column & 1) == (row & 1) ? s : d;
        // The mask goes on before the shift, so the bits it clears cannot slide down into the
        // neighbouring field. Source and target are halved separately before they are added, which
        // keeps the sum within 32 bits.
        const uint32_t m = TE_PixelFormatHalfMask(format);
        return ((m & s) >> 1) + ((m & d) >> 1);
    }
    return s;
}

// One placement of the 17 x 13 source on the 40 x 30 target. x and y are where the source's top
// left corner goes and may be negative; clip is set on the target before the blit.
struct OpaqueCase {
    const char* name;
    int flags;
    int x, y;
    CTarrowRect clip;
};

// Each format runs through every case. The target's expected content is worked out pixel by pixel
// from an untouched twin, so the test catches both wrong pixels inside the drawn area and stray
// writes outside it.
TEST(TarrowSurfaceBlit, OpaqueRoutinesPerFormatAndFlags)
{
    RasterPaletteApp app;
    const OpaqueCase cases[] = {
        { "plain inside", 0, 3, 2, { 0, 0, 40, 30 } },
        { "clipped left and top", 0, -4, -3, { 0, 0, 40, 30 } },
        { "mirrored, clipped on all sides", TARROW_BLIT_MIRROR_X | TARROW_BLIT_MIRROR_Y, -5, -4, { 2, 1, 12, 9 } },
        { "mirror x, clip right", TARROW_BLIT_MIRROR_X, 30, 0, { 0, 0, 40, 30 } },
        { "keyed", TARROW_BLIT_COLORKEY, 1, 1, { 0, 0, 40, 30 } },
        { "half", TARROW_BLIT_HALF, 2, 3, { 0, 0, 40, 30 } },
        { "half keyed mirrored", TARROW_BLIT_HALF | TARROW_BLIT_COLORKEY | TARROW_BLIT_MIRROR_Y, 5, -2,
          { 0, 0, 40, 30 } },
        { "noclip ignores the clip", TARROW_BLIT_NOCLIP, 1, 1, { 10, 10, 12, 12 } },
    };
    for (int f : kFormats) {
        for (const OpaqueCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << f << ", " << c.name);
            RasterSurface dst, src;
            RasterMake(dst, &app, 40, 30, f, 11);
            RasterMake(src, &app, 17, 13, f, 29);
            // Make the key frequent: every pixel whose column is 3 mod 4 takes the key colour.
            const uint32_t keyRaw = RasterRaw(src, 0, 0);
            // Pixel (0, 0) supplies the key colour, and columns 3, 7, 11 and 15 repeat it, so
            // keyed pixels turn up in every source row and on both sides of clipped edges.
            for (int y = 0; y < 13; y++)
                for (int x = 3; x < 17; x += 4) RasterPut(src, x, y, keyRaw);
            // The key holds 24 bits, which drops the alpha byte of formats 6 and 7 just as the
            // comparison in OpaqueExpected does.
            src.colorKey = keyRaw & 0xFFFFFFu;
            RasterSurface before;
            // The same size, format and seed 11 as dst give the same pixels, so this is the target
            // as it was before the blit.
            RasterMake(before, &app, 40, 30, f, 11);
            dst.SetClip(&c.clip);
            ASSERT_EQ(dst.Blit(c.x, c.y, &src, nullptr, c.flags), 1);
            // Without clipping by the rectangle, the surface's own bounds are the limit. In the
            // last case the clip would let through 2 x 2 pixels, while all 17 x 13 are expected.
            const CTarrowRect area = (c.flags & TARROW_BLIT_NOCLIP) ? CTarrowRect{ 0, 0, 40, 30 } : c.clip;
            // The first row drawn is the lower of the blit's top and the area's top. With y = -2
            // and a clip from 0 it is row 0, and the checkerboard of format 1 counts from there.
            const int firstRow = c.y > area.top ? c.y : area.top;
            int wrong = 0;
            for (int y = 0; y < 30; y++) {
                for (int x = 0; x < 40; x++) {
                    const uint32_t d = RasterRaw(before, x, y);
                    uint32_t want = d;
                    const int u = x - c.x, v = y - c.y;
                    // u and v are positions within the blitted image before mirroring. A pixel is
                    // drawn only if it lies in the image and in the area; everything else must
                    // keep d.
                    if (u >= 0 && u < 17 && v >= 0 && v < 13 && x >= area.left && x < area.right && y >= area.top &&
                        y < area.bottom) {
                        // Mirroring applies to the whole image before the clip cuts it. In the
                        // case at x = -5 with the clip starting at 2, the first visible column has
                        // u = 7 and shows source column 16 - 7 = 9.
                        const int sx = (c.flags & TARROW_BLIT_MIRROR_X) ? 16 - u : u;
                        const int sy = (c.flags & TARROW_BLIT_MIRROR_Y) ? 12 - v : v;
                        // Counted from the first column drawn, as the rows are: for a blit at x =
                        // 5 under a clip from 0, target column 5 is column 0 of the checkerboard.
                        const int column = x - (c.x > area.left ? c.x : area.left);
                        want = OpaqueExpected(f, c.flags, RasterRaw(src, sx, sy), d, src.colorKey, y - firstRow,
                                              column);
                    }
                    // The counter is reached only on a mismatch, so each case prints at most three
                    // failures however many pixels differ.
                    if (RasterRaw(dst, x, y) != want && wrong++ < 3)
                        ADD_FAILURE() << x << "," << y << std::hex << " got " << RasterRaw(dst, x, y) << " want "
                                      << want;
                }
            }
        }
    }
}

// Each source pixel holds its own column number, so the target shows directly which column was
// read. A clip on one side of the target has to cut the opposite side of the mirrored source.
TEST(TarrowSurfaceBlit, MirroredClipTakesTheFarSourceColumns)
{
    RasterSurface dst, src;
    RasterMake(dst, nullptr, 100, 1, 6, 0);
    RasterMake(src, nullptr, 100, 1, 6, 0);
    // The set alpha byte tells source column 0 apart from a target pixel that was never written,
    // which is 0.
    for (int x = 0; x < 100; x++) RasterPut(src, x, 0, 0xFF000000u | (uint32_t)x);
    ASSERT_EQ(dst.Blit(-10, 0, &src, nullptr, TARROW_BLIT_MIRROR_X), 1);
    // Ten columns hang off the left, so target column 0 is image column 10 and shows source column
    // 99 - 10 = 89; column 89 shows source column 0. Column 90 lies past the image and stays 0.
    for (int x = 0; x < 90; x++) ASSERT_EQ(RasterRaw(dst, x, 0), 0xFF000000u | (uint32_t)(89 - x)) << x;
    EXPECT_EQ(RasterRaw(dst, 90, 0), 0u);
    // Rebuilt so that leftovers of the first blit cannot pass for results of the second.
    RasterMake(dst, nullptr, 100, 1, 6, 0);
    ASSERT_EQ(dst.Blit(10, 0, &src, nullptr, TARROW_BLIT_MIRROR_X), 1);
    // Now the cut is on the right: target column 10 shows source column 99 and column 99 shows 10,
    // so source columns 0 to 9 are the ones lost.
    for (int x = 10; x < 100; x++) ASSERT_EQ(RasterRaw(dst, x, 0), 0xFF000000u | (uint32_t)(109 - x)) << x;
    EXPECT_EQ(RasterRaw(dst, 9, 0), 0u);
}

TEST(TarrowSurfaceBlit, SourceRectangleAndFormatAreChecked)
{
    RasterSurface dst, src, other;
    RasterMake(dst, nullptr, 20, 20, 7, 0);
    RasterMake(src, nullptr, 10, 10, 7, 5);
    RasterMake(other, nullptr, 10, 10, 4, 5);
    EXPECT_EQ(dst.Blit(0, 0, nullptr, nullptr, 0), 2);
    // Source and target must share a format: 4 onto 7 gives 11. Each blit entry point is called
    // with the same mismatched source, since each has to report it.
    EXPECT_EQ(dst.Blit(0, 0, &other, nullptr, 0), 11);
    EXPECT_EQ(dst.BlitTinted(0, 0, &other, nullptr, 10, 10, 10, 0), 11);
    EXPECT_EQ(dst.BlitTinted(0, 0, &other, nullptr, 255, 255, 255, 0), 11);   // the blit's own result
    EXPECT_EQ(dst.BlitRasterOp(0, 0, &other, nullptr, 0, 0), 11);
    EXPECT_EQ(dst.BlitRotated(10, 10, &other, 0.0f, 5, 0), 11);
    // A rectangle reaching out of the source keeps its part inside, where it was.
    const CTarrowRect r = { -5, -5, 20, 20 };
    // The rectangle's corner (-5, -5) maps to target (0, 0), so source pixel (0, 0) lands at (5,
    // 5). Clamping the rectangle without moving the drawing would put it at (0, 0) instead.
    ASSERT_EQ(dst.Blit(0, 0, &src, &r, 0), 1);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) {
            const bool in = x >= 5 && x < 15 && y >= 5 && y < 15;
            ASSERT_EQ(RasterRaw(dst, x, y), in ? RasterRaw(src, x - 5, y - 5) : 0u) << x << "," << y;
        }
    // This rectangle begins at column 10, just past the 10 columns of the source. Nothing is left
    // to draw, and that counts as success, not as an error.
    const CTarrowRect outside = { 10, 0, 30, 10 };
    EXPECT_EQ(dst.Blit(0, 0, &src, &outside, 0), 1);
    EXPECT_EQ(RasterRaw(dst, 0, 0), 0u);
}

TEST(TarrowSurfaceBlit, WholeCopyCentringAndEmptyClip)
{
    RasterSurface dst, src;
    RasterMake(dst, nullptr, 8, 6, 7, 0);
    RasterMake(src, nullptr, 8, 6, 7, 3);
    ASSERT_EQ(dst.Blit(0, 0, &src, nullptr, 0), 1);
    // Equal sizes and formats at (0, 0) cover the whole target, so the two pixel buffers must
    // agree byte for byte.
    EXPECT_EQ(memcmp(dst.pixels, src.pixels, (size_t)src.byteSize), 0);

    RasterSurface small;
    RasterMake(small, nullptr, 3, 2, 7, 9);
    RasterMake(dst, nullptr, 8, 6, 7, 0);
    // Both centring flags are set, so the coordinates 123 and 456 must have no influence; used as
    // they are, they would put the image off the 8 x 6 target.
    ASSERT_EQ(dst.Blit(123, 456, &small, nullptr, TARROW_BLIT_CENTER_X | TARROW_BLIT_CENTER_Y), 1);
    EXPECT_EQ(RasterRaw(dst, 3, 2), RasterRaw(small, 0, 0));   // (8 >> 1) - (3 >> 1), (6 >> 1) - (2 >> 1)
    // The last pixel of the 3 x 2 image: 3 + 2 = 5 across and 2 + 1 = 3 down. Column 2 in the next
    // check is just left of the image and stays empty.
    EXPECT_EQ(RasterRaw(dst, 5, 3), RasterRaw(small, 2, 1));
    EXPECT_EQ(RasterRaw(dst, 2, 2), 0u);

    // Left 4 and right 2 make an inverted clip, which has to count as empty: the blit succeeds and
    // writes nothing.
    const CTarrowRect none = { 4, 0, 2, 6 };
    dst.SetClip(&none);
    RasterMake(dst, nullptr, 8, 6, 7, 0);
    // Set again after the target is rebuilt, so the check does not depend on a clip outlasting
    // RasterMake.
    dst.SetClip(&none);
    EXPECT_EQ(dst.Blit(1, 1, &small, nullptr, 0), 1);
    for (int i = 0; i < 48; i++) ASSERT_EQ(RasterRaw(dst, i % 8, i / 8), 0u);
}

// Centring on a source rectangle whose width or height is more than an int
// holds (up to 2^32 - 1) places it exactly: the part inside the source is drawn
// where it lies, as the plain blit of that part at its corner draws it. Blit and
// the tinted blit share the placement.
TEST(TarrowSurfaceBlit, CentringOnRectanglesWiderThanAnInt)
{
    // Pairs a centred blit of a huge rectangle with an uncentred blit of the whole source that
    // must give the same picture.
    struct Case {
        const char* what;
        CTarrowRect rect;
        int flags, x, y;
        // the same drawing without centring, and the pixels it covers
        int plainX, plainY, plainFlags, covered;
    };
    // Target 20 x 16, source 10 x 8. Across: x = 10 - (2^31 - 1), and the cut of
    // 2^31 columns left of the source moves it to 11.
    const Case cases[] = {
        { "across", { INT32_MIN, 0, INT32_MAX, 8 }, TARROW_BLIT_CENTER_X, 0, 2, 11, 2, 0, 9 * 8 },
        { "down", { 0, INT32_MIN, 10, INT32_MAX }, TARROW_BLIT_CENTER_Y, 3, 0, 3, 9, 0, 10 * 7 },
        // mirrored, the cut on the right moves it: x = 10 - (2^31 - 1) + (2^31 - 1 - 10)
        { "across, mirrored", { INT32_MIN, 0, INT32_MAX, 8 }, TARROW_BLIT_CENTER_X | TARROW_BLIT_MIRROR_X, 0, 2,
          0, 2, TARROW_BLIT_MIRROR_X, 10 * 8 },
        // 2^31 wide and high: 11 - 2^30, far off the target
        { "both, off the target", { -1, -1, INT32_MAX, INT32_MAX }, TARROW_BLIT_CENTER_X | TARROW_BLIT_CENTER_Y, 0, 0,
          -100, -100, 0, 0 },
    };
    const CTarrowRect whole = { 0, 0, 10, 8 };
    for (const Case& c : cases) {
        // Both passes use the same placements. The tinted one runs the reference through
        // BlitTinted too, so only the position is under test and not the mixing.
        for (int tinted = 0; tinted < 2; tinted++) {
            SCOPED_TRACE(testing::Message() << c.what << (tinted ? ", tinted" : ""));
            RasterSurface dst, plain, src;
            RasterMake(dst, nullptr, 20, 16, 7, 0);
            RasterMake(plain, nullptr, 20, 16, 7, 0);
            RasterMake(src, nullptr, 10, 8, 7, 5);
            if (tinted) {
                ASSERT_EQ(dst.BlitTinted(c.x, c.y, &src, &c.rect, 200, 120, 40, c.flags), 1);
                ASSERT_EQ(plain.BlitTinted(c.plainX, c.plainY, &src, &whole, 200, 120, 40, c.plainFlags), 1);
            } else {
                ASSERT_EQ(dst.Blit(c.x, c.y, &src, &c.rect, c.flags), 1);
                ASSERT_EQ(plain.Blit(c.plainX, c.plainY, &src, &whole, c.plainFlags), 1);
            }
            int covered = 0;
            // Without this count two empty surfaces would compare as equal. For a blit at x = 11
            // on a target 20 wide, 9 of the 10 columns fit, over 8 rows; at y = 9 on 16 rows, 7 of
            // the 8 rows fit.
            for (int i = 0; i < 20 * 16; i++) covered += RasterRaw(plain, i % 20, i / 20) != 0;
            EXPECT_EQ(covered, c.covered);
            EXPECT_EQ(memcmp(dst.pixels, plain.pixels, (size_t)plain.byteSize), 0);
        }
    }
}

// Covers the places a blend can take its alpha from: the top byte of 32-bit pixels, and the alpha
// plane of 5:6:5 and palette surfaces. It also covers a 5:6:5 source that has no plane.
TEST(TarrowSurfaceBlit, PremultipliedBlendsPerFormat)
{
    RasterPaletteApp app;
    // 32-bit: each colour byte s + (d x (255 - a)) >> 8, the target's alpha byte kept;
    // mirrored, clipped on each side, and with the rows walked upwards.
    struct BlendCase {
        int flags, x, y;
    };
    const BlendCase blends[] = { { TARROW_BLIT_MIRROR_X, 0, 0 }, { 0, -3, 5 }, { TARROW_BLIT_MIRROR_Y, 4, -6 },
                                 { TARROW_BLIT_MIRROR_X | TARROW_BLIT_MIRROR_Y, 7, 9 } };
    for (int f : { 6, 7 })
    for (const BlendCase& c : blends) {
        SCOPED_TRACE(testing::Message() << "format " << f << ", flags " << c.flags << " at " << c.x << "," << c.y);
        RasterSurface dst, src;
        RasterMake(dst, nullptr, 16, 16, f, 4);
        RasterMake(src, nullptr, 16, 16, f, 0);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                // Alpha runs through steps of 17 and so reaches both ends: x + 3y = 0 gives 0 and
                // x + 3y = 15 gives 255, with partial values between them.
                const uint32_t a = (uint32_t)((x + 3 * y) * 17) & 0xFF, h = RasterHash(x, y, 8);
                // Scaling each colour byte by alpha keeps it at or below a. The blend adds at most
                // 255 - a from the target, so no byte passes 255 and none carries into its
                // neighbour.
                const uint32_t c0 = (h & 0xFF) * a / 255, c1 = ((h >> 8) & 0xFF) * a / 255, c2 = ((h >> 16) & 0xFF) * a / 255;
                RasterPut(src, x, y, a << 24 | c2 << 16 | c1 << 8 | c0);
            }
        RasterSurface before;
        RasterMake(before, nullptr, 16, 16, f, 4);
        ASSERT_EQ(dst.Blit(c.x, c.y, &src, nullptr, TARROW_BLIT_PREMULTIPLIED | c.flags), 1);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                const int u = x - c.x, v = y - c.y;
                const uint32_t d = RasterRaw(before, x, y);
                // Pixels beyond the shifted image must come through the blend untouched.
                if (u < 0 || u >= 16 || v < 0 || v >= 16) {
                    ASSERT_EQ(RasterRaw(dst, x, y), d) << x << "," << y;
                    continue;
                }
                const uint32_t s = RasterRaw(src, (c.flags & TARROW_BLIT_MIRROR_X) ? 15 - u : u,
                                             (c.flags & TARROW_BLIT_MIRROR_Y) ? 15 - v : v);
                const uint32_t a = s >> 24;
                // Alpha 0 has to bypass the formula and keep d: with a = 0 a target byte of 200
                // would become (200 x 255) >> 8 = 199, and clear parts of a sprite would darken
                // the target a little with each blit.
                uint32_t want = d;
                if (a == 255) want = (s & 0xFFFFFFu) | (d & 0xFF000000u);
                else if (a) {
                    want = d & 0xFF000000u;
                    for (int c = 0; c < 24; c += 8)
                        want |= (((s >> c) & 0xFF) + ((((d >> c) & 0xFF) * (255 - a)) >> 8)) << c;
                }
                ASSERT_EQ(RasterRaw(dst, x, y), want) << f << ": " << x << "," << y;
            }
    }
    // 5:6:5 with the source's alpha plane: per field, no plane on the target written.
    {
        RasterSurface dst, src;
        RasterMake(dst, nullptr, 9, 4, 4, 2);
        RasterMake(src, nullptr, 9, 4, 4, 6);
        RasterMakePlane(src, 3);
        // The first two pixels are pinned to the two ends of the alpha range, so the separate
        // checks after the loop hold whatever values the plane was filled with.
        src.alphaPlane[0] = 0;
        src.alphaPlane[1] = 255;
        RasterSurface before;
        RasterMake(before, nullptr, 9, 4, 4, 2);
        ASSERT_EQ(dst.Blit(0, 0, &src, nullptr, TARROW_BLIT_PREMULTIPLIED), 1);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 9; x++) {
                // The plane has one byte per pixel and rows exactly as long as the surface is
                // wide, hence y * 9 + x.
                const uint32_t s = RasterRaw(src, x, y), d = RasterRaw(before, x, y), a = src.alphaPlane[y * 9 + x];
                uint32_t want = d;
                if (a == 255) want = s;
                else if (a) {
                    const uint32_t r = (s >> 11) + (((d >> 11) * (255 - a)) >> 8);
                    const uint32_t g = ((s >> 5) & 0x3F) + ((((d >> 5) & 0x3F) * (255 - a)) >> 8);
                    const uint32_t b = (s & 0x1F) + (((d & 0x1F) * (255 - a)) >> 8);
                    // These source colours are not scaled by the plane, so a field can pass its
                    // maximum: blue 31 + ((31 x 127) >> 8) = 46 sets bit 5, which is green's
                    // lowest bit. The expected value keeps such bits, and the mask only drops what
                    // goes beyond bit 15.
                    want = ((r << 11) | (g << 5) | b) & 0xFFFF;
                }
                ASSERT_EQ(RasterRaw(dst, x, y), want) << x << "," << y;
            }
        EXPECT_EQ(RasterRaw(dst, 0, 0), RasterRaw(before, 0, 0));
        EXPECT_EQ(RasterRaw(dst, 1, 0), RasterRaw(src, 1, 0));
    }
    // Without an alpha plane the premultiplied bit is dropped: an opaque copy.
    {
        RasterSurface dst, src;
        RasterMake(dst, nullptr, 5, 5, 4, 2);
        RasterMake(src, nullptr, 5, 5, 4, 6);
        ASSERT_EQ(dst.Blit(0, 0, &src, nullptr, TARROW_BLIT_PREMULTIPLIED), 1);
        EXPECT_EQ(memcmp(dst.pixels, src.pixels, (size_t)src.byteSize), 0);
    }
    // 8-bit through the palette.
    {
        RasterSurface dst, src;
        RasterMake(dst, &app, 2, 1, 1, 0);
        RasterMake(src, &app, 2, 1, 1, 0);
        // The plane has to exist before its bytes are set below.
        ASSERT_EQ(src.CreateAlphaPlane(), 1);
        RasterPut(dst, 0, 0, 0xFF);   // white
        RasterPut(dst, 1, 0, 0xFF);
        RasterPut(src, 0, 0, 0x00);   // black, half covered
        RasterPut(src, 1, 0, 0xE0);   // red, opaque
        src.alphaPlane[0] = 128;
        src.alphaPlane[1] = 255;
        ASSERT_EQ(dst.Blit(0, 0, &src, nullptr, TARROW_BLIT_PREMULTIPLIED), 1);
        const uint32_t grey = (255 * 127) >> 8;   // 126
        // The inverse palette is indexed by four bits each of red, green and blue. Grey 126 gives
        // 7 in each place, so entry 0x777 is the index expected.
        EXPECT_EQ(RasterRaw(dst, 0, 0), app.GetInversePalette()[(grey >> 4) << 8 | (grey >> 4) << 4 | (grey >> 4)]);
        // An opaque pixel keeps its palette index as it is, without a trip through the inverse
        // palette that could return a different one.
        EXPECT_EQ(RasterRaw(dst, 1, 0), 0xE0u);
    }
}

// Shift and mask of red, green and blue in the 16-bit formats 2, 3 and 4.
const int* Fields16(int format)
{
    // Three pairs of shift and mask per format. Callers step through them by twos, with the shift
    // at f[c] and the mask at f[c + 1].
    static const int fields[3][6] = { { 8, 0xF, 4, 0xF, 0, 0xF }, { 10, 0x1F, 5, 0x1F, 0, 0x1F },
                                      { 11, 0x1F, 5, 0x3F, 0, 0x1F } };
    // Valid for formats 2, 3 and 4 only; any other number would index outside the table.
    return fields[format - 2];
}

// One target pixel after a premultiplied blend of source pixel s with alpha a,
// per format: each channel s + ((d x (255 - a)) >> 8); a = 0 keeps d, a = 255
// copies s (32-bit: its colour bytes, the target's alpha byte kept).
uint32_t BlendExpected(int format, uint32_t s, uint32_t d, uint32_t a, const uint32_t* palette,
                       const uint8_t* inverse)
{
    // Both ends of the alpha range return before any arithmetic. For format 1 this also means that
    // the index is kept or copied as it is, without a search for the nearest colour.
    if (a == 0) return d;
    if (a == 255) return format >= 6 ? (s & 0xFFFFFFu) | (d & 0xFF000000u) : s;
    if (format >= 6) {
        uint32_t out = d & 0xFF000000u;
        for (int c = 0; c < 24; c += 8) out |= (((s >> c) & 0xFF) + ((((d >> c) & 0xFF) * (255 - a)) >> 8)) << c;
        return out;
    }
    if (format == 1) {
        const uint32_t S = palette[s], D = palette[d];
        uint32_t index = 0;
        // Going from byte 2 down to byte 0 leaves the top channel in the highest four bits of the
        // 12-bit index. Palette colours are not scaled by alpha, so the sum needs a limit: 200 +
        // ((200 x 127) >> 8) = 299 is held at 255 and gives 15.
        for (int c = 16; c >= 0; c -= 8) {
            uint32_t x = ((S >> c) & 0xFF) + ((((D >> c) & 0xFF) * (255 - a)) >> 8);
            index = index << 4 | (x > 255 ? 255 : x) >> 4;
        }
        return inverse[index & 0xFFF];
    }
    const int* f = Fields16(format);
    uint32_t out = 0;
    for (int c = 0; c < 6; c += 2)
        out |= (((s >> f[c]) & f[c + 1]) + ((((d >> f[c]) & f[c + 1]) * (255 - a)) >> 8)) << f[c];
    return out & 0xFFFF;
}

// Sprite rows of clear, opaque and partly covered runs of every length around
// the blend's groups of 8, shifted from row to row: every blending format gives
// the per-pixel result, clipped, mirrored and at odd widths.
TEST(TarrowSurfaceBlit, BlendRunsGiveThePerPixelResult)
{
    RasterPaletteApp app;
    enum { CLEAR, OPAQUE, PARTIAL };
    struct Run {
        int kind, length;
    };
    // The lengths add up to widths of 64, 49, 45 and 37. The first layout consists of multiples of
    // 8, the next two start and stop runs off that grid, and the last is partly covered
    // throughout.
    const std::vector<Run> layouts[] = {
        { { CLEAR, 16 }, { OPAQUE, 24 }, { PARTIAL, 8 }, { CLEAR, 8 }, { OPAQUE, 8 } },
        { { CLEAR, 11 }, { PARTIAL, 3 }, { OPAQUE, 13 }, { PARTIAL, 5 }, { CLEAR, 9 }, { OPAQUE, 7 }, { PARTIAL, 1 } },
        { { OPAQUE, 1 }, { CLEAR, 7 }, { OPAQUE, 17 }, { CLEAR, 15 }, { PARTIAL, 2 }, { OPAQUE, 3 } },
        { { PARTIAL, 37 } },
    };
    struct Placement {
        int x, y, flags;
    };
    // The target is 19 columns and 5 rows larger than the sprite. Negative positions cut the left
    // or the top, while x = 20 pushes one column past the right edge.
    const Placement placements[] = { { 3, 2, 0 }, { -5, 1, 0 }, { 20, -3, TARROW_BLIT_MIRROR_Y },
                                     { 7, 4, TARROW_BLIT_MIRROR_X }, { -9, 0, TARROW_BLIT_MIRROR_X | TARROW_BLIT_MIRROR_Y } };
    const int kHeight = 12;
    // Format 5 is left out: BlendExpected would pass it on to Fields16, whose table has no row for
    // it.
    for (int format : { 1, 2, 3, 4, 6, 7 })
    for (size_t l = 0; l < sizeof layouts / sizeof layouts[0]; l++)
    for (const Placement& p : placements) {
        SCOPED_TRACE(testing::Message() << "format " << format << ", layout " << l << ", at " << p.x << "," << p.y
                                        << " flags " << p.flags);
        int width = 0;
        for (const Run& r : layouts[l]) width += r.length;
        RasterSurface src, dst, before;
        RasterMake(src, &app, width, kHeight, format, 0);
        RasterMake(dst, &app, width + 19, kHeight + 5, format, 9);
        RasterMake(before, &app, width + 19, kHeight + 5, format, 9);
        // Formats below 6 take their alpha from a plane, which has to be created before the loop
        // fills it; 6 and 7 carry it in each pixel's top byte.
        if (format < 6) {
            ASSERT_EQ(src.CreateAlphaPlane(), 1);
        }
        // A copy of each alpha value by source position, so the expected result is looked up in
        // the same way for formats with and without a plane.
        std::vector<uint32_t> alpha((size_t)width * kHeight);
        for (int y = 0; y < kHeight; y++) {
            int x = 0;
            for (const Run& r : layouts[l])
                for (int i = 0; i < r.length; i++, x++) {
                    // The remainder wraps the shifted layout round, so each column is still
                    // written exactly once per row. In the 64-wide layout the opaque run starting
                    // at 16 begins at column 21 in row 1, and a run can be split across the row's
                    // ends.
                    const int column = (x + 5 * y) % width;   // the layout shifted per row
                    const uint32_t h = RasterHash(column, y, 21);
                    // 1 + h % 254 lies between 1 and 254, so a partly covered pixel never turns
                    // into a clear or an opaque one and the runs keep their intended lengths.
                    const uint32_t a = r.kind == CLEAR ? 0 : r.kind == OPAQUE ? 255 : 1 + h % 254;
                    alpha[(size_t)y * width + column] = a;
                    uint32_t value;
                    if (format >= 6) {
                        value = a << 24;
                        for (int c = 0; c < 24; c += 8) value |= (((h >> c) & 0xFF) * a / 255) << c;
                    } else if (format == 1) {
                        // The index is picked without regard to alpha, so bright colours with low
                        // alpha occur and the limit at 255 in BlendExpected comes into play.
                        value = (h >> 8) & 0xFF;
                    } else {
                        // Fields scaled by the alpha, as a premultiplied image holds them.
                        const int* f = Fields16(format);
                        value = 0;
                        for (int c = 0; c < 6; c += 2) value |= (((h >> f[c]) & f[c + 1]) * a / 255) << f[c];
                    }
                    RasterPut(src, column, y, value);
                    if (format < 6) src.alphaPlane[(size_t)y * width + column] = (uint8_t)a;
                }
        }
        ASSERT_EQ(dst.Blit(p.x, p.y, &src, nullptr, TARROW_BLIT_PREMULTIPLIED | p.flags), 1);
        int wrong = 0;
        for (int y = 0; y < dst.desc.height; y++)
            for (int x = 0; x < dst.desc.width; x++) {
                const int u = x - p.x, v = y - p.y;
                const uint32_t d = RasterRaw(before, x, y);
                uint32_t want = d;
                if (u >= 0 && u < width && v >= 0 && v < kHeight) {
                    // Mirroring picks the source position first. Pixel and alpha are then both
                    // read at (su, sv), since taking the alpha at (u, v) would pair a colour with
                    // another pixel's coverage.
                    const int su = (p.flags & TARROW_BLIT_MIRROR_X) ? width - 1 - u : u;
                    const int sv = (p.flags & TARROW_BLIT_MIRROR_Y) ? kHeight - 1 - v : v;
                    want = BlendExpected(format, RasterRaw(src, su, sv), d, alpha[(size_t)sv * width + su],
                                         app.GetPalette(), app.GetInversePalette());
                }
                const uint32_t got = RasterRaw(dst, x, y);
                if (got != want && wrong++ < 3) {
                    ADD_FAILURE() << x << "," << y << std::hex << " got " << got << " want " << want;
                }
            }
        // A fatal check, so the test stops at the first failing combination instead of repeating
        // similar failures for the rest.
        ASSERT_EQ(wrong, 0);
    }
}

TEST(TarrowSurfaceBlit, AlphaPlanesAndAlphaOnly)
{
    RasterSurface dst, src;
    RasterMake(dst, nullptr, 6, 4, 4, 1);
    RasterMake(src, nullptr, 6, 4, 4, 2);
    RasterMakePlane(dst, 1);
    RasterMakePlane(src, 2);
    RasterSurface before;
    RasterMake(before, nullptr, 6, 4, 4, 1);
    // Only the alpha plane is copied here, mirrored: target column 0 receives the alpha of source
    // column 5. The target's colours must stay as they were.
    ASSERT_EQ(dst.Blit(0, 0, &src, nullptr, TARROW_BLIT_ALPHA_ONLY | TARROW_BLIT_MIRROR_X), 1);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++) {
            EXPECT_EQ(dst.alphaPlane[y * 6 + x], src.alphaPlane[y * 6 + 5 - x]);
            EXPECT_EQ(RasterRaw(dst, x, y), RasterRaw(before, x, y));
        }
    // A plain blit between surfaces with planes carries alpha along with the colours, so source
    // column 0 arrives at target column 1 in both.
    ASSERT_EQ(dst.Blit(1, 0, &src, nullptr, 0), 1);
    EXPECT_EQ(dst.alphaPlane[1], src.alphaPlane[0]);
    EXPECT_EQ(RasterRaw(dst, 1, 0), RasterRaw(src, 0, 0));

    // 32-bit: the source's alpha byte over the target's colour, read forwards.
    RasterSurface d7, s7;
    RasterMake(d7, nullptr, 4, 1, 7, 3);
    RasterMake(s7, nullptr, 4, 1, 7, 4);
    RasterSurface b7;
    RasterMake(b7, nullptr, 4, 1, 7, 3);
    // The mirror flag makes no difference here: target column 0 gets the alpha of source column 0,
    // whereas the plane copy above does mirror.
    ASSERT_EQ(d7.Blit(0, 0, &s7, nullptr, TARROW_BLIT_ALPHA_ONLY | TARROW_BLIT_MIRROR_X), 1);
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(RasterRaw(d7, x, 0), (RasterRaw(s7, x, 0) & 0xFF000000u) | (RasterRaw(b7, x, 0) & 0xFFFFFFu));
}

// A surface over `memory`: rows `padding` bytes longer than the pixels, then 64 spare
// bytes; every byte hashed from the seed.
void WrapHashed(CTarrowSurface& s, std::vector<uint8_t>& memory, int w, int h, int format, int padding,
                uint32_t seed)
{
    // The pitch counts bytes, so padding is added after the pixel width has been converted to
    // bytes.
    const int pitch = w * TE_PixelFormatBytes(format) + padding;
    memory.resize((size_t)pitch * h + 64);
    // Each byte depends only on its index and the seed. Two calls with equal arguments therefore
    // give identical memory, padding and spare bytes included, which is what lets a second surface
    // serve as the reference.
    for (size_t i = 0; i < memory.size(); i++) memory[i] = (uint8_t)RasterHash((int)i, 3, seed);
    const CTarrowSurfaceDesc d = { w, h, pitch, format, 0 };
    // The surface works directly on the vector's bytes, so the vector must not be resized or
    // destroyed while the surface is in use. A failed assertion here leaves only this helper, not
    // the calling test.
    ASSERT_EQ(s.Wrap(nullptr, &d, memory.data()), 1);
}

// Copies of whole rows of a surface as wide as the target: the clipped rectangle's
// pixels and alpha bytes land where they belong, and nothing else changes (padding,
// rows around, the bytes after the last row), with equal pitches and with padded rows.
TEST(TarrowSurfaceBlit, WholeRowCopiesTakeExactlyTheClippedRectangle)
{
    struct Case {
        const char* name;
        int padding;   // bytes after each row of both surfaces
        bool planes;   // both surfaces with alpha planes (formats 1..5)
        int y;
        CTarrowRect source;
        CTarrowRect clip;
    };
    const int kWidth = 9, kHeight = 12, kSourceHeight = 7;
    const CTarrowRect all = { 0, 0, kWidth, kHeight }, whole = { 0, 0, kWidth, kSourceHeight };
    const Case cases[] = {
        { "inside", 0, false, 3, whole, all },
        { "some source rows", 0, false, 2, { 0, 2, kWidth, 5 }, all },
        { "cut at the top", 0, false, -3, whole, all },
        { "cut at the bottom", 0, false, 8, whole, all },
        { "cut by the clip's rows", 0, false, 1, whole, { 0, 3, kWidth, 6 } },
        { "source reaching out of its surface", 0, false, 1, { 0, -2, kWidth, 9 }, all },
        { "narrower clip", 0, false, 1, whole, { 2, 0, 7, kHeight } },
        { "padded rows", 4, false, 2, { 0, 1, kWidth, 7 }, { 0, 0, kWidth, 11 } },
        { "padded rows cut at the top", 8, false, -2, whole, all },
        { "alpha planes", 0, true, -2, whole, { 0, 0, kWidth, 4 } },
        { "alpha planes, padded rows", 4, true, 6, { 0, 1, kWidth, 6 }, all },
    };
    for (int f : kFormats) {
        for (const Case& c : cases) {
            // Formats 6 and 7 keep alpha inside the pixel, so the cases with planes do not apply
            // to them.
            if (c.planes && f >= 6) continue;
            SCOPED_TRACE(testing::Message() << "format " << f << ", " << c.name);
            // Declared before the surfaces and so destroyed after them: the memory outlives the
            // surfaces wrapped round it.
            std::vector<uint8_t> dstMemory, srcMemory, beforeMemory;
            RasterSurface dst, src, before;
            WrapHashed(dst, dstMemory, kWidth, kHeight, f, c.padding, 5);
            WrapHashed(src, srcMemory, kWidth, kSourceHeight, f, c.padding, 6);
            WrapHashed(before, beforeMemory, kWidth, kHeight, f, c.padding, 5);
            if (c.planes) {
                RasterMakePlane(dst, 7);
                RasterMakePlane(src, 8);
                RasterMakePlane(before, 7);
            }
            dst.SetClip(&c.clip);
            ASSERT_EQ(dst.Blit(0, c.y, &src, &c.source, 0), 1);
            int wrong = 0;
            for (int y = 0; y < kHeight; y++) {
                for (int x = 0; x < kWidth; x++) {
                    // The source pixel drawn here (the blit is at x = 0), if any: the
                    // rectangle's part inside the source stays where it was, the clip
                    // cuts the rest. `before` becomes the expected target.
                    const int sx = x + c.source.left, sy = y - c.y + c.source.top;
                    // For the source rows -2 to 9 drawn at y = 1, target row 3 has sy = 3 - 1 - 2
                    // = 0 and is the first one drawn. Rows 1 and 2 would need source rows -2 and
                    // -1 and stay as they were; row 9 shows the last source row, 6.
                    const bool drawn = sx >= c.source.left && sx < c.source.right && sx >= 0 && sx < kWidth &&
                                       sy >= c.source.top && sy < c.source.bottom && sy >= 0 && sy < kSourceHeight &&
                                       x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom;
                    if (drawn) RasterPut(before, x, y, RasterRaw(src, sx, sy));
                    if (c.planes) {
                        // Alpha planes have no padding, so both are indexed by the width even
                        // where the pixel rows are padded.
                        const uint8_t a = drawn ? src.alphaPlane[sy * kWidth + sx] : before.alphaPlane[y * kWidth + x];
                        if (dst.alphaPlane[y * kWidth + x] != a && wrong++ < 3)
                            ADD_FAILURE() << "alpha " << x << "," << y << " got " << (int)dst.alphaPlane[y * kWidth + x]
                                          << " want " << (int)a;
                    }
                }
            }
            // Runs after the pixel loop has turned `before` into the expected target. Comparing
            // raw memory also covers the padding and the 64 bytes after the last row, where a copy
            // that is a few bytes too long would show.
            for (size_t i = 0; i < dstMemory.size(); i++) {
                if (dstMemory[i] != beforeMemory[i] && wrong++ < 3)
                    ADD_FAILURE() << "byte " << i << " (row " << i / (size_t)dst.desc.pitch << ") got "
                                  << (int)dstMemory[i] << " want " << (int)beforeMemory[i];
            }
            ASSERT_EQ(wrong, 0);
        }
    }
}

TEST(TarrowSurfaceBlit, RasterOpsSelectByFormat)
{
    RasterSurface d5, s5;
    RasterMake(d5, nullptr, 4, 4, 5, 1);
    RasterMake(s5, nullptr, 4, 4, 5, 2);
    // Both surfaces have format 5, so the 11 comes from the raster op not supporting that format
    // and not from a mismatch between the two.
    EXPECT_EQ(d5.BlitRasterOp(0, 0, &s5, nullptr, 2, 0), 11);

    // Keyed xor on 32 bits; centring uses the source surface even with a rectangle.
    RasterSurface dst, src;
    RasterMake(dst, nullptr, 10, 10, 6, 1);
    RasterMake(src, nullptr, 4, 4, 6, 2);
    // The alpha byte 0x12 is not part of the key 0x345678, yet the pixel must count as keyed. It
    // is also the rectangle's first pixel, so it belongs at the corner of the centred drawing.
    RasterPut(src, 1, 1, 0x12345678u);
    src.colorKey = 0x345678;
    RasterSurface before;
    RasterMake(before, nullptr, 10, 10, 6, 1);
    const CTarrowRect r = { 1, 1, 3, 3 };
    ASSERT_EQ(dst.BlitRasterOp(0, 0, &src, &r, 2, TARROW_BLIT_CENTER_X | TARROW_BLIT_CENTER_Y | TARROW_BLIT_COLORKEY),
              1);
    // x = (10 >> 1) - (4 >> 1) = 3
    EXPECT_EQ(RasterRaw(dst, 3, 3), RasterRaw(before, 3, 3));   // keyed
    EXPECT_EQ(RasterRaw(dst, 4, 3), RasterRaw(before, 4, 3) ^ RasterRaw(src, 2, 1));
    EXPECT_EQ(RasterRaw(dst, 4, 4), RasterRaw(before, 4, 4) ^ RasterRaw(src, 2, 2));
    // The rectangle is 2 wide and covers target columns 3 and 4, so column 5 is untouched although
    // the placement was worked out from the full 4-wide source.
    EXPECT_EQ(RasterRaw(dst, 5, 3), RasterRaw(before, 5, 3));
    // An operation number outside the supported ones gives 2, a different result from the 11 for
    // formats.
    EXPECT_EQ(dst.BlitRasterOp(0, 0, &src, nullptr, 5, 0), 2);
}

// Weighs source against target for one channel. Each product is shifted down on its own, so
// fractions are dropped twice, and even full weight loses a little: w = 255 and s = 200 give 199.
uint32_t Mix(uint32_t w, uint32_t s, uint32_t d) { return ((w * s) >> 8) + ((d * (255 - w)) >> 8); }

TEST(TarrowSurfaceBlit, TintMixesPerChannel)
{
    RasterPaletteApp app;
    RasterSurface dst, src, before;
    RasterMake(dst, nullptr, 6, 3, 7, 1);
    RasterMake(src, nullptr, 6, 3, 7, 2);
    RasterMake(before, nullptr, 6, 3, 7, 1);
    // The weights are for red, green and blue. 300 is above the range and has to behave exactly
    // like 255.
    ASSERT_EQ(dst.BlitTinted(0, 0, &src, nullptr, 200, 100, 300, TARROW_BLIT_MIRROR_X | TARROW_BLIT_MIRROR_Y), 1);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 6; x++) {
            const uint32_t s = RasterRaw(src, 5 - x, 2 - y), d = RasterRaw(before, x, y);
            // format 7: byte 0 red, byte 2 blue; blue's weight is held at 255; the alpha byte is 0
            const uint32_t want = Mix(255, (s >> 16) & 0xFF, (d >> 16) & 0xFF) << 16 |
                                  Mix(100, (s >> 8) & 0xFF, (d >> 8) & 0xFF) << 8 | Mix(200, s & 0xFF, d & 0xFF);
            ASSERT_EQ(RasterRaw(dst, x, y), want) << x << "," << y;
        }
    // Format 6 puts red in byte 2.
    RasterSurface d6, s6;
    RasterMake(d6, nullptr, 1, 1, 6, 0);
    RasterMake(s6, nullptr, 1, 1, 6, 0);
    // Both pixels start with alpha 255, but a tinted result has an alpha byte of 0. Red becomes
    // (128 x 200) >> 8 = 100, so the whole word is 0x00640000.
    RasterPut(d6, 0, 0, 0xFF000000u);
    RasterPut(s6, 0, 0, 0xFFC8C8C8u);
    ASSERT_EQ(d6.BlitTinted(0, 0, &s6, nullptr, 128, 0, 0, 0), 1);
    EXPECT_EQ(RasterRaw(d6, 0, 0), Mix(128, 200, 0) << 16);
    // (0, 0, 0) draws nothing; (255, 255, 255) is a plain blit.
    RasterMake(dst, nullptr, 6, 3, 7, 1);
    EXPECT_EQ(dst.BlitTintedGrey(0, 0, &src, nullptr, 0, 0), 1);
    EXPECT_EQ(memcmp(dst.pixels, before.pixels, (size_t)before.byteSize), 0);
    // Full weight on all three channels must copy exactly, alpha included. Going through Mix would
    // lower each nonzero byte by one, so this result shows that the tint steps aside for the plain
    // blit.
    EXPECT_EQ(dst.BlitTintedGrey(0, 0, &src, nullptr, 255, 0), 1);
    EXPECT_EQ(memcmp(dst.pixels, src.pixels, (size_t)src.byteSize), 0);
    // 5:6:5 fields and the palette.
    RasterSurface d4, s4;
    RasterMake(d4, nullptr, 1, 1, 4, 0);
    RasterMake(s4, nullptr, 1, 1, 4, 0);
    RasterPut(s4, 0, 0, 0xFFFF);
    ASSERT_EQ(d4.BlitTintedGrey(0, 0, &s4, nullptr, 128, 0), 1);
    // The weights act on the 5- and 6-bit fields directly, without widening them to 8 bits: 31
    // becomes 15 and 63 becomes 31.
    EXPECT_EQ(RasterRaw(d4, 0, 0), Mix(128, 31, 0) << 11 | Mix(128, 63, 0) << 5 | Mix(128, 31, 0));
    RasterSurface d1, s1;
    RasterMake(d1, &app, 1, 1, 1, 0);
    RasterMake(s1, &app, 1, 1, 1, 0);
    RasterPut(s1, 0, 0, 0xFF);
    ASSERT_EQ(d1.BlitTintedGrey(0, 0, &s1, nullptr, 128, 0), 1);
    // White at weight 128 over black gives (128 x 255) >> 8 = 127. Its upper four bits are 7, so
    // entry 0x777 of the inverse palette is expected.
    const uint32_t g = Mix(128, 255, 0);
    EXPECT_EQ(RasterRaw(d1, 0, 0), app.GetInversePalette()[(g >> 4) << 8 | (g & 0xF0) | (g >> 4)]);
}

}

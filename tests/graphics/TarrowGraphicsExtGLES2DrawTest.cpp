// Drawing operations of the OpenGL ES 2.0 renderer, read back with glReadPixels
// before Present and compared with the drawing interface's definitions.

#include "TarrowGraphicsExtGLES2Fixture.h"

#include <math.h>

#include <algorithm>

#include "core/TarrowVector3.h"
#include "graphics/TarrowColor.h"

namespace {

// Deterministic opaque noise, different in every channel.
uint32_t Noise(int x, int y)
{
    // The casts make the products wrap as unsigned values instead of overflowing a signed int. The
    // shifts bring high bits down into the 24 that are kept, so neighbouring pixels differ and an
    // image drawn one pixel off shows up as mismatches.
    uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return 0xFF000000u | (h & 0xFFFFFF);
}

// Starts each test on a frame filled with one known colour, so that a test can check the pixels a
// call must leave alone as well as those it must change.
class GLES2Draw : public GLES2Fixture {
protected:
    // Red, green and blue are 64, 96 and 128. They differ, so swapped channels show, and none is 0
    // or 255, so blending has a visible effect on each.
    static const uint32_t kBackground = 0xFF406080;

    void SetUp() override
    {
        GLES2Fixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the Clear below would still run on a renderer that may not have been created.
        if (HasFatalFailure()) return;
        gl->Clear(kBackground, nullptr);
    }

    // Expects the frame to show `src` (its rectangle sx, sy, w, h) at (dx, dy),
    // read through `map` (mirroring), and the background elsewhere.
    template <typename M>
    void ExpectImageAt(const std::vector<uint32_t>& frame, CTarrowSurface* src, int dx, int dy, int sx, int sy,
                       int w, int h, M map)
    {
        int wrong = 0;
        for (int y = 0; y < kHeight; y++) {
            for (int x = 0; x < kWidth; x++) {
                uint32_t want = kBackground;
                if (x >= dx && x < dx + w && y >= dy && y < dy + h) {
                    int u = x - dx, v = y - dy;
                    // The map rewrites u and v in place, relative to the drawn rectangle and
                    // before sx and sy are added. Mirroring therefore stays within the chosen part
                    // of the source.
                    map(u, v, w, h);
                    want = SourcePixel(src, sx + u, sy + v);
                }
                uint32_t got = frame[(size_t)y * kWidth + x];
                // Alpha is masked out of the comparison. The increment sits behind the &&, so it
                // runs for each wrong pixel, but just the first five are printed; the total is
                // checked after the loops.
                if ((got & 0xFFFFFF) != (want & 0xFFFFFF) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " got " << got << " want " << want;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
};

// Leaves u and v as they are, for images drawn without mirroring.
auto kPlain = [](int&, int&, int, int) {};

TEST_F(GLES2Draw, ClearsAreExact)
{
    // Right and bottom are exclusive: columns 13 to 90 and rows 7 to 59 are cleared.
    CTarrowRect r = { 13, 7, 91, 60 };
    EXPECT_EQ(gl->Clear(0xFF123456, &r), 1);
    const CTarrowFloatRect fr = { 0.5f, 0.5f, 0.75f, 1.0f };   // pixels 400..599 x 240..479
    EXPECT_EQ(gl->ClearRelative(0xFFABCDEF, &fr), 1);
    std::vector<uint32_t> frame = ReadFrame();
    // Mismatches are counted and checked once, so a misplaced clear gives one failure instead of
    // thousands.
    int wrong = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            uint32_t want = kBackground;
            if (x >= 13 && x < 91 && y >= 7 && y < 60) want = 0xFF123456;
            if (x >= 400 && x < 600 && y >= 240) want = 0xFFABCDEF;
            wrong += (frame[(size_t)y * kWidth + x] & 0xFFFFFF) != (want & 0xFFFFFF);
        }
    EXPECT_EQ(wrong, 0);
}

// A clear of a rectangle more than an int wide or high (up to 2^32 - 1), or
// whose bottom lies far above the frame, clears exactly its part of the frame.
TEST_F(GLES2Draw, ClearsOfRectanglesWiderThanAnInt)
{
    // In the last case the height is just 10, but the bottom edge lies about 2^31 rows above the
    // frame. Converting it to GL's bottom-up coordinates as 480 - bottom gives 2^31 + 470, which
    // no longer fits an int.
    const struct {
        CTarrowRect rect;
        CTarrowRect cleared;   // within the frame
    } cases[] = {
        { { INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX }, { 0, 0, kWidth, kHeight } },
        { { INT32_MIN, 100, 50, 200 }, { 0, 100, 50, 200 } },
        { { 10, 470, 20, INT32_MAX }, { 10, 470, 20, kHeight } },
        { { 700, INT32_MIN, INT32_MAX, INT32_MIN + 10 }, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                        << c.rect.bottom);
        // Wipes the previous case's colour, which could otherwise hide a clear that did nothing.
        gl->Clear(kBackground, nullptr);
        CTarrowRect r = c.rect;
        EXPECT_EQ(gl->Clear(0xFF123456, &r), 1);
        std::vector<uint32_t> frame = ReadFrame();
        int wrong = 0;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                // For the empty rectangle { 0, 0, 0, 0 } this is false everywhere, so the whole
                // frame has to keep the background although Clear returns 1.
                const bool in = x >= c.cleared.left && x < c.cleared.right && y >= c.cleared.top && y < c.cleared.bottom;
                wrong += (frame[(size_t)y * kWidth + x] & 0xFFFFFF) != ((in ? 0xFF123456 : kBackground) & 0xFFFFFF);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(GLES2Draw, OpaqueBlitsAreExact)
{
    CTarrowSurface* src = MakeSurface(80, 40, Noise);
    EXPECT_EQ(gl->Blit(13, 7, src, nullptr, 0), 1);
    ExpectImageAt(ReadFrame(), src, 13, 7, 0, 0, 80, 40, kPlain);

    gl->Clear(kBackground, nullptr);
    // With exclusive right and bottom edges this part is 50 x 30 pixels and starts at source pixel
    // (10, 5), which the expected image uses as its offset.
    const CTarrowRect part = { 10, 5, 60, 35 };
    EXPECT_EQ(gl->Blit(500, 300, src, &part, 0), 1);
    ExpectImageAt(ReadFrame(), src, 500, 300, 10, 5, 50, 30, kPlain);

    gl->Clear(kBackground, nullptr);
    const float origin[2] = { 0.0f, 0.0f };
    EXPECT_EQ(gl->BlitRelative(origin, src, nullptr, 0), 1);
    ExpectImageAt(ReadFrame(), src, 0, 0, 0, 0, 80, 40, kPlain);
}

TEST_F(GLES2Draw, OpaqueBlitCopiesInsteadOfBlending)
{
    // With alpha 0, a blend weighted by source alpha would leave the background, and a
    // premultiplied one would add the source to it. Only a straight copy gives 10, 20, 30, which
    // is 0x0A141E.
    CTarrowSurface* src = MakeSurface(16, 16, [](int, int) { return Argb(0, 10, 20, 30); });
    gl->FillGrey(nullptr, 128);   // leaves blending on
    gl->Clear(kBackground, nullptr);
    gl->Blit(0, 0, src, nullptr, 0);
    EXPECT_EQ(ReadPixel(5, 5) & 0xFFFFFF, 0x0A141Eu);
}

TEST_F(GLES2Draw, CentringAndMirroring)
{
    // Odd sizes: centring must still land on whole pixels.
    CTarrowSurface* src = MakeSurface(63, 31, Noise);
    // Both halves are rounded down before subtracting: cx = 400 - 31 = 369 and cy = 240 - 15 =
    // 225. The image then covers columns 369 to 431, leaving 369 free on the left and 368 on the
    // right.
    const int cx = (kWidth >> 1) - (63 >> 1), cy = (kHeight >> 1) - (31 >> 1);
    // The mirror maps count from the last pixel: with w = 63, drawn column 0 reads source column
    // 62 and column 62 reads 0.
    auto mirrorX = [](int& u, int&, int w, int) { u = w - 1 - u; };
    auto mirrorY = [](int&, int& v, int, int h) { v = h - 1 - v; };
    auto mirrorXY = [](int& u, int& v, int w, int h) {
        u = w - 1 - u;
        v = h - 1 - v;
    };
    struct Case {
        int flags;
        int x, y;
        int map;   // 0 plain, 1 x, 2 y, 3 both
    };
    // A centring flag replaces the passed coordinate on its own axis only. With CENTER_X, x = 123
    // is ignored in favour of 369 while y stays 100. Mirroring doesn't move the image, and the
    // last row checks that the flags combine.
    const Case cases[] = {
        { TARROW_BLIT_CENTER_X, cx, 100, 0 },
        { TARROW_BLIT_CENTER_Y, 123, cy, 0 },
        { TARROW_BLIT_CENTER_X | TARROW_BLIT_CENTER_Y, cx, cy, 0 },
        { TARROW_BLIT_MIRROR_X, 123, 100, 1 },
        { TARROW_BLIT_MIRROR_Y, 123, 100, 2 },
        { TARROW_BLIT_MIRROR_X | TARROW_BLIT_MIRROR_Y | TARROW_BLIT_CENTER_X, cx, 100, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        gl->Clear(kBackground, nullptr);
        EXPECT_EQ(gl->Blit(123, 100, src, nullptr, c.flags), 1);
        std::vector<uint32_t> frame = ReadFrame();
        // Each lambda has its own type and ExpectImageAt is a template, so the number from the
        // table selects a separate instantiation.
        switch (c.map) {
        case 0: ExpectImageAt(frame, src, c.x, c.y, 0, 0, 63, 31, kPlain); break;
        case 1: ExpectImageAt(frame, src, c.x, c.y, 0, 0, 63, 31, mirrorX); break;
        case 2: ExpectImageAt(frame, src, c.x, c.y, 0, 0, 63, 31, mirrorY); break;
        default: ExpectImageAt(frame, src, c.x, c.y, 0, 0, 63, 31, mirrorXY); break;
        }
    }
}

TEST_F(GLES2Draw, StretchBlits)
{
    CTarrowSurface* src = MakeSurface(80, 40, Noise);
    // 1:1 stretch is a plain copy.
    const CTarrowRect same = { 100, 50, 180, 90 };
    EXPECT_EQ(gl->StretchBlit(&same, src, nullptr, 0), 1);
    ExpectImageAt(ReadFrame(), src, 100, 50, 0, 0, 80, 40, kPlain);

    // Twice the size of a two-colour image: each half fills its doubled half.
    CTarrowSurface* halves = MakeSurface(16, 8, [](int x, int) { return x < 8 ? 0xFFFF0000u : 0xFF0000FFu; });
    gl->Clear(kBackground, nullptr);
    const CTarrowRect big = { 200, 200, 232, 216 };
    gl->StretchBlit(&big, halves, nullptr, 0);
    // The colours meet at x = 200 + 8 * 2 = 216. The samples at 213 and 219 keep clear of that
    // seam, where texture filtering may mix them, and x = 232 is the first column past the
    // exclusive right edge.
    EXPECT_EQ(ReadPixel(201, 208) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ReadPixel(213, 201) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ReadPixel(219, 214) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(ReadPixel(232, 208) & 0xFFFFFF, kBackground & 0xFFFFFF);

    // Right to left or bottom to top faces away and is culled; both at once
    // faces the viewer again, turned half a circle.
    struct Orientation {
        CTarrowRect dst;
        bool drawn;
    };
    // The same area, columns 200 to 299 and rows 100 to 149, is given first with left and right
    // swapped, then with top and bottom swapped, then with both.
    const Orientation orientations[] = {
        { { 300, 100, 200, 150 }, false },
        { { 200, 150, 300, 100 }, false },
        { { 300, 150, 200, 100 }, true },
    };
    for (const Orientation& o : orientations) {
        SCOPED_TRACE(o.dst.left * 1000 + o.dst.top);
        gl->Clear(kBackground, nullptr);
        // A culled blit still returns 1, so only the pixels tell whether anything was drawn.
        EXPECT_EQ(gl->StretchBlit(&o.dst, halves, nullptr, 0), 1);
        // Turned, the blue right half lies on the left.
        EXPECT_EQ(ReadPixel(210, 125) & 0xFFFFFF, o.drawn ? 0x0000FFu : kBackground & 0xFFFFFF);
        EXPECT_EQ(ReadPixel(290, 125) & 0xFFFFFF, o.drawn ? 0xFF0000u : kBackground & 0xFFFFFF);
    }

    // No rectangle and no matrix: the whole target.
    gl->Clear(kBackground, nullptr);
    EXPECT_EQ(gl->StretchBlitTransformed(nullptr, nullptr, halves, nullptr, 0), 1);
    EXPECT_EQ(ReadPixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ReadPixel(10, 479) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ReadPixel(799, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(ReadPixel(790, 479) & 0xFFFFFF, 0x0000FFu);

    // The transform's translation moves the destination: 0.1 of 800 is 80 pixels.
    gl->Clear(kBackground, nullptr);
    CTarrowMatrix4 move;
    // The matrix keeps its x and y translation in m[3] and m[7], as fractions of the target: 0.1 *
    // 800 = 80 and 0.25 * 480 = 120.
    move.SetIdentity();
    move.m[3] = 0.1f;
    move.m[7] = 0.25f;
    // This comes to 80 x 40 pixels, the source's own size, so the moved image can be compared
    // pixel by pixel without scaling.
    const CTarrowFloatRect dst = { 0.0f, 0.0f, 0.1f, 40.0f / 480.0f };
    EXPECT_EQ(gl->StretchBlitTransformed(&dst, &move, src, nullptr, 0), 1);
    ExpectImageAt(ReadFrame(), src, 80, 120, 0, 0, 80, 40, kPlain);
}

TEST_F(GLES2Draw, PremultipliedAndMultiplyingBlits)
{
    // Premultiplied source: colour already scaled by alpha.
    CTarrowSurface* src = MakeSurface(32, 32, [](int x, int y) {
        // Alpha runs from 0 to 248 across the columns. The three colour channels are each a
        // fraction of it, so none exceeds alpha, and adding the weighted background can't pass
        // 255.
        int a = (x * 8) & 0xFF;
        return Argb(a, a * ((y * 7) & 0xFF) / 255, a / 2, a * 3 / 4);
    });
    gl->Blit(10, 10, src, nullptr, TARROW_BLIT_PREMULTIPLIED);
    std::vector<uint32_t> frame = ReadFrame();
    int worst = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            uint32_t s = SourcePixel(src, x, y);
            int a = ChA(s);
            // The source is added unscaled and the background is weighted by what alpha leaves.
            // For a = 128, green is 64 + 96 * 127 / 256 = 111. The integer division truncates, so
            // a difference of one level is accepted below.
            auto blend = [a](int sc, int dc) { return sc + dc * (255 - a) / 256; };
            uint32_t want = Argb(255, blend(ChR(s), ChR(kBackground)), blend(ChG(s), ChG(kBackground)),
                                 blend(ChB(s), ChB(kBackground)));
            int d = RgbDistance(frame[(size_t)(10 + y) * kWidth + 10 + x], want);
            if (d > worst) worst = d;
        }
    EXPECT_LE(worst, 1);

    // Multiplying blend: target x source.
    gl->Clear(kBackground, nullptr);
    CTarrowSurface* tint = MakeSurface(8, 8, [](int, int) { return Argb(255, 128, 255, 64); });
    gl->Blit(0, 0, tint, nullptr, TARROW_BLIT_HALF);
    // The target is scaled by the source's channels, not by a fixed half: red 64 * 128 / 255 = 32,
    // green stays 96 because the source has 255, and blue 128 * 64 / 255 = 32.
    const uint32_t want = Argb(255, ChR(kBackground) * 128 / 255, ChG(kBackground), ChB(kBackground) * 64 / 255);
    EXPECT_LE(RgbDistance(ReadPixel(3, 3), want), 1);
}

TEST_F(GLES2Draw, GreyAndColourFillsDarkenTheTarget)
{
    CTarrowSurface* src = MakeSurface(200, 100, Noise);
    // The weights are the expected result for each channel, where 255 keeps the target and 0
    // blacks it out. The kind decides which fill is called and how many of the weights it is
    // given.
    struct Case {
        const char* name;
        int r, g, b;   // per-channel weight 0..255
        int kind;      // 0 FillGrey (r), 1 FillRGB, 2 FillRGBA (alpha r)
    };
    const Case cases[] = {
        { "grey 0 gives black", 0, 0, 0, 0 },
        { "grey 128", 128, 128, 128, 0 },
        { "grey 255 keeps the frame", 255, 255, 255, 0 },
        { "rgb 255,0,255", 255, 0, 255, 1 },
        { "rgb 200,100,50", 200, 100, 50, 1 },
        { "rgb white keeps the frame", 255, 255, 255, 1 },
        { "rgba alpha 64", 64, 64, 64, 2 },
    };
    const CTarrowRect area = { 20, 10, 120, 60 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl->Clear(kBackground, nullptr);
        // The noise is drawn anew for each case, because these fills scale what is already there
        // and would otherwise build up from case to case.
        gl->Blit(0, 0, src, nullptr, 0);
        if (c.kind == 0) {
            EXPECT_EQ(gl->FillGrey(&area, c.r), 1);
        }
        if (c.kind == 1) {
            EXPECT_EQ(gl->FillRGB(&area, c.r, c.g, c.b), 1);
        }
        if (c.kind == 2) {
            // The colour 10, 250, 90 must have no influence: all three channels are scaled by
            // alpha alone, so with alpha 64 a channel of 200 becomes 200 * 64 / 255 = 50.
            EXPECT_EQ(gl->FillRGBA(&area, 10, 250, 90, c.r), 1);
        }
        std::vector<uint32_t> frame = ReadFrame();
        int worst = 0;
        for (int y = 0; y < 100; y++)
            for (int x = 0; x < 200; x++) {
                uint32_t s = SourcePixel(src, x, y);
                // Noise outside the area must come through undarkened, which also catches a fill
                // that is shifted or too large.
                bool inside = x >= 20 && x < 120 && y >= 10 && y < 60;
                uint32_t want = inside ? Argb(255, ChR(s) * c.r / 255, ChG(s) * c.g / 255, ChB(s) * c.b / 255) : s;
                int d = RgbDistance(frame[(size_t)y * kWidth + x], want);
                if (d > worst) worst = d;
            }
        EXPECT_LE(worst, 1);
    }
}

TEST_F(GLES2Draw, FillGreyRelativeOfTheWholeFrameHalvesEveryChannel)
{
    // The channels are 200, 100 and 30, and half of each gives 100, 50 and 15, which is 0x64320F.
    gl->Clear(0xFFC8641E, nullptr);
    EXPECT_EQ(gl->FillGreyRelative(nullptr, 0.5f), 1);
    std::vector<uint32_t> frame = ReadFrame();
    // A step of 997 moves the sample 197 columns along in each following row, so the samples
    // spread over the frame instead of staying in a few columns. The assertion stops at the first
    // bad one.
    for (size_t i = 0; i < frame.size(); i += 997) ASSERT_LE(RgbDistance(frame[i], 0xFF64320F), 1) << i;
}

// A line after a fill is drawn in its own colour, not darkened by the fill's blending.
TEST_F(GLES2Draw, LinesCoverTheirPixelsInTheirColour)
{
    gl->FillGrey(nullptr, 100);
    // This covers the darkened pixels again, so what remains of the fill is the state it left
    // behind.
    gl->Clear(0xFF000000, nullptr);
    // The line's alpha is 0x80, yet full red is expected below: alpha must not weaken the colour.
    EXPECT_EQ(gl->DrawLine(10, 20, 30, 20, 0x80FF0000, 0x80FF0000), 1);
    EXPECT_EQ(gl->DrawLine(5, 5, 5, 15, 0xFF00FF00, 0xFF00FF00), 1);
    EXPECT_EQ(gl->DrawLine(0, 0, 0, 3, 0xFF0000FF, 0xFF0000FF), 1);   // on the viewport's edge
    std::vector<uint32_t> frame = ReadFrame();
    auto at = [&](int x, int y) { return frame[(size_t)y * kWidth + x] & 0xFFFFFF; };
    // The end pixel x = 30 isn't checked, since line rasterisation may leave out the last point.
    // Column 31 must stay black, as must the rows above and below, so the line is one pixel thick.
    for (int x = 10; x < 30; x++) EXPECT_EQ(at(x, 20), 0xFF0000u) << x;
    EXPECT_EQ(at(9, 20), 0u);
    EXPECT_EQ(at(31, 20), 0u);
    EXPECT_EQ(at(20, 19), 0u);
    EXPECT_EQ(at(20, 21), 0u);
    for (int y = 5; y < 15; y++) EXPECT_EQ(at(5, y), 0x00FF00u) << y;
    EXPECT_EQ(at(4, 10), 0u);
    EXPECT_EQ(at(6, 10), 0u);
    for (int y = 0; y < 3; y++) EXPECT_EQ(at(0, y), 0x0000FFu) << y;

    // A two-colour line runs from one colour to the other.
    gl->Clear(0xFF000000, nullptr);
    // The line is 256 pixels long, so each channel rises by about one level per pixel and should
    // be close to x - 100: at x = 115 it is 15. Two levels of difference allow for interpolation
    // rounding.
    gl->DrawLine(100, 50, 356, 50, 0xFF000000, 0xFFFFFFFF);
    frame = ReadFrame();
    for (int x = 100; x < 356; x += 15) EXPECT_LE(RgbDistance(frame[50 * kWidth + x], Argb(255, x - 100, x - 100, x - 100)), 2) << x;
}

TEST_F(GLES2Draw, GradientsInterpolateWithoutBlending)
{
    gl->FillGrey(nullptr, 10);   // leaves blending on: the gradient must not use it
    // The two gradients together fix the corner order: top left, top right, bottom right, bottom
    // left. Here the first and last colours form the black left side; in the vertical one the
    // first two form the red top.
    const CTarrowRect horizontal = { 100, 10, 356, 40 };
    EXPECT_EQ(gl->FillGradient(0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, &horizontal), 1);
    const CTarrowRect vertical = { 400, 100, 420, 356 };
    EXPECT_EQ(gl->FillGradient(0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, &vertical), 1);
    std::vector<uint32_t> frame = ReadFrame();
    int worst = 0;
    for (int y = 10; y < 40; y++)
        for (int x = 100; x < 356; x++) {
            // The rectangle is 256 pixels wide, so x = 228 gives 128 * 255 / 256 = 127. The
            // vertical check below uses the same ramp along y, with red falling as blue rises.
            int g = (x - 100) * 255 / 256;
            int d = RgbDistance(frame[(size_t)y * kWidth + x], Argb(255, g, g, g));
            if (d > worst) worst = d;
        }
    for (int y = 100; y < 356; y++)
        for (int x = 400; x < 420; x++) {
            int t = (y - 100) * 255 / 256;
            int d = RgbDistance(frame[(size_t)y * kWidth + x], Argb(255, 255 - t, 0, t));
            if (d > worst) worst = d;
        }
    EXPECT_LE(worst, 2);
    // The fill before had turned blending on, so this shows that the gradient switches it off in
    // GL itself and leaves it off.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(GLES2Draw, TintedBlitsMultiplyTheSource)
{
    CTarrowSurface* src = MakeSurface(40, 20, Noise);
    struct Case {
        int r, g, b, a;
        int kind;   // 0 BlitTinted, 1 BlitTintedGrey (r), 2 BlitTintedRGBA
    };
    // BlitTintedGrey receives only r, but the expected result uses the grey as alpha too. Grey 128
    // lets about half of the background through, and grey 0 leaves the background unchanged
    // instead of drawing black.
    const Case cases[] = {
        { 255, 255, 255, 255, 0 }, { 255, 128, 0, 255, 0 }, { 128, 128, 128, 128, 1 },
        { 0, 0, 0, 0, 1 },         { 255, 255, 255, 64, 2 }, { 200, 100, 50, 255, 2 },
    };
    for (const Case& c : cases) {
        // The trace number packs kind, red and alpha: 2200255 means kind 2, red 200, alpha 255.
        SCOPED_TRACE(c.r * 1000 + c.a + c.kind * 1000000);
        gl->Clear(kBackground, nullptr);
        if (c.kind == 0) {
            EXPECT_EQ(gl->BlitTinted(30, 40, src, nullptr, c.r, c.g, c.b, 0), 1);
        }
        if (c.kind == 1) {
            EXPECT_EQ(gl->BlitTintedGrey(30, 40, src, nullptr, c.r, 0), 1);
        }
        if (c.kind == 2) {
            EXPECT_EQ(gl->BlitTintedRGBA(30, 40, src, nullptr, c.r, c.g, c.b, c.a, 0), 1);
        }
        std::vector<uint32_t> frame = ReadFrame();
        int worst = 0;
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 40; x++) {
                // source x tint, over the target with (ONE, ONE_MINUS_SRC_ALPHA), saturating; the source is opaque.
                uint32_t s = SourcePixel(src, x, y);
                // The tint's alpha weakens the background but not the source, so sums can pass
                // 255. With alpha 64 and a white tint, a source channel of 200 over 128 gives (200
                // * 255 + 128 * 191) / 255 = 295, which is cut to 255.
                auto mix = [&](int sc, int tc, int dc) { return std::min(255, (sc * tc + dc * (255 - c.a)) / 255); };
                uint32_t want = Argb(255, mix(ChR(s), c.r, ChR(kBackground)), mix(ChG(s), c.g, ChG(kBackground)),
                                     mix(ChB(s), c.b, ChB(kBackground)));
                int d = RgbDistance(frame[(size_t)(40 + y) * kWidth + 30 + x], want);
                if (d > worst) worst = d;
            }
        EXPECT_LE(worst, 1);
        // This is the pixel directly above the image's top left corner, which the tinted blit must
        // not reach.
        EXPECT_EQ(frame[39 * kWidth + 30] & 0xFFFFFF, kBackground & 0xFFFFFF);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
}

TEST_F(GLES2Draw, RotatedBlits)
{
    // Unrotated, scaled to its own size: a plain copy.
    CTarrowSurface* src = MakeSurface(64, 32, Noise);
    EXPECT_EQ(gl->BlitRotated(100, 60, src, 0.0f, 64, 0), 1);
    ExpectImageAt(ReadFrame(), src, 100, 60, 0, 0, 64, 32, kPlain);

    // A quarter turn counter-clockwise about (400, 240): the left half (red)
    // ends up below the centre, the right half (blue) above it.
    CTarrowSurface* halves = MakeSurface(64, 32, [](int x, int) { return x < 32 ? 0xFFFF0000u : 0xFF0000FFu; });
    gl->Clear(kBackground, nullptr);
    EXPECT_EQ(gl->BlitRotated(400, 240, halves, (float)M_PI / 2, 64, TARROW_BLIT_CENTER_X | TARROW_BLIT_CENTER_Y), 1);
    // Before turning, the image covers 64 x 32 pixels around the centre; afterwards it covers
    // columns 384 to 415 and rows 208 to 271. Row 206 is therefore just above it, and (390, 270)
    // lies close to its lower left corner.
    EXPECT_EQ(ReadPixel(400, 260) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ReadPixel(400, 220) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(ReadPixel(390, 270) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ReadPixel(420, 240) & 0xFFFFFF, kBackground & 0xFFFFFF);   // was inside before turning
    EXPECT_EQ(ReadPixel(400, 206) & 0xFFFFFF, kBackground & 0xFFFFFF);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Size 100 on a 50 x 200 source draws it 25 x 100 pixels.
    CTarrowSurface* tall = MakeSurface(50, 200, [](int, int) { return 0xFFFFFFFFu; });
    gl->Clear(kBackground, nullptr);
    // The size argument sets the longer side and the other follows in proportion: 100 / 200 = 0.5,
    // so the width of 50 becomes 25.
    EXPECT_EQ(gl->BlitRotated(200, 100, tall, 0.0f, 100, 0), 1);
    std::vector<uint32_t> frame = ReadFrame();
    // The bounds start inverted, so the first white pixel sets all four. If nothing is drawn they
    // keep these values and the checks below fail. The background isn't white and can't be counted
    // by mistake.
    int minX = kWidth, maxX = -1, minY = kHeight, maxY = -1;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            if ((frame[(size_t)y * kWidth + x] & 0xFFFFFF) == 0xFFFFFF) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    EXPECT_EQ(minX, 200);
    // The bounds are inclusive, so 25 columns starting at 200 end at 224, and 100 rows starting at
    // 100 end at 199.
    EXPECT_EQ(maxX, 224);
    EXPECT_EQ(minY, 100);
    EXPECT_EQ(maxY, 199);
}

TEST_F(GLES2Draw, DrawingStaysInsideTheClip)
{
    CTarrowSurface* src = MakeSurface(200, 200, Noise);
    const CTarrowRect widget = { 50, 60, 150, 120 };
    // The four operations that follow all reach beyond this 100 x 60 area. Inside it, each covers
    // what came before, so only the black clear and the red line remain; outside it, a leak from
    // any of them would replace the background.
    gl->SetClip(&widget);
    gl->Blit(0, 0, src, nullptr, 0);
    gl->FillGradient(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, nullptr);
    gl->Clear(0xFF000000, nullptr);
    gl->DrawLine(0, 100, 799, 100, 0xFFFF0000, 0xFFFF0000);
    std::vector<uint32_t> frame = ReadFrame();
    int wrong = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            bool inside = x >= 50 && x < 150 && y >= 60 && y < 120;
            // The line enters and leaves through the clip's sides, so its row must be red across
            // the full width, with no end pixel to leave out.
            uint32_t want = inside ? (y == 100 ? 0xFF0000u : 0u) : (kBackground & 0xFFFFFF);
            wrong += (frame[(size_t)y * kWidth + x] & 0xFFFFFF) != want;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(GLES2Draw, RefusedSourcesAndRasterOps)
{
    CTarrowSurface* noTexture = MakeSurface(8, 8, Noise, false);
    CTarrowSurface* src = MakeSurface(8, 8, Noise);
    const float pos[2] = { 0.1f, 0.1f };
    // The result 2 means that the source was refused, whether null or lacking a texture. The
    // raster operations return 6 even though they are given a source that the other blits accept.
    EXPECT_EQ(gl->Blit(0, 0, nullptr, nullptr, 0), 2);
    EXPECT_EQ(gl->Blit(0, 0, noTexture, nullptr, 0), 2);
    EXPECT_EQ(gl->BlitRelative(pos, noTexture, nullptr, 0), 2);
    EXPECT_EQ(gl->StretchBlit(nullptr, noTexture, nullptr, 0), 2);
    EXPECT_EQ(gl->BlitRotated(0, 0, nullptr, 1.0f, 10, 0), 2);
    EXPECT_EQ(gl->BlitTinted(0, 0, noTexture, nullptr, 1, 2, 3, 0), 2);
    EXPECT_EQ(gl->BlitTintedGreyRelative(pos, nullptr, nullptr, 0.5f, 0), 2);
    EXPECT_EQ(gl->BlitRasterOp(0, 0, src, nullptr, 0, 0), 6);
    EXPECT_EQ(gl->BlitRasterOpRelative(pos, src, nullptr, 2, 0), 6);
    std::vector<uint32_t> frame = ReadFrame();
    // The refused calls must not have drawn anything. Every 101st pixel is sampled, and the
    // assertion stops at the first changed one.
    for (size_t i = 0; i < frame.size(); i += 101) ASSERT_EQ(frame[i] & 0xFFFFFF, kBackground & 0xFFFFFF);
}

// The 3D module's lit programs: a triangle around the origin with the normal
// (1, 0, 0), turned a quarter about z and moved 0.5 right by transMatrix, then
// halved in x by projMatrix, lands around device x 0.25 (pixel 500); its
// normal turns with it to (0, 1, 0), so light along y lights it fully and
// light along x not at all. The textured program also multiplies the texture.
TEST_F(GLES2Draw, LitProgramsTransformPositionsAndNormals)
{
    CTarrowSurface* texture = MakeSurface(4, 4, [](int, int) { return Argb(255, 128, 255, 64); });
    CTarrowMatrix4 trans, proj;
    trans.SetRotationZ((float)M_PI / 2);
    // Set after the rotation, this entry moves the triangle once it has been turned, so the offset
    // itself isn't rotated.
    trans.m[3] = 0.5f;
    proj.SetScale(0.5f, 1.0f, 1.0f);
    const float material[4] = { 0.8f, 0.4f, 0.2f, 1.0f };
    struct Case {
        const char* name;
        bool textured;
        float light[3];
        uint32_t want;
    };
    // Full light gives the material's own colour: 0.8, 0.4 and 0.2 times 255 are 204, 102 and 51.
    // The texture then scales red by 128 / 255 to 102 and blue by 64 / 255 to 13, while its green
    // of 255 changes nothing.
    const Case cases[] = {
        { "light along the turned normal", false, { 0.0f, 1.0f, 0.0f }, Argb(255, 204, 102, 51) },
        { "light across it", false, { 1.0f, 0.0f, 0.0f }, Argb(255, 0, 0, 0) },
        { "half the light", false, { 0.0f, 0.5f, 0.0f }, Argb(255, 102, 51, 25) },
        { "textured", true, { 0.0f, 1.0f, 0.0f }, Argb(255, 102, 102, 13) },
    };
    // x, y, z, normal, u, v; counter-clockwise.
    const float v[3 * 8] = {
        -0.1f, -0.1f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f,
        0.1f, -0.1f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f,
        0.0f, 0.1f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f,
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl->Clear(kBackground, nullptr);
        const GLuint p = c.textured ? gl->GetLitTexturedMeshProgram() : gl->GetLitMeshProgram();
        // The test issues the GL calls itself, so it has to choose the program and switch off
        // blending and depth testing, either of which could alter or reject the triangle's pixels.
        glUseProgram(p);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        // OpenGL ES 2.0 accepts only GL_FALSE for transposing. The translation sits in m[3], so
        // each column GL receives holds a row of the matrix, and the programs have to multiply
        // accordingly.
        glUniformMatrix4fv(glGetUniformLocation(p, "transMatrix"), 1, GL_FALSE, trans.m);
        glUniformMatrix4fv(glGetUniformLocation(p, "projMatrix"), 1, GL_FALSE, proj.m);
        glUniform3fv(glGetUniformLocation(p, "lightDirection"), 1, c.light);
        glUniform4fv(glGetUniformLocation(p, "materialColor"), 1, material);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, c.textured ? texture->texture : 0);
        // With no buffer bound, the attribute pointers below are plain memory addresses, so v must
        // stay alive until glDrawArrays has read it.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        const char* names[3] = { "position", "normal", "uv" };
        // The offsets count floats, as they are added to a float pointer, whereas the stride of 32
        // passed below is in bytes: 8 floats of 4 bytes.
        const int sizes[3] = { 3, 3, 2 }, offsets[3] = { 0, 3, 6 };
        GLint at[3];
        for (int i = 0; i < 3; i++) {
            at[i] = glGetAttribLocation(p, names[i]);
            if (at[i] < 0) continue;   // uv is unused by the untextured program
            glEnableVertexAttribArray(at[i]);
            glVertexAttribPointer(at[i], sizes[i], GL_FLOAT, GL_FALSE, 32, v + offsets[i]);
        }
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // Enabled arrays are context state, not part of the program. Left on, they would keep
        // pointing into v during later draws. Attributes that weren't found hold -1 and are
        // skipped.
        for (int i = 0; i < 3; i++)
            if (at[i] >= 0) glDisableVertexAttribArray(at[i]);
        glBindTexture(GL_TEXTURE_2D, 0);
        glEnable(GL_DEPTH_TEST);
        EXPECT_LE(RgbDistance(ReadPixel(500, 240), c.want), 1) << std::hex << ReadPixel(500, 240);
        // Pixel 600 is where the centre would land if the projection didn't halve x, and pixel 400
        // is where it would land without the translation. Both must still show the background.
        EXPECT_EQ(ReadPixel(600, 240) & 0xFFFFFF, kBackground & 0xFFFFFF);
        EXPECT_EQ(ReadPixel(400, 240) & 0xFFFFFF, kBackground & 0xFFFFFF);
    }
}

// The particle program projects with the renderer's perspective: a particle
// 10 units in front of the eye lands at the centre, one unit to the right
// lands 400 x cot(0.15) / 10 pixels further right. Frame 5 of a 4 x 4 sheet
// is the cell in column 1, row 1.
TEST_F(GLES2Draw, ParticlesProjectAndPickTheirFrame)
{
    // Cells are 16 x 16 pixels and numbered along the rows, so cell 5 starts at (16, 16). Its
    // colour is 80, 175, 200, and no other cell has any blue, so picking a wrong frame can't pass.
    CTarrowSurface* sheet = MakeSurface(64, 64, [](int x, int y) {
        int cell = (y / 16) * 4 + x / 16;
        return Argb(255, cell * 16, 255 - cell * 16, cell == 5 ? 200 : 0);
    });
    gl->Clear(0xFF000000, nullptr);
    gl->SetupParticles(4, 4);
    // Switched off after SetupParticles, so that these settings hold whatever it has set. The
    // white tint then leaves the sheet's colours unchanged for the exact comparisons below.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sheet->texture);
    const CTarrowColor white(1.0f, 1.0f, 1.0f, 1.0f);
    const CTarrowVector3 centre(0.0f, 0.0f, -10.0f);
    const CTarrowVector3 right(1.0f, 0.0f, -10.0f);
    gl->DrawParticle(centre, white, 0.3f, 5);
    gl->DrawParticle(right, white, 0.3f, 5);
    glBindTexture(GL_TEXTURE_2D, 0);
    const uint32_t cell5 = Argb(255, 80, 175, 200);
    const float cot = 1.0f / tanf(0.15f);
    // The cotangent of 0.15 is about 6.617, so one unit at distance 10 spans about 264.7 pixels
    // and the right particle is centred on column 665.
    const int rightX = 400 + (int)lroundf(400.0f * cot / 10.0f);
    EXPECT_EQ(ReadPixel(400, 240) & 0xFFFFFF, cell5 & 0xFFFFFF);
    EXPECT_EQ(ReadPixel(rightX, 240) & 0xFFFFFF, cell5 & 0xFFFFFF);
    // Half width of a 0.3-unit quad: 0.15 x 400 x cot / 10 pixels.
    const int half = (int)(0.15f * 400.0f * cot / 10.0f);
    EXPECT_EQ(ReadPixel(400 + half + 3, 240) & 0xFFFFFF, 0u);
    EXPECT_EQ(ReadPixel(400 + half - 3, 240) & 0xFFFFFF, cell5 & 0xFFFFFF);

    // A camera one unit to the left moves the centre particle to the right.
    CTarrowMatrix4 camera;
    camera.SetIdentity();
    // The matrix gives the camera's own position rather than the shift applied to the scene. At x
    // = -1 the camera sees the centre particle one unit to its right, at the column computed for
    // the right particle.
    camera.m[3] = -1.0f;
    gl->SetCameraMatrix(camera);
    // Without this clear, the right particle drawn earlier would already satisfy the check at
    // rightX, and the centre one would fail the check at column 400.
    gl->Clear(0xFF000000, nullptr);
    gl->SetupParticles(4, 4);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, sheet->texture);
    gl->DrawParticle(centre, white, 0.3f, 5);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(ReadPixel(rightX, 240) & 0xFFFFFF, cell5 & 0xFFFFFF);
    EXPECT_EQ(ReadPixel(400, 240) & 0xFFFFFF, 0u);
}

}

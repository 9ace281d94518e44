// The same scenes drawn by the software rasteriser (into an 800 x 480 format-7 surface)
// and by the OpenGL ES 2.0 renderer (read back with glReadPixels before Present).
#include "TarrowGraphicsExtGLES2Fixture.h"

#include <math.h>

#include <functional>

#include "TarrowRasterTestSurface.h"

namespace {

uint32_t Noise(int x, int y, uint32_t seed) { return 0xFF000000u | (RasterHash(x, y, seed) & 0xFFFFFF); }

// A premultiplied colour with alpha a.
uint32_t Premultiplied(uint32_t c, uint32_t a)
{
    return a << 24 | (ChR(c) * a / 255) << 16 | (ChG(c) * a / 255) << 8 | (ChB(c) * a / 255);
}

class Conformance : public GLES2Fixture {
protected:
    RasterSurface soft;

    void SetUp() override
    {
        GLES2Fixture::SetUp();
        if (HasFatalFailure()) return;
        RasterMake(soft, nullptr, kWidth, kHeight, 7, 0);
    }

    // Runs the drawing on both targets.
    void Draw(const std::function<void(ITarrowGraphicsContext*)>& draw)
    {
        draw(gl);
        draw(&soft);
    }

    uint32_t Soft(int x, int y) const { return SourcePixel(const_cast<RasterSurface*>(&soft), x, y); }

    // Largest r, g, b difference between the frame and the surface inside r; both
    // sides also checked against `want` when given (with their own tolerances).
    int MaxDistance(const std::vector<uint32_t>& frame, const CTarrowRect& r)
    {
        int worst = 0;
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++) {
                const int d = RgbDistance(frame[(size_t)y * kWidth + x], Soft(x, y));
                if (d > worst) worst = d;
            }
        return worst;
    }

    // Smallest and largest renderer-minus-surface channel difference inside r.
    void Spread(const std::vector<uint32_t>& frame, const CTarrowRect& r, int* lo, int* hi)
    {
        *lo = 255;
        *hi = -255;
        const int shifts[3] = { 16, 8, 0 };
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++)
                for (int sh : shifts) {
                    const int d = (int)((frame[(size_t)y * kWidth + x] >> sh) & 0xFF) - (int)((Soft(x, y) >> sh) & 0xFF);
                    if (d < *lo) *lo = d;
                    if (d > *hi) *hi = d;
                }
    }

    template <typename F> int MaxDistanceTo(const std::vector<uint32_t>* frame, const CTarrowRect& r, F want)
    {
        int worst = 0;
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++) {
                const uint32_t got = frame ? (*frame)[(size_t)y * kWidth + x] : Soft(x, y);
                const int d = RgbDistance(got, want(x, y));
                if (d > worst) worst = d;
            }
        return worst;
    }
};

const CTarrowRect kWhole = { 0, 0, 800, 480 };

TEST_F(Conformance, ClearsAndOpaqueBlitsMatchExactly)
{
    CTarrowSurface* a = MakeSurface(97, 61, [](int x, int y) { return Noise(x, y, 1); });
    CTarrowSurface* b = MakeSurface(64, 40, [](int x, int y) { return Noise(x, y, 2) & 0x7FFFFFFF; });
    Draw([&](ITarrowGraphicsContext* t) {
        t->Clear(0xFF204060u, nullptr);
        CTarrowRect r = { 13, 300, 391, 460 };
        t->Clear(0xFFFFA000u, &r);
        t->Blit(13, 7, a, nullptr, 0);
        t->Blit(760, 450, a, nullptr, TARROW_BLIT_MIRROR_X);              // cut right and bottom
        t->Blit(-20, 200, a, nullptr, TARROW_BLIT_MIRROR_Y);              // cut left
        t->Blit(0, 0, b, nullptr, TARROW_BLIT_CENTER_X | TARROW_BLIT_CENTER_Y);
        const CTarrowRect part = { 10, 5, 50, 30 };
        t->Blit(500, -10, a, &part, TARROW_BLIT_MIRROR_X | TARROW_BLIT_MIRROR_Y);
        t->Blit(600, 100, b, nullptr, 0);   // alpha below 255 is copied, not blended
    });
    EXPECT_EQ(MaxDistance(ReadFrame(), kWhole), 0);
}

// The renderer blends and darkens with exact products (x / 255, rounded); the surface
// with (x (255 - a)) >> 8 and (c x w) >> 8. Each side holds to its own arithmetic within
// 1, and the surface comes out at most 2 darker, never brighter.
TEST_F(Conformance, PremultipliedBlitsAndGreyFills)
{
    CTarrowSurface* back = MakeSurface(800, 480, [](int x, int y) { return Noise(x, y, 3); });
    CTarrowSurface* sprite = MakeSurface(120, 90, [](int x, int y) {
        return Premultiplied(Noise(x, y, 4), (uint32_t)((x * 255 / 119 + y) & 0xFF));
    });
    Draw([&](ITarrowGraphicsContext* t) {
        t->Blit(0, 0, back, nullptr, 0);
        t->Blit(40, 30, sprite, nullptr, TARROW_BLIT_PREMULTIPLIED);
        t->Blit(700, 420, sprite, nullptr, TARROW_BLIT_PREMULTIPLIED | TARROW_BLIT_MIRROR_X);
    });
    std::vector<uint32_t> frame = ReadFrame();
    int lo, hi;
    Spread(frame, kWhole, &lo, &hi);
    EXPECT_GE(lo, 0);
    EXPECT_LE(hi, 2);
    const CTarrowRect blended = { 40, 30, 160, 120 };
    EXPECT_LE(MaxDistanceTo(&frame, blended, [&](int x, int y) {
                  const uint32_t s = SourcePixel(sprite, x - 40, y - 30), d = SourcePixel(back, x, y);
                  const int k = 255 - ChA(s);
                  return Argb(255, ChR(s) + (ChR(d) * k + 127) / 255, ChG(s) + (ChG(d) * k + 127) / 255,
                              ChB(s) + (ChB(d) * k + 127) / 255);
              }),
              1);

    const int greys[] = { 200, 128, 77, 1 };
    for (int grey : greys) {
        SCOPED_TRACE(grey);
        const CTarrowRect r = { 300, 50, 700, 400 };
        Draw([&](ITarrowGraphicsContext* t) {
            t->Blit(0, 0, back, nullptr, 0);
            t->FillGrey(&r, grey);
        });
        frame = ReadFrame();
        Spread(frame, kWhole, &lo, &hi);
        EXPECT_GE(lo, 0);
        EXPECT_LE(hi, 2);
        EXPECT_LE(MaxDistanceTo(&frame, r, [&](int x, int y) {
                      const uint32_t c = SourcePixel(back, x, y);
                      return Argb(255, ChR(c) * grey / 255, ChG(c) * grey / 255, ChB(c) * grey / 255);
                  }),
                  1);
    }
}

TEST_F(Conformance, OneDirectionGradientsWithinTwo)
{
    const CTarrowRect across = { 10, 10, 522, 110 };
    const CTarrowRect down = { 600, 0, 700, 480 };
    Draw([&](ITarrowGraphicsContext* t) {
        t->Clear(0xFF000000u, nullptr);
        t->FillGradient(0xFF000000u, 0xFFFF8040u, 0xFFFF8040u, 0xFF000000u, &across);
        t->FillGradient(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF2080C0u, 0xFF2080C0u, &down);
    });
    std::vector<uint32_t> frame = ReadFrame();
    EXPECT_LE(MaxDistance(frame, across), 2);
    EXPECT_LE(MaxDistance(frame, down), 2);
    EXPECT_EQ(MaxDistance(frame, { 0, 200, 590, 480 }), 0);
}

TEST_F(Conformance, TintsAndColourFillsFollowTheirOwnDefinitions)
{
    CTarrowSurface* back = MakeSurface(800, 480, [](int x, int y) { return Noise(x, y, 5); });
    CTarrowSurface* sprite = MakeSurface(100, 80, [](int x, int y) { return Noise(x, y, 6); });
    const int r = 200, g = 100, b = 30;
    Draw([&](ITarrowGraphicsContext* t) {
        t->Blit(0, 0, back, nullptr, 0);
        t->BlitTinted(50, 60, sprite, nullptr, r, g, b, 0);
        const CTarrowRect fill = { 400, 100, 600, 300 };
        t->FillRGB(&fill, 128, 255, 64);
    });
    std::vector<uint32_t> frame = ReadFrame();
    const CTarrowRect tinted = { 50, 60, 150, 140 };
    // Renderer: the source multiplied by the tint.
    EXPECT_LE(MaxDistanceTo(&frame, tinted, [&](int x, int y) {
                  const uint32_t s = SourcePixel(sprite, x - 50, y - 60);
                  return Argb(255, ChR(s) * r / 255, ChG(s) * g / 255, ChB(s) * b / 255);
              }),
              1);
    // Surface: each channel a weighted mix of source and target.
    auto mix = [](int w, int s, int d) { return ((w * s) >> 8) + ((d * (255 - w)) >> 8); };
    EXPECT_EQ(MaxDistanceTo(nullptr, tinted, [&](int x, int y) {
                  const uint32_t s = SourcePixel(sprite, x - 50, y - 60), d = SourcePixel(back, x, y);
                  return Argb(255, mix(r, ChR(s), ChR(d)), mix(g, ChG(s), ChG(d)), mix(b, ChB(s), ChB(d)));
              }),
              0);
    // FillRGB multiplies each channel: c x w / 255 on the renderer, (c x w) >> 8 here.
    const CTarrowRect fill = { 400, 100, 600, 300 };
    EXPECT_LE(MaxDistanceTo(&frame, fill, [&](int x, int y) {
                  const uint32_t d = SourcePixel(back, x, y);
                  return Argb(255, ChR(d) * 128 / 255, ChG(d), ChB(d) * 64 / 255);
              }),
              1);
    EXPECT_EQ(MaxDistanceTo(nullptr, fill, [&](int x, int y) {
                  const uint32_t d = SourcePixel(back, x, y);
                  return Argb(255, ChR(d) * 128 >> 8, ChG(d) * 255 >> 8, ChB(d) * 64 >> 8);
              }),
              0);
    EXPECT_EQ(MaxDistance(frame, { 0, 300, 800, 480 }), 0);
}

TEST_F(Conformance, RotationsFollowTheirOwnDefinitions)
{
    CTarrowSurface* sprite = MakeSurface(100, 100, [](int x, int y) { return Noise(x, y, 7); });
    // Angle 0. Renderer: size 100 scales the larger side to 100 pixels with (x, y) the
    // top-left corner, which is a plain blit. Surface: (x, y) is the centre and size 70
    // gives K = 100, one source column per target column (50 drawn twice).
    gl->Clear(0xFF000000u, nullptr);
    gl->BlitRotated(200, 100, sprite, 0.0f, 100, 0);
    soft.Clear(0xFF000000u, nullptr);
    soft.BlitRotated(250, 150, sprite, 0.0f, 70, 0);
    std::vector<uint32_t> frame = ReadFrame();
    EXPECT_EQ(MaxDistanceTo(&frame, { 200, 100, 300, 200 }, [&](int x, int y) { return SourcePixel(sprite, x - 200, y - 100); }), 0);
    const CTarrowRect left = { 200, 100, 250, 151 };
    EXPECT_EQ(MaxDistance(frame, left), 0);   // up to the centre both sides agree exactly
    EXPECT_EQ(RgbDistance(Soft(251, 150), Soft(250, 150)), 0);
    EXPECT_EQ(MaxDistanceTo(nullptr, { 251, 100, 300, 200 }, [&](int x, int y) {
                  return SourcePixel(sprite, x - 201, 50 + (((y - 150) * 65535) >> 16));
              }),
              0);

    // A quarter turn of +pi/2: the renderer turns counter-clockwise on the screen, the
    // surface clockwise (it reads source column centre + row offset).
    gl->Clear(0xFF000000u, nullptr);
    gl->BlitRotated(400, 240, sprite, (float)M_PI / 2, 100, TARROW_BLIT_CENTER_X | TARROW_BLIT_CENTER_Y);
    soft.Clear(0xFF000000u, nullptr);
    soft.BlitRotated(400, 240, sprite, (float)M_PI / 2, 70, 0);
    frame = ReadFrame();
    const CTarrowRect inner = { 370, 210, 430, 270 };
    // Renderer: target offset (j, i) from the centre shows source (50 - i, 50 + j), within
    // one pixel of position: compare against the best of the neighbours.
    int glWrong = 0, softWrong = 0;
    for (int y = inner.top; y < inner.bottom; y++)
        for (int x = inner.left; x < inner.right; x++) {
            const int i = y - 240, j = x - 400;
            bool near = false;
            for (int dy = -1; dy <= 0 && !near; dy++)
                for (int dx = -1; dx <= 0 && !near; dx++)
                    near = RgbDistance(frame[(size_t)y * kWidth + x], SourcePixel(sprite, 50 - i + dx, 50 + j + dy)) <= 1;
            glWrong += !near;
            const uint32_t soft90 = SourcePixel(sprite, 50 + ((i * 65535) >> 16), 50 + ((-j * 65535) >> 16));
            softWrong += RgbDistance(Soft(x, y), soft90) != 0;
        }
    EXPECT_EQ(glWrong, 0);
    EXPECT_EQ(softWrong, 0);
}

// Software drawing re-uploads the texture of the surface it drew into, and leaves the
// texture of a source it only read; single pixels wait for Unlock.
TEST_F(Conformance, TexturesFollowTheSoftwareDrawing)
{
    CTarrowSurface* target = MakeSurface(32, 32, [](int, int) { return 0xFF000000u; });
    CTarrowSurface* source = MakeSurface(8, 8, [](int, int) { return 0xFF0000FFu; });
    CTarrowRect corner = { 0, 0, 16, 16 };
    ASSERT_EQ(target->Clear(0xFFFF0000u, &corner), 1);
    memset(source->pixels, 0x80, (size_t)source->byteSize);   // changed in memory only
    ASSERT_EQ(target->Blit(20, 20, source, nullptr, 0), 1);
    TE_SurfaceSetPixel(target, 30, 2, 0xFFFFFFFFu);
    gl->Clear(0xFF000000u, nullptr);
    gl->Blit(0, 0, target, nullptr, 0);
    gl->Blit(100, 0, source, nullptr, 0);
    std::vector<uint32_t> frame = ReadFrame();
    EXPECT_EQ(frame[5 * kWidth + 5] & 0xFFFFFF, 0xFF0000u);          // the clear reached the texture
    EXPECT_EQ(frame[22 * kWidth + 22] & 0xFFFFFF, 0x808080u);        // so did the blit
    EXPECT_EQ(frame[2 * kWidth + 30] & 0xFFFFFF, 0x000000u);         // the pixel waits for Unlock
    EXPECT_EQ(frame[2 * kWidth + 102] & 0xFFFFFF, 0x0000FFu);        // the source kept its texture
    target->Unlock();
    gl->Blit(0, 0, target, nullptr, 0);
    frame = ReadFrame();
    EXPECT_EQ(frame[2 * kWidth + 30] & 0xFFFFFF, 0xFFFFFFu);
}

}

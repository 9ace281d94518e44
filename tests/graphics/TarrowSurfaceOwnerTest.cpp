// Surfaces with an owner application: palettes, saving, and the X server paths.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "app/TarrowApplication.h"
#include "core/TarrowString.h"
#include "graphics/TarrowImage.h"
#include "graphics/TarrowPixelCodec.h"
#include "graphics/TarrowSurface.h"
#include "support/TestDirs.h"
#include "support/TestDisplay.h"

namespace {

// Release() runs at scope exit, so a failed ASSERT that leaves a test early still frees its
// surfaces, and does so while the shared app they point to is alive.
struct Surface : CTarrowSurface {
    ~Surface() { Release(); }
};

class TestApp : public ITarrowApplication {
public:
    void OnFrame() override {}
};

// The tests share one application and one X connection, made before the first test and deleted
// after the last. Each test makes its own surfaces, so no pixels carry over from one to the next.
class SurfaceOwner : public ::testing::Test {
protected:
    // The order matters: the display server has to run before the application is built, because
    // the next check wants a live connection from it. If the server does not start, the ASSERT
    // returns with app still null, and the delete in TearDownTestSuite then does nothing.
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(TestDisplay::Start().empty());
        app = new TestApp();
        ASSERT_NE(app->GetDisplay(), nullptr);
        app->SetPalette(nullptr);   // the default 3-3-2 palette
    }
    static void TearDownTestSuite()
    {
        delete app;
        app = nullptr;
    }
    // Fills through TE_WritePixelValue and not SetPixel, so the reference pattern does not depend
    // on the surface's own drawing code.
    void Make(CTarrowSurface& s, int w, int h, int format)
    {
        // The fields are width, height, pitch, format and flags. Pitch 0 leaves the row length to
        // Create, which is why the loop below reads s.desc.pitch back instead of working it out.
        CTarrowSurfaceDesc d = { w, h, 0, format, 0 };
        ASSERT_EQ(s.Create(app, &d), 1);
        // a pattern of colours, in the surface's format
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                // Each channel wraps at 256 on its own, with alpha fixed at 255. For x = 7, y = 0,
                // red is 259 & 0xFF = 3, green 0 and blue 203, which gives 0xFF0300CB.
                const uint32_t c = 0xFF000000u | (uint32_t)(x * 37 & 0xFF) << 16 | (uint32_t)(y * 53 & 0xFF) << 8 |
                                   (uint32_t)((x + y) * 29 & 0xFF);
                TE_WritePixelValue(format, s.pixels + y * s.desc.pitch + x * TE_PixelFormatBytes(format), s.MapColor(c));
            }
        }
    }
    // Returns at most n bytes, and fewer when the file is shorter. A file that cannot be opened
    // gives an empty string, so the caller's comparison fails as a plain mismatch.
    static std::string ReadHead(const std::string& path, size_t n)
    {
        std::string out(n, '\0');
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) {
            return "";
        }
        out.resize(fread(&out[0], 1, n, f));
        fclose(f);
        return out;
    }
    static TestApp* app;
};

TestApp* SurfaceOwner::app = nullptr;

TEST_F(SurfaceOwner, DefaultFormatAndPalette)
{
    Surface s;
    CTarrowSurfaceDesc d = { 2, 2, 0, 0, 0 };
    ASSERT_EQ(s.Create(app, &d), 1);
    // Format 0 in the description asks for the default, which comes out as 7 for this owner.
    EXPECT_EQ(s.GetPixelFormat(), 7);
    EXPECT_EQ(s.owner, app);

    Surface p;
    CTarrowSurfaceDesc pd = { 2, 1, 0, 1, 0 };
    ASSERT_EQ(p.Create(app, &pd), 1);
    // index 0xE0 of the 3-3-2 palette is pure red
    p.pixels[0] = 0xE0;
    // The index packs red, green and blue as 3, 3 and 2 bits from the top, so 0x03 sets both blue
    // bits and is pure blue.
    p.pixels[1] = 0x03;
    EXPECT_EQ(p.GetPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(p.GetPixel(1, 0), 0xFF0000FFu);
    // MapColor goes the other way, from colour to index. Both colours are exact palette entries,
    // so they must return to the index they came from.
    EXPECT_EQ(p.MapColor(0xFFFF0000u), 0xE0u);
    EXPECT_EQ(p.MapColor(0xFF0000FFu), 0x03u);
}

TEST_F(SurfaceOwner, ImportIntoThePalette)
{
    // premultiplied (255, 0, 0, 128) is (127, 0, 0): the index of the nearest colour
    const uint8_t rgba[8] = { 255, 0, 0, 128, 0, 0, 255, 255 };
    // The source rows are format 7, four bytes a pixel in the order red, green, blue, alpha, so
    // two pixels make a pitch of 8.
    const CTarrowSurfaceDesc rows = { 2, 1, 8, 7, 0 };
    // Width and height 0 leave the size to the source; pixel (1, 0) is read below, so it has to be
    // at least two wide.
    const CTarrowSurfaceDesc d = { 0, 0, 0, 1, 0 };
    Surface s;
    ASSERT_EQ(TE_ImportPixels(app, rgba, &rows, 1, 1, &s, &d), 1);
    const uint8_t* inverse = app->GetInversePalette();
    // 255 * 128 >> 8 is 127, or 0x7F. The expected index is looked up in the application's own
    // table because 127 is not a full-strength channel with an obvious 3-3-2 index.
    EXPECT_EQ(s.pixels[0], inverse[TE_InversePaletteIndex(0xFF7F0000u)]);
    EXPECT_EQ(s.pixels[1], 0x03);
    EXPECT_EQ(s.GetPixel(1, 0), 0xFF0000FFu);
}

// Two source pixels stretched over four give each one two target pixels: 0 and 1 come from the
// half-transparent red, 2 and 3 from the fully transparent one, which must leave the blue alone.
TEST_F(SurfaceOwner, PaletteRowStretchBlends)
{
    Surface src, dst;
    CTarrowSurfaceDesc sd = { 2, 1, 0, 1, 0 };
    ASSERT_EQ(src.Create(app, &sd), 1);
    // A palette index has no room for alpha, so the blend takes it from this separate plane of one
    // byte a pixel.
    ASSERT_EQ(src.CreateAlphaPlane(), 1);
    src.pixels[0] = 0xE0;   // red, alpha 128
    src.pixels[1] = 0xE0;   // red, alpha 0
    src.alphaPlane[0] = 128;
    src.alphaPlane[1] = 0;
    CTarrowSurfaceDesc dd = { 4, 1, 0, 1, 0 };
    ASSERT_EQ(dst.Create(app, &dd), 1);
    memset(dst.pixels, 0x03, 4);   // blue
    EXPECT_EQ(dst.StretchBlit(nullptr, &src, nullptr, TARROW_BLIT_PREMULTIPLIED), 1);
    // 4-bit channels: red 15 + 0, blue 0 + (15 * 127) >> 8
    const uint8_t blended = app->GetInversePalette()[(15 << 8) | ((15 * 127) >> 8)];
    EXPECT_EQ(dst.pixels[0], blended);
    EXPECT_EQ(dst.pixels[1], blended);
    EXPECT_EQ(dst.pixels[2], 0x03);
    EXPECT_EQ(dst.pixels[3], 0x03);
}

TEST_F(SurfaceOwner, PngSaveAndReload)
{
    // The round trip has to be exact even for 16-bit format 4. Its rounding already happened when
    // Make mapped the colours, so saving and loading must not shift them again.
    for (int format : { 7, 6, 4 }) {
        Surface s, back;
        Make(s, 13, 7, format);
        const std::string path = TestDirs::Path("round" + std::to_string(format) + ".png");
        ASSERT_EQ(s.SaveToFile(CTarrowString(path.c_str())), 1) << "format " << format;
        EXPECT_EQ(ReadHead(path, 4), std::string("\x89PNG", 4));
        const CTarrowSurfaceDesc d = { 0, 0, 0, format, 0 };
        ASSERT_EQ(back.LoadFromFile(app, CTarrowString(path.c_str()), &d), 1);
        ASSERT_EQ(back.GetWidth(), 13);
        ASSERT_EQ(back.GetHeight(), 7);
        for (int y = 0; y < 7; y++) {
            for (int x = 0; x < 13; x++) {
                ASSERT_EQ(back.GetPixel(x, y), s.GetPixel(x, y)) << "format " << format << " at " << x << "," << y;
            }
        }
    }
    // colours are saved as they are, with alpha 255
    Surface a, back;
    Make(a, 2, 1, 7);
    // Byte 3 of a format 7 pixel is its alpha. With 0x40 there, a save that multiplied or divided
    // the colours by alpha would change them, and the comparison below would fail.
    a.pixels[3] = 0x40;
    const std::string path = TestDirs::Path("alpha.png");
    ASSERT_EQ(a.SaveToFile(CTarrowString(path.c_str())), 1);
    ASSERT_EQ(back.LoadFromFile(app, CTarrowString(path.c_str()), nullptr), 1);
    EXPECT_EQ(back.GetPixel(0, 0), (a.GetPixel(0, 0) & 0x00FFFFFFu) | 0xFF000000u);
}

TEST_F(SurfaceOwner, SaveTypeByExtension)
{
    Surface s;
    Make(s, 8, 8, 7);
    struct Case {
        const char* name;
        std::string magic;
    };
    // The match ignores case, and a name with no known extension, or none at all, falls back to
    // BMP.
    const Case cases[] = {
        { "SHOT.JPG", std::string("\xFF\xD8", 2) },
        { "shot.gif", "BM" },
        { "shot.png.bmp", std::string("\x89PNG", 4) },   // ".png" anywhere in the path
        { "plain", "BM" },
    };
    for (const Case& c : cases) {
        const std::string path = TestDirs::Path(c.name);
        ASSERT_EQ(s.SaveToFile(CTarrowString(path.c_str())), 1) << c.name;
        EXPECT_EQ(ReadHead(path, c.magic.size()), c.magic) << c.name;
        Surface back;
        // shot.gif holds a BMP and plain has no extension, so a loader that went by the name would
        // fail here. Pixels are not compared, as JPEG does not keep them exactly.
        EXPECT_EQ(back.LoadFromFile(app, CTarrowString(path.c_str()), nullptr), 1) << c.name;
        EXPECT_EQ(back.GetWidth(), 8);
    }
    // a path longer than the 1024-byte buffer is refused, not cut
    std::string longPath = TestDirs::Path(std::string(1100, 'a') + ".png");
    EXPECT_EQ(s.SaveToFile(CTarrowString(longPath.c_str())), 2);
    // The two failures have different codes: 2 for a path that is too long, 0 for a file that
    // cannot be created. The missing folders are not made on the way.
    EXPECT_EQ(s.SaveToFile(CTarrowString(TestDirs::Path("no/such/folder/x.png").c_str())), 0);
}

TEST_F(SurfaceOwner, PixmapLockKeepsThePixels)
{
    for (int format : { 1, 4, 5, 6, 7 }) {
        Surface s;
        Make(s, 9, 5, format);
        std::vector<uint8_t> before(s.pixels, s.pixels + s.byteSize);
        void* handle = nullptr;
        ASSERT_EQ(s.LockPixmap(&handle), 1) << "format " << format;
        EXPECT_NE(handle, nullptr);
        // The lock does not nest. A second call while it is held reports 1000, and the single
        // UnlockPixmap below still ends it.
        EXPECT_EQ(s.LockPixmap(&handle), 1000);
        // Clearing the memory proves that UnlockPixmap copies the pixmap back; without this the
        // final comparison would pass even if it copied nothing. The comparison covers byteSize,
        // so any padding at the row ends must survive as well.
        memset(s.pixels, 0, (size_t)s.byteSize);   // the pixmap holds them now
        s.UnlockPixmap();
        // UnlockPixmap takes no argument, yet the caller's variable is cleared: the surface
        // remembers the address given to LockPixmap, so that variable must outlive the lock.
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(s.xPixmap, 0u);
        EXPECT_EQ(memcmp(before.data(), s.pixels, before.size()), 0) << "format " << format;
    }
    Surface empty;
    void* handle = nullptr;
    EXPECT_EQ(empty.LockPixmap(&handle), 3);
}

TEST_F(SurfaceOwner, SystemText)
{
    for (int format : { 7, 6, 5, 4 }) {
        Surface s;
        CTarrowSurfaceDesc d = { 120, 40, 0, format, 0 };
        ASSERT_EQ(s.Create(app, &d), 1);
        // Opaque black gives a known background, with alpha 255 in the formats that store it; the
        // check on c >> 24 below then shows that drawing text leaves alpha alone.
        for (int y = 0; y < 40; y++) {
            for (int x = 0; x < 120; x++) {
                TE_WritePixelValue(format, s.pixels + y * s.desc.pitch + x * TE_PixelFormatBytes(format),
                                   s.MapColor(0xFF000000u));
            }
        }
        const std::vector<uint8_t> black(s.pixels, s.pixels + s.byteSize);
        // The rectangle starts with no height. Measuring uses its width, then sets bottom to top
        // plus the text height and draws nothing.
        CTarrowRect r = { 2, 2, 118, 2 };
        const int h = s.DrawSystemText(&r, CTarrowString("Sans"), 12, CTarrowString("Hello"), 0xFFFFFFFFu,
                                       TARROW_TEXT_MEASURE);
        EXPECT_GT(h, 5);
        EXPECT_EQ(r.bottom, 2 + h);
        EXPECT_EQ(memcmp(black.data(), s.pixels, black.size()), 0) << "measuring drew";
        CTarrowRect r2 = { 2, 2, 118, 38 };
        EXPECT_EQ(s.DrawSystemText(&r2, CTarrowString("Sans"), 12, CTarrowString("Hello"), 0xFFFFFFFFu, 0), h);
        int lit = 0;
        for (int y = 0; y < 40; y++) {
            for (int x = 0; x < 120; x++) {
                const uint32_t c = s.GetPixel(x, y);
                ASSERT_EQ(c >> 24, 0xFFu);
                // The text is white on black, so one channel is enough to judge by. The threshold
                // of 128 passes over faint antialiased edges, and the minimum counts are low
                // because glyph shapes depend on the installed font.
                if ((c & 0xFF) > 128) {
                    lit++;
                    EXPECT_TRUE(x >= 2 && y >= 2 && y < 2 + h) << x << "," << y;
                }
            }
        }
        EXPECT_GT(lit, 10) << "format " << format;
        EXPECT_EQ(s.DrawSystemText(&r2, CTarrowString("Sans"), 12, CTarrowString(), 0xFFFFFFFFu, 0), 0);
        EXPECT_EQ(s.xPixmap, 0u);
    }
}

// A rectangle wider than an int holds in Pango's units (2^21 pixels and more,
// up to 2^32 - 1) lays text out on one line, as one that fits it does; a
// bottom past the int range stops at its end.
TEST_F(SurfaceOwner, SystemTextInRectanglesWiderThanAnInt)
{
    Surface s;
    CTarrowSurfaceDesc d = { 120, 40, 0, 7, 0 };
    ASSERT_EQ(s.Create(app, &d), 1);
    const CTarrowString font("Sans"), text("Hello world");
    CTarrowRect fits = { 0, 2, 400, 2 };
    const int line = s.DrawSystemText(&fits, font, 12, text, 0xFFFFFFFFu, TARROW_TEXT_MEASURE);
    CTarrowRect narrow = { 0, 2, 30, 2 };
    // The same text must wrap at 30 pixels, otherwise the single-line height expected below would
    // prove nothing about the width.
    ASSERT_GT(s.DrawSystemText(&narrow, font, 12, text, 0xFFFFFFFFu, TARROW_TEXT_MEASURE), line);   // it wraps
    // Pango counts 1024 units to a pixel, so 1 << 22 pixels is 2^32 units, which would wrap to 0
    // in 32 bits. From INT32_MIN to INT32_MAX the width is 2^32 - 1, too much for an int even
    // before scaling.
    const struct {
        CTarrowRect rect;
        int32_t bottom;
    } cases[] = {
        { { 0, 2, 1 << 22, 2 }, 2 + line },
        { { INT32_MIN, 2, INT32_MAX, 2 }, 2 + line },
        { { 0, INT32_MAX - 3, 1 << 22, INT32_MAX - 3 }, INT32_MAX },
    };
    for (const auto& c : cases) {
        CTarrowRect r = c.rect;
        EXPECT_EQ(s.DrawSystemText(&r, font, 12, text, 0xFFFFFFFFu, TARROW_TEXT_MEASURE), line) << c.rect.left;
        // In the last case top is INT32_MAX - 3, so adding the line height would overflow. The
        // bottom stops at INT32_MAX while the returned height is still the full line.
        EXPECT_EQ(r.bottom, c.bottom) << c.rect.left;
    }
}

TEST_F(SurfaceOwner, CreateFromDrawable)
{
    Display* dpy = app->GetDisplay();
    const Pixmap pix = XCreatePixmap(dpy, DefaultRootWindow(dpy), 40, 30, (unsigned)DefaultDepth(dpy, DefaultScreen(dpy)));
    struct Case {
        int w, h, flags;
        int outW, outH;
    };
    // With the aspect flag the result covers the requested box. For 21 x 10, the height is 21 * 30
    // / 40 = 15, and the width is raised to 22 only afterwards, since 22 would give 16. For 10 x
    // 20, the width gives a height of 7, less than 20, so the width comes from the height instead:
    // 20 * 40 / 30 = 26. In the last row one zero dimension is enough to take the drawable's own
    // size.
    const Case cases[] = {
        { 0, 0, 0, 40, 30 },
        { 0, 0, TARROW_SURFACE_KEEP_ASPECT, 40, 30 },
        { 21, 10, TARROW_SURFACE_KEEP_ASPECT, 22, 15 },   // height from the width, odd width raised
        { 10, 20, TARROW_SURFACE_KEEP_ASPECT, 26, 20 },
        { 16, 0, 0, 40, 30 },
    };
    for (const Case& c : cases) {
        Surface s;
        CTarrowSurfaceDesc d = { c.w, c.h, 0, 7, c.flags };
        ASSERT_EQ(s.CreateFromDrawable(app, &d, pix), 1);
        EXPECT_EQ(s.GetWidth(), c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(s.GetHeight(), c.outH) << c.w << "x" << c.h;
        // X leaves a new pixmap's contents undefined, so the 0 expected here, alpha included,
        // means the drawable lends its size and not its pixels.
        EXPECT_EQ(s.GetPixel(0, 0), 0u);
    }
    XFreePixmap(dpy, pix);
    Surface s;
    CTarrowSurfaceDesc d = { 0, 0, 0, 7, 0 };
    EXPECT_EQ(s.CreateFromDrawable(app, &d, 0), 2);
}

}

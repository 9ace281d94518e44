/*
 * Exercises the application's services around palettes, nearest-colour search, random numbers,
 * pixel-format tables and the window title. Tests that need an application build a fresh one over
 * the fixture's record, so palette and seed never carry over between tests. The title test also
 * opens a second X connection and reads back what the server holds. The colour and format lookups
 * are static and run without an application.
 */
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>

#include <set>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "TestApplication.h"
#include "support/TestDisplay.h"

namespace {

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(TestDisplay::Start().empty()); }
    TestGraphicsRecord record;
};

TEST_F(ServicesTest, DefaultPaletteAndInverse) {
    TestApplication app(&record);
    EXPECT_EQ(app.GetPalette(), nullptr);
    const uint8_t* inverse = app.GetInversePalette();   // builds the default palette
    ASSERT_NE(inverse, nullptr);
    const uint32_t* palette = app.GetPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette[0], 0u);
    EXPECT_EQ(palette[255], 0x00FFFFFFu);
    // The index splits into bits rrrgggbb, and each part is scaled to 0..255: 5 * 255 / 7 gives
    // 0xB6 and 2 * 255 / 3 gives 0xAA.
    EXPECT_EQ(palette[0xB6], 0x00B6B6AAu);   // r 5, g 5, b 2
    EXPECT_EQ(palette[0x01], 0x00000055u);
    EXPECT_EQ(palette[0x20], 0x00240000u);
    EXPECT_EQ(palette[0x1C], 0x0000FF00u);
    EXPECT_EQ(inverse[0x000], 0);
    EXPECT_EQ(inverse[0xFFF], 255);            // nearest to 0xF0F0F0
    EXPECT_EQ(inverse[0xFFF], ITarrowApplication::FindNearestColor(palette, 0xF0F0F0));
    for (int i = 0; i < 4096; i++) {
        // The table index holds four bits per channel, which become the high half of each byte
        // with the low half zero: 0x123 stands for colour 0x102030.
        const uint32_t c = ((((i >> 8) & 15) << 4) << 16) | ((((i >> 4) & 15) << 4) << 8) | ((i & 15) << 4);
        ASSERT_EQ(inverse[i], ITarrowApplication::FindNearestColor(palette, c)) << i;
    }
}

TEST_F(ServicesTest, CustomPaletteBuildsItsInverse) {
    TestApplication app(&record);
    uint32_t colors[256] = {};
    // Both colours have zero low nibbles, so they match table indexes 0xFFF and 0x123 exactly. The
    // remaining entries are black, and index 0x000 takes the first of them, entry 0.
    colors[7] = 0xF0F0F0;
    colors[9] = 0x102030;
    ASSERT_EQ(app.SetPalette(colors), 1);
    EXPECT_EQ(app.GetPalette()[7], 0xF0F0F0u);
    EXPECT_EQ(app.GetInversePalette()[0xFFF], 7);
    EXPECT_EQ(app.GetInversePalette()[0x123], 9);
    EXPECT_EQ(app.GetInversePalette()[0x000], 0);
}

TEST_F(ServicesTest, NearestColor) {
    uint32_t colors[256];
    for (int i = 0; i < 256; i++) colors[i] = 0x808080;
    colors[3] = 0x112233;
    colors[5] = 0x112233;   // twice: the lower index wins
    colors[10] = 0x000010;
    // Both candidates are 8 away in blue, so the tie goes to the lower index, 10.
    colors[20] = 0x000000;  // as far from 0x000008 as entry 10
    EXPECT_EQ(ITarrowApplication::FindNearestColor(colors, 0x112233), 3);
    EXPECT_EQ(ITarrowApplication::FindNearestColor(colors, 0xFF112233), 3);   // top byte ignored
    EXPECT_EQ(ITarrowApplication::FindNearestColor(colors, 0x000008), 10);
    // A null palette yields index 0 rather than a crash.
    EXPECT_EQ(ITarrowApplication::FindNearestColor(nullptr, 0x112233), 0);
    uint32_t black[256] = {};
    black[1] = 0xFF000000;   // a whole entry that differs from the colour's low 24 bits
    EXPECT_EQ(ITarrowApplication::FindNearestColor(black, 0xFF000000), 0);
}

TEST_F(ServicesTest, RandomInt) {
    TestApplication app(&record);
    app.SeedRandom(12345);
    std::set<int> seen;
    for (int i = 0; i < 2000; i++) {
        // A range of one value must still return that value, whatever the generator produces.
        EXPECT_EQ(app.RandomInt(3, 3), 3);
        int v = app.RandomInt(1, 6);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 6);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 6u);
    // An empty or reversed range gives min instead of dividing by zero.
    EXPECT_EQ(app.RandomInt(5, 4), 5);
    EXPECT_EQ(app.RandomInt(5, -100), 5);
    // The whole int range does not overflow.
    for (int i = 0; i < 100; i++) {
        // INT_MAX - INT_MIN + 1 is 2^32, which does not fit in 32 bits. Any int is a valid result,
        // so the value is not compared; the call only has to return.
        int v = app.RandomInt(INT_MIN, INT_MAX);
        (void)v;
    }
    EXPECT_EQ(app.RandomInt(INT_MAX, INT_MAX), INT_MAX);
}

TEST_F(ServicesTest, RandomFloatNeverReachesItsMaximum) {
    TestApplication app(&record);
    app.SeedRandom(7);
    // One unit in the last place apart: a plain float formula rounds half of
    // all draws up to the maximum.
    const float min = 1.0f;
    // The range [min, max) contains a single float, 1.0f, so every draw must return exactly min.
    const float max = nextafterf(1.0f, 2.0f);
    for (int i = 0; i < 200; i++) {
        float v = app.RandomFloat(min, max);
        ASSERT_GE(v, min);
        ASSERT_LT(v, max);
    }
    for (int i = 0; i < 1000; i++) {
        float v = app.RandomFloat(-2.0f, 3.0f);
        ASSERT_GE(v, -2.0f);
        ASSERT_LT(v, 3.0f);
    }
    EXPECT_EQ(app.RandomFloat(4.0f, 4.0f), 4.0f);
    for (int i = 0; i < 1000; i++) {
        double v = app.RandomDouble(-1.0, 1.0);
        ASSERT_GE(v, -1.0);
        // Unlike the float checks above, this one accepts the maximum itself.
        ASSERT_LE(v, 1.0);
    }
}

TEST_F(ServicesTest, PixelFormatQueries) {
    // Pairs of format and bits per pixel. Values outside 1..7 give 0.
    const int bits[][2] = { { 0, 0 }, { 1, 8 }, { 2, 16 }, { 3, 16 }, { 4, 16 },
                            { 5, 24 }, { 6, 32 }, { 7, 32 }, { 8, 0 }, { -1, 0 } };
    for (const auto& b : bits) EXPECT_EQ(ITarrowApplication::GetBitsPerPixel(b[0]), b[1]) << b[0];
    // Pairs of screen depth and format. Depths without a matching format give -1, and 24 and 32
    // share format 6.
    const int depths[][2] = { { 8, 1 }, { 12, -1 }, { 14, 2 }, { 15, 3 }, { 16, 4 },
                              { 24, 6 }, { 32, 6 }, { 0, -1 }, { 30, -1 } };
    for (const auto& d : depths) EXPECT_EQ(ITarrowApplication::GetPixelFormatForDepth(d[0]), d[1]) << d[0];
    TestApplication app(&record);
    EXPECT_EQ(app.GetDefaultPixelFormat(), 7);
    EXPECT_EQ(app.ShowMessageBox(CTarrowString("t"), CTarrowString()), 0);   // empty text: no dialog
}

// Copies the property by its item count, so embedded zero bytes would survive. A missing property
// gives an empty string.
std::string TextProperty(Display* d, Window w, Atom property) {
    XTextProperty text;
    std::string out;
    if (XGetTextProperty(d, w, &text, property) && text.value) {
        out.assign((const char*)text.value, text.nitems);
        XFree(text.value);
    }
    return out;
}

TEST_F(ServicesTest, TitleReachesTheWindow) {
    TestApplication app(&record);
    app.SetTitle(CTarrowString("Tribrawl"));   // before the window: stored only
    ASSERT_EQ(TestCreateWindow(app), 1);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // The two connections are independent. Without this sync the test could read the window before
    // the server has handled the application's requests.
    XSync(app.GetDisplay(), False);
    Window w = (Window)app.GetWindow();
    // The full-screen window carries the title as its name only when the
    // window manager's full-screen atom exists.
    if (XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", True)) {
        EXPECT_EQ(TextProperty(d, w, XA_WM_NAME), "Tribrawl");
    }

    app.SetTitle(CTarrowString("Rock & Roll 2"));
    XSync(app.GetDisplay(), False);
    EXPECT_EQ(TextProperty(d, w, XA_WM_NAME), "Rock & Roll 2");
    EXPECT_EQ(TextProperty(d, w, XA_WM_ICON_NAME), "Rock & Roll 2");

    std::wstring wide(300, L'x');
    wide[0] = 0x141;   // cut to 8 bits: 'A'
    app.SetTitle(CTarrowString(wide.c_str()));
    XSync(app.GetDisplay(), False);
    // Of the 300 characters, 259 arrive: the 'A' and 258 times 'x'.
    EXPECT_EQ(TextProperty(d, w, XA_WM_NAME), "A" + std::string(258, 'x'));
    XCloseDisplay(d);
}

TEST(ToCharsLimited, TruncatesAndKeepsLowBytes) {
    char out[8];
    // The limit counts characters without the terminator, so 4 writes five bytes and 7 is the
    // largest limit this buffer can take.
    TE_ToCharsLimited(CTarrowString("abcdefghij"), out, 4);
    EXPECT_STREQ(out, "abcd");
    TE_ToCharsLimited(CTarrowString("ab"), out, 7);
    EXPECT_STREQ(out, "ab");
    TE_ToCharsLimited(CTarrowString(""), out, 7);
    EXPECT_STREQ(out, "");
    const TarrowChar wide[] = { 0x141, 'z', 0 };
    TE_ToCharsLimited(CTarrowString(wide), out, 7);
    EXPECT_STREQ(out, "Az");
}

}

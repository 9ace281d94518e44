/*
 * Exercises the bitmap font from descriptor text to drawn pixels: parsing, glyph checks, colour
 * codes, measuring and wrapping, then drawing into software surfaces and through OpenGL ES 2.0.
 * Most tests use a small block font whose cells and advances make each expected pixel simple
 * arithmetic. A font is built in a fixed order: parse the descriptor, give each page its surface
 * and texture, check the glyph cells, then create the GL buffers. The fixtures share one font and
 * one target, drawing tests read the pixels back, and the last tests load fonts written by the
 * font tool.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>

#include <GLES2/gl2.h>

#include "TarrowGraphicsExtGLES2Fixture.h"
#include "app/TarrowApplication.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowString.h"
#include "core/TarrowXMLDataNode.h"
#include "graphics/Tarrow3DVertexBuffer.h"
#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowSurface.h"
#include "support/TestDirs.h"
#include "support/TestGLContext.h"
#ifdef HAVE_PACKWRITER
#include "TarrowPackWriter.h"
#endif

namespace {

// The owner application of loaded pages: no window, the software back buffer
// as its drawing target (pixel format 7). Made once, on the test's Xvfb.
class TestApplication : public ITarrowApplication {
public:
    void OnFrame() override {}
};

// Returns null when the display does not start. Because the pointer then stays null, the next call
// tries again. Once made, the object is kept for the rest of the process and never deleted, so
// fonts may hold on to it.
ITarrowApplication* App()
{
    static ITarrowApplication* app = nullptr;
    if (!app && !TestDisplay::Start().empty()) app = new TestApplication();
    return app;
}

CTarrowString Text(const char* s) { return CTarrowString(s); }

// A block font: page 0 is 32 x 16 of full coverage, page 1 16 x 16 of half
// coverage. A: 8 x 8 cell drawn at (+1, +2), advance 10; B: 6 x 8 at (0, +2),
// advance 8; space: no cell, advance 4; C: 8 x 8 on page 1 at (0, 0), advance 10;
// code 300: 4 x 4, advance 5. Line height 12.
const char kBlockFont[] =
    "<?xml version=\"1.0\"?>\n"
    "<font>\n"
    "  <info face=\"block\" size=\"8\"/>\n"
    "  <common lineHeight=\"12\" base=\"10\"/>\n"
    "  <pages><page id=\"0\" file=\"p0.png\"/><page id=\"1\" file=\"p1.png\"/></pages>\n"
    "  <chars count=\"5\">\n"
    "    <char id=\"65\" x=\"0\" y=\"0\" width=\"8\" height=\"8\" xoffset=\"1\" yoffset=\"2\" xadvance=\"10\" page=\"0\"/>\n"
    "    <char id=\"66\" x=\"8\" y=\"0\" width=\"6\" height=\"8\" xoffset=\"0\" yoffset=\"2\" xadvance=\"8\" page=\"0\"/>\n"
    "    <char id=\"32\" x=\"0\" y=\"0\" width=\"0\" height=\"0\" xadvance=\"4\" page=\"0\"/>\n"
    "    <char id=\"67\" x=\"0\" y=\"0\" width=\"8\" height=\"8\" xadvance=\"10\" page=\"1\"/>\n"
    "    <char id=\"300\" x=\"16\" y=\"0\" width=\"4\" height=\"4\" xadvance=\"5\" page=\"0\"/>\n"
    "  </chars>\n"
    "</font>\n";

// The block font and D (code 68): an 8 x 24 cell at (24, 0) of page 0, eight
// rows past its bottom, advance 10. The font fails its check, and keeps its
// pages and glyphs as a failed load does.
std::string BrokenBlockFont()
{
    // Raising the count matters as much as adding the element: the parser keeps only as many
    // glyphs as the count says, so with count 5 the sixth, D, would be ignored and the font would
    // pass its check. The text replaced is nine characters long, count="5" with its quotes.
    std::string xml = kBlockFont;
    xml.replace(xml.find("count=\"5\""), 9, "count=\"6\"");
    xml.insert(xml.find("  </chars>"),
               "    <char id=\"68\" x=\"24\" y=\"0\" width=\"8\" height=\"24\" xadvance=\"10\" page=\"0\"/>\n");
    return xml;
}

// The result of Parse is not looked at, so text that is not XML still reaches ParseDescriptor,
// which has to refuse it through its own result. The node tree dies on return, while the tests go
// on using the font's glyphs and page names.
int ParseInto(CTarrowBitmapFont& font, const char* xml)
{
    CTarrowXMLDataNode root;
    root.Parse(xml, (int)strlen(xml));
    return font.ParseDescriptor(&root);
}

// A format-7 surface of one colour (0xAARRGGBB).
CTarrowSurface* Solid(int w, int h, uint32_t argb)
{
    // The caller owns the surface and must Release it before deleting it, unless it hands it to a
    // font page as MakeBlockFont does.
    CTarrowSurface* s = CTarrowSurface::New();
    CTarrowSurfaceDesc d = { w, h, 0, TARROW_FORMAT_RGBA8888, 0 };
    if (s->Create(nullptr, &d) != 1) return s;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Rows are pitch bytes apart, which need not be 4 * w. Bytes go in the order R, G, B,
            // A, so 0xFF102030 is stored as 10 20 30 FF. Pixel() in the surface fixture does the
            // reverse.
            uint8_t* p = s->pixels + (size_t)y * s->desc.pitch + 4 * x;
            p[0] = (uint8_t)(argb >> 16);
            p[1] = (uint8_t)(argb >> 8);
            p[2] = (uint8_t)argb;
            p[3] = (uint8_t)(argb >> 24);
        }
    return s;
}

// Block font with its pages; keep: drawn in the pages' own colours. Without gl
// the glyph quads and the program (which need a GL context) are left out.
int MakeBlockFont(CTarrowBitmapFont& font, int keep = 0, uint32_t page0 = 0xFFFFFFFF, bool gl = true,
                  const char* descriptor = kBlockFont)
{
    int result = ParseInto(font, descriptor);
    if (result != 1) return result;
    const uint32_t colours[2] = { page0, 0xFF808080 };
    const int sizes[2][2] = { { 32, 16 }, { 16, 16 } };
    // The colour and size tables have two entries, so a descriptor passed in here may name at most
    // two pages.
    for (int i = 0; i < font.pages.count; i++) {
        CTarrowBitmapFont::SPage* page = (CTarrowBitmapFont::SPage*)font.pages.items[i];
        // The page takes the surface over: the tests only call Release on the font and never free
        // a page surface themselves.
        page->surface = Solid(sizes[i][0], sizes[i][1], colours[i]);
        result = font.MakePageTexture(page->surface, page, keep);
        if (result != 1) return result;
    }
    // The check compares cells with the page sizes, so it can only run once the loop has set up
    // the pages. When it fails, the function returns before CreateGlyphBuffers and leaves the font
    // with its pages and glyphs but no quads, the state the tests of failed fonts draw from.
    result = font.CheckGlyphs();
    if (result != 1 || !gl) return result;
    return font.CreateGlyphBuffers(App(), keep);
}

// Follows one descriptor through to the stored glyphs. The index of a glyph is its place in the
// descriptor, so B, the second char element, has index 1. A code without a glyph gives null, and
// Release empties both the glyphs and the pages.
TEST(BitmapFontParse, DescriptorFillsGlyphsAndTable)
{
    CTarrowBitmapFont font;
    ASSERT_EQ(ParseInto(font, kBlockFont), 1);
    EXPECT_EQ(font.lineHeight, 12u);
    ASSERT_EQ(font.pages.count, 2);
    EXPECT_TRUE(((CTarrowBitmapFont::SPage*)font.pages.items[1])->name == Text("p1.png"));
    ASSERT_EQ(font.glyphCount, 5);
    const CTarrowBitmapFont::SGlyph* b = font.FindGlyph('B');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->x, 8);
    EXPECT_EQ(b->width, 6);
    EXPECT_EQ(b->yoffset, 2);
    EXPECT_EQ(b->xadvance, 8);
    EXPECT_EQ(b->index, 1);
    const CTarrowBitmapFont::SGlyph* far = font.FindGlyph(300);   // searched in the array
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->xadvance, 5);
    EXPECT_EQ(font.FindGlyph('Z'), nullptr);
    font.Release();
    EXPECT_EQ(font.glyphCount, 0);
    EXPECT_EQ(font.pages.count, 0);
}

// Two results tell the refusals apart: 8 when a needed part is absent or unusable (common, a line
// height above zero, at least one page, chars, XML at all), and 4 when the glyph count is missing,
// zero, negative or far too large. The count has to be judged before it sizes an allocation.
TEST(BitmapFontParse, BrokenDescriptorsAreRefused)
{
    // Puts the three parts together in a fixed order, so that each case changes or drops one part
    // and keeps the others sound.
    auto descriptor = [](const char* common, const char* pages, const char* chars) {
        return std::string("<font>") + common + pages + chars + "</font>";
    };
    const char* common = "<common lineHeight=\"10\"/>";
    const char* pages = "<pages><page file=\"a.png\"/></pages>";
    const char* chars = "<chars count=\"1\"><char id=\"65\" x=\"0\" y=\"0\" width=\"2\" height=\"2\"/></chars>";
    struct Case { const char* what; std::string xml; int result; };
    const Case cases[] = {
        { "sound", descriptor(common, pages, chars), 1 },
        { "no common", descriptor("", pages, chars), 8 },
        { "zero line height", descriptor("<common lineHeight=\"0\"/>", pages, chars), 8 },
        { "no pages", descriptor(common, "", chars), 8 },
        { "empty pages", descriptor(common, "<pages></pages>", chars), 8 },
        { "no chars", descriptor(common, pages, ""), 8 },
        { "no count", descriptor(common, pages, "<chars><char id=\"65\"/></chars>"), 4 },
        { "zero count", descriptor(common, pages, "<chars count=\"0\"/>"), 4 },
        { "negative count", descriptor(common, pages, "<chars count=\"-3\"/>"), 4 },
        { "absurd count", descriptor(common, pages, "<chars count=\"2000000000\"/>"), 4 },
        { "not xml", "font common pages chars", 8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTarrowBitmapFont font;
        EXPECT_EQ(ParseInto(font, c.xml.c_str()), c.result);
        // Release also follows the refused descriptors, so it has to cope with a font that was
        // only partly filled.
        font.Release();
    }

    // Two glyph records, three char elements: the third is ignored. A record
    // without a char element stays zero.
    CTarrowBitmapFont font;
    ASSERT_EQ(ParseInto(font, descriptor(common, pages,
                                         "<chars count=\"2\"><char id=\"65\"/><char id=\"66\"/><char id=\"67\"/>"
                                         "</chars>").c_str()),
              1);
    EXPECT_EQ(font.glyphCount, 2);
    EXPECT_EQ(font.FindGlyph('C'), nullptr);
    // A missing x is stored as -1, not 0, which lets CheckGlyphs refuse a cell that was never
    // given.
    EXPECT_EQ(font.FindGlyph('A')->x, -1);   // missing cell attributes
    font.Release();
    // The same font object is parsed into again, which works because Release has just emptied it.
    ASSERT_EQ(ParseInto(font, descriptor(common, pages, "<chars count=\"3\"><char id=\"65\"/></chars>").c_str()), 1);
    // One char element for three records: the array is sized by the count, so the last two records
    // exist and must read as zero.
    EXPECT_EQ(font.glyphs[2].id, 0);
    EXPECT_EQ(font.glyphs[2].xadvance, 0);
    font.Release();
}

// Parsing accepts all of these descriptors, as the page sizes are not known at that point; only
// CheckGlyphs can refuse them. On a 32 x 16 page a cell may touch the edge (30 + 2 = 32, 14 + 2 =
// 16) but not pass it (31 + 2 = 33, 15 + 2 = 17). In the huge cell, x + width taken in 32 bits
// would wrap to -1296 and seem to fit.
TEST(BitmapFontParse, GlyphsMustLieInsideTheirPages)
{
    struct Case { const char* what; const char* glyph; int result; };
    const Case cases[] = {
        { "inside", "x=\"30\" y=\"14\" width=\"2\" height=\"2\" page=\"0\"", 1 },
        { "empty cell", "x=\"0\" y=\"0\" width=\"0\" height=\"0\" page=\"1\"", 1 },
        { "page beyond the pages", "x=\"0\" y=\"0\" width=\"2\" height=\"2\" page=\"2\"", 4 },
        { "negative page", "x=\"0\" y=\"0\" width=\"2\" height=\"2\" page=\"-1\"", 4 },
        { "cell past the right", "x=\"31\" y=\"0\" width=\"2\" height=\"2\" page=\"0\"", 4 },
        { "cell past the bottom", "x=\"0\" y=\"15\" width=\"2\" height=\"2\" page=\"0\"", 4 },
        { "cell attributes missing", "page=\"0\"", 4 },
        { "huge cell", "x=\"2147483000\" y=\"0\" width=\"2147483000\" height=\"1\" page=\"0\"", 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string xml = std::string("<font><common lineHeight=\"10\"/><pages><page file=\"a\"/><page file=\"b\"/>"
                                      "</pages><chars count=\"1\"><char id=\"65\" ") + c.glyph + "/></chars></font>";
        CTarrowBitmapFont font;
        ASSERT_EQ(ParseInto(font, xml.c_str()), 1);
        // No surfaces are made here, so the sizes the check relies on are written straight into
        // the pages.
        for (int i = 0; i < 2; i++) {
            CTarrowBitmapFont::SPage* page = (CTarrowBitmapFont::SPage*)font.pages.items[i];
            page->width = 32;
            page->height = 16;
        }
        EXPECT_EQ(font.CheckGlyphs(), c.result);
        font.Release();
    }
}

// ParseColourCode gives 0 when no code starts at the index. Otherwise it gives 16, which is not
// the length: a full code has 17 characters, 7 for "$COLOR=", 2 for "0x" and 8 digits. It is 16
// for a short code too. In "A$COLOR=0x12" only 11 characters are left from index 1, so a caller
// adding the result must still test for the end of the text. The keyword must be in capitals, but
// hex digits may be in either case.
TEST(BitmapFontMeasure, ColourCodes)
{
    struct Case { const char* text; int index; int result; uint32_t colour; };
    const Case cases[] = {
        { "$COLOR=0xFF00FF00", 0, 16, 0xFF00FF00u },
        { "A$COLOR=0x80ff0011B", 1, 16, 0x80FF0011u },
        { "A$COLOR=0x12", 1, 16, 0x12u },          // cut short at the end of the text
        { "$COLOR=0x", 0, 16, 0u },
        { "$COLOR=0xFF00FF00", 1, 0, 0u },
        { "$COLOR=0", 0, 0, 0u },
        { "$color=0x11223344", 0, 0, 0u },
        { "$COLOR=0x1122334455", 0, 16, 0x11223344u },   // eight digits at most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t colour = 0;
        EXPECT_EQ(CTarrowBitmapFont::ParseColourCode(Text(c.text), c.index, &colour), c.result);
        // The colour is compared only when a code was found; what the variable holds after a
        // result of 0 is left open.
        if (c.result) {
            EXPECT_EQ(colour, c.colour);
        }
    }
}

// Measuring needs only the parsed descriptor, so the font gets no pages' surfaces and no GL. The
// advances to reckon with are A 10, B 8 and space 4.
TEST(BitmapFontMeasure, WidthsWrappingAndHeights)
{
    CTarrowBitmapFont font;
    ASSERT_EQ(ParseInto(font, kBlockFont), 1);

    struct Width { const char* text; float scale; int width; };
    // The width is that of the widest line: "AB\nABA" has lines of 18 and 28 and gives 28. The
    // scale applies to the sum, so "AB\nA" at 1.5 is 18 x 1.5 = 27 and "A A" at 0.5 is 24 x 0.5 =
    // 12. Colour codes take no room, even when cut short.
    const Width widths[] = {
        { "", 1.0f, 0 },
        { "AB", 1.0f, 18 },
        { "AB\nABA", 1.0f, 28 },
        { "ABA\rA", 1.0f, 28 },
        { "A$COLOR=0xFF00FF00B", 1.0f, 18 },
        { "A$COLOR=0x12", 1.0f, 10 },
        { "AZB", 1.0f, 18 },                       // no glyph: no room
        { "AB\nA", 1.5f, 27 },
        { "A A", 0.5f, 12 },
    };
    for (const Width& w : widths) {
        SCOPED_TRACE(w.text);
        // The scale stays on the font until it is set again, so each case sets its own.
        font.SetScale(w.scale);
        EXPECT_EQ(font.GetTextWidth(Text(w.text)), w.width);
    }
    font.SetScale(2.5f);
    EXPECT_EQ(font.GetLineHeight(), 30);
    font.SetScale(1.0f);
    EXPECT_EQ(font.GetLineHeight(), 12);

    struct Wrap { const char* text; int left, right; int flags; const char* out; };
    // The limit is right - left, not right. "AA AA" is 20 + 4 + 20 = 44 wide, so it breaks at 30
    // and fits at 44; in "A A A A" two letters take 24 and a third would make 38. A break replaces
    // the space or tab it falls on. Without the wrap flag each CR or LF turns into a space, which
    // is why "\r\n" leaves two.
    const Wrap wraps[] = {
        { "AA AA", 0, 30, TARROW_TEXT_WRAP, "AA\nAA" },
        { "AA AA", 100, 130, TARROW_TEXT_WRAP, "AA\nAA" },
        { "AA AA", 0, 44, TARROW_TEXT_WRAP, "AA AA" },        // exactly fits
        { "AA AA", 0, 30, 0, "AA AA" },
        { "A A A A", 0, 30, TARROW_TEXT_WRAP, "A A\nA A" },
        { "AAAAAA", 0, 30, TARROW_TEXT_WRAP, "AAAAAA" },      // no break without a space
        { "AB\nBA", 0, 100, 0, "AB BA" },
        { "AB\r\nBA", 0, 100, 0, "AB  BA" },
        { "AB\nBA AB", 0, 30, TARROW_TEXT_WRAP, "AB\nBA\nAB" },
        { "A$COLOR=0xFF00FF00A AA", 0, 30, TARROW_TEXT_WRAP, "A$COLOR=0xFF00FF00A\nAA" },
        { "AA\tAA", 0, 30, TARROW_TEXT_WRAP, "AA\nAA" },
        { "AA A$COLOR=0x1", 0, 30, TARROW_TEXT_WRAP, "AA\nA$COLOR=0x1" },
    };
    for (const Wrap& w : wraps) {
        SCOPED_TRACE(w.text);
        CTarrowString out;
        CTarrowRect rect = { w.left, 0, w.right, 100 };
        font.WrapText(Text(w.text), out, rect, w.flags);
        EXPECT_TRUE(out == Text(w.out));
    }

    struct Height { const char* text; int right; float scale; int bottom; };
    const Height heights[] = {
        { "AA", 100, 1.0f, 17 },
        { "AA AA", 30, 1.0f, 29 },
        { "A\r\nA", 100, 1.0f, 41 },     // CR and LF each break a line
        { "AA AA", 100, 2.0f, 29 },      // scaled widths wrap, scaled lines
    };
    for (const Height& h : heights) {
        SCOPED_TRACE(h.text);
        font.SetScale(h.scale);
        // The bottom goes in as 0, below the top, because MeasureTextHeight works it out from the
        // top and writes it back into the rectangle.
        CTarrowRect rect = { 0, 5, h.right, 0 };
        font.MeasureTextHeight(rect, Text(h.text));
        EXPECT_EQ(rect.bottom, h.bottom);
    }
    font.Release();
}

// Software drawing into format-7 surfaces.
class BitmapFontSurface : public ::testing::Test {
protected:
    CTarrowBitmapFont font;
    CTarrowSurface* target = nullptr;

    void SetUp() override
    {
        // The last argument leaves out the quads and the program, so these tests need no GL
        // context.
        ASSERT_EQ(MakeBlockFont(font, 0, 0xFFFFFFFF, false), 1);
        target = Solid(64, 32, 0xFF000000);
        // Each target drawn on in these tests gets a null clip first. A test that wants a clip
        // sets its own afterwards.
        target->SetClip(nullptr);
    }
    // Frees whatever target points to at the end. A test that swaps in a surface of its own must
    // therefore free that one and put the first back, or the first would leak.
    void TearDown() override
    {
        font.Release();
        target->Release();
        delete target;
    }
    // Puts the R, G, B, A bytes back into 0xAARRGGBB, the form in which the tests write their
    // colours.
    uint32_t Pixel(int x, int y)
    {
        const uint8_t* p = target->pixels + (size_t)y * target->desc.pitch + 4 * x;
        return (uint32_t)p[3] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    }
    // Pixels of the rectangle that are not `inside`, and pixels outside it that are not `outside`.
    void ExpectBox(int left, int top, int right, int bottom, uint32_t inside, uint32_t outside, int x0, int y0,
                   int x1, int y1)
    {
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                bool in = x >= left && x < right && y >= top && y < bottom;
                // A failed ASSERT leaves only this helper, so a call reports its first wrong pixel
                // and the test then goes on.
                ASSERT_EQ(Pixel(x, y), in ? inside : outside) << x << "," << y;
            }
    }
};

// The pen starts at the rectangle's corner: A's offset of (1, 2) from (2, 3) puts its 8 x 8 cell
// at 3..11 by 5..13. Scanning 20 x 20 pixels also shows that nothing is drawn around the cell.
TEST_F(BitmapFontSurface, BlendsCoverageInTheColour)
{
    CTarrowRect rect = { 2, 3, 64, 32 };
    ASSERT_EQ(font.DrawText(rect, target, Text("A"), 0xFF00FF00, TARROW_BLIT_PREMULTIPLIED), 1);
    // Full coverage, full alpha: (65025 x 255) >> 16 = 253.
    ExpectBox(3, 5, 11, 13, 0xFF00FD00, 0xFF000000, 0, 0, 20, 20);

    // Half coverage (page 1), colour code in mid-text, and no blending without the flag.
    CTarrowSurface* other = target;
    // Pixel() reads through target, so the second surface has to take its place while it is being
    // checked.
    target = Solid(64, 32, 0xFF000000);
    target->SetClip(nullptr);
    ASSERT_EQ(font.DrawText(rect, target, Text("C$COLOR=0xFF0000FFA"), 0xFFFF0000, TARROW_BLIT_PREMULTIPLIED), 1);
    EXPECT_EQ(Pixel(2, 3), 0xFF7F0000u);           // (128 x 255 x 255) >> 16 = 127
    // C sits at the pen, 2, and advances it to 12, so the A after the colour code begins at 12 + 1
    // = 13.
    EXPECT_EQ(Pixel(13, 5), 0xFF0000FDu);
    // B is drawn over C's cell. Without the flag its pixels replace those of C, alpha byte
    // included, instead of blending with them.
    ASSERT_EQ(font.DrawText(rect, target, Text("B"), 0xFF102030, 0), 1);
    EXPECT_EQ(Pixel(2, 5), 0x00102030u);           // set, alpha 0
    target->Release();
    delete target;
    target = other;
}

TEST_F(BitmapFontSurface, CutsCellsToTheClipAndTheSurface)
{
    CTarrowRect clip = { 0, 0, 6, 32 };
    // The clip ends at x = 6, so the first A's cell, 3..11, keeps only the columns 3..5 and the
    // second, from 13, vanishes whole.
    target->SetClip(&clip);
    CTarrowRect rect = { 2, 3, 64, 32 };
    ASSERT_EQ(font.DrawText(rect, target, Text("AA"), 0xFFFFFFFF, 0), 1);
    ExpectBox(3, 5, 6, 13, 0x00FFFFFF, 0xFF000000, 0, 0, 64, 32);

    // A rectangle that starts past the clip draws nothing.
    CTarrowRect late = { 6, 3, 64, 32 };
    ASSERT_EQ(font.DrawText(late, target, Text("A"), 0xFFFF0000, 0), 1);
    // With the pen at (6, 3) the cell would cover 7..15 by 5..13, so this pixel would be red if
    // the clip were not respected.
    EXPECT_EQ(Pixel(10, 8), 0xFF000000u);

    // Without clipping, cells still stop at the surface's edges.
    CTarrowRect edge = { 60, 28, 200, 200 };
    // The clip of 6 columns is still set, and the flag makes the drawing pass over it. The first A
    // begins at (61, 30), so three columns and two rows of it remain on the 64 x 32 surface, and
    // the pixel checked is the last of them.
    ASSERT_EQ(font.DrawText(edge, target, Text("AAAA"), 0xFF0000FF, TARROW_BLIT_NOCLIP), 1);
    EXPECT_EQ(Pixel(63, 31), 0x000000FFu);
}

// Centring in a rectangle more than an int wide or high (up to 2^32 - 1)
// places the text exactly; a corner beyond the int range stops at its end.
TEST_F(BitmapFontSurface, CentresInRectanglesWiderThanAnInt)
{
    const struct {
        const char* what;
        CTarrowRect rect;
        int flags;
        CTarrowRect cell;   // A's cell, empty when off the surface
    } cases[] = {
        // left = -2^31 + 40 + ((2^32 - 41) >> 1) - 10 / 2 = 14; top = -2^31 + 30 + ((2^32 - 31) >> 1) - 12 / 2 = 8
        { "both", { INT32_MIN + 40, INT32_MIN + 30, INT32_MAX, INT32_MAX }, TARROW_BLIT_CENTER_X | TARROW_BLIT_CENTER_Y,
          { 15, 10, 23, 18 } },
        { "across", { INT32_MIN + 40, 3, INT32_MAX, 32 }, TARROW_BLIT_CENTER_X, { 15, 5, 23, 13 } },
        { "down", { 2, INT32_MIN + 30, 64, INT32_MAX }, TARROW_BLIT_CENTER_Y, { 3, 10, 11, 18 } },
        // -2^31 + 2 - 5 stops at -2^31
        { "left of the int range", { INT32_MIN, 3, INT32_MIN + 4, 32 }, TARROW_BLIT_CENTER_X, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh black surface, as the text of the case before would otherwise
        // count as stray pixels. The last one is left for TearDown.
        target->Release();
        delete target;
        target = Solid(64, 32, 0xFF000000);
        target->SetClip(nullptr);
        ASSERT_EQ(font.DrawText(c.rect, target, Text("A"), 0xFFFFFFFF, c.flags), 1);
        // An empty cell contains no pixel, so for the last case this demands that the whole
        // surface stay black.
        ExpectBox(c.cell.left, c.cell.top, c.cell.right, c.cell.bottom, 0x00FFFFFF, 0xFF000000, 0, 0, 64, 32);
    }
}

// The text ends inside the code's digits. The C of "$COLOR" has a glyph of its own in this font,
// so treating the code as plain text would leave a second cell, and the scan of the whole surface
// would find it.
TEST_F(BitmapFontSurface, ColourCodeCutShortAtTheEnd)
{
    CTarrowRect rect = { 0, 0, 64, 32 };
    ASSERT_EQ(font.DrawText(rect, target, Text("A$COLOR=0x12"), 0xFFFFFFFF, TARROW_BLIT_PREMULTIPLIED), 1);
    EXPECT_EQ(Pixel(1, 2), 0xFFFDFDFDu);
    ExpectBox(1, 2, 9, 10, 0xFFFDFDFD, 0xFF000000, 0, 0, 64, 32);
}

TEST_F(BitmapFontSurface, SixteenBitTargetsTakeTheirChannelLayout)
{
    // Format, value of 0xFF102030 set, and blended at full coverage onto black
    // ((65025 x 16, 32, 48) >> 16 = 15, 31, 47).
    const struct { TarrowPixelFormat format; uint16_t set, blended; } cases[] = {
        { TARROW_FORMAT_RGB444, 0x123, 0x012 },
        { TARROW_FORMAT_RGB555, 0x886, 0x465 },
        { TARROW_FORMAT_RGB565, 0x1106, 0x8E5 },
    };
    // Each channel loses its low bits and is then packed. For RGB565, 16, 32, 48 become 2, 8, 6
    // and give 0x1000 + 0x100 + 6 = 0x1106; the blended 15, 31, 47 become 1, 7, 5 and give 0x8E5.
    for (const auto& c : cases) {
        for (int premultiplied = 0; premultiplied < 2; premultiplied++) {
            CTarrowSurface* s = CTarrowSurface::New();
            CTarrowSurfaceDesc d = { 64, 32, 0, c.format, 0 };
            ASSERT_EQ(s->Create(nullptr, &d), 1);
            // Starts from black, which the blended values assume. A pixel has two bytes in these
            // formats, so a row is 64 * 2 bytes long whatever the pitch.
            for (int y = 0; y < 32; y++) memset(s->pixels + (size_t)y * s->desc.pitch, 0, 64 * 2);
            s->SetClip(nullptr);
            CTarrowRect rect = { 2, 3, 64, 32 };
            const int flags = premultiplied ? TARROW_BLIT_PREMULTIPLIED : 0;
            ASSERT_EQ(font.DrawText(rect, s, Text("A"), 0xFF102030, flags), 1);
            const uint16_t inside = premultiplied ? c.blended : c.set;
            for (int y = 0; y < 20; y++)
                for (int x = 0; x < 20; x++) {
                    uint16_t v;
                    // Copying the two bytes reads the pixel without relying on the alignment of a
                    // byte pointer.
                    memcpy(&v, s->pixels + (size_t)y * s->desc.pitch + 2 * x, 2);
                    const bool in = x >= 3 && x < 11 && y >= 5 && y < 13;
                    ASSERT_EQ(v, in ? inside : 0) << "format " << c.format << " at " << x << "," << y;
                }
            s->Release();
            delete s;
        }
    }
}

TEST_F(BitmapFontSurface, GlyphsFailingTheCheckAreNeverDrawn)
{
    CTarrowBitmapFont broken;
    const std::string xml = BrokenBlockFont();
    // The check refuses D, whose cell is 24 rows high on a page of 16. The font is then drawn all
    // the same, to show that the refused glyph's cell is not read beyond its page.
    ASSERT_EQ(MakeBlockFont(broken, 0, 0xFFFFFFFF, false, xml.c_str()), TARROW_ERR_FORMAT);
    ASSERT_EQ(broken.pages.count, 2);
    // Covers blended drawing, plain setting, and setting without the clip, since the bad cell must
    // be skipped in each of them.
    const int flags[] = { TARROW_BLIT_PREMULTIPLIED, 0, TARROW_BLIT_NOCLIP };
    for (int f : flags) {
        SCOPED_TRACE(f);
        // Back to opaque black before each pass: zero everything, then set each fourth byte, the
        // alpha.
        memset(target->pixels, 0, (size_t)target->desc.pitch * 32);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 64; x++) target->pixels[(size_t)y * target->desc.pitch + 4 * x + 3] = 0xFF;
        CTarrowRect rect = { 2, 3, 64, 32 };
        ASSERT_EQ(broken.DrawText(rect, target, Text("ADA"), 0xFF00FF00, f), 1);
        // Each A's cell 8 x 8 at (+1, +2); D only advances the pen.
        const uint32_t drawn = f == TARROW_BLIT_PREMULTIPLIED ? 0xFF00FD00u : 0x0000FF00u;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 64; x++) {
                const bool a = y >= 5 && y < 13 && ((x >= 3 && x < 11) || (x >= 23 && x < 31));
                ASSERT_EQ(Pixel(x, y), a ? drawn : 0xFF000000u) << x << "," << y;
            }
    }
    broken.Release();
}

TEST_F(BitmapFontSurface, WrapsAndAlignsRight)
{
    CTarrowRect rect = { 0, 0, 30, 32 };
    ASSERT_EQ(font.DrawText(rect, target, Text("AA AA"), 0xFFFFFFFF, TARROW_TEXT_WRAP), 1);
    EXPECT_EQ(Pixel(1, 2), 0x00FFFFFFu);     // first line
    EXPECT_EQ(Pixel(1, 14), 0x00FFFFFFu);    // second line, 12 below
    // On an unbroken line the third A would have its pen at 24 and fill this pixel.
    EXPECT_EQ(Pixel(25, 2), 0xFF000000u);    // nothing after the break

    CTarrowSurface* other = target;
    target = Solid(64, 32, 0xFF000000);
    target->SetClip(nullptr);
    CTarrowRect right = { 0, 0, 40, 32 };
    ASSERT_EQ(font.DrawText(right, target, Text("AB"), 0xFFFFFFFF, TARROW_TEXT_RIGHT), 1);
    // Block of width 18 ends at 40: A's cell at 22 + 1, B's at 32.
    const int xs[] = { 22, 23, 30, 31, 32, 37, 38 };
    const uint32_t expect[] = { 0xFF000000, 0x00FFFFFF, 0x00FFFFFF, 0xFF000000, 0x00FFFFFF, 0x00FFFFFF, 0xFF000000 };
    for (int i = 0; i < 7; i++) EXPECT_EQ(Pixel(xs[i], 5), expect[i]) << xs[i];
    target->Release();
    delete target;
    target = other;
}

// Drawing through the OpenGL ES 2.0 renderer.
class BitmapFontGL : public GLES2Fixture {
protected:
    CTarrowBitmapFont font;

    void SetUp() override
    {
        GLES2Fixture::SetUp();
        // An ASSERT that fails in the base SetUp leaves only that function. Without this test the
        // code below would go on and use a renderer that may not exist.
        if (HasFatalFailure()) return;
        TestGLContext::PinDriver();
        // The glyph quads and the program need the GL context, so the font can only be made after
        // the base fixture is up.
        ASSERT_EQ(MakeBlockFont(font), 1);
        gl->SetClip(nullptr);
        gl->Clear(0xFF000000, nullptr);
    }
    void TearDown() override
    {
        // The font goes first, while the context that holds its GL objects is still there.
        font.Release();
        GLES2Fixture::TearDown();
    }
    // Every pixel of the box has the colour, the ring of pixels around it not.
    void ExpectCell(const std::vector<uint32_t>& frame, int left, int top, int right, int bottom, uint32_t colour)
    {
        // The ring starts one pixel up and to the left, so a cell must lie at least one pixel
        // inside the frame. Neighbouring cells also need a black column between them: A ends at
        // 109 and B begins at 110, which leaves just the column 109.
        for (int y = top - 1; y <= bottom; y++)
            for (int x = left - 1; x <= right; x++) {
                uint32_t p = frame[(size_t)y * kWidth + x];
                bool in = x >= left && x < right && y >= top && y < bottom;
                // A distance of up to 2 allows for rounding in the renderer.
                if (in) ASSERT_LE(RgbDistance(p, colour), 2) << x << "," << y << " " << std::hex << p;
                else ASSERT_LE(RgbDistance(p, 0xFF000000), 2) << x << "," << y << " " << std::hex << p;
            }
    }
};

// Both lines are drawn before the frame is read once. B's pen is at 100 + 10 and its x offset is
// 0, so its cell starts at 110, right of A's at 101. In the second line only the glyph after the
// code changes colour.
TEST_F(BitmapFontGL, GlyphRectanglesAndColourCodes)
{
    CTarrowRect rect = { 100, 50, 800, 480 };
    ASSERT_EQ(font.DrawText(rect, gl, Text("AB"), 0xFFFFFFFF, TARROW_BLIT_PREMULTIPLIED), 1);
    CTarrowRect second = { 100, 80, 800, 480 };
    ASSERT_EQ(font.DrawText(second, gl, Text("A$COLOR=0xFF00FF00B"), 0xFFFF0000, TARROW_BLIT_PREMULTIPLIED), 1);
    std::vector<uint32_t> frame = ReadFrame();
    ExpectCell(frame, 101, 52, 109, 60, 0xFFFFFFFF);
    ExpectCell(frame, 110, 52, 116, 60, 0xFFFFFFFF);
    ExpectCell(frame, 101, 82, 109, 90, 0xFFFF0000);
    ExpectCell(frame, 110, 82, 116, 90, 0xFF00FF00);
}

// Forty glyphs do not fit in one batch of 32, so a glyph lost or moved at the seam would show at
// its own place, 10 * i + 1. In "ACAC" the page changes with each glyph, so none may be drawn with
// the texture of the one before.
TEST_F(BitmapFontGL, BatchesOverThirtyTwoGlyphsAndPageChanges)
{
    std::string many(40, 'A');
    CTarrowRect rect = { 0, 10, 800, 480 };
    ASSERT_EQ(font.DrawText(rect, gl, Text(many.c_str()), 0xFFFFFFFF, 0), 1);
    CTarrowRect pages = { 0, 40, 800, 480 };
    ASSERT_EQ(font.DrawText(pages, gl, Text("ACAC"), 0xFFFFFFFF, 0), 1);
    std::vector<uint32_t> frame = ReadFrame();
    for (int i = 0; i < 40; i++) {
        SCOPED_TRACE(i);
        ExpectCell(frame, 10 * i + 1, 12, 10 * i + 9, 20, 0xFFFFFFFF);
    }
    ExpectCell(frame, 1, 42, 9, 50, 0xFFFFFFFF);
    // C has no offsets, so its cell starts right at the pen and two rows above A's. Its page has
    // half coverage, so white comes out as 0x80 in each channel.
    ExpectCell(frame, 10, 40, 18, 48, 0xFF808080);
    ExpectCell(frame, 21, 42, 29, 50, 0xFFFFFFFF);
    ExpectCell(frame, 30, 40, 38, 48, 0xFF808080);
}

TEST_F(BitmapFontGL, WrapsScalesAndClips)
{
    CTarrowRect rect = { 100, 200, 130, 480 };
    ASSERT_EQ(font.DrawText(rect, gl, Text("AA AA"), 0xFFFFFFFF, TARROW_TEXT_WRAP), 1);
    font.SetScale(2.0f);
    CTarrowRect big = { 300, 200, 800, 480 };
    ASSERT_EQ(font.DrawText(big, gl, Text("A"), 0xFFFFFFFF, 0), 1);
    // The scale is put back before the clipped text is drawn, as it belongs to the font and not to
    // the call.
    font.SetScale(1.0f);
    CTarrowRect clip = { 0, 0, 400, 480 };
    // The clip ends at 400 and the text starts at 500, so nothing of it may appear.
    gl->SetClip(&clip);
    CTarrowRect outside = { 500, 300, 800, 480 };
    ASSERT_EQ(font.DrawText(outside, gl, Text("AAAA"), 0xFFFFFFFF, 0), 1);
    gl->SetClip(nullptr);
    // An empty text draws nothing but still counts as a success.
    ASSERT_EQ(font.DrawText(rect, gl, Text(""), 0xFFFFFFFF, 0), 1);

    std::vector<uint32_t> frame = ReadFrame();
    ExpectCell(frame, 101, 202, 109, 210, 0xFFFFFFFF);
    ExpectCell(frame, 111, 202, 119, 210, 0xFFFFFFFF);
    ExpectCell(frame, 101, 214, 109, 222, 0xFFFFFFFF);
    ExpectCell(frame, 111, 214, 119, 222, 0xFFFFFFFF);
    ExpectCell(frame, 302, 204, 318, 220, 0xFFFFFFFF);   // offsets and size doubled
    // Row 305 runs through the A cells, which would cover rows 302..309, so any glyph that got
    // past the clip would be met here.
    for (int x = 500; x < 560; x++) EXPECT_LE(RgbDistance(frame[(size_t)305 * kWidth + x], 0xFF000000), 2);
}

TEST_F(BitmapFontGL, CentresAndAlignsRight)
{
    CTarrowRect rect = { 200, 100, 300, 140 };
    ASSERT_EQ(font.DrawText(rect, gl, Text("AB"), 0xFFFFFFFF, TARROW_BLIT_CENTER_X | TARROW_BLIT_CENTER_Y), 1);
    CTarrowRect right = { 400, 100, 500, 140 };
    ASSERT_EQ(font.DrawText(right, gl, Text("AB\nA"), 0xFFFFFFFF, TARROW_TEXT_RIGHT | TARROW_TEXT_WRAP), 1);
    std::vector<uint32_t> frame = ReadFrame();
    // Width 18: left = 200 + 50 - 9 = 241; top = 100 + 20 - 6 = 114.
    ExpectCell(frame, 242, 116, 250, 124, 0xFFFFFFFF);
    // Right-aligned on the widest line: x0 = 500 - 18 = 482 for both lines.
    ExpectCell(frame, 483, 102, 491, 110, 0xFFFFFFFF);
    // The second line is narrower but begins at the same x as the first: the block as a whole is
    // set against the right edge, not each line.
    ExpectCell(frame, 483, 114, 491, 122, 0xFFFFFFFF);
}

TEST_F(BitmapFontGL, KeepColourSurvivesContextRestore)
{
    CTarrowBitmapFont coloured;
    // The pages are green and the text is drawn in white, so green pixels show that the page's own
    // colours are kept; the fixture's font, made without keep, takes the colour it is given.
    ASSERT_EQ(MakeBlockFont(coloured, 1, 0xFF00FF00), 1);
    CTarrowRect rect = { 100, 50, 800, 480 };
    ASSERT_EQ(coloured.DrawText(rect, gl, Text("A"), 0xFFFFFFFF, 0), 1);
    // The text drawn before the restore stays in the frame, at x = 100, so one reading compares
    // the same glyph from before and after.
    ASSERT_EQ(coloured.RestoreAfterContextLoss(App()), 1);
    ASSERT_EQ(font.RestoreAfterContextLoss(App()), 1);
    CTarrowRect after = { 200, 50, 800, 480 };
    ASSERT_EQ(coloured.DrawText(after, gl, Text("A"), 0xFFFFFFFF, 0), 1);
    CTarrowRect plain = { 300, 50, 800, 480 };
    ASSERT_EQ(font.DrawText(plain, gl, Text("A"), 0xFF0000FF, 0), 1);
    std::vector<uint32_t> frame = ReadFrame();
    ExpectCell(frame, 101, 52, 109, 60, 0xFF00FF00);
    ExpectCell(frame, 201, 52, 209, 60, 0xFF00FF00);
    ExpectCell(frame, 301, 52, 309, 60, 0xFF0000FF);
    coloured.Release();
}

TEST_F(BitmapFontGL, GlyphsFailingTheCheckAreNeverDrawn)
{
    CTarrowBitmapFont broken;
    const std::string xml = BrokenBlockFont();
    // The font stops at the failed check, before its quads and program are made. The first draw
    // must therefore manage without them and still return 1.
    ASSERT_EQ(MakeBlockFont(broken, 0, 0xFFFFFFFF, true, xml.c_str()), TARROW_ERR_FORMAT);
    CTarrowRect rect = { 100, 50, 800, 480 };
    ASSERT_EQ(broken.DrawText(rect, gl, Text("ADA"), 0xFFFFFFFF, TARROW_BLIT_PREMULTIPLIED), 1);
    // After a context loss the font has its quads and program again.
    ASSERT_EQ(broken.RestoreAfterContextLoss(App()), 1);
    ASSERT_EQ(broken.DrawText(rect, gl, Text("ADA"), 0xFFFFFFFF, TARROW_BLIT_PREMULTIPLIED), 1);
    std::vector<uint32_t> frame = ReadFrame();
    ExpectCell(frame, 101, 52, 109, 60, 0xFFFFFFFF);
    ExpectCell(frame, 121, 52, 129, 60, 0xFFFFFFFF);
    // D's cell would cover 110..118 by 50..74. The block scanned is larger and reaches up to the
    // second A, which starts at 121 because D still advances the pen by 10.
    for (int y = 45; y < 80; y++)
        for (int x = 110; x < 121; x++)
            ASSERT_LE(RgbDistance(frame[(size_t)y * kWidth + x], 0xFF000000), 2) << x << "," << y;
    broken.Release();
}

TEST_F(BitmapFontGL, BuiltInFont)
{
    CTarrowBitmapFont builtIn;
    // Without an application the load is refused, and the same object can then be loaded properly.
    EXPECT_EQ(builtIn.LoadDefault(nullptr), 2);
    ASSERT_EQ(builtIn.LoadDefault(App()), 1);
    // Codes 32 to 255 are 224, less the six in that range tested below as having no glyph, which
    // leaves 218.
    EXPECT_EQ(builtIn.glyphCount, 218);
    EXPECT_EQ(builtIn.lineHeight, 10u);
    ASSERT_EQ(builtIn.pages.count, 1);
    CTarrowBitmapFont::SPage* page = (CTarrowBitmapFont::SPage*)builtIn.pages.items[0];
    EXPECT_TRUE(page->name == Text("default_font_image.png"));
    EXPECT_EQ(page->width, 128);
    EXPECT_EQ(page->height, 128);
    // Starting at 31 and rising strictly, the codes hold no duplicates and none below the space.
    int previous = 31;
    for (int i = 0; i < builtIn.glyphCount; i++) {
        const CTarrowBitmapFont::SGlyph& g = builtIn.glyphs[i];
        EXPECT_GT(g.id, previous);
        previous = g.id;
        EXPECT_LE(g.width, 10);
        EXPECT_LE(g.height, 10);
        EXPECT_GE(g.xoffset, -2);
        EXPECT_LE(g.xoffset, 1);
        EXPECT_GE(g.yoffset, 0);
        EXPECT_LE(g.yoffset + g.height, 10);
        EXPECT_GE(g.xadvance, 2);
        EXPECT_LE(g.xadvance, 10);
    }
    for (int code : { 127, 129, 141, 143, 144, 157, 31, 256 }) EXPECT_EQ(builtIn.FindGlyph(code), nullptr) << code;
    for (int code : { 32, (int)'A', (int)'z', 128, 255 }) EXPECT_NE(builtIn.FindGlyph(code), nullptr) << code;

    CTarrowString hello = Text("Hello, World");
    const int width = builtIn.GetTextWidth(hello);
    EXPECT_GT(width, 40);
    EXPECT_LT(width, 80);
    CTarrowRect rect = { 10, 300, 800, 480 };
    ASSERT_EQ(builtIn.DrawText(rect, gl, hello, 0xFFFFFFFF, TARROW_BLIT_PREMULTIPLIED), 1);
    std::vector<uint32_t> frame = ReadFrame();
    int lit = 0, stray = 0;
    for (int y = 290; y < 320; y++)
        for (int x = 0; x < 120; x++) {
            bool bright = RgbDistance(frame[(size_t)y * kWidth + x], 0xFF000000) > 64;
            // The margins of 2 allow for glyphs whose x offset is negative, down to -2, and for
            // ink past the last advance. The rows are those of the one line, 10 high from 300.
            bool inside = x >= 8 && x < 10 + width + 2 && y >= 300 && y < 310;
            if (bright && inside) lit++;
            if (bright && !inside) stray++;
        }
    EXPECT_GT(lit, 60);
    EXPECT_EQ(stray, 0);

    // 'H' is drawn from its cell: a column of it is a full stem.
    const CTarrowBitmapFont::SGlyph* h = builtIn.FindGlyph('H');
    ASSERT_NE(h, nullptr);
    // Finds the column with the most lit pixels. H has upright stems, so if the right cell is
    // drawn the right way up, one column is lit over nearly its whole height; one faint pixel is
    // allowed.
    int stem = 0;
    for (int x = 0; x < h->width; x++) {
        int column = 0;
        for (int y = 0; y < h->height; y++)
            if (RgbDistance(frame[(size_t)(300 + h->yoffset + y) * kWidth + 10 + h->xoffset + x], 0xFF000000) > 128)
                column++;
        if (column > stem) stem = column;
    }
    EXPECT_GE(stem, h->height - 1);
    builtIn.Release();
}

#ifdef FONTGEN_PATH

// Returns an empty string when the file cannot be opened. The callers then fail at their search
// for a page attribute.
std::string ReadAll(const std::string& path)
{
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
    fclose(f);
    return out;
}

// Runs the font tool once per program: DejaVu Sans at 16 pixels, codes 32-126.
void MakeToolFont(std::string& fnt, std::string& png)
{
    // The paths are set before the early return, so later callers get them although the tool is
    // not run again.
    fnt = TestDirs::Path("dejavu16.fnt");
    png = TestDirs::Path("dejavu16.png");
    static bool made = false;
    if (made) return;
    std::string command = std::string(FONTGEN_PATH) + " fnt /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 16 " +
                          fnt + " " + png + " 32-126";
    // Stays false after a failed run, so the next test tries the tool again.
    made = system(command.c_str()) == 0;
    ASSERT_TRUE(made);
}

// Draws "Tribrawl" and expects ink inside its measured box.
void ExpectDrawn(CTarrowBitmapFont& font, const std::vector<uint32_t>& frame, int x, int y, int width)
{
    int lit = 0;
    for (int py = y; py < y + font.GetLineHeight(); py++)
        for (int px = x; px < x + width; px++)
            if (RgbDistance(frame[(size_t)py * 800 + px], 0xFF000000) > 128) lit++;
    EXPECT_GT(lit, 100);
}

#ifdef HAVE_PACKWRITER
// The tool's descriptor and page in a media pack, read with LoadFromPack.
TEST_F(BitmapFontGL, ToolMadeFontLoadsFromPack)
{
    std::string fnt, png;
    MakeToolFont(fnt, png);
    std::string xml = ReadAll(fnt);
    std::string broken = xml;
    // Only the first glyph is changed. The new text is as long as the old, and page 3 does not
    // exist as the tool's font has one page, so the font parses but fails its glyph check.
    size_t at = broken.find("page=\"0\"/>");
    ASSERT_NE(at, std::string::npos);
    broken.replace(at, 8, "page=\"3\"");

    CTarrowPackWriter writer;
    ASSERT_EQ(writer.AddFile("/fonts/dejavu16.fnt", fnt), 1);
    ASSERT_EQ(writer.AddFile("/fonts/dejavu16.png", png), 1);
    ASSERT_EQ(writer.AddEntry("/fonts/broken.fnt", broken.data(), broken.size()), 1);
    const std::string packPath = TestDirs::Path("fonts.tpk");
    ASSERT_EQ(writer.Write(packPath), 1);
    CTarrowMediaPack pack;
    ASSERT_EQ(pack.Open(Text(packPath.c_str()), CTarrowString()), 1);

    // The names leave out the folder: the entries are stored under /fonts, while "/dejavu16.fnt"
    // is what LoadFromPack is asked for. A missing application gives 2, the same result as a
    // missing font.
    struct Case { const char* name; int keep; ITarrowApplication* app; int result; };
    const Case cases[] = {
        { "/dejavu16.fnt", 0, App(), 1 },
        { "/dejavu16.fnt", 1, App(), 1 },
        { "/nothing.fnt", 0, App(), 2 },
        { "/dejavu16.fnt", 0, nullptr, 2 },
        { "/broken.fnt", 0, App(), 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTarrowBitmapFont font;
        EXPECT_EQ(font.LoadFromPack(c.app, &pack, Text(c.name), c.keep), c.result);
        if (c.result == 1) {
            // Codes 32 to 126 make 95 glyphs.
            EXPECT_EQ(font.glyphCount, 95);
            EXPECT_EQ(font.keepColour, c.keep);
            // Clears the text of the case before, which was drawn at the same place and would
            // otherwise pass for this one's.
            gl->Clear(0xFF000000, nullptr);
            CTarrowRect rect = { 20, 100, 800, 480 };
            ASSERT_EQ(font.DrawText(rect, gl, Text("Tribrawl"), 0xFFFFFFFF, TARROW_BLIT_PREMULTIPLIED), 1);
            ExpectDrawn(font, ReadFrame(), 20, 100, font.GetTextWidth(Text("Tribrawl")));
        }
        // Refused loads are released as well, since a font that fails its check keeps its pages
        // and glyphs.
        font.Release();
    }
    pack.Close();
}
#endif

// The font tool's descriptor mode, read back through LoadFromFile.
TEST_F(BitmapFontGL, ToolMadeFontLoadsFromFile)
{
    std::string fnt, png;
    MakeToolFont(fnt, png);

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(TestDirs::Scratch().c_str()), 0);   // page names are relative
    CTarrowBitmapFont loaded;
    // The results are only stored until the old directory is back; an ASSERT on them here would
    // leave the process in the scratch directory for the tests that follow.
    int result = loaded.LoadFromFile(App(), Text(fnt.c_str()), 0);
    CTarrowBitmapFont missing;
    int missingResult = missing.LoadFromFile(App(), Text("no-such.fnt"), 0);

    // The same descriptor with a glyph on a page that does not exist.
    std::string xml = ReadAll(fnt);
    size_t at = xml.find("page=\"0\"/>");
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, 8, "page=\"3\"");
    const std::string broken = TestDirs::Path("broken.fnt");
    FILE* f = fopen(broken.c_str(), "wb");
    fwrite(xml.data(), 1, xml.size(), f);
    fclose(f);
    CTarrowBitmapFont bad;
    int badResult = bad.LoadFromFile(App(), Text(broken.c_str()), 0);
    ASSERT_EQ(chdir(cwd), 0);

    EXPECT_EQ(missingResult, TARROW_ERR_OPEN);
    EXPECT_EQ(badResult, TARROW_ERR_FORMAT);
    // These two are released before the ASSERT on the good font, which would otherwise return and
    // skip them.
    bad.Release();
    missing.Release();
    ASSERT_EQ(result, 1);
    EXPECT_EQ(loaded.glyphCount, 95);
    EXPECT_GE(loaded.GetLineHeight(), 16);
    // The space has no cell, only an advance, so it passes the glyph check with a width of 0.
    EXPECT_EQ(loaded.FindGlyph(' ')->width, 0);
    CTarrowRect rect = { 20, 100, 800, 480 };
    ASSERT_EQ(loaded.DrawText(rect, gl, Text("Tribrawl"), 0xFFFFFFFF, TARROW_BLIT_PREMULTIPLIED), 1);
    ExpectDrawn(loaded, ReadFrame(), 20, 100, loaded.GetTextWidth(Text("Tribrawl")));
    loaded.Release();
}

#endif

}  // namespace

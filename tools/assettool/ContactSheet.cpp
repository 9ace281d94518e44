// tarrow-contact-sheet: every image of the given packs on one PNG, decoded and
// drawn with the engine's surfaces, for looking at what the build made.
//
//   tarrow-contact-sheet OUT.png [--font PACK NAME.fnt] PACK...
//       One section per pack: its images (with their "_alpha" companions
//       merged, over a checkerboard), each labelled with its name and size.
//       Labels use the bitmap font NAME.fnt of PACK (drawn from its page).
//   tarrow-contact-sheet --title OUT.png TITLE_PACK
//       The title screen at 800 x 480 as the title screen draws it: the
//       landscape background, then the title picture centred over it.
//   tarrow-contact-sheet --layout OUT.png DIR LAYOUT.xml [--over-title]
//                        [--text NAME=TEXT] [--hide NAME] [--show NAME] [--place NAME=X,Y]
//       A preview of a layout's 800 x 480 area drawn from the packs in DIR
//       (images stretched into their rectangles, texts in their fonts), with
//       texts, visibility and positions set as the code would set them;
//       optionally over the title screen.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <map>
#include <vector>

#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowXMLDataNode.h"
#include "graphics/ITarrowSurfaceOwner.h"
#include "graphics/TarrowSurface.h"

namespace {

const int kSheetWidth = 1280;
// Layout pitch in pixels: a tile column takes kTileWidth + kMargin = 262, and a row takes
// kImageHeight + kLabelHeight + kMargin = 218. Sheet uses these sums twice, once to measure the
// sheet and once to draw it.
const int kTileWidth = 250, kImageHeight = 150, kLabelHeight = 56, kMargin = 12;

// The owner handed to the surface calls here. It answers RGBA8888 with no palette, which is the
// layout Font::Draw relies on when it writes pixels directly.
class Owner : public ITarrowSurfaceOwner {
public:
    TarrowPixelFormat GetPixelFormat() override { return TARROW_FORMAT_RGBA8888; }
    const uint32_t* GetPalette() const override { return nullptr; }
    const uint8_t* GetInversePalette() override { return inverse; }
    Display* GetDisplay() const override { return nullptr; }

private:
    uint8_t inverse[4096] = {};
};

Owner owner;

CTarrowString S(const std::string& s) { return CTarrowString(s.c_str()); }

// Casts each character to a single char, so the result is only faithful for names whose characters
// fit in one.
std::string Narrow(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out += (char)s[i];
    return out;
}

bool EndsWith(const std::string& s, const char* tail)
{
    // The length test comes first because s.size() - n is unsigned and would wrap for a string
    // shorter than the tail.
    const size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// An RGBA surface of the given size, filled with one colour.
CTarrowSurface* NewSurface(int w, int h, uint32_t argb)
{
    // The caller owns the result and frees it with Delete. A nullptr result means the surface
    // could not be made, and callers test for it.
    CTarrowSurface* s = CTarrowSurface::New();
    CTarrowSurfaceDesc d = { w, h, 0, TARROW_FORMAT_RGBA8888, 0 };
    if (!s || s->Create(&owner, &d) != TARROW_OK) return nullptr;
    s->Clear(argb, nullptr);
    return s;
}

void Delete(CTarrowSurface* s)
{
    // Accepting null lets Title and LayoutPreview run one cleanup path whether or not their
    // surfaces were created.
    if (!s) return;
    s->Release();
    delete s;
}

// Draws the source rectangle of image scaled into dst, blended: the filtered
// stretch copies, so it goes through a surface of the drawn size first.
void DrawScaled(CTarrowSurface* target, const CTarrowRect& dst, CTarrowSurface* image, const CTarrowRect* src)
{
    const int w = dst.right - dst.left, h = dst.bottom - dst.top;
    // An empty rectangle draws nothing. This happens with ordinary input: a 1000 x 2 image on the
    // sheet is scaled by 0.25, and its height of 0.5 truncates to 0.
    CTarrowSurface* scaled = w > 0 && h > 0 ? NewSurface(w, h, 0) : nullptr;
    if (!scaled) return;
    if (scaled->StretchBlit(nullptr, image, src, TARROW_BLIT_FILTER) == TARROW_OK)
        target->Blit(dst.left, dst.top, scaled, nullptr, TARROW_BLIT_PREMULTIPLIED);
    Delete(scaled);
}

// A bitmap font drawn from its page's coverage, enough for labels.
struct Font {
    struct Glyph {
        int x, y, w, h, xo, yo, advance;
    };
    // Indexed by byte value. Characters the font does not list keep zeros, so they draw nothing
    // and take no width.
    Glyph glyphs[256] = {};
    int lineHeight = 0;
    // Owned by the font and freed in the destructor, which is why copying is deleted: two copies
    // would free the same page.
    CTarrowSurface* page = nullptr;

    Font() {}
    ~Font() { Delete(page); }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool Load(CTarrowMediaPack& pack, const std::string& name)
    {
        // Find gives the entry's size, and Read then takes that many bytes from the shared stream
        // with no seek in between. Keep other lookups in this pack out of the steps from here to
        // Read.
        const int size = pack.Find(S("/" + name), 0);
        if (size <= 0) return false;
        CTarrowFile entry;
        if (entry.Share(pack.GetStream()) != TARROW_OK) return false;
        CTarrowXMLDataNode root;
        root.Read(&entry, size);
        entry.Close();
        CTarrowXMLDataNode* font = root.FindChild("font");
        CTarrowXMLDataNode* chars = font ? font->FindChild("chars") : nullptr;
        // Copied into a std::string because the name is still needed after root.Clear(). The
        // glyphs' own page numbers are not read, so all of them are cut from this one page.
        const std::string file = font ? font->GetString("pages/page/$file", "") : "";
        // A missing font node leaves 0 here, which the check after the loop turns into a failed
        // load.
        lineHeight = font ? font->GetInt("common/$lineHeight", 0) : 0;
        for (CTarrowXMLDataNode* c = chars ? chars->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
            if (c->IsValue() || strcmp(c->GetName(), "char") != 0) continue;
            const int id = c->GetInt("$id", 0);
            // Text is drawn byte by byte, so an id above 255 could not be reached, and any id
            // outside the range would index past the table.
            if (id < 0 || id > 255) continue;
            glyphs[id] = { c->GetInt("$x", 0), c->GetInt("$y", 0), c->GetInt("$width", 0), c->GetInt("$height", 0),
                           c->GetInt("$xoffset", 0), c->GetInt("$yoffset", 0), c->GetInt("$xadvance", 0) };
        }
        root.Clear();
        if (file.empty() || lineHeight <= 0) return false;
        page = CTarrowSurface::New();
        // If the page does not load, the surface stays in page and the destructor frees it.
        return page && page->LoadFromPack(&owner, &pack, S(file), 0, nullptr) == TARROW_OK;
    }

    int Width(const std::string& text) const
    {
        int w = 0;
        // The unsigned loop variable matters: with a signed char, bytes above 127 would become
        // negative indexes into glyphs.
        for (unsigned char ch : text) w += glyphs[ch].advance;
        return w;
    }

    // The text broken at spaces into lines no wider than width.
    std::vector<std::string> Wrap(const std::string& text, int width) const
    {
        // Starting with one empty line means lines.back() is valid from the start, and empty text
        // yields one empty line.
        std::vector<std::string> lines(1);
        std::string word;
        // Runs one step past the end so that the end of the text acts as a final space and flushes
        // the last word.
        for (size_t i = 0; i <= text.size(); i++) {
            if (i < text.size() && text[i] != ' ') {
                word += text[i];
                continue;
            }
            const std::string joined = lines.back().empty() ? word : lines.back() + " " + word;
            // A word moves to a new line only if the current one already holds something, so a
            // word wider than the limit stands alone, unbroken. With 10-pixel advances and a width
            // of 70, "one two six" gives "one two" (exactly 70 fits) and "six" (joined it would be
            // 110).
            if (Width(joined) > width && !lines.back().empty()) lines.push_back(word);
            else lines.back() = joined;
            word.clear();
        }
        return lines;
    }

    // Draws the text with its top-left corner at (x, y), blended by coverage.
    void Draw(CTarrowSurface* target, int x, int y, const std::string& text, uint32_t rgb) const
    {
        // A font that was not loaded draws nothing, which is how Sheet works without --font.
        if (!page) return;
        for (unsigned char ch : text) {
            const Glyph& g = glyphs[ch];
            for (int r = 0; r < g.h; r++)
                for (int c = 0; c < g.w; c++) {
                    const int tx = x + g.xo + c, ty = y + g.yo + r;
                    // Clips pixel by pixel, since the write below goes straight to memory and an
                    // offset or long text can leave the target.
                    if (tx < 0 || ty < 0 || tx >= target->desc.width || ty >= target->desc.height) continue;
                    // The low byte of the page pixel serves as coverage, from 0 (keep the target)
                    // to 255 (full text colour).
                    const uint32_t a = page->GetPixel(g.x + c, g.y + r) & 0xFF;
                    // Assumes four bytes per pixel with red, green and blue first, matching the
                    // order of src. The fourth byte is left as it is.
                    uint8_t* p = target->pixels + (size_t)ty * target->desc.pitch + (size_t)tx * 4;
                    const uint32_t src[3] = { (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255 };
                    // Weighted mean of text and target. For example, src 200 over 100 with
                    // coverage 51 gives (200 * 51 + 100 * 204) / 255 = 120.
                    for (int k = 0; k < 3; k++) p[k] = (uint8_t)((src[k] * a + p[k] * (255 - a)) / 255);
                }
            x += g.advance;
        }
    }
};

// Decodes an image entry, with its "_alpha" companion when the pack holds one.
CTarrowSurface* LoadImage(CTarrowMediaPack& pack, const std::string& entry, bool& companion)
{
    // The suffix goes before the extension: "/a/b.png" looks for "/a/b_alpha.png". The entry name
    // must contain a dot, because substr throws for a position of npos.
    const size_t dot = entry.rfind('.');
    const std::string alpha = entry.substr(0, dot) + "_alpha" + entry.substr(dot);
    companion = pack.Find(S(alpha), 0) > 0;
    // Passed to the loader only when a companion exists; otherwise the image loads with a null
    // description.
    const CTarrowSurfaceDesc withAlpha = { 0, 0, 0, TARROW_FORMAT_RGBA8888, TARROW_SURFACE_LOAD_ALPHA };
    CTarrowSurface* s = CTarrowSurface::New();
    if (!s || s->LoadFromPack(&owner, &pack, S(entry), 0, companion ? &withAlpha : nullptr) != TARROW_OK) {
        Delete(s);
        return nullptr;
    }
    return s;
}

void Checkerboard(CTarrowSurface* target, const CTarrowRect& r)
{
    // Cells are 8 pixels and the last ones are cut at the edge: a 250-pixel tile holds 31 full
    // cells and one of 2 pixels.
    for (int y = r.top; y < r.bottom; y += 8)
        for (int x = r.left; x < r.right; x += 8) {
            CTarrowRect cell = { x, y, x + 8 < r.right ? x + 8 : r.right, y + 8 < r.bottom ? y + 8 : r.bottom };
            // Each step adds exactly 8 to x + y, so the quotient changes by one and neighbouring
            // cells get different colours wherever the rectangle starts.
            target->Clear(((x + y) / 8) % 2 ? 0xFF4A4F5C : 0xFF6A707E, &cell);
        }
}

struct Tile {
    // Decoded while the packs are read and freed by Sheet once the tile is drawn. Tile has no
    // destructor, so copying one copies just the pointer.
    CTarrowSurface* image;
    std::string label, size;
};

int Sheet(const std::string& out, const std::vector<std::string>& packs, const std::string& fontPack,
          const std::string& fontName)
{
    // Sheet works in two passes. The first decodes the images and adds up the height, which must
    // be known before the sheet surface is created; the second draws and frees them. An unreadable
    // pack or image ends the run before anything is written.
    Font font;
    if (!fontPack.empty()) {
        CTarrowMediaPack pack;
        if (pack.Open(S(fontPack), CTarrowString()) != TARROW_OK || !font.Load(pack, fontName)) {
            fprintf(stderr, "tarrow-contact-sheet: cannot load the font %s of %s\n", fontName.c_str(),
                    fontPack.c_str());
            return 1;
        }
        // The pack can close here because drawing needs nothing but the glyph table and the page
        // surface.
        pack.Close();
    }
    struct Section {
        std::string title;
        std::vector<Tile> tiles;
    };
    std::vector<Section> sections;
    int height = kMargin;
    // (1280 - 12) / (250 + 12) gives 4 tiles per row.
    const int perRow = (kSheetWidth - kMargin) / (kTileWidth + kMargin);
    for (const std::string& path : packs) {
        CTarrowMediaPack pack;
        if (pack.Open(S(path), CTarrowString()) != TARROW_OK) {
            fprintf(stderr, "tarrow-contact-sheet: cannot open %s\n", path.c_str());
            return 1;
        }
        Section section;
        // Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole path becomes
        // the title.
        section.title = path.substr(path.rfind('/') + 1);
        for (int i = 0; i < pack.GetEntryCount(); i++) {
            const std::string name = Narrow(pack.GetEntry(i)->name);
            // Companions are left out because LoadImage already merges them into their main image.
            if (!(EndsWith(name, ".png") || EndsWith(name, ".jpg")) || name.find("_alpha.") != std::string::npos)
                continue;
            bool companion = false;
            CTarrowSurface* image = LoadImage(pack, name, companion);
            if (!image) {
                fprintf(stderr, "tarrow-contact-sheet: %s%s does not decode\n", path.c_str(), name.c_str());
                return 1;
            }
            char size[64];
            snprintf(size, sizeof size, "%d x %d%s", image->desc.width, image->desc.height,
                     companion ? ", alpha companion" : "");
            // Entry names begin with a slash, which the label drops.
            section.tiles.push_back({ image, name.substr(1), size });
        }
        pack.Close();
        // Rounds up, so 5 tiles at 4 per row need (5 + 3) / 4 = 2 rows.
        const int rows = ((int)section.tiles.size() + perRow - 1) / perRow;
        // Must agree with how y advances in the drawing loop. For 5 tiles this adds 28 + 2 * 218 +
        // 12 = 476; drawing moves 28 for the title, 218 at the row break and 230 after the last
        // row, also 476.
        height += kLabelHeight / 2 + rows * (kImageHeight + kLabelHeight + kMargin) + kMargin;
        sections.push_back(section);
    }
    CTarrowSurface* sheet = NewSurface(kSheetWidth, height, 0xFF0F1526);
    if (!sheet) return 1;
    int y = kMargin;
    for (Section& section : sections) {
        font.Draw(sheet, kMargin, y, section.title, 0xFF8A1F);
        y += kLabelHeight / 2;
        for (size_t i = 0; i < section.tiles.size(); i++) {
            const int column = (int)(i % perRow);
            // The test on i keeps the first tile on the row that follows the title.
            if (i > 0 && column == 0) y += kImageHeight + kLabelHeight + kMargin;
            const int x = kMargin + column * (kTileWidth + kMargin);
            CTarrowSurface* image = section.tiles[i].image;
            const int w = image->desc.width, h = image->desc.height;
            // Images larger than the tile shrink by the tighter of the two ratios, tiny ones grow
            // six times and the rest keep their size. A 1024 x 512 image gets 250 / 1024 rather
            // than 150 / 512 and becomes 250 x 125; a 16 x 16 one becomes 96 x 96.
            float scale = 1.0f;
            if (w > kTileWidth || h > kImageHeight)
                scale = (float)kTileWidth / w < (float)kImageHeight / h ? (float)kTileWidth / w : (float)kImageHeight / h;
            else if (w <= 16 && h <= 16)
                scale = 6.0f;
            const int dw = (int)(w * scale), dh = (int)(h * scale);
            CTarrowRect box = { x, y, x + kTileWidth, y + kImageHeight };
            Checkerboard(sheet, box);
            // Centres the scaled image in the tile: one of 250 x 125 starts at the tile's left
            // edge, 12 pixels down.
            CTarrowRect dst = { x + (kTileWidth - dw) / 2, y + (kImageHeight - dh) / 2, 0, 0 };
            dst.right = dst.left + dw;
            dst.bottom = dst.top + dh;
            DrawScaled(sheet, dst, image, nullptr);
            font.Draw(sheet, x, y + kImageHeight + 2, section.tiles[i].label, 0xFFFFFF);
            // Name and size share the 56 pixels of label space, with a 2-pixel gap above, so both
            // lines fit up to a line height of 27.
            font.Draw(sheet, x, y + kImageHeight + 2 + font.lineHeight, section.tiles[i].size, 0xB9C6E4);
            Delete(image);
        }
        y += kImageHeight + kLabelHeight + kMargin * 2;
    }
    const int result = sheet->SaveToFile(S(out));
    Delete(sheet);
    if (result != TARROW_OK) fprintf(stderr, "tarrow-contact-sheet: cannot write %s\n", out.c_str());
    return result == TARROW_OK ? 0 : 1;
}

// Rounds as the title screen does: floor(v + 0.5).
int Round(float v) { return (int)(v + 0.5f); }

// Returns 0 on success, like an exit code. LayoutPreview also calls it to make the picture behind
// a layout.
int Title(const std::string& out, const std::string& path)
{
    const int W = 800, H = 480;
    CTarrowMediaPack pack;
    if (pack.Open(S(path), CTarrowString()) != TARROW_OK) return 1;
    bool companion = false;
    CTarrowSurface* background = LoadImage(pack, "/background-horizontal.jpg", companion);
    CTarrowSurface* title = LoadImage(pack, "/title.jpg", companion);
    CTarrowSurface* screen = NewSurface(W, H, 0xFF000000);
    // The three surfaces are checked together so that a failure of any one still reaches the
    // deletes below.
    int result = background && title && screen ? TARROW_OK : TARROW_ERR_FORMAT;
    if (result == TARROW_OK) {
        const float w = (float)background->desc.width, h = (float)background->desc.height;
        // Picks the larger factor so the background covers the screen and keeps its proportions.
        // For 1024 x 600, 1.28 >= 1.25 selects 480 / 600 = 0.8, giving 819 x 480, with the extra
        // width split between the sides.
        const float scale = w / W >= h / H ? H / h : W / w;
        const int dw = Round(scale * w), dh = Round(scale * h);
        const CTarrowRect cover = { Round(W * 0.5f - dw * 0.5f), Round(H * 0.5f - dh * 0.5f), 0, 0 };
        CTarrowRect dst = { cover.left, cover.top, cover.left + dw, cover.top + dh };
        screen->StretchBlit(&dst, background, nullptr, 0);
        screen->Blit((W - title->desc.width) / 2, (H - title->desc.height) / 2, title, nullptr,
                     TARROW_BLIT_PREMULTIPLIED);
        result = screen->SaveToFile(S(out));
    }
    Delete(background);
    Delete(title);
    Delete(screen);
    pack.Close();
    return result == TARROW_OK ? 0 : 1;
}


// Previews of layouts: the builder's placement rules for the elements used here.
struct Preview {
    // Searched in order by PackWith. LayoutPreview opens, closes and deletes them; Preview has no
    // destructor, and the same goes for fonts and target.
    std::vector<CTarrowMediaPack*> packs;
    // Cache by name. A font that failed to load is stored as null, so it is reported once and not
    // tried again.
    std::map<std::string, Font*> fonts;
    std::map<std::string, std::string> texts;
    // Holds 1 for --show and 0 for --hide. An element without an entry follows its own $display
    // value.
    std::map<std::string, int> visible;
    // Pixel positions measured from the parent's corner, replacing both the layout's position and
    // its alignment.
    std::map<std::string, std::pair<int, int>> places;
    CTarrowSurface* target = nullptr;
    int W = 800, H = 480;

    CTarrowMediaPack* PackWith(const std::string& name)
    {
        // The first pack holding the name wins. An entry of size 0 counts as absent.
        for (CTarrowMediaPack* p : packs)
            if (p->Find(S("/" + name), 0) > 0) return p;
        return nullptr;
    }

    const Font* FontNamed(const std::string& name)
    {
        if (!fonts.count(name)) {
            Font* f = new Font();
            CTarrowMediaPack* p = PackWith(name + ".fnt");
            if (!p || !f->Load(*p, name + ".fnt")) {
                fprintf(stderr, "tarrow-contact-sheet: no font %s\n", name.c_str());
                delete f;
                f = nullptr;
            }
            fonts[name] = f;
        }
        return fonts[name];
    }

    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    static int RoundAway(float v) { return (int)(v < 0 ? v - 0.5f : v + 0.5f); }

    void Element(CTarrowXMLDataNode* e, int ox, int oy)
    {
        const std::string name = e->GetString("$name", "");
        int shown = e->GetInt("$display", 1);
        // Looks with count first, since visible[name] on a missing name would insert a 0 and hide
        // the element.
        if (visible.count(name)) shown = visible[name];
        // Returning here also skips Children, so hiding an element hides everything inside it.
        if (!shown) return;
        // Sizes are fractions of the full 800 x 480 area, not of the parent, and are rounded,
        // while positions below are truncated: 99.6 gives a width of 100 but a left of 99.
        const int w = RoundAway(W * e->GetFloat("size/$w", 0.0f)), h = RoundAway(H * e->GetFloat("size/$h", 0.0f));
        int left = (int)(W * e->GetFloat("position/$x", 0.0f)), top = (int)(H * e->GetFloat("position/$y", 0.0f));
        // The horizontal alignment is read from $v and the vertical one from $h. Centring is
        // worked out against the full area, before the parent's offset is added.
        const std::string hv = e->GetString("align/$v", ""), vv = e->GetString("align/$h", "");
        if (hv == "center") left = (W - w) / 2;
        if (vv == "middle") top = (H - h) / 2;
        if (places.count(name)) {
            left = places[name].first;
            top = places[name].second;
        }
        // Added last, so aligned and placed positions move with the parent too. A $x of 0.25 gives
        // 200, and inside a parent at 100 the element lands at 300.
        left += ox;
        top += oy;
        const char* path = e->GetString("image/$path", nullptr);
        if (path) {
            CTarrowMediaPack* p = PackWith(path);
            bool companion = false;
            CTarrowSurface* image = p ? LoadImage(*p, std::string("/") + path, companion) : nullptr;
            if (image) {
                const int frames = e->GetInt("image/$frames_x", 1);
                // Draws the first frame of a horizontal strip: a 256-pixel image with 4 frames
                // uses columns 0 to 63. A frame count below 1 is treated as 1 to avoid dividing by
                // zero.
                CTarrowRect src = { 0, 0, image->desc.width / (frames > 0 ? frames : 1), image->desc.height };
                CTarrowRect dst = { left, top, left + w, top + h };
                DrawScaled(target, dst, image, &src);
                Delete(image);
            } else {
                // A missing image is reported but does not stop the preview; the element's text
                // and children are still drawn.
                fprintf(stderr, "tarrow-contact-sheet: no image %s\n", path);
            }
        }
        CTarrowXMLDataNode* text = e->FindChild("text");
        if (text && std::string(e->GetString("$type", "")) == "text") {
            const Font* font = FontNamed(text->GetString("$font", ""));
            std::string value = texts.count(name) ? texts[name] : text->GetString("$value", "");
            // Reads hexadecimal and keeps the low 24 bits, so eight digits such as "80ff8a1f" lose
            // their leading byte and give ff8a1f.
            const uint32_t colour = (uint32_t)strtoul(text->GetString("$color", "ffffff"), nullptr, 16) & 0xFFFFFF;
            const std::string align = text->GetString("$align", "");
            if (font) {
                std::vector<std::string> lines = text->GetInt("$multiline", 0) ? font->Wrap(value, w)
                                                                              : std::vector<std::string>{ value };
                int y = top;
                // Centres one line in the box: with h = 60 and a line height of 20, it starts 20
                // pixels below the top.
                if (align.find("middle") != std::string::npos) y = top + h / 2 - font->lineHeight / 2;
                for (const std::string& line : lines) {
                    int x = left;
                    // Horizontal alignment needs one of these exact values; with any other value
                    // the line starts at the left edge.
                    if (align == "center" || align == "center-middle") x = left + (w - font->Width(line)) / 2;
                    if (align == "right" || align == "right-middle") x = left + w - font->Width(line);
                    font->Draw(target, x, y, line, colour);
                    y += font->lineHeight;
                }
            }
        }
        // Children come after the element's own image and text, so they lie on top. They receive
        // the absolute corner as their origin.
        Children(e, left, top);
    }

    void Children(CTarrowXMLDataNode* node, int ox, int oy)
    {
        // Siblings are drawn in document order, later ones over earlier ones. Nodes with other
        // names, such as size or image, are skipped.
        for (CTarrowXMLDataNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
            if (!c->IsValue() && !strcmp(c->GetName(), "element")) Element(c, ox, oy);
    }
};

int LayoutPreview(int argc, char** argv)
{
    // Relies on main having checked that argc is at least 5.
    const std::string out = argv[2], dir = std::string(argv[3]) + "/", file = argv[4];
    Preview preview;
    bool overTitle = false;
    for (int i = 5; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--over-title") {
            overTitle = true;
            continue;
        }
        // The remaining options take a value. Usage errors return 2 at this stage, before any pack
        // is opened, so there is nothing to clean up.
        if (i + 1 >= argc) return 2;
        const std::string v = argv[++i];
        // Splits at the first '=', so a text may contain more of them: "name=a=b" sets name to
        // "a=b".
        const size_t eq = v.find('=');
        if (a == "--hide" || a == "--show") preview.visible[v] = a == "--show";
        else if (a == "--text" && eq != std::string::npos) preview.texts[v.substr(0, eq)] = v.substr(eq + 1);
        else if (a == "--place" && eq != std::string::npos)
            preview.places[v.substr(0, eq)] = { atoi(v.c_str() + eq + 1), atoi(strchr(v.c_str() + eq, ',') + 1) };
        else return 2;
    }
    // This order is also the lookup order of PackWith. All three packs must open for the preview
    // to go on.
    for (const char* name : { "vorllayouts.tpk", "vorlnotifications_480.tpk", "vorlfonts_480.tpk" }) {
        CTarrowMediaPack* p = new CTarrowMediaPack();
        if (p->Open(S(dir + name), CTarrowString()) != TARROW_OK) {
            fprintf(stderr, "tarrow-contact-sheet: cannot open %s%s\n", dir.c_str(), name);
            delete p;
            return 1;
        }
        preview.packs.push_back(p);
    }
    // Starts as a failure, so a missing layout, area or target falls through to the cleanup and
    // the error message without setting a code.
    int result = TARROW_ERR_NOT_FOUND;
    CTarrowMediaPack* holder = preview.PackWith(file);
    CTarrowXMLDataNode root;
    // PackWith returns just the pack, so the entry is looked up again for its size, directly
    // before the stream is shared and read.
    const int size = holder ? holder->Find(S("/" + file), 0) : 0;
    CTarrowFile entry;
    if (size > 0 && entry.Share(holder->GetStream()) == TARROW_OK) {
        root.Read(&entry, size);
        entry.Close();
        // Skips value nodes to reach the document's top element, whose "area" child holds the
        // elements to draw.
        CTarrowXMLDataNode* top = root.GetFirstChild();
        while (top && top->IsValue()) top = top->GetNextSibling();
        CTarrowXMLDataNode* area = top ? top->FindChild("area") : nullptr;
        if (overTitle) {
            // The title screen travels through a temporary PNG beside the output: Title writes it,
            // it is loaded back as the target, and it is removed even if that load fails.
            const std::string shot = out + ".title.png";
            if (Title(shot, dir + "title.tpk") == 0) {
                preview.target = CTarrowSurface::New();
                if (preview.target->LoadFromFile(&owner, S(shot), nullptr) != TARROW_OK) {
                    Delete(preview.target);
                    preview.target = nullptr;
                }
                remove(shot.c_str());
            }
        } else {
            preview.target = NewSurface(800, 480, 0xFF000000);
        }
        if (area && preview.target) {
            preview.Children(area, 0, 0);
            result = preview.target->SaveToFile(S(out));
        }
        root.Clear();
    }
    Delete(preview.target);
    // Entries for fonts that failed are null, which delete accepts.
    for (auto& f : preview.fonts) delete f.second;
    for (CTarrowMediaPack* p : preview.packs) {
        p->Close();
        delete p;
    }
    if (result != TARROW_OK) fprintf(stderr, "tarrow-contact-sheet: cannot draw %s\n", file.c_str());
    return result == TARROW_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Exit codes are 0 for success, 1 when something cannot be read, drawn or written, and 2 for
    // wrong usage.
    if (argc == 4 && !strcmp(argv[1], "--title")) return Title(argv[2], argv[3]);
    if (argc >= 5 && !strcmp(argv[1], "--layout")) return LayoutPreview(argc, argv);
    if (argc < 3) {
        fputs("usage: tarrow-contact-sheet OUT.png [--font PACK NAME.fnt] PACK...\n"
              "       tarrow-contact-sheet --title OUT.png TITLE_PACK\n"
              "       tarrow-contact-sheet --layout OUT.png DIR LAYOUT.xml [--over-title] [--text NAME=TEXT]\n"
              "                            [--hide NAME] [--show NAME] [--place NAME=X,Y]\n",
              stderr);
        return 2;
    }
    std::string fontPack, fontName;
    std::vector<std::string> packs;
    for (int i = 2; i < argc; i++) {
        // Takes the two arguments after it, and a later --font replaces an earlier one. It may
        // stand anywhere among the packs, whose order sets the order of the sections.
        if (!strcmp(argv[i], "--font") && i + 2 < argc) {
            fontPack = argv[++i];
            fontName = argv[++i];
        } else {
            packs.push_back(argv[i]);
        }
    }
    return Sheet(argv[1], packs, fontPack, fontName);
}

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
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowXMLDataNode.h"
#include "graphics/ITarrowSurfaceOwner.h"
#include "graphics/TarrowSurface.h"

namespace {

const int kSheetWidth = 1280;
const int kTileWidth = 250, kImageHeight = 150, kLabelHeight = 30, kMargin = 12;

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

std::string Narrow(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out += (char)s[i];
    return out;
}

bool EndsWith(const std::string& s, const char* tail)
{
    const size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// An RGBA surface of the given size, filled with one colour.
CTarrowSurface* NewSurface(int w, int h, uint32_t argb)
{
    CTarrowSurface* s = CTarrowSurface::New();
    CTarrowSurfaceDesc d = { w, h, 0, TARROW_FORMAT_RGBA8888, 0 };
    if (!s || s->Create(&owner, &d) != TARROW_OK) return nullptr;
    s->Clear(argb, nullptr);
    return s;
}

void Delete(CTarrowSurface* s)
{
    if (!s) return;
    s->Release();
    delete s;
}

// A bitmap font drawn from its page's coverage, enough for labels.
struct Font {
    struct Glyph {
        int x, y, w, h, xo, yo, advance;
    };
    Glyph glyphs[256] = {};
    int lineHeight = 0;
    CTarrowSurface* page = nullptr;

    bool Load(CTarrowMediaPack& pack, const std::string& name)
    {
        const int size = pack.Find(S("/" + name), 0);
        if (size <= 0) return false;
        CTarrowFile entry;
        if (entry.Share(pack.GetStream()) != TARROW_OK) return false;
        CTarrowXMLDataNode root;
        root.Read(&entry, size);
        entry.Close();
        CTarrowXMLDataNode* font = root.FindChild("font");
        CTarrowXMLDataNode* chars = font ? font->FindChild("chars") : nullptr;
        const char* file = font ? font->GetString("pages/page/$file", nullptr) : nullptr;
        lineHeight = font ? font->GetInt("common/$lineHeight", 0) : 0;
        for (CTarrowXMLDataNode* c = chars ? chars->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
            if (c->IsValue() || strcmp(c->GetName(), "char") != 0) continue;
            const int id = c->GetInt("$id", 0);
            if (id < 0 || id > 255) continue;
            glyphs[id] = { c->GetInt("$x", 0), c->GetInt("$y", 0), c->GetInt("$width", 0), c->GetInt("$height", 0),
                           c->GetInt("$xoffset", 0), c->GetInt("$yoffset", 0), c->GetInt("$xadvance", 0) };
        }
        root.Clear();
        if (!file || lineHeight <= 0) return false;
        page = CTarrowSurface::New();
        return page && page->LoadFromPack(&owner, &pack, S(file), 0, nullptr) == TARROW_OK;
    }

    // Draws the text with its top-left corner at (x, y), blended by coverage.
    void Draw(CTarrowSurface* target, int x, int y, const std::string& text, uint32_t rgb) const
    {
        if (!page) return;
        for (unsigned char ch : text) {
            const Glyph& g = glyphs[ch];
            for (int r = 0; r < g.h; r++)
                for (int c = 0; c < g.w; c++) {
                    const int tx = x + g.xo + c, ty = y + g.yo + r;
                    if (tx < 0 || ty < 0 || tx >= target->desc.width || ty >= target->desc.height) continue;
                    const uint32_t a = page->GetPixel(g.x + c, g.y + r) & 0xFF;
                    uint8_t* p = target->pixels + (size_t)ty * target->desc.pitch + (size_t)tx * 4;
                    const uint32_t src[3] = { (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255 };
                    for (int k = 0; k < 3; k++) p[k] = (uint8_t)((src[k] * a + p[k] * (255 - a)) / 255);
                }
            x += g.advance;
        }
    }
};

// Decodes an image entry, with its "_alpha" companion when the pack holds one.
CTarrowSurface* LoadImage(CTarrowMediaPack& pack, const std::string& entry, bool& companion)
{
    const size_t dot = entry.rfind('.');
    const std::string alpha = entry.substr(0, dot) + "_alpha" + entry.substr(dot);
    companion = pack.Find(S(alpha), 0) > 0;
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
    for (int y = r.top; y < r.bottom; y += 8)
        for (int x = r.left; x < r.right; x += 8) {
            CTarrowRect cell = { x, y, x + 8 < r.right ? x + 8 : r.right, y + 8 < r.bottom ? y + 8 : r.bottom };
            target->Clear(((x + y) / 8) % 2 ? 0xFF4A4F5C : 0xFF6A707E, &cell);
        }
}

struct Tile {
    CTarrowSurface* image;
    std::string label;
};

int Sheet(const std::string& out, const std::vector<std::string>& packs, const std::string& fontPack,
          const std::string& fontName)
{
    Font font;
    if (!fontPack.empty()) {
        CTarrowMediaPack pack;
        if (pack.Open(S(fontPack), CTarrowString()) != TARROW_OK || !font.Load(pack, fontName)) {
            fprintf(stderr, "tarrow-contact-sheet: cannot load the font %s of %s\n", fontName.c_str(),
                    fontPack.c_str());
            return 1;
        }
        pack.Close();
    }
    struct Section {
        std::string title;
        std::vector<Tile> tiles;
    };
    std::vector<Section> sections;
    int height = kMargin;
    const int perRow = (kSheetWidth - kMargin) / (kTileWidth + kMargin);
    for (const std::string& path : packs) {
        CTarrowMediaPack pack;
        if (pack.Open(S(path), CTarrowString()) != TARROW_OK) {
            fprintf(stderr, "tarrow-contact-sheet: cannot open %s\n", path.c_str());
            return 1;
        }
        Section section;
        section.title = path.substr(path.rfind('/') + 1);
        for (int i = 0; i < pack.GetEntryCount(); i++) {
            const std::string name = Narrow(pack.GetEntry(i)->name);
            if (!(EndsWith(name, ".png") || EndsWith(name, ".jpg")) || name.find("_alpha.") != std::string::npos)
                continue;
            bool companion = false;
            CTarrowSurface* image = LoadImage(pack, name, companion);
            if (!image) {
                fprintf(stderr, "tarrow-contact-sheet: %s%s does not decode\n", path.c_str(), name.c_str());
                return 1;
            }
            char size[64];
            snprintf(size, sizeof size, " %dx%d%s", image->desc.width, image->desc.height, companion ? " +alpha" : "");
            section.tiles.push_back({ image, name.substr(1) + size });
        }
        pack.Close();
        const int rows = ((int)section.tiles.size() + perRow - 1) / perRow;
        height += kLabelHeight + rows * (kImageHeight + kLabelHeight + kMargin) + kMargin;
        sections.push_back(section);
    }
    CTarrowSurface* sheet = NewSurface(kSheetWidth, height, 0xFF0F1526);
    if (!sheet) return 1;
    int y = kMargin;
    for (Section& section : sections) {
        font.Draw(sheet, kMargin, y, section.title, 0xFF8A1F);
        y += kLabelHeight;
        for (size_t i = 0; i < section.tiles.size(); i++) {
            const int column = (int)(i % perRow);
            if (i > 0 && column == 0) y += kImageHeight + kLabelHeight + kMargin;
            const int x = kMargin + column * (kTileWidth + kMargin);
            CTarrowSurface* image = section.tiles[i].image;
            const int w = image->desc.width, h = image->desc.height;
            float scale = 1.0f;
            if (w > kTileWidth || h > kImageHeight)
                scale = (float)kTileWidth / w < (float)kImageHeight / h ? (float)kTileWidth / w : (float)kImageHeight / h;
            else if (w <= 16 && h <= 16)
                scale = 6.0f;
            const int dw = (int)(w * scale), dh = (int)(h * scale);
            CTarrowRect box = { x, y, x + kTileWidth, y + kImageHeight };
            Checkerboard(sheet, box);
            CTarrowRect dst = { x + (kTileWidth - dw) / 2, y + (kImageHeight - dh) / 2, 0, 0 };
            dst.right = dst.left + dw;
            dst.bottom = dst.top + dh;
            sheet->StretchBlit(&dst, image, nullptr, TARROW_BLIT_PREMULTIPLIED | TARROW_BLIT_FILTER);
            font.Draw(sheet, x, y + kImageHeight + 2, section.tiles[i].label, 0xFFFFFF);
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

int Title(const std::string& out, const std::string& path)
{
    const int W = 800, H = 480;
    CTarrowMediaPack pack;
    if (pack.Open(S(path), CTarrowString()) != TARROW_OK) return 1;
    bool companion = false;
    CTarrowSurface* background = LoadImage(pack, "/background-horizontal.jpg", companion);
    CTarrowSurface* title = LoadImage(pack, "/title.jpg", companion);
    CTarrowSurface* screen = NewSurface(W, H, 0xFF000000);
    int result = background && title && screen ? TARROW_OK : TARROW_ERR_FORMAT;
    if (result == TARROW_OK) {
        const float w = (float)background->desc.width, h = (float)background->desc.height;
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && !strcmp(argv[1], "--title")) return Title(argv[2], argv[3]);
    if (argc < 3) {
        fputs("usage: tarrow-contact-sheet OUT.png [--font PACK NAME.fnt] PACK...\n"
              "       tarrow-contact-sheet --title OUT.png TITLE_PACK\n",
              stderr);
        return 2;
    }
    std::string fontPack, fontName;
    std::vector<std::string> packs;
    for (int i = 2; i < argc; i++) {
        if (!strcmp(argv[i], "--font") && i + 2 < argc) {
            fontPack = argv[++i];
            fontName = argv[++i];
        } else {
            packs.push_back(argv[i]);
        }
    }
    return Sheet(argv[1], packs, fontPack, fontName);
}

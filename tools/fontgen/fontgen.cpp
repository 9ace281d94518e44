// fontgen: bitmap fonts from TrueType fonts, rendered with FreeType.
//
//   fontgen fnt <font.ttf> <pixel size> <out.fnt> <out.png> [first-last ...]
//       A descriptor ("font/common", "font/pages", "font/chars") and one
//       greyscale PNG page (white coverage on black). The page's file name in
//       the descriptor is the PNG's name without folders. Default characters:
//       32-126 and 160-255.
//
//   fontgen builtin <font.ttf> <out.cpp>
//       The engine's built-in font: codes 32-255 without 127, 129, 141, 143, 144
//       and 157 (128-159 as in Windows-1252), a 128 x 128 greyscale atlas, line
//       height 10, written as C++ source defining TE_GetDefaultFontData.
//
// Codes above 127 are Latin-1 (and Windows-1252 in 128-159) characters.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

struct Glyph {
    int id;
    int x, y, width, height;
    int xoffset, yoffset, xadvance;
    std::vector<uint8_t> coverage;   // width x height
};

struct Atlas {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Unicode character of a code in 128-159 (Windows-1252); 0 where undefined.
uint32_t Windows1252(int code)
{
    static const uint16_t table[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,
        0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
        0x0153, 0, 0x017E, 0x0178,
    };
    if (code >= 128 && code < 160) return table[code - 128];
    return (uint32_t)code;
}

// Renders one code. Cells are cut to maxCell (0: no limit) and to the line
// (yoffset kept at 0 or below the top).
bool Render(FT_Face face, int code, int baseline, int maxCell, Glyph& g)
{
    uint32_t ch = Windows1252(code);
    g.id = code;
    g.x = g.y = g.width = g.height = g.xoffset = g.yoffset = g.xadvance = 0;
    if (!ch) return false;
    FT_UInt index = FT_Get_Char_Index(face, ch);
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g.xadvance = (int)((slot->advance.x + 32) >> 6);
    int left = slot->bitmap_left;
    int top = baseline - slot->bitmap_top;
    int cropTop = top < 0 ? -top : 0;
    int w = (int)bm.width, h = (int)bm.rows - cropTop;
    if (h < 0) h = 0;
    if (maxCell && w > maxCell) w = maxCell;
    if (maxCell && h > maxCell) h = maxCell;
    g.xoffset = left;
    g.yoffset = top + cropTop;
    g.width = w;
    g.height = h;
    g.coverage.assign((size_t)w * h, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) g.coverage[(size_t)y * w + x] = bm.buffer[(size_t)(y + cropTop) * bm.pitch + x];
    // Trim empty columns and rows so that blank glyphs (space) take no cell.
    bool any = false;
    for (uint8_t c : g.coverage) any = any || c != 0;
    if (!any) {
        g.width = g.height = 0;
        g.xoffset = g.yoffset = 0;
        g.coverage.clear();
    }
    return true;
}

// Shelf packing with one pixel between cells. False when the glyphs do not fit.
bool Pack(std::vector<Glyph>& glyphs, Atlas& atlas)
{
    atlas.pixels.assign((size_t)atlas.width * atlas.height, 0);
    int x = 0, y = 0, shelf = 0;
    for (Glyph& g : glyphs) {
        if (g.width == 0 || g.height == 0) continue;
        if (x + g.width > atlas.width) {
            x = 0;
            y += shelf + 1;
            shelf = 0;
        }
        if (y + g.height > atlas.height) return false;
        g.x = x;
        g.y = y;
        for (int r = 0; r < g.height; r++)
            memcpy(&atlas.pixels[(size_t)(y + r) * atlas.width + x], &g.coverage[(size_t)r * g.width], g.width);
        x += g.width + 1;
        if (g.height > shelf) shelf = g.height;
    }
    return true;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 3; i >= 0; i--) out.push_back((uint8_t)(v >> (8 * i)));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutU32(out, (uint32_t)data.size());
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, &out[start], (uInt)(out.size() - start));
    PutU32(out, (uint32_t)crc);
}

// 8-bit greyscale PNG without alpha.
bool EncodePNG(const Atlas& atlas, std::vector<uint8_t>& out)
{
    static const uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    out.assign(signature, signature + 8);
    std::vector<uint8_t> header;
    PutU32(header, (uint32_t)atlas.width);
    PutU32(header, (uint32_t)atlas.height);
    const uint8_t rest[5] = { 8, 0, 0, 0, 0 };   // depth 8, greyscale, deflate, filter 0, no interlace
    header.insert(header.end(), rest, rest + 5);
    PutChunk(out, "IHDR", header);

    std::vector<uint8_t> raw;
    for (int y = 0; y < atlas.height; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), atlas.pixels.begin() + (size_t)y * atlas.width,
                   atlas.pixels.begin() + (size_t)(y + 1) * atlas.width);
    }
    uLongf size = compressBound((uLong)raw.size());
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, raw.data(), (uLong)raw.size(), 9) != Z_OK) return false;
    packed.resize(size);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", std::vector<uint8_t>());
    return true;
}

bool WriteFile(const char* path, const std::string& text)
{
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes)
{
    return WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

bool OpenFace(FT_Library& library, FT_Face& face, const char* path, int pixels)
{
    if (FT_Init_FreeType(&library) != 0) return false;
    if (FT_New_Face(library, path, 0, &face) != 0) {
        fprintf(stderr, "fontgen: cannot open %s\n", path);
        return false;
    }
    if (FT_Set_Pixel_Sizes(face, 0, pixels) != 0) {
        fprintf(stderr, "fontgen: size %d not available\n", pixels);
        return false;
    }
    return true;
}

std::string BaseName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int MakeDescriptor(int argc, char** argv)
{
    const char* fontPath = argv[2];
    int pixels = atoi(argv[3]);
    if (pixels < 4 || pixels > 256) {
        fprintf(stderr, "fontgen: pixel size out of range\n");
        return 2;
    }
    std::vector<int> codes;
    if (argc > 6) {
        for (int i = 6; i < argc; i++) {
            int first = 0, last = 0;
            if (sscanf(argv[i], "%d-%d", &first, &last) != 2) last = first = atoi(argv[i]);
            for (int c = first; c <= last && c < 65536; c++)
                if (c >= 0) codes.push_back(c);
        }
    } else {
        for (int c = 32; c < 127; c++) codes.push_back(c);
        for (int c = 160; c < 256; c++) codes.push_back(c);
    }

    FT_Library library;
    FT_Face face;
    if (!OpenFace(library, face, fontPath, pixels)) return 1;
    const int ascender = (int)((face->size->metrics.ascender + 63) >> 6);
    const int lineHeight = (int)((face->size->metrics.height + 63) >> 6);
    std::vector<Glyph> glyphs;
    for (int code : codes) {
        Glyph g;
        if (FT_Get_Char_Index(face, Windows1252(code)) == 0 && code != 32) continue;
        if (Render(face, code, ascender, 0, g)) glyphs.push_back(g);
    }
    Atlas atlas;
    for (atlas.width = 64; atlas.width <= 4096; atlas.width *= 2) {
        atlas.height = atlas.width;
        if (Pack(glyphs, atlas)) break;
    }
    if (atlas.width > 4096) {
        fprintf(stderr, "fontgen: glyphs do not fit a 4096 x 4096 page\n");
        return 1;
    }

    std::string xml = "<?xml version=\"1.0\"?>\n<font>\n";
    char line[512];
    snprintf(line, sizeof(line), "  <info face=\"%s\" size=\"%d\"/>\n", face->family_name, pixels);
    xml += line;
    snprintf(line, sizeof(line),
             "  <common lineHeight=\"%d\" base=\"%d\" scaleW=\"%d\" scaleH=\"%d\" pages=\"1\"/>\n", lineHeight,
             ascender, atlas.width, atlas.height);
    xml += line;
    xml += "  <pages>\n    <page id=\"0\" file=\"" + BaseName(argv[5]) + "\"/>\n  </pages>\n";
    snprintf(line, sizeof(line), "  <chars count=\"%d\">\n", (int)glyphs.size());
    xml += line;
    for (const Glyph& g : glyphs) {
        snprintf(line, sizeof(line),
                 "    <char id=\"%d\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" xoffset=\"%d\" yoffset=\"%d\" "
                 "xadvance=\"%d\" page=\"0\"/>\n",
                 g.id, g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance);
        xml += line;
    }
    xml += "  </chars>\n</font>\n";

    std::vector<uint8_t> png;
    if (!EncodePNG(atlas, png) || !WriteFile(argv[4], xml) || !WriteFile(argv[5], png)) {
        fprintf(stderr, "fontgen: cannot write the output\n");
        return 1;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}

int MakeBuiltIn(char** argv)
{
    const int lineHeight = 10;
    const int pixels = 8;
    const int baseline = 8;   // two rows below it for descenders
    FT_Library library;
    FT_Face face;
    if (!OpenFace(library, face, argv[2], pixels)) return 1;
    std::vector<Glyph> glyphs;
    for (int code = 32; code < 256; code++) {
        if (code == 127 || code == 129 || code == 141 || code == 143 || code == 144 || code == 157) continue;
        Glyph g;
        Render(face, code, baseline, lineHeight, g);
        // Keep the cell on the line and the metrics in the font's small ranges.
        if (g.yoffset + g.height > lineHeight) g.height = lineHeight - g.yoffset;
        if (g.height <= 0) {
            g.height = 0;
            g.width = 0;
        }
        if (g.xoffset < -2) g.xoffset = -2;
        if (g.xoffset > 1) g.xoffset = 1;
        if (g.xadvance < 2) g.xadvance = 2;
        if (g.xadvance > 10) g.xadvance = 10;
        g.coverage.resize((size_t)g.width * g.height);   // rows keep their width: the cut is a prefix
        glyphs.push_back(g);
    }
    Atlas atlas;
    atlas.width = atlas.height = 128;
    if (!Pack(glyphs, atlas)) {
        fprintf(stderr, "fontgen: glyphs do not fit the 128 x 128 atlas\n");
        return 1;
    }
    std::vector<uint8_t> png;
    if (!EncodePNG(atlas, png)) return 1;

    std::string src;
    src += "// Generated by tools/fontgen from ";
    src += face->family_name;
    src += " ";
    src += face->style_name;
    src += " (";
    src += BaseName(argv[2]);
    src += "):\n//   fontgen builtin ";
    src += argv[2];
    src += " ";
    src += argv[3];
    src += "\n// Do not edit.\n\n";
    src += "#include \"graphics/TarrowBitmapFont.h\"\n\nnamespace {\n\n";
    char line[256];
    snprintf(line, sizeof(line), "const int glyphCount = %d;\nconst int lineHeight = %d;\n\n", (int)glyphs.size(),
             lineHeight);
    src += line;
    src += "// id, x, y, width, height, xoffset, yoffset, xadvance, page, reserved, index\n";
    src += "const CTarrowBitmapFont::SGlyph glyphs[glyphCount] = {\n";
    for (size_t i = 0; i < glyphs.size(); i++) {
        const Glyph& g = glyphs[i];
        snprintf(line, sizeof(line), "    { %d, %d, %d, %d, %d, %d, %d, %d, 0, 0, %d },\n", g.id, g.x, g.y, g.width,
                 g.height, g.xoffset, g.yoffset, g.xadvance, (int)i);
        src += line;
    }
    src += "};\n\n";
    snprintf(line, sizeof(line), "// %d x %d greyscale PNG, %d bytes.\nconst uint8_t image[%d] = {", atlas.width,
             atlas.height, (int)png.size(), (int)png.size());
    src += line;
    for (size_t i = 0; i < png.size(); i++) {
        src += i % 16 == 0 ? "\n    " : " ";
        snprintf(line, sizeof(line), "0x%02x,", png[i]);
        src += line;
    }
    src += "\n};\n\n}  // namespace\n\n";
    src += "void TE_GetDefaultFontData(const CTarrowBitmapFont::SGlyph** outGlyphs, int* outCount, int* outLineHeight,\n"
           "                           const uint8_t** outImage, int* outImageSize)\n{\n"
           "    *outGlyphs = glyphs;\n    *outCount = glyphCount;\n    *outLineHeight = lineHeight;\n"
           "    *outImage = image;\n    *outImageSize = (int)sizeof(image);\n}\n";
    if (!WriteFile(argv[3], src)) {
        fprintf(stderr, "fontgen: cannot write %s\n", argv[3]);
        return 1;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 6 && strcmp(argv[1], "fnt") == 0) return MakeDescriptor(argc, argv);
    if (argc == 4 && strcmp(argv[1], "builtin") == 0) return MakeBuiltIn(argv);
    fprintf(stderr,
            "usage: fontgen fnt <font.ttf> <pixel size> <out.fnt> <out.png> [first-last ...]\n"
            "       fontgen builtin <font.ttf> <out.cpp>\n");
    return 2;
}

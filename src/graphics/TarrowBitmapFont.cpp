/*
 * Draws text from glyph cells cut out of page images, either through OpenGL or straight into a
 * surface's pixels. A load fills the glyph records and page list from an XML descriptor or
 * built-in data, turns each page into a texture, checks the cells against the page sizes and then
 * builds the quads and the shader program. Measuring, wrapping and both drawing paths walk the
 * text alike, stepping over colour codes and looking up each character with FindGlyph. A load that
 * fails midway leaves its partial state in place until Release, which each load runs before
 * filling anything. The destructor frees nothing, so Release also has to come before deletion.
 */
#include "graphics/TarrowBitmapFont.h"

#include <new>
#include <stdlib.h>
#include <string.h>
#include <GLES2/gl2.h>

#include "core/TarrowMath.h"
#include "core/TarrowXMLDataNode.h"
#include "graphics/Tarrow3DVertexBuffer.h"
#include "graphics/TarrowPixelCodec.h"
#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "graphics/TarrowSurface.h"
#include "graphics/TarrowSurfaceOwner.h"

#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"

namespace {

// The offset arrives in clip space already; only the quad corner is scaled. DrawGL therefore
// repeats the same offset in all four vertices of a glyph.
const char fontVertexSource[] =
    "attribute mediump vec2 position;\tattribute mediump vec2 uv;\tattribute mediump vec2 offset;\t"
    "uniform mediump vec4 color;\tuniform mediump vec2 scale;\tvarying mediump vec2 texCoord;\t"
    "void main() {\tgl_Position = vec4(position.x * scale.x + offset.x, position.y * scale.y + offset.y, 0.0, 1.0);\t"
    "texCoord = uv;\t}";

// Used when pages are kept as coverage: the texture's alpha weights a colour that is already
// premultiplied.
const char fontCoverageSource[] =
    "precision mediump float;\tuniform mediump vec4 color;\tuniform sampler2D texture01;\t"
    "varying mediump vec2 texCoord;\t"
    "void main() {\tgl_FragColor = color * texture2D(texture01, texCoord).a;\t}";

// Used when pages keep their colours: the text colour contributes its alpha and nothing else.
const char fontColourSource[] =
    "precision mediump float;\tuniform mediump vec4 color;\tuniform sampler2D texture01;\t"
    "varying mediump vec2 texCoord;\t"
    "void main() {\tgl_FragColor = texture2D(texture01, texCoord) * color.a;\t}";

bool IsBreak(TarrowChar c) { return c == 10 || c == 13; }

// Index after a colour code that starts at i, never past the end of the text.
int SkipColourCode(int i, int length)
{
    // A code at the very end may be cut short, so the step is limited to the text length and the
    // loops end exactly there.
    int next = i + CTarrowBitmapFont::COLOR_CODE_LENGTH;
    return next < length ? next : length;
}

void ToPremultiplied(uint32_t argb, float out[4])
{
    // 0x80FF0000 has alpha 128 / 255 = 0.502 and gives (0.502, 0, 0, 0.502), the form that the
    // GL_ONE blend in DrawGL needs.
    float a = (float)(argb >> 24) / 255.0f;
    out[0] = (float)((argb >> 16) & 0xFF) / 255.0f * a;
    out[1] = (float)((argb >> 8) & 0xFF) / 255.0f * a;
    out[2] = (float)(argb & 0xFF) / 255.0f * a;
    out[3] = a;
}

}  // namespace

// The built-in font's glyph records, line height and page image (PNG).
void TE_GetDefaultFontData(const CTarrowBitmapFont::SGlyph** glyphs, int* glyphCount, int* lineHeight,
                           const uint8_t** image, int* imageSize);

CTarrowBitmapFont::CTarrowBitmapFont()
    : lineHeight(0), glyphCount(0), glyphs(nullptr), glyphTable(nullptr), glyphBuffer(nullptr),
      vertexShader(0), fragmentShader(0), program(0), positionLocation(0), uvLocation(0), offsetLocation(0),
      colorLocation(0), scaleLocation(0), scale(1.0f), keepColour(0)
{
}

CTarrowBitmapFont::~CTarrowBitmapFont()
{
}

CTarrowBitmapFont::SPage* CTarrowBitmapFont::GetPage(int index) const
{
    // Page numbers come from the descriptor and may be anything, so an index outside the list
    // gives null.
    return index >= 0 && index < pages.count ? (SPage*)pages.items[index] : nullptr;
}

// Loading

int CTarrowBitmapFont::LoadFromPack(ITarrowSurfaceOwner* app, CTarrowMediaPack* pack, const CTarrowString& name,
                                    int keep)
{
    if (!app || !pack || pack->GetEntryCount() == 0) return TARROW_ERR_ARGUMENT;
    int size = pack->Find(name, 0);
    if (size <= 0) return TARROW_ERR_ARGUMENT;
    // The old font goes only once the entry has been found, so a wrong name leaves it usable.
    Release();
    CTarrowFile entry;
    entry.Share(pack->GetStream());
    CTarrowXMLDataNode root;
    // The stream is shared with the pack, so the entry's size bounds the read.
    root.Read(&entry, size);
    entry.Close();
    int result = ParseDescriptor(&root);
    root.Clear();
    if (result != TARROW_OK) return result;
    result = LoadPages(app, pack, keep);
    if (result != TARROW_OK) return result;
    return CreateGlyphBuffers(app, keep);
}

int CTarrowBitmapFont::LoadFromFile(ITarrowSurfaceOwner* app, const CTarrowString& path, int keep)
{
    if (!app) return TARROW_ERR_ARGUMENT;
    CTarrowFile file;
    if (file.Open(path, 1) != TARROW_OK) return TARROW_ERR_OPEN;
    // As with packs, a file that cannot be opened leaves the old font in place.
    Release();
    CTarrowXMLDataNode root;
    root.Read(&file, 0);
    file.Close();
    int result = ParseDescriptor(&root);
    root.Clear();
    if (result != TARROW_OK) return result;
    result = LoadPages(app, nullptr, keep);
    if (result != TARROW_OK) return result;
    return CreateGlyphBuffers(app, keep);
}

int CTarrowBitmapFont::LoadDefault(ITarrowSurfaceOwner* app)
{
    if (!app) return TARROW_ERR_ARGUMENT;
    Release();
    const SGlyph* builtIn;
    int count, height, imageSize;
    const uint8_t* image;
    TE_GetDefaultFontData(&builtIn, &count, &height, &image, &imageSize);
    // The records are copied because BuildGlyphTable writes each record's index into it, and the
    // built-in ones are constant.
    glyphs = (SGlyph*)calloc(count, sizeof(SGlyph));
    if (!glyphs) return TARROW_ERR_MEMORY;
    memcpy(glyphs, builtIn, count * sizeof(SGlyph));
    glyphCount = count;
    BuildGlyphTable();

    SPage* page = new (std::nothrow) SPage();
    if (!page) return TARROW_ERR_MEMORY;
    // The name is a mere label here; the image comes from memory.
    page->name = CTarrowString("default_font_image.png");
    pages.Add(page);
    page->surface = CTarrowSurface::New();
    if (!page->surface) return TARROW_ERR_MEMORY;
    int result = page->surface->LoadFromMemory(app, image, imageSize, nullptr);
    if (result != TARROW_OK) return result;
    result = MakePageTexture(page->surface, page, 0);
    if (result != TARROW_OK) return result;
    // Needs the page's width and height, which MakePageTexture has just set.
    result = CheckGlyphs();
    if (result != TARROW_OK) return result;
    result = CreateGlyphBuffers(app, 0);
    lineHeight = (uint32_t)height;
    return result;
}

int CTarrowBitmapFont::ParseDescriptor(CTarrowXMLDataNode* root)
{
    if (!root) return TARROW_ERR_ARGUMENT;
    CTarrowXMLDataNode* chars = root->FindPath("font/chars");
    CTarrowXMLDataNode* pageList = root->FindPath("font/pages");
    CTarrowXMLDataNode* common = root->FindPath("font/common");
    if (!chars || !pageList || !common || !pageList->GetFirstChild()) return TARROW_ERR_NOT_FOUND;
    int height = common->GetInt("$lineHeight", 0);
    if (height <= 0) return TARROW_ERR_NOT_FOUND;
    lineHeight = (uint32_t)height;

    // Pages are numbered by their order in this list, and a glyph's page number indexes it. An
    // element without a file name is therefore added too, or the later pages would move down by
    // one.
    for (CTarrowXMLDataNode* n = pageList->GetFirstChild(); n; n = n->GetNextSibling()) {
        if (n->IsValue()) continue;
        SPage* page = new (std::nothrow) SPage();
        if (!page) return TARROW_ERR_MEMORY;
        const char* file = n->GetString("$file", nullptr);
        if (file) page->name = CTarrowString(file);
        pages.Add(page);
    }
    if (pages.count == 0) return TARROW_ERR_NOT_FOUND;

    int countAttr = chars->GetInt("$count", -1);
    // The declared count sizes the array, so it is bounded before allocating.
    if (countAttr <= 0 || countAttr > MAX_GLYPHS) return TARROW_ERR_FORMAT;
    free(glyphs);
    glyphs = (SGlyph*)calloc(countAttr, sizeof(SGlyph));
    if (!glyphs) return TARROW_ERR_MEMORY;
    glyphCount = countAttr;

    int filled = 0;
    // Further char elements than declared are ignored. If there are fewer, the remaining records
    // stay zero: an empty cell with id 0 on page 0, which passes the cell check.
    for (CTarrowXMLDataNode* n = chars->GetFirstChild(); n && filled < glyphCount; n = n->GetNextSibling()) {
        if (n->IsValue() || !n->GetName() || strcmp(n->GetName(), "char") != 0) continue;
        SGlyph& g = glyphs[filled++];
        g.id = n->GetInt("$id", 0);
        // A missing position or size becomes -1, which GlyphPage rejects, so the load fails in
        // CheckGlyphs.
        g.x = n->GetInt("$x", -1);
        g.y = n->GetInt("$y", -1);
        g.width = n->GetInt("$width", -1);
        g.height = n->GetInt("$height", -1);
        g.page = n->GetInt("$page", 0);
        g.xoffset = n->GetInt("$xoffset", 0);
        g.yoffset = n->GetInt("$yoffset", 0);
        g.xadvance = n->GetInt("$xadvance", 0);
    }
    // Has to follow the filling, as the table holds pointers into the glyph array.
    BuildGlyphTable();
    return TARROW_OK;
}

void CTarrowBitmapFont::BuildGlyphTable()
{
    delete[] glyphTable;
    // If this allocation fails the font still works: FindGlyph then searches the records one by
    // one.
    glyphTable = new (std::nothrow) SGlyph*[256]();
    for (int i = 0; i < glyphCount; i++) {
        // The index tells DrawGL where the glyph's quad lies in the vertex buffer.
        glyphs[i].index = i;
        int id = glyphs[i].id;
        // With duplicate ids the first record wins, the same one that the linear search would
        // find.
        if (glyphTable && id >= 0 && id < 256 && !glyphTable[id]) glyphTable[id] = &glyphs[i];
    }
}

CTarrowBitmapFont::SPage* CTarrowBitmapFont::GlyphPage(const SGlyph& g) const
{
    SPage* page = GetPage(g.page);
    if (!page || g.x < 0 || g.y < 0 || g.width < 0 || g.height < 0) return nullptr;
    // Summed in 64 bits, so large values cannot wrap. On a page 256 wide, a cell at x = 250 with
    // width 10 ends at 260 and is rejected.
    if ((int64_t)g.x + g.width > page->width || (int64_t)g.y + g.height > page->height) return nullptr;
    return page;
}

int CTarrowBitmapFont::CheckGlyphs() const
{
    // One bad cell refuses the whole font. Drawing checks again for each glyph, since a failed
    // load leaves its records behind.
    for (int i = 0; i < glyphCount; i++)
        if (!GlyphPage(glyphs[i])) return TARROW_ERR_FORMAT;
    return TARROW_OK;
}

int CTarrowBitmapFont::LoadPages(ITarrowSurfaceOwner* app, CTarrowMediaPack* pack, int keep)
{
    for (int i = 0; i < pages.count; i++) {
        SPage* page = GetPage(i);
        // Stored in the page before loading, so that Release frees the surface even if the load
        // fails.
        page->surface = CTarrowSurface::New();
        if (!page->surface) return TARROW_ERR_MEMORY;
        int result;
        if (pack) result = page->surface->LoadFromPack(app, pack, page->name, 0, nullptr);
        else result = page->surface->LoadFromFile(app, page->name, nullptr);
        if (result != TARROW_OK) return result;
        result = MakePageTexture(page->surface, page, keep);
        if (result != TARROW_OK) return result;
    }
    // Cells can be checked only now, when the sizes of all pages are known.
    return CheckGlyphs();
}

int CTarrowBitmapFont::MakePageTexture(CTarrowSurface* surface, SPage* page, int keep)
{
    if (!surface || !page) return TARROW_ERR_ARGUMENT;
    // The size is recorded for both kinds of texture; cell checks, texture coordinates and the
    // coverage map all use it.
    page->width = surface->GetWidth();
    page->height = surface->GetHeight();
    CTarrowGraphicsExt_GLES2::InvalidateCurrentState();
    if (keep) {
        int result = surface->MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0);
        if (result != TARROW_OK) return result;
        // This texture belongs to the surface. Release sees that both names are equal and leaves
        // the deletion to the surface.
        page->texture = surface->texture;
        glBindTexture(GL_TEXTURE_2D, page->texture);
    } else {
        size_t size = (size_t)page->width * page->height;
        uint8_t* map = new (std::nothrow) uint8_t[size ? size : 1];
        if (!map) return TARROW_ERR_MEMORY;
        for (int y = 0; y < page->height; y++)
            for (int x = 0; x < page->width; x++)
                map[(size_t)y * page->width + x] = (uint8_t)surface->GetPixel(x, y);
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        // Rows are packed without gaps. With an alignment of 4, a page 5 pixels wide would be read
        // in steps of 8 bytes, past the end of the map. The former value is put back afterwards.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, page->width, page->height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, map);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        delete[] map;
        // This texture belongs to the page itself, and Release deletes it.
        page->texture = name;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Pages of any size sample in OpenGL ES 2.0 only when clamped.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return TARROW_OK;
}

int CTarrowBitmapFont::CreateGlyphBuffers(ITarrowSurfaceOwner* app, int keep)
{
    (void)app;
    // Remembered so that RestoreAfterContextLoss rebuilds the same kind of textures and program.
    keepColour = keep ? 1 : 0;
    glyphBuffer = CTarrow3DVertexBuffer::New();
    if (!glyphBuffer) return TARROW_ERR_MEMORY;
    // Four vertices per glyph with x, y, u and v each, so glyph i starts at float i x 16.
    int result = glyphBuffer->Create(nullptr, nullptr, (uint32_t)glyphCount * 4, TARROW_VERTEX_XY_UV);
    if (result != TARROW_OK) return result;
    float* v = (float*)glyphBuffer->Lock(0);
    for (int i = 0; i < glyphCount; i++, v += 16) {
        const SGlyph& g = glyphs[i];
        const SPage* page = GetPage(g.page);
        // A page that is missing or has no width counts as 1 wide, which avoids a division by
        // zero.
        float pw = page && page->width > 0 ? (float)page->width : 1.0f;
        float ph = page && page->height > 0 ? (float)page->height : 1.0f;
        float u0 = (float)g.x / pw, u1 = (float)(g.x + g.width) / pw;
        float v0 = (float)g.y / ph, v1 = (float)(g.y + g.height) / ph;
        // Clip space is 2 units across, so sizes are doubled, and its y axis points up, so the
        // height is negative. An 8 x 10 cell gives 16 and -20.
        float w2 = 2.0f * (float)g.width, h2 = -2.0f * (float)g.height;
        // Corners run top left, bottom left, bottom right, top right; DrawGL's indices depend on
        // this order. For that cell at (16, 32) on a 128 x 64 page, u runs from 0.125 to 0.1875
        // and v from 0.5 to 0.65625.
        const float quad[16] = { 0, 0, u0, v0, 0, h2, u0, v1, w2, h2, u1, v1, w2, 0, u1, v0 };
        memcpy(v, quad, sizeof(quad));
    }
    glyphBuffer->Unlock();

    result = CTarrowGraphicsExt_GLES2::BuildProgram(fontVertexSource, keepColour ? fontColourSource : fontCoverageSource,
                                                    &vertexShader, &fragmentShader, &program);
    if (result != TARROW_OK) return result;
    CTarrowGraphicsExt_GLES2::InvalidateCurrentState();
    glUseProgram(program);
    // The sampler reads texture unit 0, the unit that DrawGL makes active.
    glUniform1i(glGetUniformLocation(program, "texture01"), 0);
    // Locations belong to this one program, so they are looked up again whenever it is rebuilt.
    positionLocation = glGetAttribLocation(program, "position");
    uvLocation = glGetAttribLocation(program, "uv");
    offsetLocation = glGetAttribLocation(program, "offset");
    scaleLocation = glGetUniformLocation(program, "scale");
    colorLocation = glGetUniformLocation(program, "color");
    glUseProgram(0);
    return TARROW_OK;
}

int CTarrowBitmapFont::RestoreAfterContextLoss(ITarrowSurfaceOwner* app)
{
    if (glyphBuffer) {
        // With the name at 0, Release does not delete it in the new context, where the same number
        // could belong to another buffer.
        glyphBuffer->buffer = 0;   // died with the old context
        glyphBuffer->Release();
        delete glyphBuffer;
        glyphBuffer = nullptr;
    }
    for (int i = 0; i < pages.count; i++) {
        SPage* page = GetPage(i);
        if (!page->surface) continue;
        page->surface->RestoreTexture();
        // The old name is dropped without deleting it, for the same reason. The new texture is
        // made from the page's surface, which is why surfaces stay loaded.
        page->texture = 0;
        MakePageTexture(page->surface, page, keepColour);
    }
    // Zeroed because these objects went with the context too; CreateGlyphBuffers builds new ones.
    vertexShader = fragmentShader = program = 0;
    return CreateGlyphBuffers(app, keepColour);
}

void CTarrowBitmapFont::Release()
{
    delete[] glyphTable;
    glyphTable = nullptr;
    free(glyphs);
    glyphs = nullptr;
    glyphCount = 0;
    for (int i = 0; i < pages.count; i++) {
        SPage* page = GetPage(i);
        delete[] page->alphaMap;
        // A texture that the surface also names is left to the surface, so that it is not deleted
        // twice.
        if (page->texture && (!page->surface || page->texture != page->surface->texture)) {
            GLuint name = page->texture;
            glDeleteTextures(1, &name);
        }
        if (page->surface) {
            page->surface->Release();
            delete page->surface;
        }
        delete page;
    }
    pages.RemoveAll();
    if (glyphBuffer) {
        glyphBuffer->Release();
        delete glyphBuffer;
        glyphBuffer = nullptr;
    }
    if (program) glDeleteProgram(program);
    if (vertexShader) glDeleteShader(vertexShader);
    if (fragmentShader) glDeleteShader(fragmentShader);
    // All pointers and names are reset, so a second call finds nothing to free. The line height
    // and the scale stay.
    program = vertexShader = fragmentShader = 0;
    keepColour = 0;
}

// Measuring

const CTarrowBitmapFont::SGlyph* CTarrowBitmapFont::FindGlyph(int code) const
{
    // For codes below 256 the table alone decides, and null means the font lacks the character.
    // Higher codes cost a search through all the records.
    if (code >= 0 && code < 256 && glyphTable) return glyphTable[code];
    for (int i = 0; i < glyphCount; i++)
        if (glyphs[i].id == code) return &glyphs[i];
    return nullptr;
}

int CTarrowBitmapFont::ParseColourCode(const CTarrowString& text, int index, uint32_t* colour)
{
    static const char prefix[] = "$COLOR=0x";
    const int length = text.GetLength();
    // The nine characters of the prefix must fit in the text; the digits after it may be fewer
    // than eight.
    if (index < 0 || index + 9 > length) return 0;
    for (int i = 0; i < 9; i++)
        if (text[index + i] != (TarrowChar)prefix[i]) return 0;
    uint32_t value = 0;
    // Reads up to eight hex digits and stops at the first other character. "$COLOR=0xFF00FF00"
    // gives 0xFF00FF00, opaque green; a lone "FF" gives 0x000000FF, whose alpha is 0.
    for (int i = index + 9; i < length && i < index + 17; i++) {
        TarrowChar c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        value = value << 4 | (uint32_t)digit;
    }
    if (colour) *colour = value;
    // The callers here only test this for non-zero and then move on with SkipColourCode.
    return 16;
}

int CTarrowBitmapFont::GetTextWidth(const CTarrowString& text) const
{
    const int length = text.GetLength();
    // The result is the widest line, so each break starts a new sum. Characters without a glyph
    // add nothing.
    int widest = 0, line = 0;
    for (int i = 0; i < length;) {
        if (ParseColourCode(text, i, nullptr)) {
            i = SkipColourCode(i, length);
            continue;
        }
        TarrowChar c = text[i++];
        if (IsBreak(c)) {
            line = 0;
            continue;
        }
        const SGlyph* g = FindGlyph(c);
        if (!g) continue;
        line += g->xadvance;
        if (line > widest) widest = line;
    }
    // Scaled once at the end, so rounding happens a single time: advances of 7, 7 and 8 at scale
    // 1.5 give 33.
    return (int)((float)widest * scale);
}

void CTarrowBitmapFont::WrapText(const CTarrowString& text, CTarrowString& out, const CTarrowRect& rect,
                                 int flags) const
{
    // Characters are replaced but never added or removed, so the output keeps the length of the
    // text.
    out = text;
    const int length = out.GetLength();
    const bool wrap = (flags & TARROW_TEXT_WRAP) != 0;
    int line = 0;
    // Index of the last blank in the current line, or -1 when there is no place to break.
    int candidate = -1;
    for (int i = 0; i < length;) {
        if (ParseColourCode(out, i, nullptr)) {
            i = SkipColourCode(i, length);
            continue;
        }
        TarrowChar c = out[i];
        if (IsBreak(c)) {
            if (!wrap) {
                // Without wrapping the text is one line, and a break is shown and measured as a
                // space.
                out.SetAt(i, ' ');
            } else {
                line = 0;
                candidate = -1;
                i++;
                continue;
            }
            c = ' ';
        }
        if (c == 9 || c == 32) candidate = i;
        const SGlyph* g = FindGlyph(c);
        if (g) {
            // Room 50 and advances of 10 for "aaa bbb": the first b ends at 50 and fits, the
            // second would end at 60. The blank at index 3 becomes a break and the scan resumes at
            // index 4.
            if (rect.left + (int)((float)(line + g->xadvance) * scale) <= rect.right) {
                line += g->xadvance;
            } else if (wrap && candidate >= 0) {
                out.SetAt(candidate, 10);
                i = candidate + 1;
                line = 0;
                // Each step back uses up its blank, so the scan cannot return to the same place
                // and the loop ends.
                candidate = -1;
                continue;
            }
        }
        // A word too long for the line has no blank to break at and simply runs past the edge.
        i++;
    }
}

void CTarrowBitmapFont::MeasureTextHeight(CTarrowRect& rect, const CTarrowString& text) const
{
    CTarrowString wrapped;
    // The rectangle's left, right and top are read; its bottom is replaced by the result.
    WrapText(text, wrapped, rect, TARROW_TEXT_WRAP);
    const int step = GetLineHeight();
    const int length = wrapped.GetLength();
    int bottom = rect.top;
    for (int i = 0; i < length;) {
        if (ParseColourCode(wrapped, i, nullptr)) {
            i = SkipColourCode(i, length);
            continue;
        }
        // CR and LF each count, so a CR LF pair adds two lines, just as in drawing.
        if (IsBreak(wrapped[i])) bottom += step;
        i++;
    }
    // The last line has no break after it. With top 10, line height 20 and two breaks the bottom
    // is 10 + 40 + 20 = 70, and an empty text still takes one line.
    rect.bottom = bottom + step;
}

// Drawing

int CTarrowBitmapFont::DrawText(const CTarrowRect& rect, ITarrowGraphicsContext* gc, const CTarrowString& text,
                                uint32_t colour, int flags)
{
    if (text.IsEmpty() || !gc) return TARROW_OK;
    // Centring moves the left and top edges of this copy while right and bottom stay: a text 40
    // wide in 0 to 100 starts at 50 - 20 = 30.
    CTarrowRect r = rect;
    // In 64 bits (a rectangle of ints spans up to 2^32 - 1), the corner kept in the int range.
    if (flags & TARROW_BLIT_CENTER_X)
        r.left = TE_SaturateInt((int64_t)rect.left + (((int64_t)rect.right - rect.left) >> 1) -
                                GetTextWidth(text) / 2);
    if (flags & TARROW_BLIT_CENTER_Y)
        r.top = TE_SaturateInt((int64_t)rect.top + (((int64_t)rect.bottom - rect.top) >> 1) -
                               GetLineHeight() / 2);
    switch (gc->GetRendererType()) {
    case 0:
        // Renderer type 0 means that the context is itself a surface, which makes the cast valid.
        return DrawSoftware(r, static_cast<CTarrowSurface*>(gc), text, colour, flags);
    case 1: {
        const CTarrowRect& clip = gc->clip;
        // Compares the rectangle, not the text, with the clip. DrawGL does no clipping of its own,
        // so a text that touches the clip is drawn whole.
        if (r.right < clip.left || r.left > clip.right || r.bottom < clip.top || r.top > clip.bottom)
            return TARROW_OK;
        return DrawGL(r, gc, text, colour, flags);
    }
    default:
        return TARROW_OK;
    }
}

int CTarrowBitmapFont::DrawTextRelative(const CTarrowFloatRect& rect, ITarrowGraphicsContext* gc,
                                        const CTarrowString& text, uint32_t colour, int flags)
{
    if (!gc) return TARROW_ERR_ARGUMENT;
    CTarrowRect r = { gc->ToPixelX(rect.left), gc->ToPixelY(rect.top), gc->ToPixelX(rect.right),
                      gc->ToPixelY(rect.bottom) };
    return DrawText(r, gc, text, colour, flags);
}

int CTarrowBitmapFont::DrawTextAt(int x, int y, ITarrowGraphicsContext* gc, const CTarrowString& text,
                                  uint32_t colour, int flags)
{
    if (!gc) return TARROW_ERR_ARGUMENT;
    if (flags & TARROW_BLIT_CENTER_X) x = (gc->GetWidth() >> 1) - GetTextWidth(text) / 2;
    if (flags & TARROW_BLIT_CENTER_Y) y = (gc->GetHeight() >> 1) - GetLineHeight() / 2;
    // The position is already centred on the whole target; left in place, the flags would make
    // DrawText centre it again in the rectangle below.
    flags &= ~(TARROW_BLIT_CENTER_X | TARROW_BLIT_CENTER_Y);
    // Reaches two target sizes to the right and down, so text that starts somewhat off the left or
    // top edge still has room for its lines.
    CTarrowRect r = { x, y, x + 2 * gc->GetWidth(), y + 2 * gc->GetHeight() };
    return DrawText(r, gc, text, colour, flags);
}

int CTarrowBitmapFont::DrawTextAtRelative(const float pos[2], ITarrowGraphicsContext* gc,
                                          const CTarrowString& text, uint32_t colour, int flags)
{
    if (!gc || !pos) return TARROW_ERR_ARGUMENT;
    return DrawTextAt(gc->ToPixelX(pos[0]), gc->ToPixelY(pos[1]), gc, text, colour, flags);
}

int CTarrowBitmapFont::DrawGL(const CTarrowRect& rect, ITarrowGraphicsContext* gc, const CTarrowString& text,
                              uint32_t colour, int flags)
{
    if (pages.count == 0 || !glyphBuffer || !program) return TARROW_OK;
    float rgba[4];
    ToPremultiplied(colour, rgba);

    CTarrowGraphicsExt_GLES2::InvalidateCurrentState();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Source factor 1 fits the premultiplied colours that both fragment shaders put out.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program);
    glUniform4f(colorLocation, rgba[0], rgba[1], rgba[2], rgba[3]);
    // The vertices and indices come from arrays in memory. With a buffer bound, GL would take
    // their addresses as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glUniform2f(scaleLocation, gc->ToRelativeX(1) * scale, gc->ToRelativeY(1) * scale);

    // Six floats per vertex: corner x and y, u and v, then the glyph's offset x and y.
    float vertices[BATCH_GLYPHS * 4 * 6];
    uint16_t indices[BATCH_GLYPHS * 6];
    const GLsizei stride = 6 * sizeof(float);
    glEnableVertexAttribArray(positionLocation);
    glEnableVertexAttribArray(uvLocation);
    glEnableVertexAttribArray(offsetLocation);
    // The pointers can be set before the arrays are filled, because GL reads client memory at each
    // draw call. That is also why flush may reuse the arrays straight away.
    glVertexAttribPointer(positionLocation, 2, GL_FLOAT, GL_FALSE, stride, vertices);
    glVertexAttribPointer(uvLocation, 2, GL_FLOAT, GL_FALSE, stride, vertices + 2);
    glVertexAttribPointer(offsetLocation, 2, GL_FLOAT, GL_FALSE, stride, vertices + 4);
    glActiveTexture(GL_TEXTURE0);

    CTarrowString wrapped;
    WrapText(text, wrapped, rect, flags);
    int x0 = rect.left;
    if (flags & TARROW_TEXT_RIGHT) x0 = rect.right - GetTextWidth(wrapped);
    int pen = 0;
    int y = rect.top;
    // Locked with bit 0 because the quads are only read; Unlock then uploads nothing.
    const float* quads = (const float*)glyphBuffer->Lock(1);
    int batch = 0;
    uint32_t batchTexture = 0;
    // Draws the glyphs collected so far. Colour and texture hold for a whole draw call, so this
    // has to run before either changes.
    auto flush = [&]() {
        if (batch == 0) return;
        glBindTexture(GL_TEXTURE_2D, batchTexture);
        glDrawElements(GL_TRIANGLES, batch * 6, GL_UNSIGNED_SHORT, indices);
        batch = 0;
    };

    const int length = wrapped.GetLength();
    for (int i = 0; i < length;) {
        uint32_t code;
        if (ParseColourCode(wrapped, i, &code)) {
            flush();
            // The code replaces the alpha too and stays in force until the next code or the end of
            // the text.
            ToPremultiplied(code, rgba);
            glUniform4f(colorLocation, rgba[0], rgba[1], rgba[2], rgba[3]);
            i = SkipColourCode(i, length);
            continue;
        }
        TarrowChar c = wrapped[i++];
        if (IsBreak(c)) {
            if (flags & TARROW_TEXT_WRAP) {
                pen = 0;
                y += GetLineHeight();
            }
            continue;
        }
        const SGlyph* g = FindGlyph(c);
        if (!g) continue;
        // A glyph that fails the check (a failed load keeps it) only advances.
        const SPage* page = GlyphPage(*g);
        if (!page) {
            pen += g->xadvance;
            continue;
        }
        uint32_t texture = page->texture;
        // A batch also ends when its arrays are full.
        if ((batch > 0 && texture != batchTexture) || batch == BATCH_GLYPHS) flush();
        batchTexture = texture;
        // Maps the range 0 to 1 onto -1 to 1. The scale applies to the pen and the glyph's offset
        // but not to the start x0. With x0 = 200 and pen 20 on a target 800 wide, 2 x (0.25 +
        // 0.025) - 1 = -0.45.
        const float ox = 2.0f * (gc->ToRelativeX(x0) + gc->ToRelativeX(g->xoffset + pen) * scale) - 1.0f;
        // Subtracted from 1 because pixel rows count downwards while clip space points up.
        const float oy = 1.0f - 2.0f * (gc->ToRelativeY(y) + gc->ToRelativeY(g->yoffset) * scale);
        const float* src = quads + (size_t)g->index * 16;
        float* dst = vertices + batch * 24;
        for (int k = 0; k < 4; k++) {
            dst[6 * k + 0] = src[4 * k + 0];
            dst[6 * k + 1] = src[4 * k + 1];
            dst[6 * k + 2] = src[4 * k + 2];
            dst[6 * k + 3] = src[4 * k + 3];
            dst[6 * k + 4] = ox;
            dst[6 * k + 5] = oy;
        }
        uint16_t* idx = indices + batch * 6;
        // Vertex numbers are 16 bits wide, so BATCH_GLYPHS must not exceed 16384.
        const uint16_t base = (uint16_t)(batch * 4);
        // Two triangles, 0-1-2 and 0-2-3, share the diagonal from top left to bottom right.
        idx[0] = base;
        idx[1] = base + 1;
        idx[2] = base + 2;
        idx[3] = base;
        idx[4] = base + 2;
        idx[5] = base + 3;
        batch++;
        pen += g->xadvance;
    }
    // The last batch is still waiting when the text ends.
    flush();
    glyphBuffer->Unlock();
    glDisableVertexAttribArray(positionLocation);
    glDisableVertexAttribArray(uvLocation);
    glDisableVertexAttribArray(offsetLocation);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Blending, depth test and depth writing are set to fixed values here, not to what they were
    // before the call.
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glUseProgram(0);
    return TARROW_OK;
}

const uint8_t* CTarrowBitmapFont::GetCoverage(SPage* page)
{
    // The map is built on first use and kept in the page until Release. Without surface pixels the
    // result is null and the glyph is not drawn.
    if (page->alphaMap || !page->surface || !page->surface->pixels) return page->alphaMap;
    const int w = page->surface->GetWidth(), h = page->surface->GetHeight();
    // Cells were checked against the page size, so a surface of another size would make their
    // offsets wrong.
    if (w != page->width || h != page->height) return nullptr;
    page->alphaMap = new (std::nothrow) uint8_t[(size_t)w * h > 0 ? (size_t)w * h : 1];
    if (!page->alphaMap) return nullptr;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) page->alphaMap[(size_t)y * w + x] = (uint8_t)page->surface->GetPixel(x, y);
    return page->alphaMap;
}

int CTarrowBitmapFont::DrawSoftware(const CTarrowRect& rect, CTarrowSurface* surface, const CTarrowString& text,
                                    uint32_t colour, int flags)
{
    if (pages.count == 0) return TARROW_OK;
    const CTarrowRect& clip = surface->clip;
    const bool noClip = (flags & TARROW_BLIT_NOCLIP) != 0;
    if (!noClip && (rect.top >= clip.bottom || rect.left >= clip.right)) {
        surface->Unlock();
        return TARROW_OK;
    }
    CTarrowSurfaceDesc desc;
    uint8_t* pixels = (uint8_t*)surface->Lock(&desc, 0);
    const int format = surface->desc.format;
    if (!pixels || format < 1 || format > 7) {
        surface->Unlock();
        return TARROW_OK;
    }
    const int pitch = surface->desc.pitch;
    // Cells are cut to the clip (unless told otherwise) and always to the surface.
    const CTarrowRect surfaceBounds = { 0, 0, surface->GetWidth(), surface->GetHeight() };
    // Leaving out the clip still keeps the surface's own edges, so no pixel outside it is written.
    const CTarrowRect bounds = noClip ? surfaceBounds : clip.Intersect(surfaceBounds);
    const bool premultiplied = (flags & TARROW_BLIT_PREMULTIPLIED) != 0;
    const uint8_t* inverse = TE_OwnerInversePalette(surface->owner);
    // 16-bit formats: bits per channel and shifts of red, green, blue.
    static const int kBits[3][3] = { { 4, 4, 4 }, { 5, 5, 5 }, { 5, 6, 5 } };
    static const int kShifts[3][3] = { { 8, 4, 0 }, { 10, 5, 0 }, { 11, 5, 0 } };
    // Format 2 has 4 bits per channel, format 3 has 5, and format 4 has 5-6-5. The choice does not
    // matter to the other formats, which do not use these tables.
    const int layout = format == 2 ? 0 : (format == 3 ? 1 : 2);
    const int* bits = kBits[layout];
    const int* shifts = kShifts[layout];

    CTarrowString wrapped;
    WrapText(text, wrapped, rect, flags);
    int x0 = rect.left;
    if (flags & TARROW_TEXT_RIGHT) x0 = rect.right - GetTextWidth(wrapped);
    // The pen holds an absolute x here, unlike in DrawGL, where it starts at 0.
    int pen = x0;
    int top = rect.top;
    const int length = wrapped.GetLength();
    for (int i = 0; i < length;) {
        uint32_t code;
        if (ParseColourCode(wrapped, i, &code)) {
            colour = code;
            i = SkipColourCode(i, length);
            continue;
        }
        TarrowChar c = wrapped[i++];
        if (IsBreak(c)) {
            if (flags & TARROW_TEXT_WRAP) {
                pen = x0;
                top += GetLineHeight();
            }
            continue;
        }
        const SGlyph* g = FindGlyph(c);
        if (!g) continue;
        SPage* page = GlyphPage(*g);
        const uint8_t* coverage = page ? GetCoverage(page) : nullptr;
        const int cx = pen + g->xoffset, cy = top + g->yoffset;
        // Advanced before the tests below, so a glyph that cannot be drawn still leaves its gap.
        pen += g->xadvance;
        if (!coverage || format == 5) continue;
        // The cell is cut to the bounds. If nothing is left, the start is not below the end and
        // the loops do not run.
        const int x1 = cx > bounds.left ? cx : bounds.left;
        const int y1 = cy > bounds.top ? cy : bounds.top;
        const int x2 = cx + g->width < bounds.right ? cx + g->width : bounds.right;
        const int y2 = cy + g->height < bounds.bottom ? cy + g->height : bounds.bottom;
        const uint32_t alpha = colour >> 24;
        const uint32_t cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
        for (int py = y1; py < y2; py++) {
            // Skips the part cut off at the left and top: a cell at cx = -3 with x1 = 0 starts 3
            // texels into its row.
            const uint8_t* src = coverage + (size_t)(g->y + py - cy) * page->width + (g->x + x1 - cx);
            uint8_t* row = pixels + (size_t)py * pitch;
            for (int px = x1; px < x2; px++, src++) {
                const uint32_t cov = *src;
                if (cov == 0) continue;
                // The weight is out of 65536 and reaches at most 255 x 255 = 65025, so opaque
                // white over black gives 253.
                const uint32_t w = cov * alpha;
                if (premultiplied && w == 0) continue;
                // The two weights add up to 65536, so the sum stays within 32 bits for channels up
                // to 255.
                auto mix = [w](uint32_t fg, uint32_t bg) { return (w * fg + (65536 - w) * bg) >> 16; };
                if (format == 6 || format == 7) {
                    uint8_t* p = row + 4 * px;
                    // Format 7 has red in byte 0 and blue in byte 2; format 6 has them the other
                    // way round.
                    const int ri = format == 7 ? 0 : 2, bi = format == 7 ? 2 : 0;
                    if (premultiplied) {
                        p[ri] = (uint8_t)mix(cr, p[ri]);
                        p[1] = (uint8_t)mix(cg, p[1]);
                        p[bi] = (uint8_t)mix(cb, p[bi]);
                    } else {
                        // Without the premultiplied flag nothing is blended: a pixel with any
                        // coverage takes the plain colour.
                        p[ri] = (uint8_t)cr;
                        p[1] = (uint8_t)cg;
                        p[bi] = (uint8_t)cb;
                        p[3] = 0;
                    }
                } else if (format == 1) {
                    if (!inverse) continue;
                    // Palette indexes cannot be blended, so a pixel is drawn from half weight on:
                    // at alpha 255, coverage 129 gives 32895 and passes, 128 gives 32640 and does
                    // not.
                    if (premultiplied && w < 32768) continue;
                    row[px] = inverse[TE_InversePaletteIndex(colour)];
                } else {
                    uint16_t value;
                    memcpy(&value, row + 2 * px, 2);
                    const uint32_t fg[3] = { cr, cg, cb };
                    // When blending, bits outside the three channels keep their old value;
                    // otherwise they become 0.
                    uint32_t result = premultiplied ? value : 0;
                    for (int k = 0; k < 3; k++) {
                        const uint32_t mask = (1u << bits[k]) - 1;
                        uint32_t channel;
                        if (premultiplied) {
                            // Channels are widened to 8 bits for mixing and narrowed again. A
                            // 5-bit 31 becomes 248; black at weight 32640 turns it into 124,
                            // stored as 15.
                            const uint32_t bg = ((value >> shifts[k]) & mask) << (8 - bits[k]);
                            channel = mix(fg[k], bg) >> (8 - bits[k]);
                        } else {
                            channel = fg[k] >> (8 - bits[k]);
                        }
                        result = (result & ~(mask << shifts[k])) | (channel & mask) << shifts[k];
                    }
                    value = (uint16_t)result;
                    memcpy(row + 2 * px, &value, 2);
                }
            }
        }
    }
    surface->Unlock();
    return TARROW_OK;
}

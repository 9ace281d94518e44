#ifndef TARROW_GRAPHICS_TARROWBITMAPFONT_H
#define TARROW_GRAPHICS_TARROWBITMAPFONT_H

#include <stdint.h>
#include "core/TarrowTypes.h"
#include "core/TarrowID.h"
#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"
#include "graphics/TarrowGraphicsContext.h"
#include "graphics/TarrowRect.h"
#include "graphics/TarrowFloatRect.h"

class ITarrowSurfaceOwner;
class CTarrowMediaPack;
class CTarrowSurface;
class CTarrowXMLDataNode;
class CTarrow3DVertexBuffer;

// A bitmap font: glyph cells cut from page images, described by a ".fnt" XML
// descriptor ("font/common", "font/pages", "font/chars"). Measures, wraps and
// draws 16-bit text; CR and LF break lines, characters without a glyph are
// skipped, and "$COLOR=0x" followed by eight hex digits (0xAARRGGBB) changes the
// colour from there on. Draws through OpenGL ES with its own program, or into a
// software surface by blending glyph coverage.
//
// Text flags: TARROW_BLIT_CENTER_X / _Y, TARROW_TEXT_RIGHT, TARROW_TEXT_WRAP, and
// on software surfaces TARROW_BLIT_PREMULTIPLIED and TARROW_BLIT_NOCLIP.
//
// The destructor frees nothing but the page list's slots: owners call Release.
class CTarrowBitmapFont : public CTarrowID {
public:
    struct SGlyph {
        int32_t id;             // character code
        int32_t x, y;           // cell in the page image
        int32_t width, height;
        int32_t xoffset;        // cell position relative to the pen and the line top
        int32_t yoffset;
        int32_t xadvance;
        int32_t page;
        int32_t reserved;
        int32_t index;          // position in glyphs
    };

    struct SPage {
        CTarrowString name;
        uint8_t* alphaMap = nullptr;        // coverage for software drawing, made on first use
        int32_t width = 0, height = 0;
        CTarrowSurface* surface = nullptr;  // owned
        uint32_t texture = 0;               // the page's own coverage texture, or the surface's
    };

    enum { BATCH_GLYPHS = 32, COLOR_CODE_LENGTH = 17, MAX_GLYPHS = 65536 };

    CTarrowPtrList pages;           // SPage*, in descriptor order
    uint32_t lineHeight;
    int32_t glyphCount;
    SGlyph* glyphs;
    SGlyph** glyphTable;            // 256 entries by code, or null
    CTarrow3DVertexBuffer* glyphBuffer;
    uint32_t vertexShader, fragmentShader, program;
    int32_t positionLocation, uvLocation, offsetLocation;
    int32_t colorLocation, scaleLocation;
    float scale;
    int32_t keepColour;             // pages drawn in their own colours

    CTarrowBitmapFont();
    ~CTarrowBitmapFont() override;

    // Loading. 2 bad argument or descriptor not found, 8 descriptor element
    // missing or zero line height, 4 glyph count of 0 or less (or above
    // MAX_GLYPHS) or a glyph outside its page, 7 out of memory; failures of the
    // image loader, the vertex buffer and the program are passed on.
    int LoadFromPack(ITarrowSurfaceOwner* app, CTarrowMediaPack* pack, const CTarrowString& name, int keepColour);
    // Page images are opened as files by their names.
    int LoadFromFile(ITarrowSurfaceOwner* app, const CTarrowString& path, int keepColour);
    // The font built into the program.
    int LoadDefault(ITarrowSurfaceOwner* app);
    // Rebuilds textures, glyph quads and the program in a new OpenGL context.
    int RestoreAfterContextLoss(ITarrowSurfaceOwner* app);
    void Release();

    // Load steps, in this order.
    int ParseDescriptor(CTarrowXMLDataNode* root);
    int LoadPages(ITarrowSurfaceOwner* app, CTarrowMediaPack* pack, int keepColour);
    int CreateGlyphBuffers(ITarrowSurfaceOwner* app, int keepColour);
    int MakePageTexture(CTarrowSurface* surface, SPage* page, int keepColour);
    // Rebuilds glyphTable and every glyph's index.
    void BuildGlyphTable();
    // 4 when a glyph's page does not exist or its cell leaves the page.
    // Such a glyph is never drawn, also when a failed load kept it.
    int CheckGlyphs() const;

    void SetScale(float s) { scale = s; }
    float GetScale() const { return scale; }
    // Line height times scale, in pixels.
    int GetLineHeight() const { return (int)((float)lineHeight * scale); }

    // Widest line in pixels, colour codes skipped, times scale.
    int GetTextWidth(const CTarrowString& text) const;
    // out = text with lines broken at spaces and tabs to fit rect's width
    // (TARROW_TEXT_WRAP); without the flag CR and LF become spaces.
    void WrapText(const CTarrowString& text, CTarrowString& out, const CTarrowRect& rect, int flags) const;
    // rect.bottom = where the wrapped text ends.
    void MeasureTextHeight(CTarrowRect& rect, const CTarrowString& text) const;

    // Draws from rect's top-left corner. Colour 0xAARRGGBB.
    int DrawText(const CTarrowRect& rect, ITarrowGraphicsContext* gc, const CTarrowString& text, uint32_t colour,
                 int flags);
    int DrawTextRelative(const CTarrowFloatRect& rect, ITarrowGraphicsContext* gc, const CTarrowString& text,
                         uint32_t colour, int flags);
    int DrawTextAt(int x, int y, ITarrowGraphicsContext* gc, const CTarrowString& text, uint32_t colour, int flags);
    int DrawTextAtRelative(const float pos[2], ITarrowGraphicsContext* gc, const CTarrowString& text,
                           uint32_t colour, int flags);

    const SGlyph* FindGlyph(int code) const;
    // 16 when a colour code starts at index (callers skip COLOR_CODE_LENGTH
    // characters, or to the end of the text), else 0. The colour is read from the
    // hex digits that follow, up to eight.
    static int ParseColourCode(const CTarrowString& text, int index, uint32_t* colour);

private:
    int DrawGL(const CTarrowRect& rect, ITarrowGraphicsContext* gc, const CTarrowString& text, uint32_t colour,
               int flags);
    int DrawSoftware(const CTarrowRect& rect, CTarrowSurface* surface, const CTarrowString& text, uint32_t colour,
                     int flags);
    const uint8_t* GetCoverage(SPage* page);
    SPage* GetPage(int index) const;
    // The glyph's page when its cell lies inside it, else null.
    SPage* GlyphPage(const SGlyph& g) const;
};

#endif

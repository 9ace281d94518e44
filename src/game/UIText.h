#ifndef TARROW_GAME_UITEXT_H
#define TARROW_GAME_UITEXT_H

#include <stdint.h>

#include "core/TarrowString.h"
#include "core/TarrowVector2.h"

class CGameView;
class CTarrowBitmapFont;

// One line of text of the game in a bitmap font, centred on a relative
// position of the play area. Call Unload before deleting it.
class CUIText {
public:
    CUIText();
    virtual ~CUIText() {}

    // Keeps the view, takes the font (0 when there is none), sets text and colour; 1.
    int Load(CGameView* view, const CTarrowString& font, const CTarrowString& text, uint32_t colour);
    // Releases the font.
    void Unload();

    virtual void SetPosition(const CTarrowVector2& position);
    virtual void SetPosition(float x, float y);
    virtual const CTarrowVector2& GetPosition() const { return position; }
    // Width and height over the play area's width and height.
    virtual CTarrowVector2 GetRelativeSize() const;
    virtual void SetVisible(int on) { visible = on; }
    virtual int IsVisible() const { return visible; }
    virtual void SetColour(uint32_t argb) { colour = argb; }
    virtual uint32_t GetColour() const { return colour; }
    // Keeps a copy, measures it and places it again.
    virtual void SetText(const CTarrowString& text);
    virtual const CTarrowString& GetText() const { return text; }
    // Nothing when invisible or empty.
    virtual void Draw();

    const CTarrowVector2& GetScreenPosition() const { return screen; }
    const CTarrowVector2& GetSize() const { return size; }

private:
    void Place();

    CGameView* view;          // not owned
    CTarrowVector2 screen;    // top-left corner, pixels
    CTarrowVector2 position;  // relative
    CTarrowVector2 size;      // pixels
    CTarrowBitmapFont* font;  // held from the resource manager
    uint32_t colour;
    CTarrowString text;
    int visible;
};

#endif

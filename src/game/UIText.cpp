/*
 * Measures and draws a line of text around a centre point. Load takes the font before it sets the
 * text, because SetText can measure only with a font. SetText and SetPosition both recompute the
 * stored corner from which Draw builds its rectangle, so a changed play area takes effect at the
 * next such call.
 */
#include "game/UIText.h"

#include "game/GameView.h"
#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowGraphicsContext.h"
#include "ui/IWidgetResources.h"

CUIText::CUIText()
    : view(nullptr), screen(0.0f, 0.0f), position(0.0f, 0.0f), size(0.0f, 0.0f), font(nullptr), colour(0),
      visible(1)
{
}

int CUIText::Load(CGameView* gameView, const CTarrowString& fontName, const CTarrowString& value, uint32_t argb)
{
    view = gameView;
    if (!view || !view->resources) return 0;
    font = view->resources->GetFont(fontName);
    if (!font) return 0;
    SetText(value);
    SetColour(argb);
    return 1;
}

void CUIText::Unload()
{
    if (font && view && view->resources) view->resources->ReleaseFont(font);
    font = nullptr;
}

void CUIText::Place()
{
    if (view) screen = view->area.ToScreen(position, size);
}

void CUIText::SetPosition(const CTarrowVector2& p)
{
    position = p;
    Place();
}

void CUIText::SetPosition(float x, float y)
{
    SetPosition(CTarrowVector2(x, y));
}

CTarrowVector2 CUIText::GetRelativeSize() const
{
    if (!view || view->area.width <= 0 || view->area.height <= 0) return CTarrowVector2(0.0f, 0.0f);
    // Each axis has its own divisor, unlike CUIElement, which divides both by the base: 120 x 32
    // pixels in a 480 x 640 area gives 0.25 and 0.05.
    return CTarrowVector2(size.x / (float)view->area.width, size.y / (float)view->area.height);
}

void CUIText::SetText(const CTarrowString& value)
{
    text = value;
    if (font) size.Set((float)font->GetTextWidth(text), (float)font->GetLineHeight());
    Place();
}

void CUIText::Draw()
{
    if (!visible || text.GetLength() == 0 || !font || !view || !view->target) return;
    const CTarrowRect rect = { (int)screen.x, (int)screen.y, (int)(screen.x + size.x), (int)(screen.y + size.y) };
    font->DrawText(rect, view->target, text, colour, 0x80);
}

/*
 * Draws one frame of an image at a pixel corner worked out from a relative position. Load comes
 * first, as it supplies the view; SetImage then takes the surface and sets the frame size. Drawing
 * and both hit tests use the stored corner, so a changed play area shows only after the position
 * or image is set again.
 */
#include "game/UIElement.h"

#include "core/TarrowString.h"
#include "game/GameView.h"
#include "graphics/TarrowGraphicsContext.h"
#include "graphics/TarrowSurface.h"
#include "ui/IWidgetResources.h"

CUIElement::CUIElement()
    : view(nullptr), screen(0.0f, 0.0f), position(0.0f, 0.0f), size(0.0f, 0.0f), surface(nullptr),
      frameRect{ 0, 0, 0, 0 }, frameCount(0), columns(0), rows(0), frame(0), visible(1), opaque(0)
{
}

int CUIElement::Load(CGameView* gameView, const CTarrowString& image, int gridColumns, int gridRows)
{
    view = gameView;
    return SetImage(image, gridColumns, gridRows) == 1 ? 1 : 0;
}

void CUIElement::Unload()
{
    ReleaseImage();
}

void CUIElement::Place()
{
    if (view) screen = view->area.ToScreen(position, size);
}

void CUIElement::SetPosition(const CTarrowVector2& p)
{
    position = p;
    Place();
}

void CUIElement::SetPosition(float x, float y)
{
    SetPosition(CTarrowVector2(x, y));
}

CTarrowVector2 CUIElement::GetRelativeSize() const
{
    // Without a view or an updated area the divisor is 1 and the result is the size in pixels. A
    // 120 pixel wide frame on base 480 gives 0.25.
    const float base = view && view->area.base > 0 ? (float)view->area.base : 1.0f;
    return CTarrowVector2(size.x / base, size.y / base);
}

void CUIElement::SetFrame(int index)
{
    if (!surface || index < 0 || index > frameCount - 1) return;
    frame = index;
    surface->GetTileRect(index, &frameRect);
}

int CUIElement::SetImage(const CTarrowString& image, int gridColumns, int gridRows)
{
    if (!view || !view->resources) return 0;
    // The new surface is taken before the old one is released, so a failed lookup leaves the
    // element as it was.
    CTarrowSurface* next = view->resources->GetSurface(image, (CTarrowRect*)nullptr);
    if (!next) return 0;
    if (surface) view->resources->ReleaseSurface(surface);
    surface = next;
    columns = gridColumns;
    rows = gridRows;
    frameCount = gridColumns * gridRows;
    frame = 0;
    const int w = surface->GetWidth(), h = surface->GetHeight();
    frameRect = { 0, 0, w, h };
    size.Set((float)w, (float)h);
    // A 256 x 128 image in 4 columns and 2 rows gives frames of 64 x 64; a 1 x 1 grid keeps the
    // whole image as its frame.
    if ((gridColumns > 1 || gridRows > 1) && gridColumns > 0 && gridRows > 0) {
        size.Set((float)(w / gridColumns), (float)(h / gridRows));
        surface->SetTileSize(w / gridColumns, h / gridRows);
        SetFrame(0);
    }
    // The corner lies half a frame from the centre, so a new size moves it even when the position
    // is unchanged.
    Place();
    return 1;
}

void CUIElement::ReleaseImage()
{
    if (surface && view && view->resources) view->resources->ReleaseSurface(surface);
    // Cleared so that a second call releases nothing and Draw and the hit tests stop at their null
    // checks.
    surface = nullptr;
}

int CUIElement::HitTestRect(const CTarrowVector2& p) const
{
    return HitTestRect(p.x, p.y);
}

int CUIElement::HitTestRect(float x, float y) const
{
    if (!surface || !visible) return 0;
    return screen.x <= x && x <= screen.x + size.x && screen.y <= y && y <= screen.y + size.y ? 1 : 0;
}

int CUIElement::HitTestCircle(const CTarrowVector2& p, float radius) const
{
    return HitTestCircle(p.x, p.y, radius);
}

int CUIElement::HitTestCircle(float x, float y, float radius) const
{
    if (!surface || !visible) return 0;
    // Measured from the frame's centre; comparing squares saves the square root.
    const float dx = x - (screen.x + size.x * 0.5f), dy = y - (screen.y + size.y * 0.5f);
    return dx * dx + dy * dy < radius * radius ? 1 : 0;
}

void CUIElement::Draw()
{
    if (!surface || !visible || !view || !view->target) return;
    view->target->Blit((int)screen.x, (int)screen.y, surface, &frameRect, opaque ? 0 : 0x80);
}

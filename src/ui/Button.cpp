/*
 * Turns a captured press and release into OnClick or OnClickCancel and draws one of two looks.
 * OnPointerDown marks the button pressed, which by default widens hitRect through SetHitScale;
 * OnPointerUp judges the release against that rectangle and then takes the growth back. hitRect is
 * derived from the local rectangle and hitScale, so a change to either must be followed by
 * UpdateHitRect.
 */
#include "ui/Button.h"

#include <math.h>

#include "graphics/TarrowSurface.h"

WIDGET_DEFINE_TYPE(CButton, CImageWidget, "button")

CButton::CButton()
    : pressed(0), checked(0), clickOnlyInside(1), hitScale(1.0f), hitGrow(0.25f), hitRect{ 0, 0, 0, 0 }
{
}

int CButton::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    const int result = CImageWidget::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    pressed = 0;
    checked = 0;
    clickOnlyInside = 1;
    hitGrow = 0.25f;
    hitScale = 1.0f;
    SetTransparent(0);
    UpdateHitRect();
    return TARROW_OK;
}

void CButton::Release()
{
    // Left unbound, so an OnClick after the release calls nothing.
    onClick = CActionCallback();
    CImageWidget::Release();
}

void CButton::UpdateHitRect()
{
    GetLocalRect(&hitRect);
    if (hitScale == 1.0f) return;
    // Half of the extra size goes to each side: scale 1.25 gives k = 0.125, so a width of 100 gets
    // dx = floor(13.0) = 13 and spans -13..113. A scale below 1 makes k negative and shrinks the
    // rectangle.
    const float k = (1.0f - hitScale) * -0.5f;
    const int dx = (int)floorf(0.5f + (float)(hitRect.right - hitRect.left) * k);
    const int dy = (int)floorf(0.5f + (float)(hitRect.bottom - hitRect.top) * k);
    hitRect = { hitRect.left - dx, hitRect.top - dy, hitRect.right + dx, hitRect.bottom + dy };
}

void CButton::SetHitScale(float scale)
{
    hitScale = scale > 0.0f ? scale : 0.0f;
    UpdateHitRect();
}

void CButton::SetPressed(int on)
{
    if (on) {
        // A repeated press must not add hitGrow twice, as the release takes it off once.
        if (pressed) return;
        pressed = 1;
        SetHitScale(hitScale + hitGrow);
    } else {
        if (!pressed) return;
        pressed = 0;
        SetHitScale(hitScale - hitGrow);
    }
}

int CButton::HitTest(int x, int y)
{
    return x >= hitRect.left && x <= hitRect.right && y >= hitRect.top && y <= hitRect.bottom ? 1 : 0;
}

void CButton::OnRectChanged(const CTarrowRect* oldRect, const CTarrowRect* newRect)
{
    CImageWidget::OnRectChanged(oldRect, newRect);
    UpdateHitRect();
}

void CButton::OnPointerDown(int button, int, int)
{
    if (button != 0) return;
    SetPressed(1);
    SetCapture(this);
}

void CButton::OnPointerUp(int button, int x, int y)
{
    if (button != 0) return;
    // 0 nothing, 1 click, 2 cancel; decided on the grown hit rectangle, run last.
    int outcome = 0;
    if (GetCapture() == this) {
        SetCapture(nullptr);
        outcome = !clickOnlyInside || HitTest(x, y) ? 1 : 2;
    }
    // With the default growth, a release at x = 110 on a button 100 wide is a click; shrinking
    // before the test would turn it into a cancel.
    SetPressed(0);
    if (outcome == 1) OnClick();
    else if (outcome == 2) OnClickCancel();
}

void CButton::OnPointerCancel()
{
    SetPressed(0);
    OnClickCancel();
}

void CButton::OnClick() { onClick.Call(this); }

void CButton::OnClickCancel() {}

void CButton::GetLookRect(int lit, CTarrowRect* out)
{
    const int tiles = surface->tileColumns * surface->tileRows;
    // With fewer than two tiles both looks use the whole surface.
    if (tiles < 2) *out = { 0, 0, surface->GetWidth(), surface->GetHeight() };
    else surface->GetTileRect(lit % tiles, out);
}

int CButton::OnDraw(ITarrowGraphicsContext* gc, const CTarrowRect* screen)
{
    if (!surface) return TARROW_OK;
    CTarrowRect source;
    // Pressed 1 and checked 1 compare equal, so pressing a checked button shows frame 0.
    GetLookRect(pressed != checked ? 1 : 0, &source);
    if (imageFlags == 0) return gc->Blit(screen->left, screen->top, surface, &source, TARROW_BLIT_PREMULTIPLIED);
    // Stretching wins when both flags are set.
    if (imageFlags & FLAG_STRETCH) return gc->StretchBlit(screen, surface, &source, TARROW_BLIT_PREMULTIPLIED);
    if (imageFlags & FLAG_KEEP_ASPECT) {
        const int tw = source.right - source.left, th = source.bottom - source.top;
        CTarrowRect dst = *screen;
        if (surface->GetWidth() > 0 && surface->GetHeight() > 0 && th > 0 &&
            dst.FitAspect((float)tw / (float)th, 0.5f))
            return gc->StretchBlit(&dst, surface, &source, TARROW_BLIT_PREMULTIPLIED);
    }
    // Reached with nothing drawn when the aspect cannot be fitted or neither flag is set; that
    // still counts as success.
    return TARROW_OK;
}

void CButton::CopyFrom(CWidget* source)
{
    CImageWidget::CopyFrom(source);
    CButton* other = source && source != this && source->IsKindOf(GetClassType()) ? (CButton*)source : nullptr;
    if (other) {
        checked = other->checked;
        onClick = other->onClick;
        clickOnlyInside = other->clickOnlyInside;
        hitScale = other->hitScale > 0.0f ? other->hitScale : 0.0f;
    }
    UpdateHitRect();
}

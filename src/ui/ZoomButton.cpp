/*
 * Runs the press animation from one timer: above duration the button is held, between 0 and
 * duration it springs back, and at 0 it rests. Pointer and click handlers set the timer, OnUpdate
 * turns it into a zoom, and OnDraw applies that zoom about the anchor.
 */
#include "ui/ZoomButton.h"

#include <math.h>

#include "graphics/TarrowSurface.h"

WIDGET_DEFINE_TYPE(CZoomButton, CButton, "zoom_button")

CZoomButton::CZoomButton() : speed(1.2f), duration(0.2f), timer(0.0f), zoom(1.0f), anchorX(0.5f), anchorY(0.5f) {}

int CZoomButton::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    const int result = CButton::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    anchorX = anchorY = 0.5f;
    speed = 1.2f;
    duration = 0.2f;
    ResetAnimation();
    return TARROW_OK;
}

void CZoomButton::ResetAnimation()
{
    timer = 0.0f;
    zoom = 1.0f;
}

void CZoomButton::OnPointerDown(int button, int x, int y)
{
    // One past duration marks the held state, which OnUpdate does not count down.
    if (button == 0) timer = duration + 1.0f;
    CButton::OnPointerDown(button, x, y);
}

void CZoomButton::OnClick()
{
    timer = duration;
    CButton::OnClick();
}

void CZoomButton::OnClickCancel()
{
    ResetAnimation();
    CButton::OnClickCancel();
}

int CZoomButton::OnUpdate(float dt)
{
    if (timer > duration) {
        zoom = 0.9f;
    } else if (timer > 0.0f) {
        // Uses the time left before this step. At speed 1.2 and timer 0.2 the squared cosine is
        // about 0.004, so the spring starts near 0.751.
        const float c = cosf(2.0f * (float)M_PI * speed * timer);
        timer -= dt;
        if (timer <= 0.0f) ResetAnimation();
        else zoom = 0.75f + 0.25f * c * c;
    }
    return CImageWidget::OnUpdate(dt);
}

int CZoomButton::OnDraw(ITarrowGraphicsContext* gc, const CTarrowRect* screen)
{
    if (!surface) return TARROW_OK;
    CTarrowRect source;
    const int animating = timer > 0.0f ? 1 : 0;
    // With checked at 0, a running timer and pressed cancel out to look 0, and either alone gives
    // look 1; checked at 1 swaps the two.
    GetLookRect((animating ^ (pressed ? 1 : 0)) != checked ? 1 : 0, &source);
    CTarrowRect dst = *screen;
    if (imageFlags & FLAG_KEEP_ASPECT) {
        const int tw = source.right - source.left, th = source.bottom - source.top;
        if (tw <= 0 || th <= 0 || !dst.FitAspect((float)tw / (float)th, 0.5f)) return TARROW_OK;
    }
    if (zoom != 1.0f) {
        const int w = dst.right - dst.left, h = dst.bottom - dst.top;
        // The anchor point stays fixed: width 100, anchor 0.5 and zoom 0.9 give left + 5 to left +
        // 95.
        const long ax = lroundf((float)w * anchorX), ay = lroundf((float)h * anchorY);
        dst = { (int)(dst.left + ax - lroundf((float)ax * zoom)), (int)(dst.top + ay - lroundf((float)ay * zoom)),
                (int)(dst.left + ax + lroundf((float)(w - ax) * zoom)),
                (int)(dst.top + ay + lroundf((float)(h - ay) * zoom)) };
    }
    gc->StretchBlit(&dst, surface, &source, TARROW_BLIT_PREMULTIPLIED);
    return TARROW_OK;
}

void CZoomButton::CopyFrom(CWidget* source)
{
    CButton::CopyFrom(source);
    if (source && source != this && source->IsKindOf(GetClassType())) {
        CZoomButton* other = (CZoomButton*)source;
        duration = other->duration;
        speed = other->speed;
    }
    // The copy starts at rest even if the source is in mid-animation.
    ResetAnimation();
}

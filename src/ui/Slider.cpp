/*
 * Turns presses, drags and timed steps into a clamped value and draws it as a knob over a track
 * image. Pointer positions pass through ValueAt to SetValue, which reports changes; OnUpdate feeds
 * SetValue too while a stepping state, put in through SetState, is active. A drag needs both the
 * capture and the DRAGGING state, taken at the press and given up at the release. Since the change
 * callback may delete the slider, the handlers call SetValue as their last use of it.
 */
#include "ui/Slider.h"

#include <math.h>

#include "graphics/TarrowSurface.h"
#include "ui/WidgetShares.h"

WIDGET_DEFINE_TYPE(CSlider, CWidget, "slider")

CSlider::CSlider()
    : state(IDLE), minimum(0.0f), maximum(1.0f), value(0.5f), knobWidth(0.1f), knobHeight(1.0f), grabOffset(0.0f),
      step(0.1f), orientation(0), track(nullptr), knob(nullptr)
{
}

int CSlider::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    const int result = CWidget::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    orientation = 0;
    // The pointers are only overwritten here; these lines free no image.
    track = knob = nullptr;
    knobWidth = 0.1f;
    knobHeight = 1.0f;
    minimum = 0.0f;
    maximum = 1.0f;
    step = 0.1f;
    value = 0.5f;
    state = IDLE;
    return TARROW_OK;
}

void CSlider::Release()
{
    // The images go back through resources, so this comes before the base releases.
    CWidgetShares::FreeSurface(resources, &track);
    CWidgetShares::FreeSurface(resources, &knob);
    CWidget::Release();
}

void CSlider::SetTrackSurface(CTarrowSurface* s) { CWidgetShares::SetSurface(resources, &track, s); }
void CSlider::SetKnobSurface(CTarrowSurface* s) { CWidgetShares::SetSurface(resources, &knob, s); }

// The minimum wins when the limits are crossed: with minimum 5 and maximum 2, a 3 becomes 2 and
// then 5.
void CSlider::SetValue(float v)
{
    float r = v < maximum ? v : maximum;
    if (!(r > minimum)) r = minimum;
    // Dragging or stepping against an end stops here, so the callback is not repeated.
    if (r == value) return;
    value = r;
    onValueChanged.Call(this);
}

// With width 101 and a range of 0 to 10, x = 50 gives 50 / 100 * 10 = 5. The result is not
// clamped: x = -20 gives -2, which SetValue brings back to 0.
int CSlider::ValueAt(int x, int y, float* out) const
{
    float p, length;
    if (orientation == 0) {
        p = (float)x;
        length = (float)GetWidth();
    } else if (orientation == 1) {
        p = (float)y;
        length = (float)GetHeight();
    } else {
        return 0;
    }
    *out = minimum + ((p + grabOffset) / (length - 1.0f)) * (maximum - minimum);
    return 1;
}

void CSlider::OnPointerMove(int, int x, int y)
{
    float v;
    if (GetCapture() == this && state == DRAGGING && ValueAt(x, y, &v)) SetValue(v);
}

void CSlider::OnPointerDown(int button, int x, int y)
{
    if (button != 0) return;
    // The capture and the state both come before the call to OnPointerMove, which ignores the
    // point without them.
    SetCapture(this);
    if (orientation != 0 && orientation != 1) return;
    state = DRAGGING;
    grabOffset = 0.0f;
    OnPointerMove(button, x, y);
}

void CSlider::OnPointerUp(int, int x, int y)
{
    if (GetCapture() != this) return;
    // The state is settled before the last change is reported.
    float v;
    // The value must be read before the state goes back to IDLE.
    const int apply = state == DRAGGING && ValueAt(x, y, &v);
    state = IDLE;
    SetCapture(nullptr);
    if (apply) SetValue(v);
}

int CSlider::OnUpdate(float dt)
{
    // The base first: the change callback may delete the slider.
    const int r = CWidget::OnUpdate(dt);
    // With step 0.1 and dt 0.5 the value moves by 0.05. The stepping state stays on at the end of
    // the range.
    if (state == STEPPING_DOWN) SetValue(value - dt * step);
    else if (state == STEPPING_UP) SetValue(value + dt * step);
    return r;
}

int CSlider::OnDraw(ITarrowGraphicsContext* gc, const CTarrowRect* screen)
{
    const int r = CWidget::OnDraw(gc, screen);
    if (r != TARROW_OK) {
        WriteError(r);
        return r;
    }
    CTarrowRect saved;
    const int pushed = PushClip(gc, *screen, &saved);
    CTarrowRect tile;
    if (track) {
        track->GetTileRect(0, &tile);
        gc->StretchBlit(screen, track, &tile, TARROW_BLIT_PREMULTIPLIED);
    }
    // An empty range has no knob, which also keeps the division for t away from zero.
    if (minimum < maximum && IsEnabled() && knob) {
        const int W = screen->right - screen->left, H = screen->bottom - screen->top;
        const int kw = (int)floorf((float)W * knobWidth + 0.5f);
        const int kh = (int)floorf((float)H * knobHeight + 0.5f);
        const float t = (value - minimum) / (maximum - minimum);
        int left, top;
        if (orientation == 0) {
            // The knob travels W - kw, so it ends flush with the edge: W = 200, kw = 20 and t =
            // 0.25 put it 45 pixels in.
            left = screen->left + (int)((float)(W - kw) * t + 0.5f);
            top = screen->top + (int)((float)(H - kh) * 0.5f + 0.5f);
        } else {
            left = screen->left + (int)((float)(W - kw) * 0.5f + 0.5f);
            top = screen->top + (int)((float)(H - kh) * t + 0.5f);
        }
        const CTarrowRect dst = { left, top, left + kw, top + kh };
        knob->GetTileRect(0, &tile);
        gc->StretchBlit(&dst, knob, &tile, TARROW_BLIT_PREMULTIPLIED);
    }
    PopClip(gc, saved, pushed);
    return TARROW_OK;
}

void CSlider::CopyFrom(CWidget* source)
{
    CWidget::CopyFrom(source);
    if (!source || source == this || !source->IsKindOf(GetClassType())) return;
    CSlider* other = (CSlider*)source;
    minimum = other->minimum;
    maximum = other->maximum;
    // Assigned directly, so copying reports no change.
    value = other->value;
    knobWidth = other->knobWidth;
    knobHeight = other->knobHeight;
    step = other->step;
    orientation = other->orientation;
    onValueChanged = other->onValueChanged;
    SetTrackSurface(other->track);
    SetKnobSurface(other->knob);
}

/*
 * Draws the background through the image widget, then blits one of two images over it, cut to the
 * value. The setters clamp what they store, so OnDraw can use value and side directly. Both images
 * are taken and given back through CWidgetShares.
 */
#include "ui/ProgressBar.h"

#include <math.h>

#include "graphics/TarrowSurface.h"
#include "ui/WidgetShares.h"

WIDGET_DEFINE_TYPE(CProgressBar, CImageWidget, "progressbar")

namespace {

float Unit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Rounds to the nearest pixel: size 101 at 0.25 gives 25.75, floored to 25.
int Cut(int size, float v) { return (int)floorf(0.5f + (float)size * v); }

}

CProgressBar::CProgressBar() : progressSurface(nullptr), lowSurface(nullptr), value(0.0f), lowLimit(0.0f), side(0) {}

void CProgressBar::SetValue(float v) { value = Unit(v); }
void CProgressBar::SetLowLimit(float v) { lowLimit = Unit(v); }
void CProgressBar::SetSide(int s) { side = s < 0 ? 0 : (s > 3 ? 3 : s); }

void CProgressBar::SetProgressSurface(CTarrowSurface* s) { CWidgetShares::SetSurface(resources, &progressSurface, s); }
void CProgressBar::SetLowSurface(CTarrowSurface* s) { CWidgetShares::SetSurface(resources, &lowSurface, s); }

void CProgressBar::Release()
{
    CImageWidget::Release();
    CWidgetShares::FreeSurface(resources, &progressSurface);
    CWidgetShares::FreeSurface(resources, &lowSurface);
}

int CProgressBar::OnDraw(ITarrowGraphicsContext* gc, const CTarrowRect* screen)
{
    const int r = CImageWidget::OnDraw(gc, screen);
    if (r != TARROW_OK || value <= 0.0f) return r;
    // The comparison is strict, so a value equal to the limit shows the progress image, as does a
    // bar without a low image.
    CTarrowSurface* q = lowSurface && value < lowLimit ? lowSurface : progressSurface;
    if (!q) return r;
    const int w = screen->right - screen->left, h = screen->bottom - screen->top;
    const int W = q->GetWidth(), H = q->GetHeight();
    CTarrowRect dst, src;
    // Target and source are cut by the same fraction, so the image is uncovered and not squeezed.
    // At 0.25, a bar 200 wide and an image 100 wide give 50 and 25 pixels; from the right, the
    // source is 75 to 100.
    switch (side) {
    case 0:
        dst = { screen->left, screen->top, screen->left + Cut(w, value), screen->bottom };
        src = { 0, 0, Cut(W, value), H };
        break;
    case 1:
        dst = { screen->left, screen->top, screen->right, screen->top + Cut(h, value) };
        src = { 0, 0, W, Cut(H, value) };
        break;
    case 2:
        dst = { screen->right - Cut(w, value), screen->top, screen->right, screen->bottom };
        src = { W - Cut(W, value), 0, W, H };
        break;
    default:
        dst = { screen->left, screen->bottom - Cut(h, value), screen->right, screen->bottom };
        src = { 0, H - Cut(H, value), W, H };
        break;
    }
    gc->StretchBlit(&dst, q, &src, TARROW_BLIT_PREMULTIPLIED);
    return r;
}

void CProgressBar::CopyFrom(CWidget* source)
{
    CImageWidget::CopyFrom(source);
    if (!source || source == this || !source->IsKindOf(GetClassType())) return;
    CProgressBar* other = (CProgressBar*)source;
    // The setters give this bar its own hold on the images, which its Release gives back
    // separately from the source's.
    SetProgressSurface(other->progressSurface);
    SetLowSurface(other->lowSurface);
    value = other->value;
    lowLimit = other->lowLimit;
    side = other->side;
}

/*
 * Draws a surface, or one tile of it, into the widget's rectangle. OnUpdate advances a clock in
 * seconds, GetCurrentFrame divides it by the frame time to get a tile number, GetSourceRect turns
 * that into pixels unless an explicit source rectangle overrides it, and OnDraw blits the result.
 * The surface is a shared reference, taken and dropped through CWidgetShares with the resource
 * manager that Create received, so Create has to come before SetSurface.
 */
#include "ui/ImageWidget.h"

#include "graphics/TarrowSurface.h"
#include "ui/WidgetShares.h"

WIDGET_DEFINE_TYPE(CImageWidget, CWidget, "image")

CImageWidget::CImageWidget()
    : surface(nullptr), sourceRectInUse(0), sourceRect{ 0, 0, 0, 0 }, imageFlags(FLAG_STRETCH), frameTime(0.0f),
      clock(0.0f)
{
}

int CImageWidget::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    const int result = CWidget::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    sourceRectInUse = 0;
    SetTransparent(1);
    surface = nullptr;
    clock = 0.0f;
    frameTime = 0.0f;
    return TARROW_OK;
}

void CImageWidget::Release()
{
    CWidget::Release();
    // Runs after the base Release and still reads resources, so the base has to leave that pointer
    // in place.
    CWidgetShares::FreeSurface(resources, &surface);
}

void CImageWidget::SetSurface(CTarrowSurface* s)
{
    CWidgetShares::SetSurface(resources, &surface, s);
    if (frameTime > 0.0f) clock = 0.0f;
}

int CImageWidget::GetFrameCount()
{
    if (!surface) return 0;
    // A missing grid dimension counts as 1: a plain surface has one frame, and 4 columns with 0
    // rows give 4.
    const int columns = surface->tileColumns > 0 ? surface->tileColumns : 1;
    const int rows = surface->tileRows > 0 ? surface->tileRows : 1;
    return columns * rows;
}

int CImageWidget::GetCurrentFrame()
{
    if (frameTime <= 0.0f || !surface) return 0;
    const int count = GetFrameCount();
    // With 4 frames of 0.25 s, a clock of 1.3 gives 5, and 5 % 4 is frame 1. The modulo also
    // covers SetAnimationFrame being called with a frame past the end.
    return count > 0 ? (int)((unsigned)(clock / frameTime) % (unsigned)count) : 0;
}

void CImageWidget::SetSourceRect(const CTarrowRect* r)
{
    if (r) sourceRect = *r;
    sourceRectInUse = r ? 1 : 0;
}

int CImageWidget::GetSourceRect(CTarrowRect* out)
{
    if (sourceRectInUse) {
        *out = sourceRect;
        return 1;
    }
    if (!surface) return 0;
    surface->GetTileRect(GetCurrentFrame(), out);
    return 1;
}

int CImageWidget::OnUpdate(float dt)
{
    if (surface && frameTime > 0.0f && !(imageFlags & FLAG_NO_ANIMATION)) {
        const float cycle = (float)GetFrameCount() * frameTime;
        clock += dt;
        // The remainder is kept so that the rhythm does not drift: with a cycle of 1.0 s, 1.1
        // becomes 0.1. A step longer than a further cycle restarts at 0.
        if (clock > cycle) {
            clock -= cycle;
            if (clock > cycle) clock = 0.0f;
        }
    }
    return TARROW_OK;
}

int CImageWidget::OnDraw(ITarrowGraphicsContext* gc, const CTarrowRect* screen)
{
    if (!surface || surface->GetWidth() <= 0 || surface->GetHeight() <= 0) return TARROW_OK;
    CTarrowRect source;
    GetSourceRect(&source);
    if ((imageFlags & FLAG_ONSCREEN_ONLY) &&
        (screen->left < 0 || screen->top < 0 || screen->right > gc->GetWidth() || screen->bottom > gc->GetHeight()))
        return TARROW_OK;
    CTarrowRect saved;
    int pushed;
    if (imageFlags & FLAG_NO_CLIP) {
        saved = gc->clip;
        gc->SetClip(nullptr);
        pushed = 1;
    } else {
        pushed = PushClip(gc, *screen, &saved);
    }
    int result = TARROW_OK;
    if (imageFlags == 0) {
        result = gc->Blit(screen->left, screen->top, surface, &source, TARROW_BLIT_PREMULTIPLIED);
    } else if (imageFlags & FLAG_STRETCH) {
        CTarrowRect dst = *screen;
        if (imageFlags & FLAG_KEEP_ASPECT) {
            CTarrowRect tile;
            // The proportions come from tile 0, not from the source rectangle, so an explicit
            // source rectangle does not change the fitted shape.
            surface->GetTileRect(0, &tile);
            const int tw = tile.right - tile.left, th = tile.bottom - tile.top;
            if (tw > 0 && th > 0 && dst.FitAspect((float)tw / (float)th, 0.5f))
                result = gc->StretchBlit(&dst, surface, &source, TARROW_BLIT_PREMULTIPLIED);
        } else {
            result = gc->StretchBlit(&dst, surface, &source, TARROW_BLIT_PREMULTIPLIED);
        }
    }
    PopClip(gc, saved, pushed);
    return result;
}

void CImageWidget::CopyFrom(CWidget* source)
{
    CWidget::CopyFrom(source);
    CImageWidget* other = source && source != this && source->IsKindOf(GetClassType()) ? (CImageWidget*)source : nullptr;
    if (!other) return;
    sourceRect = other->sourceRect;
    sourceRectInUse = other->sourceRectInUse;
    frameTime = other->frameTime;
    imageFlags = other->imageFlags;
    SetSurface(other->GetSurface());
    // SetSurface rewinds only when there is a frame time, so the clock is reset here for the other
    // case.
    clock = 0.0f;
}

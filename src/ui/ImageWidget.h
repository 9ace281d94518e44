#ifndef TARROW_UI_IMAGEWIDGET_H
#define TARROW_UI_IMAGEWIDGET_H

#include "ui/Widget.h"

class CTarrowSurface;

// Shows one surface, or one frame of it: a surface with a tile grid is a strip
// of animation frames played at `frame time` seconds per frame. Transparent
// after Create: never a hit target itself, its children are.
//
// Flags: 0 draws unscaled at the top-left corner; FLAG_STRETCH into the
// rectangle (with FLAG_KEEP_ASPECT fitted and centred); FLAG_ONSCREEN_ONLY skips
// drawing while the rectangle hangs off the target; FLAG_NO_ANIMATION holds the
// frame; FLAG_NO_CLIP draws over the whole target. Other non-zero flags without
// FLAG_STRETCH draw nothing.
class CImageWidget : public CWidget {
public:
    enum {
        FLAG_STRETCH = 0x1,
        FLAG_ONSCREEN_ONLY = 0x2,
        FLAG_NO_ANIMATION = 0x4,
        FLAG_KEEP_ASPECT = 0x8,
        FLAG_NO_CLIP = 0x10
    };

    CImageWidget();

    WIDGET_DECLARE_TYPE()
    virtual CTarrowSurface* GetSurface() { return surface; }
    // A surface the resource manager does not hold is owned from then on.
    virtual void SetSurface(CTarrowSurface* s);

    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    void Release() override;
    CWidget* NewInstance() override { return new CImageWidget(); }
    int OnDraw(ITarrowGraphicsContext* gc, const CTarrowRect* screen) override;
    int OnUpdate(float dt) override;
    void CopyFrom(CWidget* source) override;

    void SetFrameTime(float seconds) { frameTime = seconds; }
    float GetFrameTime() const { return frameTime; }
    void SetFlags(int f) { imageFlags = f; }
    int GetFlags() const { return imageFlags; }
    // Clock = frame time x frame.
    void SetAnimationFrame(unsigned frame) { clock = frameTime * (float)frame; }
    void SetFrame(unsigned frame) { SetAnimationFrame(frame); }
    int GetCurrentFrame();
    int GetFrameCount();
    // Null stops using the source rectangle.
    void SetSourceRect(const CTarrowRect* r);
    // 1 with the rectangle drawn from; 0 without a surface.
    int GetSourceRect(CTarrowRect* out);
    float GetClock() const { return clock; }

protected:
    CTarrowSurface* surface;
    int sourceRectInUse;
    CTarrowRect sourceRect;
    int imageFlags;
    float frameTime;
    float clock;
};

#endif

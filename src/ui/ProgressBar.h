#ifndef TARROW_UI_PROGRESSBAR_H
#define TARROW_UI_PROGRESSBAR_H

#include "ui/ImageWidget.h"

// An image widget (the background) that draws over it a progress image cut to
// the value's fraction from one side (0 left, 1 top, 2 right, 3 bottom), or the
// low image instead while the value is below the low limit. Both images are
// held like the image widget's surface.
class CProgressBar : public CImageWidget {
public:
    CProgressBar();

    WIDGET_DECLARE_TYPE()
    void Release() override;
    CWidget* NewInstance() override { return new CProgressBar(); }
    int OnDraw(ITarrowGraphicsContext* gc, const CTarrowRect* screen) override;
    // The image widget's copy, the two images, value, limit and side.
    void CopyFrom(CWidget* source) override;

    // Clamped to 0..1.
    void SetValue(float v);
    float GetValue() const { return value; }
    void SetLowLimit(float v);
    float GetLowLimit() const { return lowLimit; }
    // Clamped to 0..3.
    void SetSide(int s);
    int GetSide() const { return side; }
    void SetProgressSurface(CTarrowSurface* s);
    CTarrowSurface* GetProgressSurface() const { return progressSurface; }
    void SetLowSurface(CTarrowSurface* s);
    CTarrowSurface* GetLowSurface() const { return lowSurface; }

protected:
    CTarrowSurface* progressSurface;
    CTarrowSurface* lowSurface;
    float value;
    float lowLimit;
    int side;
};

#endif

#ifndef TARROW_UI_SLIDER_H
#define TARROW_UI_SLIDER_H

#include "ui/Widget.h"

class CTarrowSurface;

// A value between a minimum and a maximum, shown as a knob on a track and set by
// pressing and dragging (pointer 0) along the track: the first pixel gives the
// minimum and the last the maximum. Every change calls onvaluechanged. The
// track and knob images are held like an image widget's surface.
class CSlider : public CWidget {
public:
    enum { IDLE = 0, DRAGGING = 1, STEPPING_DOWN = 2, STEPPING_UP = 3 };

    CSlider();

    WIDGET_DECLARE_TYPE()
    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    void Release() override;
    CWidget* NewInstance() override { return new CSlider(); }
    void CopyFrom(CWidget* source) override;
    int OnDraw(ITarrowGraphicsContext* gc, const CTarrowRect* screen) override;
    void OnPointerDown(int button, int x, int y) override;
    void OnPointerMove(int button, int x, int y) override;
    void OnPointerUp(int button, int x, int y) override;
    int OnUpdate(float dt) override;

    float GetValue() const { return value; }
    // Clamped to the range; onvaluechanged when it changed.
    void SetValue(float v);
    float GetMin() const { return minimum; }
    void SetMin(float v) { minimum = v; }
    float GetMax() const { return maximum; }
    void SetMax(float v) { maximum = v; }
    float GetStep() const { return step; }
    void SetStep(float v) { step = v; }
    int GetOrientation() const { return orientation; }
    void SetOrientation(int o) { orientation = o; }
    int GetState() const { return state; }
    void SetState(int s) { state = s; }
    void SetOnValueChanged(CActionCallback cb) { onValueChanged = cb; }
    CActionCallback* GetOnValueChanged() { return &onValueChanged; }
    CTarrowSurface* GetTrackSurface() const { return track; }
    CTarrowSurface* GetKnobSurface() const { return knob; }
    void SetTrackSurface(CTarrowSurface* s);
    void SetKnobSurface(CTarrowSurface* s);

protected:
    // The value at a local point along the track; 0 when the orientation has none.
    int ValueAt(int x, int y, float* out) const;

    int state;
    float minimum;
    float maximum;
    float value;
    float knobWidth;
    float knobHeight;
    float grabOffset;
    float step;
    int orientation;
    CTarrowSurface* track;
    CTarrowSurface* knob;
    CActionCallback onValueChanged;
};

#endif

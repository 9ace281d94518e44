#ifndef TARROW_UI_ZOOMBUTTON_H
#define TARROW_UI_ZOOMBUTTON_H

#include "ui/Button.h"

// A button with the press animation: the image is drawn at 0.9 while held and
// springs back along 0.75 + 0.25 cos^2(2 pi speed t) over `duration` seconds
// after a click, scaled about the anchor (fractions of its size). Always
// stretches its image (fitted with FLAG_KEEP_ASPECT).
class CZoomButton : public CButton {
public:
    CZoomButton();

    WIDGET_DECLARE_TYPE()
    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    CWidget* NewInstance() override { return new CZoomButton(); }
    int OnDraw(ITarrowGraphicsContext* gc, const CTarrowRect* screen) override;
    void OnPointerDown(int button, int x, int y) override;
    int OnUpdate(float dt) override;
    void CopyFrom(CWidget* source) override;
    void OnClick() override;
    void OnClickCancel() override;

    void SetSpeed(float s) { speed = s; }
    float GetSpeed() const { return speed; }
    void SetDuration(float d) { duration = d; }
    float GetDuration() const { return duration; }
    void SetAnchorX(float a) { anchorX = a; }
    float GetAnchorX() const { return anchorX; }
    void SetAnchorY(float a) { anchorY = a; }
    float GetAnchorY() const { return anchorY; }
    float GetZoom() const { return zoom; }
    float GetTimer() const { return timer; }
    // Timer 0, zoom 1.
    void ResetAnimation();
    void StartAnimation() { timer = duration; }

protected:
    float speed;
    float duration;
    float timer;
    float zoom;
    float anchorX;
    float anchorY;
};

#endif

#ifndef TARROW_UI_BUTTON_H
#define TARROW_UI_BUTTON_H

#include "ui/ImageWidget.h"

// Turns a press and release of the touch screen (pointer 0) into a click. The
// press takes the pointer capture and grows the hit rectangle by `hit grow`,
// so a slightly shaky release still clicks. Draws frame 0 normally and frame 1
// while pressed (or checked). A button updates its own state before it runs
// its click, so a click handler may delete the button's tree.
class CButton : public CImageWidget {
public:
    CButton();

    WIDGET_DECLARE_TYPE()
    virtual void OnClick();
    virtual void OnClickCancel();

    int HitTest(int x, int y) override;
    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    void Release() override;
    CWidget* NewInstance() override { return new CButton(); }
    void OnRectChanged(const CTarrowRect* oldRect, const CTarrowRect* newRect) override;
    int OnDraw(ITarrowGraphicsContext* gc, const CTarrowRect* screen) override;
    void OnPointerDown(int button, int x, int y) override;
    void OnPointerUp(int button, int x, int y) override;
    void OnPointerCancel() override;
    void CopyFrom(CWidget* source) override;

    void SetOnClick(CActionCallback cb) { onClick = cb; }
    CActionCallback* GetOnClick() { return &onClick; }
    int IsChecked() const { return checked; }
    void SetChecked(int c) { checked = c; }
    int IsPressed() const { return pressed; }
    void SetClickOnlyInside(int on) { clickOnlyInside = on; }
    int GetClickOnlyInside() const { return clickOnlyInside; }
    // At or below 0 counts as 0.
    void SetHitScale(float scale);
    float GetHitScale() const { return hitScale; }
    void SetHitGrow(float grow) { hitGrow = grow; }
    float GetHitGrow() const { return hitGrow; }
    const CTarrowRect* GetHitRect() const { return &hitRect; }
    void UpdateHitRect();

protected:
    // Pressed on or off, with the hit scale grown or shrunk to match.
    void SetPressed(int on);
    // The frame's tile for the look `lit` (0 normal, 1 pressed or checked).
    void GetLookRect(int lit, CTarrowRect* out);

    CActionCallback onClick;
    int pressed;
    int checked;
    int clickOnlyInside;
    float hitScale;
    float hitGrow;
    CTarrowRect hitRect;
};

#endif

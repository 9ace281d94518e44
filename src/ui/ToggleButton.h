#ifndef TARROW_UI_TOGGLEBUTTON_H
#define TARROW_UI_TOGGLEBUTTON_H

#include "ui/ZoomButton.h"

// A zoom button whose click flips its checked state before the click callback
// runs, so the callback reads the new state. Clicks only inside its hit rect.
class CToggleButton : public CZoomButton {
public:
    WIDGET_DECLARE_TYPE()
    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    CWidget* NewInstance() override { return new CToggleButton(); }
    void OnClick() override;
};

#endif

#ifndef TARROW_UI_ASPECTLAYOUT_H
#define TARROW_UI_ASPECTLAYOUT_H

#include "ui/Layout.h"

// Gives every child the largest rectangle of the aspect (width / height) that
// fits the layout, placed in the spare room by the positioning (0 start, 0.5
// centre, 1 end). With no room or no positive aspect nothing moves.
class CAspectLayout : public CLayout {
public:
    CAspectLayout();

    WIDGET_DECLARE_TYPE()
    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    CWidget* NewInstance() override { return new CAspectLayout(); }
    void CopyFrom(CWidget* source) override;
    void DoLayout() override;

    float GetAspect() const { return aspect; }
    void SetAspect(float a);
    float GetPositioning() const { return positioning; }
    void SetPositioning(float p);
    // The rectangle of the last pass.
    const CTarrowRect* GetFittedRect() const { return &fitted; }

protected:
    float aspect;
    float positioning;
    CTarrowRect fitted;
};

#endif

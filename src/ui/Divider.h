#ifndef TARROW_UI_DIVIDER_H
#define TARROW_UI_DIVIDER_H

#include "ui/Layout.h"

// Splits the layout into a first part sized by the aspect (width / height,
// limited by the largest item size) and the rest; children at even positions
// get one part and children at odd positions the other. Orientation: 0 first
// part on the left, 1 on top, 2 on the right, 3 at the bottom (with 2 and 3
// the even children get the remainder side, which comes first).
class CDivider : public CLayout {
public:
    enum { ORIENT_LEFT = 0, ORIENT_TOP = 1, ORIENT_RIGHT = 2, ORIENT_BOTTOM = 3 };

    CDivider();

    WIDGET_DECLARE_TYPE()
    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    CWidget* NewInstance() override { return new CDivider(); }
    void CopyFrom(CWidget* source) override;
    void DoLayout() override;

    float GetAspect() const { return aspect; }
    void SetAspect(float a);
    int GetMaxItemWidth() const { return maxItemWidth; }
    void SetMaxItemWidth(int w);
    int GetMaxItemHeight() const { return maxItemHeight; }
    void SetMaxItemHeight(int h);
    int GetOrientation() const { return orientation; }
    void SetOrientation(int o);

protected:
    float aspect;
    int maxItemWidth;
    int maxItemHeight;
    int orientation;
};

#endif

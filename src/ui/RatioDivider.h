#ifndef TARROW_UI_RATIODIVIDER_H
#define TARROW_UI_RATIODIVIDER_H

#include "ui/Layout.h"

// Splits the layout between its first two children: the first gets the ratio
// of the width (orientation 0) or height (1), raised to the smallest first
// size and then lowered to the largest (the largest wins when they cross); the
// second gets the rest. Further children are left alone.
class CRatioDivider : public CLayout {
public:
    enum { ORIENT_HORIZONTAL = 0, ORIENT_VERTICAL = 1 };

    CRatioDivider();

    WIDGET_DECLARE_TYPE()
    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    CWidget* NewInstance() override { return new CRatioDivider(); }
    void CopyFrom(CWidget* source) override;
    void DoLayout() override;

    float GetRatio() const { return ratio; }
    void SetRatio(float r);
    int GetMinFirstSize() const { return minFirstSize; }
    void SetMinFirstSize(int s);
    int GetMaxFirstSize() const { return maxFirstSize; }
    void SetMaxFirstSize(int s);
    int GetOrientation() const { return orientation; }
    void SetOrientation(int o);

protected:
    float ratio;
    int minFirstSize;
    int maxFirstSize;
    int orientation;
};

#endif

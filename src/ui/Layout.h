#ifndef TARROW_UI_LAYOUT_H
#define TARROW_UI_LAYOUT_H

#include "ui/Widget.h"

// Base of every widget that places its children. Adding a child lays out at
// once; removing one, a change of the layout's own rectangle or a rectangle
// change reported by a descendant only sets the needs-layout flag, and the
// next Update (while visible) runs DoLayout once. A layout with no width or
// height keeps its children where they are and drops the flag.
class CLayout : public CWidget {
public:
    CLayout();

    WIDGET_DECLARE_TYPE()
    // Places the children; each layout class supplies it.
    virtual void DoLayout() = 0;

    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    int OnUpdate(float dt) override;
    void OnChildAdded(CWidget* child) override;
    void OnChildRemoved(CWidget* child) override;
    void OnDescendantRectChanged(CWidget* changed, const CTarrowRect* rect) override;
    void OnRectChanged(const CTarrowRect* oldRect, const CTarrowRect* newRect) override;

    int NeedsLayout() const { return needsLayout; }
    void SetNeedsLayout(int on) { needsLayout = on; }

protected:
    int needsLayout;
};

#endif

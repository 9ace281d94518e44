/*
 * Decides when a layout places its children, while the derived class's DoLayout decides where. The
 * event handlers set one shared flag, and OnUpdate turns any number of such events into a single
 * pass.
 */
#include "ui/Layout.h"

WIDGET_DEFINE_TYPE(CLayout, CWidget, "layout")

CLayout::CLayout() : needsLayout(0) {}

int CLayout::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    const int result = CWidget::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    needsLayout = 0;
    return TARROW_OK;
}

int CLayout::OnUpdate(float dt)
{
    // The base update goes first, so a rectangle change reported during it is handled by the pass
    // below in the same frame.
    const int result = CWidget::OnUpdate(dt);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    if (needsLayout) {
        if (GetWidth() > 0 && GetHeight() > 0) DoLayout();
        // Rectangle reports of the children placed by the pass are part of it.
        needsLayout = 0;
    }
    return TARROW_OK;
}

void CLayout::OnChildAdded(CWidget* child)
{
    CWidget::OnChildAdded(child);
    DoLayout();
    // Placing children makes them report new rectangles, which sets the flag again; clearing it
    // afterwards prevents a needless second pass.
    needsLayout = 0;
}

void CLayout::OnChildRemoved(CWidget* child)
{
    CWidget::OnChildRemoved(child);
    needsLayout = 1;
}

void CLayout::OnDescendantRectChanged(CWidget* changed, const CTarrowRect* r)
{
    needsLayout = 1;
    CWidget::OnDescendantRectChanged(changed, r);
}

void CLayout::OnRectChanged(const CTarrowRect* oldRect, const CTarrowRect* newRect)
{
    if (oldRect->left != newRect->left || oldRect->top != newRect->top || oldRect->right != newRect->right ||
        oldRect->bottom != newRect->bottom)
        needsLayout = 1;
    CWidget::OnRectChanged(oldRect, newRect);
}

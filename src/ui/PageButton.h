#ifndef TARROW_UI_PAGEBUTTON_H
#define TARROW_UI_PAGEBUTTON_H

#include "ui/ToggleButton.h"

class CPageView;

// A toggle button bound to one page of a page view: a click makes that page
// current. The binding is two-sided (the view holds the button in its set) and
// ends when the button is released or rebound, or the view is released.
class CPageButton : public CToggleButton {
public:
    CPageButton();

    WIDGET_DECLARE_TYPE()
    // Kept for the slot order; always 0.
    virtual int ReservedOperation(int value);

    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    void Release() override;
    CWidget* NewInstance() override { return new CPageButton(); }
    // The toggle's click (checked flips, onclick runs), then the page becomes current.
    void OnClick() override;

    CPageView* GetPageView() const { return pageView; }
    // Leaves the old view's set, joins the new one's (null: unbound).
    void SetPageView(CPageView* view);
    int GetPageIndex() const { return pageIndex; }
    void SetPageIndex(int index) { pageIndex = index; }

protected:
    CPageView* pageView;
    int pageIndex;
};

#endif

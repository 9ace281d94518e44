#ifndef TARROW_UI_PAGEVIEW_H
#define TARROW_UI_PAGEVIEW_H

#include "core/TarrowSortedArray.h"
#include "ui/Layout.h"

class CPageButton;

// A layout whose children are pages: each fills the view and only the current
// one is visible. The page buttons bound to the view (not owned) are checked
// exactly when their page index is the current page. SetPage is a plain store:
// the visible page and the buttons follow on the next update. Releasing the
// view unbinds every button still bound to it.
class CPageView : public CLayout {
public:
    CPageView();

    WIDGET_DECLARE_TYPE()
    // Virtual operations added after DoLayout, in slot order.
    // Kept for the slot order; always 0.
    virtual int ReservedOperation(int value);
    // Position of the widget among the view's children, or -1.
    virtual int IndexOfPage(CWidget* page);
    // Kept in address order; SetPageView of the button is the way to bind.
    virtual void AddPageButton(CPageButton* button);
    virtual void RemovePageButton(CPageButton* button);

    int Create(IWidgetHost* application, IWidgetResources* resources, const CTarrowRect* rect) override;
    void Release() override;
    CWidget* NewInstance() override { return new CPageView(); }
    int OnUpdate(float dt) override;
    void DoLayout() override;

    int GetPage() const { return currentPage; }
    void SetPage(int page) { currentPage = page; }
    const CTarrowSortedArray<CPageButton*>* GetPageButtons() const { return &buttons; }

protected:
    // Page visibility and button states for the current page. 0 when a show or
    // hide callback deleted the view.
    int ShowCurrentPage();

    int currentPage;
    CTarrowSortedArray<CPageButton*> buttons;
};

#endif

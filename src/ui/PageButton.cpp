/*
 * Ties a toggle button to a page view: SetPageView keeps both sides of the binding in step, and a
 * click hands the stored page index to the view.
 */
#include "ui/PageButton.h"

#include "ui/PageView.h"

WIDGET_DEFINE_TYPE(CPageButton, CToggleButton, "page_button")

CPageButton::CPageButton() : pageView(nullptr), pageIndex(0) {}

int CPageButton::ReservedOperation(int) { return 0; }

int CPageButton::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    const int result = CToggleButton::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    SetPageView(nullptr);
    pageIndex = -1;
    return TARROW_OK;
}

void CPageButton::Release()
{
    if (pageView) pageView->RemovePageButton(this);
    pageIndex = 0;
    pageView = nullptr;
    CToggleButton::Release();
}

void CPageButton::SetPageView(CPageView* view)
{
    // Leaving first, even when the view is the same one, keeps a rebind from inserting the button
    // a second time.
    if (pageView) pageView->RemovePageButton(this);
    pageView = view;
    if (view) view->AddPageButton(this);
}

void CPageButton::OnClick()
{
    // Watches for deletion during the base click, after which pageView must not be read.
    CGuard guard(this);
    CToggleButton::OnClick();
    // The click's callback may have deleted the tree; a released view has
    // unbound this button.
    if (guard.Alive() && pageView) pageView->SetPage(pageIndex);
}

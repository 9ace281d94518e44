/*
 * SetPage only stores an index; OnUpdate applies it through ShowCurrentPage, which sets visibility
 * by child position and checks buttons by their page index. DoLayout gives the view's size to each
 * child, while OnUpdate restores it for the current one alone. The button set is driven from the
 * buttons' side: SetPageView calls AddPageButton and RemovePageButton, also while Release empties
 * the set.
 */
#include "ui/PageView.h"

#include "ui/PageButton.h"

WIDGET_DEFINE_TYPE(CPageView, CLayout, "page_layout")

namespace {

bool SameRect(const CTarrowRect& a, const CTarrowRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}

CPageView::CPageView() : currentPage(0) {}

int CPageView::ReservedOperation(int) { return 0; }

int CPageView::IndexOfPage(CWidget* page)
{
    for (int i = 0; i < children.GetCount(); i++)
        if (children[i] == page) return i;
    return -1;
}

void CPageView::AddPageButton(CPageButton* button) { buttons.Insert(button); }

void CPageView::RemovePageButton(CPageButton* button) { buttons.Remove(button); }

int CPageView::Create(IWidgetHost* app, IWidgetResources* res, const CTarrowRect* r)
{
    const int result = CLayout::Create(app, res, r);
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    currentPage = 0;
    buttons.SetSize(0);
    return TARROW_OK;
}

void CPageView::Release()
{
    // SetPageView(nullptr) calls back into RemovePageButton and shrinks this set, so the loop
    // takes entry 0 again instead of advancing an index. Comparing the count makes sure each pass
    // removes something.
    while (buttons.GetCount() > 0) {
        CPageButton* b = buttons[0];
        const int before = buttons.GetCount();
        if (b && b->GetPageView() == this) b->SetPageView(nullptr);
        // An entry the button does not know of (held twice) goes all the same.
        if (buttons.GetCount() == before) buttons.Remove(b);
    }
    CLayout::Release();
}

int CPageView::ShowCurrentPage()
{
    CGuard guard(this);
    for (int i = 0; i < children.GetCount(); i++) {
        // An index outside the children, such as -1, hides all pages and checks just the buttons
        // holding that same index, which is the one a button has after Create.
        if (children[i]) children[i]->SetVisible(i == currentPage);
        if (!guard.Alive()) return 0;
    }
    for (int i = 0; i < buttons.GetCount(); i++)
        if (buttons[i]) buttons[i]->SetChecked(buttons[i]->GetPageIndex() == currentPage);
    return 1;
}

void CPageView::DoLayout()
{
    // Child rectangles are relative to the view, so a page starts at 0, 0 wherever the view itself
    // lies.
    const CTarrowRect local = { 0, 0, GetWidth(), GetHeight() };
    CGuard guard(this);
    for (int i = 0; i < children.GetCount() && guard.Alive(); i++)
        if (children[i]) children[i]->SetRect(local);
    if (!guard.Alive()) return;
    if (currentPage >= 0 && currentPage < children.GetCount() && children[currentPage])
        children[currentPage]->SetRect(local);
    if (guard.Alive()) ShowCurrentPage();
}

int CPageView::OnUpdate(float dt)
{
    CGuard guard(this);
    const int result = CLayout::OnUpdate(dt);
    if (!guard.Alive()) return TARROW_OK;
    if (result != TARROW_OK) {
        WriteError(result);
        return result;
    }
    // Only a page that lost the view's size is set again: setting it every
    // frame would report a change up the tree and lay out every ancestor
    // layout every frame.
    const CTarrowRect local = { 0, 0, GetWidth(), GetHeight() };
    if (currentPage >= 0 && currentPage < children.GetCount() && children[currentPage] &&
        !SameRect(*children[currentPage]->GetRect(), local))
        children[currentPage]->SetRect(local);
    if (!guard.Alive()) return TARROW_OK;
    ShowCurrentPage();
    return TARROW_OK;
}

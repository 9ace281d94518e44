#include <gtest/gtest.h>

#include "LayoutFixtures.h"
#include "ui/Alignment.h"
#include "ui/GridLayout.h"
#include "ui/InfiniteList.h"
#include "ui/PageButton.h"
#include "ui/PageView.h"
#include "ui/RatioDivider.h"

namespace {

// A view of three pages over the screen's top and a button per page below it.
struct PageScreen : LayoutScreen {
    CPageView* view = nullptr;
    Probe* pages[3] = {};
    CPageButton* buttons[3] = {};

    PageScreen()
    {
        view = Make<CPageView>("view", R(0, 0, 800, 400), root);
        for (int i = 0; i < 3; i++) {
            const std::string n = "p" + std::to_string(i);
            pages[i] = Make<Probe>(n.c_str(), R(0, 0, 10, 10), view);
            pages[i]->SetOnShow(Logged("show"));
            pages[i]->SetOnHide(Logged("hide"));
            const std::string b = "b" + std::to_string(i);
            buttons[i] = Make<CPageButton>(b.c_str(), R(100 * i, 400, 100 * i + 100, 480), root);
            buttons[i]->SetOnClick(Logged("click"));
            buttons[i]->SetPageView(view);
            buttons[i]->SetPageIndex(i);
        }
    }
    void Click(int i)
    {
        Down(100 * i + 50, 440);
        Up(100 * i + 50, 440);
    }
    // Visible pages and checked buttons, as "p2 b2".
    std::string State()
    {
        std::string out;
        for (int i = 0; i < 3; i++)
            if (pages[i]->IsVisible()) out += (out.empty() ? "p" : " p") + std::to_string(i);
        for (int i = 0; i < 3; i++)
            if (buttons[i]->IsChecked()) out += (out.empty() ? "b" : " b") + std::to_string(i);
        return out;
    }
};

TEST(PageView, ThreePageClickScript)
{
    PageScreen s;
    EXPECT_EQ(s.view->GetPage(), 0);
    EXPECT_EQ(s.buttons[0]->GetPageView(), s.view);
    EXPECT_EQ(s.view->GetPageButtons()->GetCount(), 3);
    for (Probe* p : s.pages) EXPECT_TRUE(Same(*p->GetRect(), R(0, 0, 800, 400)));
    EXPECT_EQ(s.State(), "p0 b0");
    s.Take();

    s.Click(2);
    EXPECT_EQ(s.view->GetPage(), 2);
    EXPECT_EQ(s.Take(), Lines{ "click b2" });
    EXPECT_EQ(s.State(), "p0 b0 b2");   // the view follows on the next frame
    s.Frame(0.016f);
    EXPECT_EQ(s.State(), "p2 b2");
    EXPECT_EQ(s.Take(), (Lines{ "hide p0", "show p2" }));

    // The button of the page shown: its toggle unchecks it, the update checks it again.
    s.Click(2);
    EXPECT_EQ(s.State(), "p2");
    s.Frame(0.016f);
    EXPECT_EQ(s.State(), "p2 b2");
    EXPECT_EQ(s.Take(), Lines{ "click b2" });

    s.Click(1);
    s.Frame(0.016f);
    EXPECT_EQ(s.State(), "p1 b1");

    // Beyond the last page: no page, only a button of that index is checked.
    s.buttons[0]->SetPageIndex(5);
    s.view->SetPage(5);
    s.Frame(0.016f);
    EXPECT_EQ(s.State(), "b0");
    EXPECT_EQ(s.view->IndexOfPage(s.pages[1]), 1);
    EXPECT_EQ(s.view->IndexOfPage(s.buttons[1]), -1);
    EXPECT_EQ(s.view->IndexOfPage(nullptr), -1);
}

// Buttons and the view released in either order, alone or with the tree.
TEST(PageView, ReleaseInEitherOrder)
{
    {
        PageScreen s;
        s.root->DeleteChild(s.view);   // the view first: it unbinds its buttons
        for (CPageButton* b : s.buttons) EXPECT_EQ(b->GetPageView(), nullptr);
        s.Click(1);
        s.Frame(0.016f);
    }
    {
        PageScreen s;
        s.root->DeleteChild(s.buttons[1]);   // a button first: it leaves the view's set
        EXPECT_EQ(s.view->GetPageButtons()->GetCount(), 2);
        s.buttons[2]->SetPageView(nullptr);
        EXPECT_EQ(s.view->GetPageButtons()->GetCount(), 1);
        s.buttons[2]->SetPageView(s.view);
        s.root->DeleteChild(s.view);
        EXPECT_EQ(s.buttons[0]->GetPageView(), nullptr);
        EXPECT_EQ(s.buttons[2]->GetPageView(), nullptr);
    }
    {
        PageScreen s;   // the buttons after the view in the tree
        s.Kill();
    }
    {
        PageScreen s;   // the buttons before the view
        s.root->RemoveChild(s.view);
        s.root->AddChild(s.view);
        s.Kill();
    }
    {
        PageScreen s;   // rebinding to another view
        CPageView* other = Make<CPageView>("other", R(0, 0, 800, 400), s.root);
        s.buttons[0]->SetPageView(other);
        EXPECT_EQ(s.view->GetPageButtons()->GetCount(), 2);
        EXPECT_EQ(other->GetPageButtons()->GetCount(), 1);
        s.root->DeleteChild(other);
        EXPECT_EQ(s.buttons[0]->GetPageView(), nullptr);
    }
    {
        PageScreen s;   // a click whose callback deletes the tree
        s.buttons[1]->SetOnClick(Killer(&s));
        s.Click(1);
        EXPECT_EQ(s.root, nullptr);
    }
}

// Layouts that count their passes, for the idle screen below.
int gPasses = 0;
class CountedAlignment : public CAlignment {
    void DoLayout() override { gPasses++, CAlignment::DoLayout(); }
};
class CountedPageView : public CPageView {
    void DoLayout() override { gPasses++, CPageView::DoLayout(); }
};
class CountedRatio : public CRatioDivider {
    void DoLayout() override { gPasses++, CRatioDivider::DoLayout(); }
};
class CountedGrid : public CGridLayout {
    void DoLayout() override { gPasses++, CGridLayout::DoLayout(); }
};
class CountedList : public CInfiniteList {
    void DoLayout() override { gPasses++, CInfiniteList::DoLayout(); }
};

// A screen of nested layouts with a page view, a grid and an infinite list:
// once it has settled, frames do no layout work until something changes.
TEST(PageView, IdleScreenDoesNoLayoutWork)
{
    LayoutScreen s;
    CountedAlignment* outer = Make<CountedAlignment>("outer", R(0, 0, 800, 480), s.root);
    outer->SetAlignment(CAlignment::ALIGN_SCALED_X | CAlignment::ALIGN_SCALED_Y);
    CountedPageView* view = Make<CountedPageView>("view", R(0, 0, 10, 10), outer);
    std::vector<Probe*> probes;
    CountedRatio* split = Make<CountedRatio>("split", R(0, 0, 10, 10), view);
    split->SetRatio(0.5f);
    CountedGrid* grid = Make<CountedGrid>("grid", R(0, 0, 10, 10), split);
    grid->SetColumns(3);
    for (int i = 0; i < 9; i++) probes.push_back(Make<Probe>("cell", R(0, 0, 1, 1), grid));
    CountedList* list = Make<CountedList>("list", R(0, 0, 10, 10), split);
    list->SetMinIndex(0);
    list->SetMaxIndex(99);
    list->SetScrollEnabled(1);
    CWidget* row = Make<Probe>("row", R(0, 0, 100, 40));
    WrapTemplate(list, "item_template", row);
    probes.push_back(Make<Probe>("second page", R(0, 0, 1, 1), view));
    CPageButton* button = Make<CPageButton>("b", R(0, 440, 100, 480), s.root);
    button->SetPageView(view);
    button->SetPageIndex(1);

    for (int i = 0; i < 10; i++) s.Frame(0.016f);
    ASSERT_EQ(list->GetChildren()->GetCount(), 50);
    EXPECT_TRUE(Same(*view->GetRect(), R(0, 0, 800, 480)));
    EXPECT_TRUE(Same(*grid->GetRect(), R(0, 0, 400, 480)));

    auto rectChanges = [&]() {
        int n = 0;
        for (Probe* p : probes) n += p->rectChanges;
        return n;
    };
    gPasses = 0;
    const int changes = rectChanges();
    for (int i = 0; i < 100; i++) s.Frame(0.016f);
    EXPECT_EQ(gPasses, 0);
    EXPECT_EQ(rectChanges(), changes);

    // A page change shows on the next frame, then the screen settles again.
    s.Down(50, 460);
    s.Up(50, 460);
    s.Frame(0.016f);
    EXPECT_TRUE(probes.back()->IsVisible());
    EXPECT_FALSE(split->IsVisible());
    for (int i = 0; i < 10; i++) s.Frame(0.016f);
    gPasses = 0;
    for (int i = 0; i < 100; i++) s.Frame(0.016f);
    EXPECT_EQ(gPasses, 0);

    // So does a resize: laid out, then idle.
    s.root->SetRect(R(0, 0, 480, 800));
    outer->SetRect(R(0, 0, 480, 800));
    s.Frame(0.016f);
    EXPECT_GT(gPasses, 0);
    EXPECT_TRUE(Same(*view->GetRect(), R(0, 0, 480, 800)));
    for (int i = 0; i < 10; i++) s.Frame(0.016f);
    gPasses = 0;
    for (int i = 0; i < 100; i++) s.Frame(0.016f);
    EXPECT_EQ(gPasses, 0);
}

}

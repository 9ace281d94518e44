#include <gtest/gtest.h>

#include <map>

#include "LayoutFixtures.h"
#include "ui/Button.h"
#include "ui/InfiniteList.h"

namespace {

// A 200 x 300 list at the top left of the screen with drag scrolling, items of
// 200 x 30 (a row holding a label) cloned from "item_template"; loads and
// forgets are logged as "load <name>" and "forget <name>".
struct ListScreen : LayoutScreen {
    CInfiniteList* list = nullptr;
    CWidget* row = nullptr;

    explicit ListScreen(int minIndex, int maxIndex, int pageSize = 10, int itemHeight = 30)
    {
        list = Make<CInfiniteList>("list", R(0, 0, 200, 300), root);
        list->SetScrollEnabled(1);
        list->SetOnLoadItem(Logged("load"));
        list->SetOnForgetItem(Logged("forget"));
        list->SetPageSize(pageSize);
        list->SetMinIndex(minIndex);
        list->SetMaxIndex(maxIndex);
        row = Make<CWidget>("row", R(0, 0, 200, itemHeight));
        Make<Probe>("label", R(5, 5, 100, 25), row);
        WrapTemplate(list, "item_template", row);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        CTarrowArray<CWidget*>* c = list->GetChildren();
        for (int i = 0; i < c->GetCount(); i++) out.push_back(Chars((*c)[i]->GetName()));
        return out;
    }
    // Screen top of every item by name.
    std::map<std::string, int> Tops()
    {
        std::map<std::string, int> out;
        CTarrowArray<CWidget*>* c = list->GetChildren();
        const int sy = list->GetDisplayedScrollY();
        for (int i = 0; i < c->GetCount(); i++) out[Chars((*c)[i]->GetName())] = (*c)[i]->GetRect()->top - sy;
        return out;
    }
    // Every item is named first + i and placed below its predecessor.
    void ExpectConsistent(const char* where)
    {
        CTarrowArray<CWidget*>* c = list->GetChildren();
        for (int i = 0; i < c->GetCount(); i++) {
            EXPECT_EQ(Chars((*c)[i]->GetName()), std::to_string((int64_t)list->GetFirstIndex() + i)) << where;
            if (i > 0) {
                EXPECT_GT((*c)[i]->GetRect()->top, (*c)[i - 1]->GetRect()->top) << where;
            }
        }
    }
    Lines Of(const char* what)
    {
        Lines out;
        const std::string prefix = std::string(what) + " ";
        for (const std::string& s : log)
            if (s.rfind(prefix, 0) == 0) out.push_back(s.substr(prefix.size()));
        return out;
    }
};

Lines Range(int64_t from, int64_t to)
{
    Lines out;
    for (int64_t i = from; from <= to ? i <= to : i >= to; from <= to ? i++ : i--) out.push_back(std::to_string(i));
    return out;
}

TEST(InfiniteList, TenItems)
{
    ListScreen s(0, 9);
    EXPECT_EQ(s.list->GetMode(), CGridLayout::MODE_LIST);
    EXPECT_EQ(s.list->GetColumns(), 1);
    s.Frame(0.016f);   // takes the template only
    EXPECT_EQ(s.list->GetItemTemplate(), s.row);
    EXPECT_FALSE(s.list->IsTemplatePending());
    EXPECT_TRUE(s.Names().empty());
    s.Frame(0.016f);
    EXPECT_EQ(s.Names(), Range(0, 9));   // the window of 50 is not full
    EXPECT_EQ(s.Of("load"), Range(0, 9));
    CTarrowArray<CWidget*>* c = s.list->GetChildren();
    EXPECT_TRUE(Same(*(*c)[3]->GetRect(), R(0, 90, 200, 120)));
    EXPECT_NE((*c)[3]->FindChild(CTarrowString("label"), 0), nullptr);
    s.Frame(0.016f);
    EXPECT_EQ(s.Of("load").size(), 10u);
    s.Take();

    s.list->SetMaxIndex(7);
    EXPECT_EQ(s.Of("forget"), (Lines{ "9", "8" }));
    EXPECT_EQ(s.Names(), Range(0, 7));
    s.list->SetMaxIndex(-1);
    EXPECT_EQ(s.Names(), Lines{});
    EXPECT_EQ(s.Of("forget").size(), 10u);
    s.Frame(0.016f);
    EXPECT_TRUE(s.Names().empty());
    s.list->SetMinIndex(3);   // min 3 max -1: still empty
    s.Frame(0.016f);
    EXPECT_TRUE(s.Names().empty());
    EXPECT_TRUE(s.Of("load").empty());
}

// 200 items: the window of 50 moves a page at a time, item "199" appears and
// "200" never does; going back moves pages to the front ("39" down to "30").
TEST(InfiniteList, TwoHundredItemsBothWays)
{
    ListScreen s(0, 199);
    s.list->SetSpacingY(4);
    s.Frame(0.016f);
    s.Frame(0.016f);
    EXPECT_EQ(s.Names(), Range(0, 49));
    const int pitch = 34;

    for (int i = 0; i < 400 && s.list->GetFirstIndex() < 40; i++) {
        s.list->ScrollTo(0, s.list->GetScrollY() + 20, 0.0f);
        const std::map<std::string, int> before = s.Tops();
        s.Frame(0.016f);
        for (const auto& item : s.Tops())
            if (before.count(item.first)) {
            ASSERT_EQ(item.second, before.at(item.first)) << item.first;
        }
        ASSERT_LE(s.list->GetChildren()->GetCount(), 50);
    }
    ASSERT_EQ(s.list->GetFirstIndex(), 40);
    s.ExpectConsistent("at 40");

    // Up from first 40: the view's top goes above the bottom of child 9.
    s.Take();
    const int bottom9 = (*s.list->GetChildren())[9]->GetRect()->bottom;
    s.list->ScrollTo(0, bottom9 - 1, 0.0f);
    const int scroll = s.list->GetScrollY();
    const std::map<std::string, int> before = s.Tops();
    s.Frame(0.016f);
    EXPECT_EQ(s.Of("forget"), Range(89, 80));
    EXPECT_EQ(s.Of("load"), Range(39, 30));
    EXPECT_EQ(s.list->GetFirstIndex(), 30);
    EXPECT_EQ(s.list->GetScrollY(), scroll + 10 * pitch);
    for (const auto& item : s.Tops())
        if (before.count(item.first)) {
            EXPECT_EQ(item.second, before.at(item.first)) << item.first;
        }
    s.ExpectConsistent("at 30");

    // On to the end and back to the start by dragging: nothing on screen jumps.
    std::set<std::string> loaded;
    for (int pass = 0; pass < 2; pass++) {
        const int step = pass == 0 ? -30 : 30;   // the finger moves up, then down
        for (int gesture = 0; gesture < 40; gesture++) {
            s.Down(100, 150);
            int y = 150;
            for (int f = 0; f < 4; f++) {
                y += step;
                s.Move(100, y);
                const std::map<std::string, int> prev = s.Tops();
                s.Frame(0.016f);
                for (const auto& item : s.Tops())
                    if (prev.count(item.first)) {
            ASSERT_EQ(item.second, prev.at(item.first)) << item.first;
        }
            }
            s.Up(100, y);
            s.Frame(2.0f);   // no fling left
            for (const std::string& n : s.Of("load")) loaded.insert(n);
            ASSERT_LE(s.list->GetChildren()->GetCount(), 50);
        }
        s.ExpectConsistent(pass == 0 ? "at the end" : "at the start");
        if (pass == 0) {
            EXPECT_EQ(s.Names().back(), "199");
            EXPECT_EQ(s.list->GetFirstIndex(), 150);
        } else {
            EXPECT_EQ(s.Names().front(), "0");
        }
    }
    EXPECT_TRUE(loaded.count("199"));
    EXPECT_FALSE(loaded.count("200"));
    EXPECT_FALSE(loaded.count("-1"));
}

// The layout builder's default range, and ranges at the ends of the int range.
TEST(InfiniteList, WideRanges)
{
    const struct {
        int minIndex, maxIndex, first;
        Lines names;
    } table[] = {
        { -2147483647, 2147483647, 0, Range(0, 49) },
        { INT32_MIN, INT32_MAX, -2147483647, Range(-2147483647, -2147483647 + 49) },
        { INT32_MAX - 5, INT32_MAX, INT32_MAX - 5, Range(INT32_MAX - 5, INT32_MAX) },
        { INT32_MIN, INT32_MIN + 2, INT32_MIN, { "-2147483648", "-2147483647", "-2147483646" } },
    };
    for (const auto& row : table) {
        ListScreen s(row.minIndex, row.maxIndex);
        s.list->SetFirstIndex(row.first);
        s.Frame(0.016f);
        s.Frame(0.016f);
        EXPECT_EQ(s.Names(), row.names) << row.minIndex;
        for (int i = 0; i < 30; i++) {
            s.list->ScrollTo(0, s.list->GetScrollY() + 100, 0.0f);
            s.Frame(0.016f);
        }
        s.ExpectConsistent("scrolled");
    }
}

// A tail trimmed below the window, and a maximum below the first index: the
// list fills its window again from the other end instead of sticking.
TEST(InfiniteList, StuckCasesRecover)
{
    ListScreen s(0, 199);
    s.Frame(0.016f);
    s.Frame(0.016f);
    while (s.list->GetFirstIndex() < 40) {
        s.list->ScrollTo(0, s.list->GetScrollY() + 30, 0.0f);
        s.Frame(0.016f);
    }
    ASSERT_EQ(s.list->GetFirstIndex(), 40);
    // The tail below the view goes; what is on screen stays where it is.
    const std::map<std::string, int> shown = s.Tops();
    ASSERT_GE(shown.at("75"), 270);   // the view still ends on an item
    s.list->SetMaxIndex(75);
    EXPECT_EQ(s.Names(), Range(40, 75));
    s.Frame(0.016f);
    EXPECT_EQ(s.Names(), Range(26, 75));
    for (int i = 40; i <= 75; i++) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(s.Tops().at(n), shown.at(n)) << n;
    }
    // Trimmed to above the view: the list shows its new end.
    s.list->SetMaxIndex(60);
    s.Frame(0.016f);
    EXPECT_EQ(s.Names(), Range(11, 60));
    EXPECT_EQ(s.Tops().at("60"), 270);
    for (int i = 0; i < 60; i++) {
        s.list->ScrollTo(0, s.list->GetScrollY() - 40, 0.0f);
        s.Frame(0.016f);
    }
    EXPECT_EQ(s.Names(), Range(0, 49));

    s.list->SetMaxIndex(400);
    s.Frame(0.016f);
    while (s.list->GetFirstIndex() < 100) {
        s.list->ScrollTo(0, s.list->GetScrollY() + 60, 0.0f);
        s.Frame(0.016f);
    }
    s.list->SetMaxIndex(19);   // below the first index: every item goes
    EXPECT_TRUE(s.Names().empty());
    s.Frame(0.016f);
    EXPECT_EQ(s.Names(), Range(0, 19));
    s.ExpectConsistent("refilled");
    EXPECT_EQ(s.list->GetDisplayedScrollY(), s.list->ClampScrollY(s.list->GetDisplayedScrollY()));
}

TEST(InfiniteList, PageSizes)
{
    {
        ListScreen s(0, 99, -1, 100);   // a third of the list's height: 3 + 1
        s.Frame(0.016f);
        EXPECT_EQ(s.list->GetPageSize(), 4);
        s.Frame(0.016f);
        EXPECT_EQ(s.Names(), Range(0, 19));
        s.list->SetPageSize(-1);   // ignored once the template is taken
        EXPECT_EQ(s.list->GetPageSize(), 4);
        s.list->SetPageSize(2);
        EXPECT_EQ(s.list->GetPageSize(), 3);
    }
    {
        ListScreen s(0, 99, -1, 0);   // a template of no height: nothing is made
        s.Frame(0.016f);
        s.Frame(0.016f);
        EXPECT_EQ(s.list->GetPageSize(), -1);
        EXPECT_TRUE(s.Names().empty());
        s.list->SetPageSize(5);
        s.Frame(0.016f);
        EXPECT_EQ(s.Names().size(), 25u);
    }
    {
        ListScreen s(0, 99);
        s.root->SetVisible(0);   // a hidden list takes nothing
        s.Frame(0.016f);
        EXPECT_TRUE(s.list->IsTemplatePending());
        s.list->ClearItems();
        s.list->SetMaxIndex(5);
        EXPECT_TRUE(s.Of("forget").empty());
    }
}

TEST(InfiniteList, ClearReleaseAndReplacedItems)
{
    ListScreen s(0, 99);
    s.Frame(0.016f);
    s.Frame(0.016f);
    s.list->ScrollTo(0, 200, 0.0f);
    // The application changes one item's structure: it is replaced when reused.
    CWidget* changed = (*s.list->GetChildren())[0];
    Make<Probe>("extra", R(0, 0, 1, 1), changed);
    for (int i = 0; i < 40 && s.list->GetFirstIndex() < 10; i++) {
        s.list->ScrollTo(0, s.list->GetScrollY() + 30, 0.0f);
        s.Frame(0.016f);
    }
    ASSERT_EQ(s.list->GetFirstIndex(), 10);
    for (int i = 0; i < s.list->GetChildren()->GetCount(); i++)
        EXPECT_EQ((*s.list->GetChildren())[i]->GetChildren()->GetCount(), 1) << i;
    s.Take();

    s.list->ClearItems();
    EXPECT_EQ(s.Of("forget"), Range(10, 59));
    EXPECT_EQ(s.list->GetFirstIndex(), 0);
    EXPECT_EQ(s.list->GetScrollY(), 0);
    s.Frame(0.016f);
    EXPECT_EQ(s.Names(), Range(0, 49));
    s.Take();
    s.Kill();
    EXPECT_EQ(s.Of("forget"), Range(0, 49));
}

// Emptied while a fling runs (a new query right after a flick): the fling
// ends, and the list stays at its start.
TEST(InfiniteList, ClearedDuringAFlingStaysAtItsStart)
{
    ListScreen s(0, 99);
    s.Frame(0.016f);
    s.Frame(0.016f);
    s.Down(100, 250);
    s.Frame(0.05f);
    s.Move(100, 150);
    s.Frame(0.05f);
    s.Up(100, 150);
    s.Frame(0.1f);
    ASSERT_GT(s.list->GetFlingTimeLeft(), 0.0f);
    ASSERT_GT(s.list->GetScrollY(), 100);
    s.list->ClearItems();
    EXPECT_EQ(s.list->GetFlingTimeLeft(), 0.0f);
    EXPECT_EQ(s.list->GetScrollY(), 0);
    for (int i = 0; i < 4; i++) s.Frame(0.5f);
    EXPECT_EQ(s.list->GetScrollY(), 0);
    EXPECT_EQ(s.list->GetDisplayedScrollY(), 0);
    EXPECT_EQ(s.Names(), Range(0, 49));
}

// Handlers that delete the whole tree while the list creates, reuses or drops items.
TEST(InfiniteList, CallbacksMayDeleteTheTree)
{
    enum { LOAD_GROWING, LOAD_RECYCLING, FORGET_RECYCLING, FORGET_TRIM, FORGET_CLEAR };
    for (int which = LOAD_GROWING; which <= FORGET_CLEAR; which++) {
        ListScreen s(0, 199);
        if (which == LOAD_GROWING) s.list->SetOnLoadItem(Killer(&s));
        s.Frame(0.016f);
        s.Frame(0.016f);
        if (which == LOAD_RECYCLING) s.list->SetOnLoadItem(Killer(&s));
        if (which == FORGET_RECYCLING || which == FORGET_TRIM || which == FORGET_CLEAR)
            s.list->SetOnForgetItem(Killer(&s));
        if (which == FORGET_TRIM) s.list->SetMaxIndex(20);
        else if (which == FORGET_CLEAR) s.list->ClearItems();
        for (int i = 0; i < 100 && s.root; i++) {
            s.list->ScrollTo(0, s.list->GetScrollY() + 60, 0.0f);
            s.Frame(0.016f);
        }
        EXPECT_EQ(s.root, nullptr) << which;
    }
}

// The press of a gesture went to a button inside an item that is then
// deleted or recycled: the release touches neither.
TEST(InfiniteList, PressedItemGoesAway)
{
    for (int recycle : { 0, 1 }) {
        ListScreen s(0, 199);
        CButton* b = Make<CButton>("btn", R(150, 0, 200, 30), s.row);
        b->SetOnClick(Logged("click"));
        s.Frame(0.016f);
        s.Frame(0.016f);
        s.Down(175, 15);
        ASSERT_NE(s.list->GetPressedChild(), nullptr);
        if (recycle) {
            for (int y = 15; y > -2000; y -= 100) {
                s.Move(175, y);
                s.Frame(0.016f);
            }
            EXPECT_GT(s.list->GetFirstIndex(), 0);
            s.Move(175, 15);
        } else {
            s.list->SetMaxIndex(-1);
        }
        EXPECT_EQ(s.list->GetPressedChild(), nullptr) << recycle;
        s.Up(175, 15);
        s.Frame(0.016f);
        EXPECT_TRUE(s.Of("click").empty()) << recycle;
    }
}

TEST(InfiniteList, CloneIsAPlainGrid)
{
    ListScreen s(0, 9);
    s.list->SetSpacingY(3);
    s.Frame(0.016f);
    s.Frame(0.016f);
    CWidget* copy = s.list->Clone();
    EXPECT_FALSE(copy->IsKindOf(CInfiniteList::GetClassType()));
    ASSERT_TRUE(copy->IsKindOf(CGridLayout::GetClassType()));
    EXPECT_EQ(((CGridLayout*)copy)->GetSpacingY(), 3);
    EXPECT_EQ(copy->GetChildren()->GetCount(), 10);
    copy->Release();
    delete copy;
}

}

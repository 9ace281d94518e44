/*
 * Checks the rectangles that five layout widgets give their children, and when a layout runs its
 * pass at all. The placement tests hang a layout under a LayoutScreen root, apply its settings and
 * only then add Probe children, because adding a child runs a pass with the settings of that
 * moment. The rectangles can therefore be read straight after the add, while a later change of
 * settings raises the NeedsLayout flag and takes effect when Frame updates the root. One test
 * reads settings back from clones instead of placing children.
 */
#include <gtest/gtest.h>

#include "LayoutFixtures.h"
#include "ui/Alignment.h"
#include "ui/AspectLayout.h"
#include "ui/Divider.h"
#include "ui/GridLayout.h"
#include "ui/RatioDivider.h"

namespace {

// A layout that counts its passes.
class CountingLayout : public CLayout {
public:
    // Places nothing, so a child's rectangle changes only where the test changes it, and no pass
    // can flag the layout again through its own work.
    void DoLayout() override { passes++; }
    CWidget* NewInstance() override { return new CountingLayout(); }
    int passes = 0;
};

TEST(Layout, NeedsLayoutProtocol)
{
    // The pass count runs through the whole test: 1 after adding a, 2 after the first frames, 3
    // once the layout is shown again, 4 after adding b. A step inserted in between shifts every
    // later expectation.
    LayoutScreen s;
    CountingLayout* l = Make<CountingLayout>("l", R(0, 0, 100, 100), s.root);
    EXPECT_EQ(l->NeedsLayout(), 0);
    Probe* a = Make<Probe>("a", R(0, 0, 10, 10), l);   // adding lays out at once
    EXPECT_EQ(l->passes, 1);
    EXPECT_EQ(l->NeedsLayout(), 0);

    a->MoveTo(5, 5);                                   // a move is not reported
    EXPECT_EQ(l->NeedsLayout(), 0);
    a->SetRect(R(0, 0, 20, 20));                       // a rectangle change is
    EXPECT_EQ(l->NeedsLayout(), 1);
    // The second frame shows that the first one cleared the flag: the count goes from 1 to 2, not
    // to 3.
    s.Frame(0.016f);
    s.Frame(0.016f);
    EXPECT_EQ(l->passes, 2);                           // once, on the next update

    l->SetRect(R(0, 0, 100, 100));                     // the same rectangle: nothing
    EXPECT_EQ(l->NeedsLayout(), 0);
    l->SetRect(R(0, 0, 120, 100));
    EXPECT_EQ(l->NeedsLayout(), 1);
    l->SetVisible(0);                                  // hidden: no pass, the flag waits
    s.Frame(0.016f);
    EXPECT_EQ(l->passes, 2);
    l->SetVisible(1);
    s.Frame(0.016f);
    EXPECT_EQ(l->passes, 3);

    // Removal differs from adding: it sets the flag and leaves the pass to the next update.
    l->RemoveChild(a);
    EXPECT_EQ(l->NeedsLayout(), 1);
    // Once removed, the child is no longer reached through the root, so the test has to delete it
    // itself.
    delete a;

    // No width: a flagged update drops the flag without a pass; adding still lays out.
    l->SetRect(R(0, 0, 0, 100));
    s.Frame(0.016f);
    EXPECT_EQ(l->passes, 3);
    EXPECT_EQ(l->NeedsLayout(), 0);
    Make<Probe>("b", R(0, 0, 10, 10), l);
    EXPECT_EQ(l->passes, 4);
    // Dropping the flag at zero width loses no work, because the change back to a real size raises
    // it again.
    l->SetRect(R(0, 0, 50, 50));
    EXPECT_EQ(l->NeedsLayout(), 1);
}

// Each layout in a 100 x 50 (or given) rectangle places one child of 30 x 20.
TEST(Alignment, GeometryTable)
{
    // The borders shrink the 100 x 50 area first, then the flags place the child in what is left.
    // With border 10 that is x 10 to 90 and y 10 to 40: right and bottom give 90 - 30 = 60 and 40
    // - 20 = 20, centring puts the child around (50, 25), and the scaled flags drop the child's
    // own size and fill the area.
    const struct {
        int flags;
        int border;
        CTarrowRect expect;
    } table[] = {
        { CAlignment::ALIGN_RIGHT | CAlignment::ALIGN_BOTTOM, 10, R(60, 20, 90, 40) },
        { CAlignment::ALIGN_CENTER_X | CAlignment::ALIGN_CENTER_Y, 10, R(35, 15, 65, 35) },
        { CAlignment::ALIGN_SCALED_X | CAlignment::ALIGN_SCALED_Y, 10, R(10, 10, 90, 40) },
        { CAlignment::ALIGN_LEFT | CAlignment::ALIGN_TOP, 10, R(10, 10, 40, 30) },
        { CAlignment::ALIGN_LEFT | CAlignment::ALIGN_BOTTOM, 0, R(0, 30, 30, 50) },
        { CAlignment::ALIGN_CENTER_X | CAlignment::ALIGN_SCALED_Y, 5, R(35, 5, 65, 45) },
    };
    for (const auto& row : table) {
        // The screen lives for one row only. Its destructor clears the shared log pointer, so two
        // screens must not overlap in lifetime.
        LayoutScreen s;
        CAlignment* a = Make<CAlignment>("a", R(0, 0, 100, 50), s.root);
        EXPECT_TRUE(a->IsTransparent());
        // Flags and borders have to be set before the child is added, since the first expectation
        // reads the pass that the add runs.
        a->SetAlignment(row.flags);
        for (int side = 0; side < 4; side++) a->SetBorder(side, row.border);
        // The start at (3, 4) matches no expected corner, so a child that was never moved fails
        // every row.
        Probe* c = Make<Probe>("c", R(3, 4, 33, 24), a);
        EXPECT_TRUE(Same(*c->GetRect(), row.expect)) << row.flags << " " << Str(*c->GetRect());
        // A setter flags the layout; the next frame lays out with the same result.
        a->SetBorder(0, row.border);
        // This pass starts from the rectangle the first one left, for example 80 x 30 in the
        // scaled row, so it also shows that repeating a layout does not drift.
        s.Frame(0.016f);
        EXPECT_TRUE(Same(*c->GetRect(), row.expect)) << row.flags;
    }
}

TEST(AspectLayout, GeometryTable)
{
    // The largest rectangle with width / height equal to aspect is fitted in, and positioning is
    // the share of the spare room put in front of it. For 400 x 100 with aspect 2 the fit is 200 x
    // 100, the spare width is 200, and 0.5 puts 100 of it on the left, giving x 100 to 300.
    const struct {
        CTarrowRect layout;
        float aspect, positioning;
        CTarrowRect expect;
    } table[] = {
        { R(0, 0, 300, 200), 1.0f, 0.5f, R(50, 0, 250, 200) },
        { R(0, 0, 200, 300), 1.0f, 0.5f, R(0, 50, 200, 250) },
        { R(0, 0, 300, 200), 1.0f, 0.0f, R(0, 0, 200, 200) },
        { R(0, 0, 300, 200), 1.0f, 1.0f, R(100, 0, 300, 200) },
        { R(0, 0, 400, 100), 2.0f, 0.5f, R(100, 0, 300, 100) },
    };
    for (const auto& row : table) {
        LayoutScreen s;
        CAspectLayout* l = Make<CAspectLayout>("l", row.layout, s.root);
        // Read before the setters run, so these two checks pin the defaults.
        EXPECT_FLOAT_EQ(l->GetAspect(), 1.0f);
        EXPECT_FLOAT_EQ(l->GetPositioning(), 0.5f);
        l->SetAspect(row.aspect);
        l->SetPositioning(row.positioning);
        // Both children get the same fitted rectangle; they are stacked, not placed side by side.
        Probe* a = Make<Probe>("a", R(0, 0, 1, 1), l);
        Probe* b = Make<Probe>("b", R(0, 0, 1, 1), l);
        EXPECT_TRUE(Same(*a->GetRect(), row.expect)) << Str(*a->GetRect());
        EXPECT_TRUE(Same(*b->GetRect(), row.expect));
        EXPECT_TRUE(Same(*l->GetFittedRect(), row.expect));
    }
    // No room, or no positive aspect: nothing moves, also for an added child.
    LayoutScreen s;
    CAspectLayout* l = Make<CAspectLayout>("l", R(0, 0, 0, 100), s.root);
    Probe* c = Make<Probe>("c", R(1, 2, 3, 4), l);
    EXPECT_TRUE(Same(*c->GetRect(), R(1, 2, 3, 4)));
    l->SetRect(R(0, 0, 100, 100));
    // The size is made valid before the aspect is zeroed, so the frame below tests the aspect
    // alone.
    l->SetAspect(0.0f);
    s.Frame(0.016f);
    EXPECT_TRUE(Same(*c->GetRect(), R(1, 2, 3, 4)));
}

TEST(Divider, GeometryTable)
{
    // Children alternate between two slots by index. In 400 x 100 one slot is a 100 x 100 square
    // and the other takes the remaining 300; orientations 0 and 1 give the square to even
    // children, 2 and 3 to odd ones. Along the split the item limit shortens the square only: with
    // limits 60 and 80 the even slot ends at x 60 and the odd one still runs to 400, while both
    // are cut to height 80.
    const struct {
        int orientation;
        CTarrowRect layout;
        int maxW, maxH;
        CTarrowRect even, odd;
    } table[] = {
        { 0, R(0, 0, 400, 100), INT32_MAX, INT32_MAX, R(0, 0, 100, 100), R(100, 0, 400, 100) },
        { 2, R(0, 0, 400, 100), INT32_MAX, INT32_MAX, R(0, 0, 300, 100), R(300, 0, 400, 100) },
        { 1, R(0, 0, 100, 400), INT32_MAX, INT32_MAX, R(0, 0, 100, 100), R(0, 100, 100, 400) },
        { 3, R(0, 0, 100, 400), INT32_MAX, INT32_MAX, R(0, 0, 100, 300), R(0, 300, 100, 400) },
        { 0, R(0, 0, 400, 100), 60, 80, R(0, 0, 60, 80), R(60, 0, 400, 80) },
        { 1, R(0, 0, 100, 400), 70, 50, R(0, 0, 70, 50), R(0, 50, 70, 400) },
    };
    for (const auto& row : table) {
        LayoutScreen s;
        CDivider* d = Make<CDivider>("d", row.layout, s.root);
        d->SetOrientation(row.orientation);
        d->SetMaxItemWidth(row.maxW);
        d->SetMaxItemHeight(row.maxH);
        Probe* c[3];
        // The third child is there to show the alternation: index 2 lands exactly on index 0.
        for (int i = 0; i < 3; i++) c[i] = Make<Probe>("c", R(0, 0, 1, 1), d);
        EXPECT_TRUE(Same(*c[0]->GetRect(), row.even)) << row.orientation << " " << Str(*c[0]->GetRect());
        EXPECT_TRUE(Same(*c[1]->GetRect(), row.odd)) << row.orientation << " " << Str(*c[1]->GetRect());
        EXPECT_TRUE(Same(*c[2]->GetRect(), row.even)) << row.orientation;
    }
    // Other orientations and non-positive aspects place nothing.
    for (int variant = 0; variant < 2; variant++) {
        LayoutScreen s;
        CDivider* d = Make<CDivider>("d", R(0, 0, 400, 100), s.root);
        // One fault per round: the first uses an orientation outside 0 to 3, the second a negative
        // aspect, with everything else left valid.
        if (variant) d->SetAspect(-1.0f);
        else d->SetOrientation(4);
        Probe* c = Make<Probe>("c", R(1, 2, 3, 4), d);
        EXPECT_TRUE(Same(*c->GetRect(), R(1, 2, 3, 4))) << variant;
    }
}

TEST(RatioDivider, GeometryTable)
{
    // The first size is the extent times the ratio, raised to the minimum and then cut to the
    // maximum. With 400 x 0.25 = 100, a minimum of 150 and a maximum of 120, it becomes 150 and
    // then 120. Orientation 1 splits the height instead: 200 x 0.25 = 50.
    const struct {
        int orientation;
        float ratio;
        int minFirst, maxFirst;
        CTarrowRect first, second;
    } table[] = {
        { 0, 0.25f, 0, INT32_MAX, R(0, 0, 100, 200), R(100, 0, 400, 200) },
        { 0, 0.25f, 150, INT32_MAX, R(0, 0, 150, 200), R(150, 0, 400, 200) },
        { 0, 0.25f, 150, 120, R(0, 0, 120, 200), R(120, 0, 400, 200) },   // the largest wins
        { 1, 0.25f, 0, INT32_MAX, R(0, 0, 400, 50), R(0, 50, 400, 200) },
        { 1, 0.5f, 0, 60, R(0, 0, 400, 60), R(0, 60, 400, 200) },
    };
    for (const auto& row : table) {
        LayoutScreen s;
        CRatioDivider* d = Make<CRatioDivider>("d", R(0, 0, 400, 200), s.root);
        d->SetOrientation(row.orientation);
        d->SetRatio(row.ratio);
        d->SetMinFirstSize(row.minFirst);
        d->SetMaxFirstSize(row.maxFirst);
        Probe* a = Make<Probe>("a", R(0, 0, 1, 1), d);
        Probe* b = Make<Probe>("b", R(0, 0, 1, 1), d);
        // Only the first two children have a slot; a third keeps its rectangle.
        Probe* third = Make<Probe>("c", R(5, 6, 7, 8), d);
        EXPECT_TRUE(Same(*a->GetRect(), row.first)) << Str(*a->GetRect());
        EXPECT_TRUE(Same(*b->GetRect(), row.second)) << Str(*b->GetRect());
        EXPECT_TRUE(Same(*third->GetRect(), R(5, 6, 7, 8)));
    }
}

TEST(Layouts, CopiesKeepTheirSettings)
{
    // The values differ from the defaults the other tests show, so a clone that was merely a fresh
    // object would fail.
    LayoutScreen s;
    CDivider* d = Make<CDivider>("d", R(0, 0, 400, 100), s.root);
    d->SetOrientation(2);
    d->SetAspect(2.0f);
    d->SetMaxItemWidth(77);
    CRatioDivider* r = Make<CRatioDivider>("r", R(0, 0, 400, 100), s.root);
    r->SetRatio(0.3f);
    r->SetMinFirstSize(9);
    CAlignment* a = Make<CAlignment>("a", R(0, 0, 400, 100), s.root);
    a->SetAlignment(15);
    a->SetBorder(2, 7);
    CAspectLayout* p = Make<CAspectLayout>("p", R(0, 0, 400, 100), s.root);
    p->SetAspect(3.0f);
    p->SetPositioning(0.0f);
    CGridLayout* g = Make<CGridLayout>("g", R(0, 0, 400, 100), s.root);
    g->SetMode(CGridLayout::MODE_UNIFORM_LIST);
    g->SetColumns(3);
    g->SetBorder(1, 4);
    g->SetSpacingY(6);

    CDivider* d2 = (CDivider*)d->Clone();
    EXPECT_EQ(d2->GetOrientation(), 2);
    EXPECT_FLOAT_EQ(d2->GetAspect(), 2.0f);
    EXPECT_EQ(d2->GetMaxItemWidth(), 77);
    // Never set on d, so this checks that an untouched limit stays unlimited in the copy.
    EXPECT_EQ(d2->GetMaxItemHeight(), INT32_MAX);
    CRatioDivider* r2 = (CRatioDivider*)r->Clone();
    EXPECT_FLOAT_EQ(r2->GetRatio(), 0.3f);
    EXPECT_EQ(r2->GetMinFirstSize(), 9);
    CAlignment* a2 = (CAlignment*)a->Clone();
    EXPECT_EQ(a2->GetAlignment(), 15);
    EXPECT_EQ(a2->GetBorder(2), 7);
    CAspectLayout* p2 = (CAspectLayout*)p->Clone();
    EXPECT_FLOAT_EQ(p2->GetAspect(), 3.0f);
    EXPECT_FLOAT_EQ(p2->GetPositioning(), 0.0f);
    CGridLayout* g2 = (CGridLayout*)g->Clone();
    EXPECT_EQ(g2->GetMode(), CGridLayout::MODE_UNIFORM_LIST);
    EXPECT_EQ(g2->GetColumns(), 3);
    EXPECT_EQ(g2->GetBorder(1), 4);
    EXPECT_EQ(g2->GetSpacingY(), 6);
    // The screen frees only its root, so the test releases and then deletes each clone, in the
    // order Kill uses.
    for (CWidget* w : std::vector<CWidget*>{ d2, r2, a2, p2, g2 }) {
        EXPECT_EQ(((CLayout*)w)->NeedsLayout(), 1);
        w->Release();
        delete w;
    }
}

// The grid layout's placement tables.
struct GridCase {
    const char* what;
    int mode, rows, columns;
    CTarrowRect area;
    std::vector<CTarrowRect> children;   // initial rectangles
    std::vector<int> hidden;             // indexes of hidden children
    // One entry per child in order, including hidden and unplaced ones, which are expected to keep
    // their initial rectangle.
    std::vector<CTarrowRect> expect;
    // Covers the area and any child reaching past it: a 400 wide child in a 300 x 300 area gives
    // 400 x 300.
    CTarrowRect content;
};

TEST(GridLayout, PlacementTable)
{
    const CTarrowRect s10 = R(0, 0, 10, 10);
    // Grid mode divides the area into equal cells and derives a count given as 0: 5 children in 2
    // columns make 3 rows, so 200 x 300 gives 100 x 100 cells. List mode keeps child sizes and
    // starts the next row below the tallest child, here at 30 after heights 20, 30 and 10. The
    // uniform list steps by the largest width and height, 70 and 40.
    const GridCase table[] = {
        { "2 columns, 5 children", 0, 0, 2, R(0, 0, 200, 300), { s10, s10, s10, s10, s10 }, {},
          { R(0, 0, 100, 100), R(100, 0, 200, 100), R(0, 100, 100, 200), R(100, 100, 200, 200), R(0, 200, 100, 300) },
          R(0, 0, 200, 300) },
        { "3 rows, 7 children, column by column", 0, 3, 0, R(0, 0, 300, 300),
          { s10, s10, s10, s10, s10, s10, s10 }, {},
          { R(0, 0, 100, 100), R(0, 100, 100, 200), R(0, 200, 100, 300), R(100, 0, 200, 100), R(100, 100, 200, 200),
            R(100, 200, 200, 300), R(200, 0, 300, 100) },
          R(0, 0, 300, 300) },
        { "2 x 2 with a hidden child, rows below the area", 0, 1, 2, R(0, 0, 200, 100), { s10, s10, s10, s10 }, { 1 },
          { R(0, 0, 100, 100), s10, R(100, 0, 200, 100), R(0, 100, 100, 200) }, R(0, 0, 200, 200) },
        { "list, 3 columns, 7 children", 1, 0, 3, R(0, 0, 300, 300),
          { R(0, 0, 50, 20), R(0, 0, 60, 30), R(0, 0, 40, 10), R(0, 0, 50, 25), R(0, 0, 50, 20), R(0, 0, 50, 20),
            R(500, 500, 510, 510) },
          {},
          { R(0, 0, 50, 20), R(50, 0, 110, 30), R(110, 0, 150, 10), R(0, 30, 50, 55), R(50, 30, 100, 50),
            R(100, 30, 150, 50), R(500, 500, 510, 510) },
          R(0, 0, 510, 510) },
        { "list, 3 x 3 with 4 children", 1, 3, 3, R(0, 0, 300, 300),
          { R(0, 0, 50, 20), R(0, 0, 50, 20), R(0, 0, 50, 20), R(0, 0, 400, 20) }, {},
          { R(0, 0, 50, 20), R(50, 0, 100, 20), R(100, 0, 150, 20), R(0, 20, 400, 40) }, R(0, 0, 400, 300) },
        { "uniform list, 2 columns", 2, 0, 2, R(0, 0, 300, 300),
          { R(0, 0, 50, 20), R(0, 0, 70, 10), R(0, 0, 30, 40), R(0, 0, 10, 10) }, {},
          { R(0, 0, 50, 20), R(70, 0, 140, 10), R(0, 40, 30, 80), R(70, 40, 80, 50) }, R(0, 0, 300, 300) },
        { "no rows, no columns: nothing", 0, 0, 0, R(0, 0, 300, 300), { s10, R(5, 5, 9, 9) }, {},
          { s10, R(5, 5, 9, 9) }, R(0, 0, 0, 0) },
        { "negative rows: nothing, no division by zero", 0, -2, 0, R(0, 0, 300, 300), { s10 }, {}, { s10 },
          R(0, 0, 300, 300) },
        { "unknown mode places nothing", 7, 0, 2, R(0, 0, 300, 300), { R(0, 0, 400, 10) }, {},
          { R(0, 0, 400, 10) }, R(0, 0, 400, 300) },
    };
    for (const GridCase& row : table) {
        LayoutScreen s;
        CGridLayout* g = Make<CGridLayout>("g", row.area, s.root);
        g->SetMode(row.mode);
        g->SetRows(row.rows);
        g->SetColumns(row.columns);
        std::vector<Probe*> kids;
        for (size_t i = 0; i < row.children.size(); i++) {
            // Created without a parent so that it can be hidden before it is added; a pass with it
            // still visible would move it from the rectangle the table expects it to keep.
            Probe* p = Make<Probe>("k", row.children[i]);
            if (std::find(row.hidden.begin(), row.hidden.end(), (int)i) != row.hidden.end()) p->SetVisible(0);
            kids.push_back(p);
        }
        // Every add runs a pass over the children so far; the expectations describe the last one.
        for (Probe* p : kids) g->AddChild(p);
        for (size_t i = 0; i < kids.size(); i++)
            EXPECT_TRUE(Same(*kids[i]->GetRect(), row.expect[i])) << row.what << " child " << i << " "
                                                                     << Str(*kids[i]->GetRect());
        EXPECT_TRUE(Same(*g->GetContentBounds(), row.content)) << row.what << " " << Str(*g->GetContentBounds());
    }
}

TEST(GridLayout, BordersSpacingAndCells)
{
    LayoutScreen s;
    CGridLayout* g = Make<CGridLayout>("g", R(0, 0, 220, 110), s.root);
    g->SetColumns(2);
    g->SetRows(2);
    g->SetBorder(CGridLayout::BORDER_LEFT, 10);
    g->SetBorder(CGridLayout::BORDER_RIGHT, 10);
    g->SetBorder(CGridLayout::BORDER_TOP, 5);
    g->SetBorder(CGridLayout::BORDER_BOTTOM, 5);
    g->SetSpacingX(20);
    g->SetSpacingY(10);
    EXPECT_EQ(g->GetCellWidth(), 90);    // (220 - 20 - 20) / 2
    EXPECT_EQ(g->GetCellHeight(), 45);   // (110 - 10 - 10) / 2
    Probe* a = Make<Probe>("a", R(0, 0, 1, 1), g);
    Probe* b = Make<Probe>("b", R(0, 0, 1, 1), g);
    Probe* c = Make<Probe>("c", R(0, 0, 1, 1), g);
    // The second column starts at 10 + 90 + 20 = 120 and the second row at 5 + 45 + 10 = 60.
    EXPECT_TRUE(Same(*a->GetRect(), R(10, 5, 100, 50)));
    EXPECT_TRUE(Same(*b->GetRect(), R(120, 5, 210, 50)));
    EXPECT_TRUE(Same(*c->GetRect(), R(10, 60, 100, 105)));

    // A list mode flows with borders and spacing.
    g->SetMode(CGridLayout::MODE_LIST);
    g->SetRows(0);
    g->SetColumns(1);
    // No child is added after these setters, so the new mode needs a frame to take effect. The
    // children keep the 90 x 45 the grid gave them, and one column puts each on its own row, at 5,
    // 60 and 115.
    s.Frame(0.016f);
    EXPECT_TRUE(Same(*a->GetRect(), R(10, 5, 100, 50)));
    EXPECT_TRUE(Same(*b->GetRect(), R(10, 60, 100, 105)));
    EXPECT_TRUE(Same(*c->GetRect(), R(10, 115, 100, 160)));
    // The height ends at the last child, 115 + 45 = 160, without the bottom border; the width is
    // still that of the area.
    EXPECT_TRUE(Same(*g->GetContentBounds(), R(0, 0, 220, 160)));
}

}

#include <gtest/gtest.h>

#include "LayoutFixtures.h"
#include "support/RecordingGraphicsContext.h"
#include "ui/Button.h"
#include "ui/SinEasing.h"
#include "ui/SlideArea.h"
#include "ui/TextWidget.h"

namespace {

// A 200 x 200 area at (100, 50) on the screen, drag scrolling on, no
// threshold, over a 200 x 1000 plane; its callbacks log "begin" and "end".
struct ScrollScreen : LayoutScreen {
    CSlideArea* area = nullptr;
    Probe* plane = nullptr;

    explicit ScrollScreen(CTarrowRect planeRect = R(0, 0, 200, 1000))
    {
        area = Make<CSlideArea>("area", R(100, 50, 300, 250), root);
        area->SetScrollEnabled(1);
        area->SetOnBeginScroll(Logged("begin"));
        area->SetOnEndScroll(Logged("end"));
        plane = Make<Probe>("plane", planeRect, area);
    }
    // A drag of the plane: press at (x, y), frames of dt, then the move and release at (x2, y2).
    void Drag(int x, int y, int x2, int y2, int frames, float dt)
    {
        Down(x, y);
        for (int i = 0; i < frames; i++) Frame(dt);
        Move(x2, y2);
        Up(x2, y2);
    }
};

Lines Callbacks(const Lines& all)
{
    Lines out;
    for (const std::string& s : all) {
        if (s == "begin area" || s == "end area") out.push_back(s.substr(0, s.find(' ')));
        else if (s.rfind("click", 0) == 0 || s == "kill") out.push_back(s);
    }
    return out;
}

TEST(SinEasing, QuinticEaseOut)
{
    CSinEasing e;
    const struct {
        float t, eased;
    } table[] = { { 0.0f, 0.0f }, { 0.5f, 0.96875f }, { 1.0f, 1.0f }, { 0.25f, 1.0f - 0.2373046875f } };
    for (const auto& row : table) EXPECT_FLOAT_EQ(e.Ease(row.t), row.eased) << row.t;
    IEasing* copy = e.Clone();
    EXPECT_FLOAT_EQ(copy->Ease(0.5f), 0.96875f);
    delete copy;
}

// Release after 0.3 s having moved 60 pixels: 200 px/s, a fling of 40 px over
// one second, 96.875 % of it after half a second.
TEST(SlideArea, FlingScript)
{
    ScrollScreen s;
    s.Drag(200, 200, 200, 140, 3, 0.1f);
    EXPECT_EQ(s.area->GetScrollY(), 60);
    EXPECT_FLOAT_EQ(s.area->GetFlingTimeLeft(), 1.0f);
    EXPECT_EQ(Callbacks(s.Take()), (Lines{ "end", "begin" }));   // a fling: no end yet

    s.Frame(0.5f);
    EXPECT_EQ(s.area->GetDragOffsetY(), 39);   // 40 x 0.96875 = 38.75
    EXPECT_EQ(s.area->GetScrollY(), 99);
    EXPECT_EQ(s.area->GetDisplayedScrollY(), 99);
    EXPECT_TRUE(Callbacks(s.Take()).empty());

    s.Frame(0.5f);
    EXPECT_EQ(s.area->GetScrollY(), 100);
    EXPECT_EQ(s.area->GetDragOffsetY(), 0);
    EXPECT_EQ(s.area->GetFlingTimeLeft(), 0.0f);
    EXPECT_EQ(Callbacks(s.Take()), (Lines{ "end" }));
    s.Frame(0.5f);
    EXPECT_EQ(s.area->GetScrollY(), 100);
    EXPECT_TRUE(s.Take().empty());
}

// A last frame that runs past the fling's end lands on it: the easing is not
// evaluated beyond t = 1 (1 - (1 - 1.5)^5 would give 41 px of 40).
TEST(SlideArea, FlingEndsExactlyOnALongFrame)
{
    for (float last : { 1.5f, 1.0f, 3.0f }) {
        ScrollScreen s;
        s.Drag(200, 200, 200, 140, 3, 0.1f);
        s.Frame(last);
        EXPECT_EQ(s.area->GetScrollY(), 100) << last;
        EXPECT_EQ(Callbacks(s.Take()), (Lines{ "end", "begin", "end" })) << last;
    }
}

TEST(SlideArea, PressStopsAFling)
{
    ScrollScreen s;
    s.Drag(200, 200, 200, 140, 3, 0.1f);
    s.Frame(0.5f);
    ASSERT_EQ(s.area->GetScrollY(), 99);
    s.Take();
    s.Down(150, 100);
    EXPECT_EQ(s.area->GetScrollY(), 99);   // the plane stops where it is shown
    EXPECT_EQ(s.area->GetFlingTimeLeft(), 0.0f);
    EXPECT_EQ(Callbacks(s.Take()), (Lines{ "end", "begin" }));
    s.Frame(0.5f);
    s.Frame(0.5f);
    EXPECT_EQ(s.area->GetScrollY(), 99);
    s.Up(150, 100);   // within the threshold: a tap on the plane, no end of scroll
    EXPECT_EQ(s.area->GetScrollY(), 99);
    Lines l = s.Take();
    EXPECT_EQ(Callbacks(l), Lines{});
    EXPECT_NE(std::find(l.begin(), l.end(), "up plane 0 50 149"), l.end());
}

// Which releases fling, and the end-of-scroll that the others report at once.
TEST(SlideArea, ReleasesWithoutFling)
{
    const struct {
        const char* what;
        int moveTo;
        int frames;
        float dt;
        int scroll;
    } table[] = {
        { "after 1.2 s of dragging", 140, 3, 0.4f, 60 },
        { "slower than 10 px/s", 195, 1, 1.0f, 5 },
        { "in the frame of the press", 140, 0, 0.0f, 60 },
        { "past the end of the plane", -2000, 0, 0.0f, 800 },
    };
    for (const auto& row : table) {
        ScrollScreen s;
        s.Drag(200, 200, 200, row.moveTo, row.frames, row.dt);
        EXPECT_EQ(s.area->GetScrollY(), row.scroll) << row.what;
        EXPECT_EQ(s.area->GetFlingTimeLeft(), 0.0f) << row.what;
        EXPECT_EQ(Callbacks(s.Take()), (Lines{ "end", "begin", "end" })) << row.what;
        s.Frame(0.5f);
        EXPECT_EQ(s.area->GetScrollY(), row.scroll) << row.what;
    }
}

// A button on the plane: a tap clicks it through the area's capture; any drag
// cancels it instead.
TEST(SlideArea, TapsReachTheChildThroughTheCapture)
{
    const struct {
        const char* what;
        float threshold;
        std::vector<int> movesY;
        Lines callbacks;
    } table[] = {
        { "no move", 0.0f, {}, { "end", "begin", "click b" } },
        { "a move and back", 0.0f, { 71, 70 }, { "end", "begin" } },
        { "jitter within a threshold", 10.0f, { 75, 70 }, { "end", "begin", "click b" } },
        { "beyond the threshold", 10.0f, { 90 }, { "end", "begin", "end" } },
    };
    for (const auto& row : table) {
        ScrollScreen s;
        CButton* b = Make<CButton>("b", R(0, 0, 200, 50), s.area);
        b->SetOnClick(Logged("click"));
        s.area->SetScrollThreshold(CTarrowVector2(row.threshold, row.threshold));
        s.Down(150, 70);
        EXPECT_EQ(CWidget::GetCapture(), s.area) << row.what;
        EXPECT_TRUE(b->IsPressed()) << row.what;
        for (int y : row.movesY) s.Move(150, y);
        s.Up(150, row.movesY.empty() ? 70 : row.movesY.back());
        EXPECT_EQ(Callbacks(s.Take()), row.callbacks) << row.what;
        EXPECT_FALSE(b->IsPressed()) << row.what;
        EXPECT_EQ(CWidget::GetCapture(), nullptr) << row.what;
        EXPECT_EQ(s.area->GetPressedChild(), nullptr) << row.what;
    }
}

// Handlers that delete the whole tree from each callback of a gesture.
TEST(SlideArea, CallbacksMayDeleteTheTree)
{
    enum { BEGIN, END_AT_PRESS, CLICK, END_AT_RELEASE, END_OF_FLING };
    for (int which = BEGIN; which <= END_OF_FLING; which++) {
        ScrollScreen s;
        CButton* b = Make<CButton>("b", R(0, 0, 200, 50), s.area);
        if (which == BEGIN) s.area->SetOnBeginScroll(Killer(&s));
        if (which == END_AT_PRESS) s.area->SetOnEndScroll(Killer(&s));
        if (which == CLICK) b->SetOnClick(Killer(&s));
        s.Down(150, 70);
        if (which == END_AT_RELEASE || which == END_OF_FLING) s.area->SetOnEndScroll(Killer(&s));
        if (which == END_OF_FLING) {
            s.Frame(0.1f);
            s.Move(150, 20);
        } else if (which == END_AT_RELEASE) {
            s.Move(150, 20);
        }
        s.Up(150, which == CLICK ? 70 : 20);
        for (int i = 0; i < 3; i++) s.Frame(0.5f);
        EXPECT_EQ(s.root, nullptr) << which;
        EXPECT_EQ(CWidget::GetCapture(), nullptr) << which;
    }
}

TEST(SlideArea, ScrollToJumpsOrEases)
{
    ScrollScreen s;
    s.area->ScrollTo(0, 5000, 0.0f);
    EXPECT_EQ(s.area->GetScrollY(), 800);   // clamped to the plane
    s.area->ScrollTo(0, -5, 0.0f);
    EXPECT_EQ(s.area->GetScrollY(), 0);
    s.area->ScrollTo(0, 800, 0.0f);
    s.area->ScrollTo(0, 300, 0.5f);
    s.Frame(0.25f);
    EXPECT_EQ(s.area->GetScrollY(), 316);   // 800 - 500 x 0.96875
    EXPECT_TRUE(s.Take().empty());          // no begin for a timed scroll
    s.Frame(0.25f);
    EXPECT_EQ(s.area->GetScrollY(), 300);
    EXPECT_EQ(Callbacks(s.Take()), Lines{ "end" });

    // A timed scroll during a running one starts from where the plane is shown
    // and ends exactly on its own target.
    s.area->ScrollTo(0, 800, 1.0f);
    s.Frame(0.5f);
    const int shown = s.area->GetScrollY();
    EXPECT_EQ(shown, 300 + 484);
    s.area->ScrollTo(0, 100, 0.5f);
    EXPECT_EQ(s.area->GetScrollY(), shown);
    s.Frame(0.25f);
    EXPECT_LT(s.area->GetScrollY(), shown);
    EXPECT_GT(s.area->GetScrollY(), 100);
    s.Frame(0.25f);
    EXPECT_EQ(s.area->GetScrollY(), 100);
    EXPECT_EQ(Callbacks(s.Take()), Lines{ "end" });
}

TEST(SlideArea, ContentBoundsAndClamping)
{
    LayoutScreen s;
    CSlideArea* a = Make<CSlideArea>("a", R(0, 0, 200, 200), s.root);
    a->SetScrollEnabled(1);
    // Content no larger than the view: every clamp is 0, a drag shows nothing moving.
    Make<Probe>("small", R(10, 10, 100, 100), a);
    EXPECT_TRUE(Same(*a->GetContentBounds(), R(0, 0, 200, 200)));
    for (int v : { -100, 0, 50, 1000 }) {
        EXPECT_EQ(a->ClampScrollX(v), 0);
        EXPECT_EQ(a->ClampScrollY(v), 0);
    }
    s.Down(100, 100);
    s.Move(20, 30);
    s.Frame(0.1f);
    EXPECT_EQ(a->GetDisplayedScrollX(), 0);
    EXPECT_EQ(a->GetDisplayedScrollY(), 0);
    s.Up(20, 30);
    EXPECT_EQ(a->GetDisplayedScrollX(), 0);

    // A child at a negative position widens the content to the left and top;
    // clamps are taken relative to that edge.
    Make<Probe>("neg", R(-50, -30, 100, 100), a);
    EXPECT_TRUE(Same(*a->GetContentBounds(), R(-50, -30, 200, 200)));
    const struct {
        int in, x, y;
    } table[] = { { -100, 0, 0 }, { -50, 0, 0 }, { -40, 10, 0 }, { -20, 30, 10 }, { 0, 50, 30 }, { 100, 50, 30 } };
    for (const auto& row : table) {
        EXPECT_EQ(a->ClampScrollX(row.in), row.x) << row.in;
        EXPECT_EQ(a->ClampScrollY(row.in), row.y) << row.in;
    }
}

TEST(SlideArea, ConvertsAndDrawsThroughTheOffset)
{
    ScrollScreen s(R(0, 0, 200, 100 * 20));
    s.area->DeleteChild(s.plane);
    std::vector<Probe*> rows;
    for (int i = 0; i < 100; i++) {
        const std::string n = "r" + std::to_string(i);
        rows.push_back(Make<Probe>(n.c_str(), R(0, 20 * i, 200, 20 * i + 20), s.area));
    }
    s.area->ScrollTo(0, 405, 0.0f);
    int x = 150, y = 60;
    s.area->ParentToLocal(&x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 415);
    s.area->LocalToParent(&x, &y);
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 60);
    EXPECT_EQ(s.root->ChildAt(150, 60), s.area);
    EXPECT_EQ(s.area->ChildAt(50, 415), rows[20]);

    RecordingGraphicsContext gc;
    ASSERT_TRUE(gc.Init(800, 480));
    s.Take();
    ASSERT_EQ(s.root->DrawRoot(&gc), 1);
    Lines draws = s.Take();
    // Rows 20 to 30 overlap the view (touching edges count); the rest are skipped.
    ASSERT_EQ(draws.size(), 11u);
    EXPECT_EQ(draws.front(), "draw r20 {100,45,300,65}");
    EXPECT_EQ(draws.back(), "draw r30 {100,245,300,265}");
    for (const auto& op : gc.Of("clip"))
        EXPECT_TRUE(Same(op.clip, R(100, 50, 300, 250)) || Same(op.clip, R(0, 0, 800, 480)));
    EXPECT_TRUE(Same(gc.clip, R(0, 0, 800, 480)));
}

// A child that fails to draw: the failure climbs the tree and the clip set for
// it does not outlive it, in the area and in a plain parent.
TEST(SlideArea, ClipIsRestoredAfterAFailingChild)
{
    for (int scroll : { 1, 0 }) {
        LayoutScreen s;
        CWidget* parent = scroll ? (CWidget*)Make<CSlideArea>("area", R(100, 50, 300, 250), s.root)
                                 : Make<CWidget>("panel", R(100, 50, 300, 250), s.root);
        Probe* bad = Make<Probe>("bad", R(0, 0, 50, 50), parent);
        bad->drawResult = 7;
        RecordingGraphicsContext gc;
        ASSERT_TRUE(gc.Init(800, 480));
        testing::internal::CaptureStderr();
        EXPECT_EQ(s.root->DrawRoot(&gc), 7);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("ERROR: 7"), std::string::npos);
        EXPECT_TRUE(Same(gc.clip, R(0, 0, 800, 480))) << scroll << " " << Str(gc.clip);
    }
}

// Arrow templates: taken on the first update, shown where more content lies,
// drawn and hit in view coordinates.
TEST(SlideArea, Arrows)
{
    ScrollScreen s(R(0, 0, 400, 400));
    struct Side {
        const char* templ;
        const char* name;
        CTarrowRect r;
        int side;
    } sides[] = { { "arrow_top_template", "up", R(0, 0, 200, 20), CSlideArea::ARROW_TOP },
                  { "arrow_bottom_template", "down", R(0, 180, 200, 200), CSlideArea::ARROW_BOTTOM },
                  { "arrow_left_template", "left", R(0, 20, 20, 180), CSlideArea::ARROW_LEFT },
                  { "arrow_right_template", "right", R(180, 20, 200, 180), CSlideArea::ARROW_RIGHT } };
    std::vector<CButton*> buttons;
    for (const Side& side : sides) {
        CButton* b = Make<CButton>(side.name, side.r);
        b->SetOnClick(Logged("click"));
        b->SetOnHide(Logged("hide"));
        WrapTemplate(s.area, side.templ, b);
        buttons.push_back(b);
    }
    EXPECT_EQ(s.area->GetArrow(CSlideArea::ARROW_TOP), nullptr);
    s.Frame(0.016f);
    EXPECT_EQ(s.area->GetChildren()->GetCount(), 1);   // only the plane remains a child
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(s.area->GetArrow(sides[i].side), buttons[i]) << i;
        EXPECT_EQ(buttons[i]->GetParent(), nullptr) << i;
    }
    const struct {
        int x, y;
        int up, down, left, right;
    } table[] = { { 0, 0, 0, 1, 0, 1 }, { 100, 100, 1, 1, 1, 1 }, { 200, 200, 1, 0, 1, 0 }, { 200, 0, 0, 1, 1, 0 } };
    for (const auto& row : table) {
        s.area->ScrollTo(row.x, row.y, 0.0f);
        s.Frame(0.016f);
        EXPECT_EQ(buttons[0]->IsVisible(), row.up) << row.x << "," << row.y;
        EXPECT_EQ(buttons[1]->IsVisible(), row.down) << row.x << "," << row.y;
        EXPECT_EQ(buttons[2]->IsVisible(), row.left) << row.x << "," << row.y;
        EXPECT_EQ(buttons[3]->IsVisible(), row.right) << row.x << "," << row.y;
    }
    // Hidden at the start, shown, hidden again at the end: one hide each.
    Lines l = s.Take();
    EXPECT_EQ(std::count(l.begin(), l.end(), "hide down"), 1);
    EXPECT_EQ(std::count(l.begin(), l.end(), "hide up"), 2);

    // Scrolled to (100, 100): a tap on the bottom arrow at its view position clicks it.
    s.area->ScrollTo(100, 100, 0.0f);
    s.Frame(0.016f);
    s.Take();
    s.Down(200, 50 + 190);
    s.Up(200, 50 + 190);
    EXPECT_EQ(Callbacks(s.Take()), (Lines{ "end", "begin", "click down" }));
    EXPECT_EQ(s.area->GetScrollY(), 100);

    RecordingGraphicsContext gc;
    ASSERT_TRUE(gc.Init(800, 480));
    CTarrowSurface* image = Solid(8, 8, 0xFF00FF00);
    buttons[1]->SetSurface(image);
    ASSERT_EQ(s.root->DrawRoot(&gc), 1);
    bool drawn = false;
    for (const auto& op : gc.ops)
        if (op.surface == image) {
            drawn = true;
            EXPECT_EQ(op.dst.left, 100);
            EXPECT_EQ(op.dst.top, 50 + 180);   // view coordinates: no scroll offset
            EXPECT_TRUE(Same(op.clip, R(100, 50, 300, 250)));
        }
    EXPECT_TRUE(drawn);
}

TEST(SlideArea, OneArrowTemplateOnly)
{
    ScrollScreen s(R(0, 0, 400, 200));
    Probe* left = Make<Probe>("left", R(0, 0, 20, 200));
    WrapTemplate(s.area, "arrow_left_template", left);
    s.Frame(0.016f);
    EXPECT_EQ(s.area->GetArrow(CSlideArea::ARROW_LEFT), left);
    EXPECT_EQ(s.area->GetArrow(CSlideArea::ARROW_RIGHT), nullptr);
    EXPECT_EQ(s.area->GetArrow(CSlideArea::ARROW_TOP), nullptr);
    EXPECT_FALSE(left->IsVisible());
    s.area->ScrollTo(50, 0, 0.0f);
    s.Frame(0.016f);
    EXPECT_TRUE(left->IsVisible());
}

// A press through an area that takes presses itself reaches the child but
// does not make it the hover target: keys and characters stay with the area,
// so a text field on its plane does not open for editing. An area whose
// drag scrolling was switched off no longer takes presses itself, and the
// tree's own routing makes the field the hover target.
TEST(SlideArea, KeysStayWithTheArea)
{
    const struct {
        const char* what;
        int scroll, blocks;
        bool editable;
    } table[] = {
        { "drag scrolling on", 1, 1, false },
        { "drag scrolling off, presses taken by the area", 0, 1, false },
        { "drag scrolling switched off", 0, 0, true },
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        ScrollScreen s;
        if (!row.scroll) {
            s.area->SetScrollEnabled(0);
            s.area->SetBlockChildInput(row.blocks);   // as created: takes presses itself
            s.area->SetTransparent(0);
        }
        CTextWidget* field = new CTextWidget();
        CTarrowRect r = R(0, 300, 200, 330);
        field->CreateWithFont(nullptr, nullptr, &r, nullptr);
        field->SetEditable(1);
        int changes = 0;
        field->SetOnChanged(Counter(&changes));
        s.area->AddChild(field);
        s.area->ScrollTo(0, 290, 0.0f);
        s.Down(150, 50 + 15);
        s.Up(150, 50 + 15);
        EXPECT_EQ(field->IsHovered(), row.editable);
        EXPECT_EQ(field->GetTextInput() != nullptr, row.editable);
        for (const char* c = "ok"; *c; c++) s.root->RouteChar(*c);
        EXPECT_EQ(Chars(field->GetText()), row.editable ? "ok" : "");
        EXPECT_EQ(changes, row.editable ? 2 : 0);
        s.root->RouteChar('\r');
        s.Frame(0.016f);
        EXPECT_EQ(field->GetTextInput(), nullptr);

        // A press on the plane: its keys reach the plane only through the tree's routing.
        s.Down(150, 200);
        s.Up(150, 200);
        EXPECT_FALSE(field->IsHovered());
        s.Take();
        s.root->RouteKeyDown(65);
        s.root->RouteChar(66);
        EXPECT_EQ(s.Take(), row.editable ? Lines({ "key plane 65", "char plane 66" }) : Lines());
    }
}

// Drag scrolling off in an area that takes presses itself: the press goes to
// the child under the pointer alone, moves stay with the area, and the
// release cancels the pressed child, unless the child took the capture on its
// press and gets the release from the tree.
TEST(SlideArea, WithoutScrollingTheReleaseCancelsThePressedChild)
{
    ScrollScreen s;
    s.area->SetScrollEnabled(0);
    s.area->SetBlockChildInput(1);
    s.area->SetTransparent(0);
    CButton* b = Make<CButton>("b", R(0, 0, 200, 50), s.area);
    b->SetOnClick(Logged("click"));
    s.Take();

    s.Down(150, 200);
    EXPECT_EQ(s.area->GetPressedChild(), s.plane);
    EXPECT_EQ(CWidget::GetCapture(), nullptr);
    s.Move(150, 100);
    s.Up(150, 100);
    EXPECT_EQ(s.Take(), Lines({ "down plane 0 50 150", "cancel plane" }));
    EXPECT_EQ(s.area->GetPressedChild(), nullptr);
    EXPECT_EQ(s.area->GetScrollY(), 0);

    s.Down(150, 70);
    EXPECT_EQ(CWidget::GetCapture(), b);
    EXPECT_TRUE(b->IsPressed());
    s.Up(150, 70);
    EXPECT_EQ(Callbacks(s.Take()), Lines{ "click b" });
    EXPECT_FALSE(b->IsPressed());
    EXPECT_EQ(CWidget::GetCapture(), nullptr);
}

TEST(SlideArea, CancelKeepsThePlaneWhereItIsShown)
{
    ScrollScreen s;
    CButton* b = Make<CButton>("b", R(0, 0, 200, 50), s.area);
    s.Down(150, 70);
    s.Move(150, 40);
    EXPECT_EQ(s.area->GetDisplayedScrollY(), 30);
    s.Take();
    s.root->RouteCancel();
    EXPECT_EQ(CWidget::GetCapture(), nullptr);
    EXPECT_FALSE(b->IsPressed());
    EXPECT_EQ(s.area->GetScrollY(), 30);
    EXPECT_EQ(s.area->GetDragOffsetY(), 0);
    EXPECT_EQ(Callbacks(s.Take()), Lines{ "end" });
    s.Down(150, 70);
    EXPECT_EQ(s.area->GetScrollY(), 30);
}

TEST(SlideArea, CloneCopiesScrollStateAndArrows)
{
    ScrollScreen s(R(0, 0, 400, 400));
    WrapTemplate(s.area, "arrow_top_template", Make<Probe>("up", R(0, 0, 200, 20)));
    s.Frame(0.016f);
    s.area->SetScrollThreshold(CTarrowVector2(10.0f, 10.0f));
    s.area->ScrollTo(20, 30, 0.0f);
    CWidget* copy = s.area->Clone();
    ASSERT_TRUE(copy->IsKindOf(CSlideArea::GetClassType()));
    CSlideArea* c = (CSlideArea*)copy;
    EXPECT_EQ(c->GetScrollX(), 20);
    EXPECT_EQ(c->GetScrollY(), 30);
    EXPECT_TRUE(c->IsScrollEnabled());
    EXPECT_TRUE(c->IsBlockingChildInput());
    EXPECT_FALSE(c->IsTransparent());
    EXPECT_FLOAT_EQ(c->GetScrollThreshold().x, 10.0f);
    ASSERT_NE(c->GetArrow(CSlideArea::ARROW_TOP), nullptr);
    EXPECT_NE(c->GetArrow(CSlideArea::ARROW_TOP), s.area->GetArrow(CSlideArea::ARROW_TOP));
    EXPECT_FALSE(c->GetOnEndScroll()->IsBound());
    EXPECT_EQ(c->GetChildren()->GetCount(), 1);
    copy->Release();
    delete copy;
}

}

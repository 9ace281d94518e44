/*
 * Builds small widget trees, drives them through the root's routing, update and draw calls, and
 * compares what each widget received with an expected list. Probe widgets and LogCallback write
 * lines through Log into the vector that gLog points to; the fixture sets that pointer before a
 * test and clears it afterwards, and Take hands over the lines so far and empties the log. The
 * fixture also owns the parentless widgets listed in roots, so a test that detaches or attaches a
 * widget has to keep that list in step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetFixtures.h"
#include "support/RecordingGraphicsContext.h"
#include "ui/Button.h"
#include "ui/Expandable.h"
#include "ui/TextWidget.h"
#include "ui/ToggleButton.h"
#include "ui/WebButton.h"
#include "ui/Widget.h"

namespace {

std::vector<std::string>* gLog = nullptr;

void Log(const std::string& line)
{
    // With no fixture active the pointer is null and the line is dropped.
    if (gLog) gLog->push_back(line);
}

// A widget that logs what reaches it, by name.
class Probe : public CWidget {
public:
    CWidget* NewInstance() override { return new Probe(); }
    int OnDraw(ITarrowGraphicsContext*, const CTarrowRect* s) override
    {
        // The rectangle is logged as it was passed in, in screen coordinates and before clipping.
        // A result other than 1 counts as a failed draw, which a test triggers through drawResult.
        Log("draw " + Chars(name) + " " + Str(*s));
        return drawResult;
    }
    void OnKeyDown(int k) override { Log("key " + Chars(name) + " " + std::to_string(k)); }
    void OnChar(int c) override { Log("char " + Chars(name) + " " + std::to_string(c)); }
    void OnPointerDown(int b, int x, int y) override { Ev("down", b, x, y); }
    void OnPointerMove(int b, int x, int y) override { Ev("move", b, x, y); }
    void OnPointerUp(int b, int x, int y) override { Ev("up", b, x, y); }
    void OnPointerCancel() override { Log("cancel " + Chars(name)); }
    // The second name is the widget the pointer came from, or "-" when there was none; the leave
    // line below names the widget it goes to in the same way.
    void OnPointerEnter(CWidget* p) override { Log("enter " + Chars(name) + " " + (p ? Chars(p->GetName()) : "-")); }
    void OnPointerLeave(CWidget* n) override { Log("leave " + Chars(name) + " " + (n ? Chars(n->GetName()) : "-")); }
    void OnChildRemoved(CWidget* c) override { Log("removed " + Chars(name) + " " + Chars(c->GetName())); }
    void OnDescendantRectChanged(CWidget* c, const CTarrowRect*) override
    {
        Log("rect " + Chars(name) + " " + Chars(c->GetName()));
    }
    void Ev(const char* what, int b, int x, int y)
    {
        Log(std::string(what) + " " + Chars(name) + " " + std::to_string(b) + " " + std::to_string(x) + " " +
            std::to_string(y));
    }
    int drawResult = 1;
};

int LogCallback(CWidget* sender, void* context)
{
    // The context is the text to log, given as a string literal by the tests, so it stays valid
    // for as long as the callback does.
    Log(std::string((const char*)context) + " " + Chars(sender->GetName()));
    return 1;
}

class WidgetTree : public ::testing::Test {
protected:
    std::vector<std::string> log;
    std::vector<CWidget*> roots;

    void SetUp() override { gLog = &log; }
    void TearDown() override
    {
        // Widgets are released while gLog still points to the log, since anything they report on
        // the way out is written there. The capture is global and is reset so that it cannot reach
        // into the next test.
        for (CWidget* r : roots) {
            r->Release();
            delete r;
        }
        gLog = nullptr;
        CWidget::SetCapture(nullptr);
    }

    // A widget made without a parent goes into roots and is deleted in TearDown; one with a parent
    // is left to its tree. The name is set before the widget is attached, so lines logged from
    // then on carry it.
    template <class T = Probe> T* Make(const char* n, CTarrowRect r, CWidget* parent = nullptr)
    {
        T* w = new T();
        w->Create(nullptr, nullptr, &r);
        w->SetName(CTarrowString(n));
        if (parent) parent->AddChild(w);
        else roots.push_back(w);
        return w;
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        // Swapping with an empty vector leaves the log empty, so the next Take returns just the
        // lines logged in between.
        out.swap(log);
        return out;
    }
};

// root 800x480 > panel (100,100)-(300,300) > a (0,0)-(50,50), b (40,40)-(100,100) on top;
// disabled d (200,0)-(250,50) of root covering w (200,0)-(250,50) under it.
TEST_F(WidgetTree, PointerRoutingTable)
{
    Probe* root = Make("root", R(0, 0, 800, 480));
    Probe* panel = Make("panel", R(100, 100, 300, 300), root);
    Make("a", R(0, 0, 50, 50), panel);
    Make("b", R(40, 40, 100, 100), panel);
    Make("w", R(200, 0, 250, 50), root);
    Probe* d = Make("d", R(200, 0, 250, 50), root);
    d->SetEnabled(0);
    Probe* t = Make("t", R(500, 0, 600, 100), root);
    t->SetTransparent(1);
    Make("u", R(500, 0, 600, 100), root)->SetVisible(0);
    Make("under", R(500, 0, 600, 100), root);
    // Inserted as the first child, this one lies at the bottom, so the press at (550, 50) has to
    // find "under" instead.
    root->InsertChildFirst(Make("first", R(500, 0, 600, 100), nullptr));
    // Make had put "first" into roots because it had no parent then. It belongs to root now, and
    // leaving the entry would delete it twice.
    roots.pop_back();
    // "under" was added after t, so it lies above; make a transparent one on top.
    Probe* top = Make("top", R(700, 0, 800, 100), root);
    top->SetTransparent(1);
    Make("leaf", R(10, 10, 20, 20), top);

    // Expected coordinates are relative to the widget hit: (145, 145) less the panel's (100, 100)
    // and b's (40, 40) gives (5, 5). The last row lies outside the root's own rectangle and still
    // reaches the root, which takes whatever no child claims.
    const struct {
        int x, y;
        const char* expect;
    } cases[] = {
        { 145, 145, "down b 0 5 5" },        // overlap: the last child wins
        { 150, 150, "down b 0 10 10" },      // right/bottom edge of a at 50 is still a's, but b is above
        { 120, 150, "down a 0 20 50" },      // bottom edge included
        { 100, 100, "down a 0 0 0" },        // top-left corner
        { 200, 200, "down b 0 60 60" },      // right and bottom edge of b
        { 201, 120, "down panel 0 101 20" }, // inside panel, no child
        { 220, 20, "" },                     // disabled child swallows: w never sees it
        { 550, 50, "down under 0 50 50" },
        { 705, 5, "down root 0 705 5" },     // transparent child passes on
        { 715, 15, "down leaf 0 5 5" },      // ...but its children are hit
        { 900, 900, "down root 0 900 900" },
    };
    for (const auto& c : cases) {
        root->RoutePointerDown(0, c.x, c.y);
        std::vector<std::string> got = Take();
        std::string last;
        // A press also logs enter and leave lines, so the down line is picked out. It stays empty
        // when no widget was told of the press, as in the row with the disabled child.
        for (const std::string& l : got)
            if (l.rfind("down", 0) == 0) last = l;
        EXPECT_EQ(last, c.expect) << c.x << "," << c.y;
    }
    // Disabled widgets ignore what they swallow: d is a Probe, so it still logs;
    // a disabled root routes nothing at all.
    root->SetEnabled(0);
    root->RoutePointerDown(0, 120, 120);
    root->RouteKeyDown(65);
    EXPECT_TRUE(Take().empty());
}

TEST_F(WidgetTree, HoverAndKeysFollowTheLastPress)
{
    Probe* root = Make("root", R(0, 0, 800, 480));
    Make("a", R(0, 0, 100, 100), root);
    Make("b", R(200, 0, 300, 100), root);
    root->RouteKeyDown(1);
    root->RoutePointerDown(0, 10, 10);
    root->RouteKeyDown(2);
    root->RouteChar(97);
    root->RoutePointerDown(0, 20, 20);   // the hover child again: leave and enter on it
    root->RoutePointerDown(0, 250, 50);
    root->RouteChar(98);
    root->RoutePointerMove(0, 10, 10);   // moves do not change the hover child
    root->RouteChar(99);
    root->RoutePointerDown(0, 500, 400); // empty space: hover dropped
    root->RouteChar(100);
    // On each press the old hover child gets its leave first, then the new one its enter, then the
    // down arrives. With no hover child, keys and characters go to the root, which gets no enter
    // of its own.
    const std::vector<std::string> expect = {
        "key root 1",   "enter a -",      "down a 0 10 10", "key a 2",    "char a 97",
        "leave a a",    "enter a a",      "down a 0 20 20", "leave a b",  "enter b a",
        "down b 0 50 50", "char b 98",    "move a 0 10 10", "char b 99",  "leave b -",
        "down root 0 500 400", "char root 100",
    };
    EXPECT_EQ(Take(), expect);
}

TEST_F(WidgetTree, CaptureDivertsEventsIntoTheCapturingWidget)
{
    Probe* root = Make("root", R(0, 0, 800, 480));
    Probe* panel = Make("panel", R(100, 100, 400, 400), root);
    Probe* deep = Make("deep", R(10, 20, 60, 70), panel);
    Make("kid", R(0, 0, 10, 10), deep);
    CWidget::SetCapture(deep);
    // The origin of deep on the screen is (100 + 10, 100 + 20), so (700, 450) becomes (590, 330).
    root->RoutePointerUp(0, 700, 450);   // far away: converted into deep's coordinates
    // This point is (5, 5) inside deep, which lies within kid, so the event goes one level further
    // down.
    root->RoutePointerMove(0, 115, 125); // over deep's child: the capture routes into it
    root->RouteKeyDown(5);
    deep->RoutePointerDown(0, 30, 30);   // the capture widget itself routes normally
    root->RouteCancel();                 // diverted: deep cancels, then its children
    const std::vector<std::string> expect = {
        "up deep 0 590 330", "move kid 0 5 5", "key deep 5", "down deep 0 30 30", "cancel deep", "cancel kid",
    };
    EXPECT_EQ(Take(), expect);

    // The tree drops the capture when its widget is moved, removed or released.
    panel->RemoveChild(deep);
    EXPECT_EQ(CWidget::GetCapture(), nullptr);
    panel->AddChild(deep);
    CWidget::SetCapture(deep);
    // At this point deep is still a child of panel, so AddChild moves it from one parent to
    // another, and that drops the capture too.
    root->AddChild(deep);
    EXPECT_EQ(CWidget::GetCapture(), nullptr);
    CWidget::SetCapture(deep);
    // DeleteChild ends deep's life, so the pointer must not be used after this line.
    root->DeleteChild(deep);
    EXPECT_EQ(CWidget::GetCapture(), nullptr);
}

TEST_F(WidgetTree, RemovedSubtreesLeaveNoHoverPath)
{
    Probe* root = Make("root", R(0, 0, 800, 480));
    Probe* panel = Make("panel", R(0, 0, 400, 400), root);
    Probe* field = Make("field", R(0, 0, 100, 100), panel);
    root->RoutePointerDown(0, 10, 10);
    EXPECT_EQ(root->GetHoverChild(), field);
    // The root's hover pointer refers to field directly, two levels down. Removing panel therefore
    // has to clear it for anything inside the removed subtree, not just for panel itself.
    root->DeleteChild(panel);   // the hover child was a grandchild
    EXPECT_EQ(root->GetHoverChild(), nullptr);
    Take();
    root->RouteChar(65);        // reaches root, not freed memory
    EXPECT_EQ(Take(), std::vector<std::string>{ "char root 65" });
}

TEST_F(WidgetTree, ShowHideReachVisibleDescendantsOnce)
{
    Probe* root = Make("root", R(0, 0, 800, 480));
    Probe* a = Make("a", R(0, 0, 10, 10), root);
    Probe* b = Make("b", R(0, 0, 10, 10), a);
    Probe* hidden = Make("hidden", R(0, 0, 10, 10), a);
    Make("under_hidden", R(0, 0, 10, 10), hidden);
    hidden->SetVisible(0);
    // The callbacks are attached after "hidden" was hidden, so that change is not logged. The last
    // entry is under_hidden, which has its own visible flag set but sits below a hidden parent and
    // so should hear nothing.
    for (CWidget* w : std::vector<CWidget*>{ root, a, b, hidden, hidden->GetChildren()->items[0] }) {
        w->SetOnShow(CActionCallback(&LogCallback, (void*)"show"));
        w->SetOnHide(CActionCallback(&LogCallback, (void*)"hide"));
    }
    Take();
    a->SetVisible(0);
    // The second call changes nothing and must not fire the callbacks again.
    a->SetVisible(0);
    EXPECT_EQ(Take(), (std::vector<std::string>{ "hide a", "hide b" }));
    a->SetVisible(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{ "show a", "show b" }));
}

TEST_F(WidgetTree, CloneCallbacksCopiesAndOrder)
{
    Probe* root = Make("root", R(0, 0, 100, 100));
    Probe* a = Make("a", R(1, 2, 30, 40), root);
    Make("a1", R(0, 0, 5, 5), a);
    Make("b", R(50, 50, 60, 60), root);
    int userValue = 0;
    a->SetUserData(&userValue);
    a->SetTransparent(1);
    for (CWidget* w : std::vector<CWidget*>{ root, a, a->GetChildren()->items[0], root->GetChildren()->items[1] }) {
        w->SetOnClone(CActionCallback(&LogCallback, (void*)"clone"));
        w->SetOnCloned(CActionCallback(&LogCallback, (void*)"cloned"));
    }
    Take();
    CWidget* copy = root->Clone();
    // The copy has no parent, so it is listed here for TearDown to delete.
    roots.push_back(copy);
    // The clone callback runs before a widget's children are copied and the cloned callback after
    // them, so the pairs nest: a1 is finished before a, and a before b starts.
    const std::vector<std::string> expect = {
        "clone root", "clone a", "clone a1", "cloned a1", "cloned a", "clone b", "cloned b", "cloned root",
    };
    EXPECT_EQ(Take(), expect);
    ASSERT_EQ(copy->GetChildren()->GetCount(), 2);
    CWidget* ca = copy->GetChildren()->items[0];
    EXPECT_TRUE(Same(*ca->GetRect(), R(1, 2, 30, 40)));
    // The clone carries the same user pointer; the value behind it is shared, not duplicated.
    EXPECT_EQ(ca->GetUserData(), &userValue);
    EXPECT_EQ(ca->IsTransparent(), 1);
    EXPECT_EQ(ca->GetParent(), copy);
    EXPECT_EQ(Chars(ca->GetChildren()->items[0]->GetName()), "a1");
    EXPECT_TRUE(copy->GetType()->Equals(Probe::GetClassType()));

    // CopyTreeFrom: same shape copies; a different child count stops with 0.
    EXPECT_EQ(copy->CopyTreeFrom(root), 1);
    // The copy now has three children against two in root, so the shapes no longer match.
    Make("extra", R(0, 0, 1, 1), copy);
    EXPECT_EQ(copy->CopyTreeFrom(root), 0);
    CButton* button = Make<CButton>("button", R(0, 0, 1, 1));
    // Here the two differ in class as well as in child count, none against one.
    EXPECT_EQ(button->CopyTreeFrom(a), 0);
}

TEST_F(WidgetTree, FindRemoveAndTemplates)
{
    Probe* root = Make("root", R(0, 0, 100, 100));
    Probe* a = Make("a", R(0, 0, 10, 10), root);
    Probe* b = Make("b", R(0, 0, 10, 10), a);
    Probe* c = Make("c", R(0, 0, 10, 10), b);
    // The second argument is how many levels below the direct children are searched: 0 finds a, 1
    // also reaches b, and c at level 2 needs more. With -1 there is no such limit.
    EXPECT_EQ(root->FindChild(CTarrowString("a"), 0), a);
    EXPECT_EQ(root->FindChild(CTarrowString("b"), 0), nullptr);
    EXPECT_EQ(root->FindChild(CTarrowString("b"), 1), b);
    EXPECT_EQ(root->FindChild(CTarrowString("c"), 1), nullptr);
    EXPECT_EQ(root->FindChild(CTarrowString("c"), -1), c);
    Take();
    // The name is looked up through the whole tree, and the notice goes to the actual parent b.
    // The widget is detached but not deleted, so c stays usable and has to be added to roots
    // below.
    EXPECT_EQ(root->RemoveChildByName(CTarrowString("c")), 1);
    EXPECT_EQ(Take(), std::vector<std::string>{ "removed b c" });
    EXPECT_EQ(root->RemoveChildByName(CTarrowString("c")), 0);
    EXPECT_EQ(c->GetParent(), nullptr);
    roots.push_back(c);

    // A wrapper with a child is discarded; a bare template is handed out as it is.
    Probe* wrap = Make("item_template", R(0, 0, 10, 10), b);
    Probe* real = Make("real", R(0, 0, 10, 10), wrap);
    Probe* bare = Make("bare_template", R(0, 0, 10, 10), a);
    // The wrapper's child comes back detached and now belongs to the test. The wrapper itself is
    // gone from the tree, so wrap must not be used from here on.
    CWidget* t = root->TakeTemplate(CTarrowString("item_template"));
    EXPECT_EQ(t, real);
    EXPECT_EQ(t->GetParent(), nullptr);
    roots.push_back(t);
    EXPECT_EQ(root->FindChild(CTarrowString("item_template"), -1), nullptr);
    EXPECT_EQ(root->TakeTemplate(CTarrowString("bare_template")), bare);
    roots.push_back(bare);
    EXPECT_EQ(root->TakeTemplate(CTarrowString("none")), nullptr);
}

TEST_F(WidgetTree, RectChangesAndConversions)
{
    Probe* root = Make("root", R(0, 0, 800, 480));
    Probe* a = Make("a", R(100, 50, 300, 300), root);
    Probe* b = Make("b", R(10, 10, 50, 50), a);
    Take();
    b->MoveTo(20, 30);
    EXPECT_TRUE(Take().empty());   // MoveTo tells nobody above
    // Moving keeps the size: 40 by 40 before, and 20 to 60 by 30 to 70 after.
    EXPECT_TRUE(Same(*b->GetRect(), R(20, 30, 60, 70)));
    // Unlike MoveTo, SetRect reports the change to the ancestors, nearest first.
    b->SetRect(R(0, 0, 5, 5));
    EXPECT_EQ(Take(), (std::vector<std::string>{ "rect a b", "rect root b" }));

    int x = 3, y = 4;
    // Now b sits at (0, 0) in a, and a at (100, 50) in root, so (3, 4) becomes (103, 54).
    root->ConvertFrom(b, &x, &y);
    EXPECT_EQ(x, 103);
    EXPECT_EQ(y, 54);
    // A null source means the point is in the coordinates of the whole tree, so this undoes the
    // conversion above.
    b->ConvertFrom(nullptr, &x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);

    // A chain deeper than 32: the ancestors beyond the 32nd are left out.
    CWidget* w = root;
    std::vector<CWidget*> chain;
    for (int i = 0; i < 40; i++) {
        // Each link is shifted right by one pixel, so the number of links counted can be read
        // directly from x.
        w = Make("n", R(1, 0, 1000, 1000), w);
        chain.push_back(w);
    }
    x = 0, y = 0;
    chain.back()->ConvertFrom(nullptr, &x, &y);
    // All 40 links would give -40; the limit stops at -32. The root and subtree queries below do
    // not share that limit and still follow the chain to its top.
    EXPECT_EQ(x, -32);
    EXPECT_EQ(chain.back()->GetRoot(), root);
    EXPECT_EQ(chain.back()->IsInSubtreeOf(root), 1);
    EXPECT_EQ(root->IsInSubtreeOf(chain.back()), 0);
}

TEST_F(WidgetTree, DrawingClipsChildrenToTheirParent)
{
    RecordingGraphicsContext gc;
    ASSERT_TRUE(gc.Init(800, 480));
    Probe* root = Make("root", R(0, 0, 800, 480));
    Probe* panel = Make("panel", R(100, 100, 300, 200), root);
    Make("inside", R(10, 10, 50, 50), panel);
    // Its screen rectangle runs from 250 to 500 although the panel ends at 300. The widget is
    // given the full rectangle, and the clip does the cutting.
    Make("over", R(150, 50, 400, 90), panel);    // hangs over the right edge: clipped
    // The panel is 200 wide, so a left edge of 201 lies past it, while 200 in the next line still
    // touches it.
    Make("outside", R(201, 0, 260, 10), panel);  // wholly outside: skipped
    Make("touch", R(200, 0, 260, 10), panel);    // touching counts as overlap
    Make("hidden", R(0, 0, 10, 10), panel)->SetVisible(0);
    Take();
    EXPECT_EQ(root->DrawRoot(&gc), 1);
    const std::vector<std::string> expect = {
        "draw root {0,0,800,480}",     "draw panel {100,100,300,200}", "draw inside {110,110,150,150}",
        "draw over {250,150,500,190}", "draw touch {300,100,360,110}",
    };
    EXPECT_EQ(Take(), expect);
    std::vector<RecordingGraphicsContext::Op> clips = gc.Of("clip");
    // Root's clip equals the target and needs no change; the panel's children
    // each get the panel's screen rectangle, restored after each.
    ASSERT_EQ(clips.size(), 6u);
    // Three children are drawn, each with one clip set and one restored, which makes the six
    // operations. The skipped and hidden children add none.
    for (int i = 0; i < 6; i += 2) {
        EXPECT_TRUE(Same(clips[i].clip, R(100, 100, 300, 200))) << i;
        EXPECT_TRUE(Same(clips[i + 1].clip, R(0, 0, 800, 480))) << i;
    }
}

TEST_F(WidgetTree, FailuresWriteOneErrorLinePerLevel)
{
    RecordingGraphicsContext gc;
    ASSERT_TRUE(gc.Init(100, 100));
    Probe* root = Make("root", R(0, 0, 100, 100));
    Probe* a = Make("a", R(0, 0, 50, 50), root);
    Probe* bad = Make("bad", R(0, 0, 10, 10), a);
    Make("after", R(0, 0, 10, 10), a);
    // Any value but 1 would do; 7 is easy to recognise when it comes back from DrawRoot.
    bad->drawResult = 7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(root->DrawRoot(&gc), 7);
    // One line comes from each level the failure passes through: bad, a and root. The failure also
    // ends the drawing of the siblings, so "after" is not reached.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: 7\nERROR: 7\nERROR: 7\n");
    for (const std::string& l : Take()) EXPECT_EQ(l.find("after"), std::string::npos);
}

TEST_F(WidgetTree, TypeRecords)
{
    CToggleButton toggle;
    const struct {
        const CWidgetType* type;
        int kind;
    } cases[] = {
        { CToggleButton::GetClassType(), 1 }, { CZoomButton::GetClassType(), 1 }, { CButton::GetClassType(), 1 },
        { CImageWidget::GetClassType(), 1 },  { CWidget::GetClassType(), 1 },     { CWebButton::GetClassType(), 0 },
        { CExpandable::GetClassType(), 0 },   { CTextWidget::GetClassType(), 0 },
    };
    // The kinds marked 1 are the toggle's own class and its ancestors; the others are outside that
    // chain, even where they share the button base.
    for (const auto& c : cases)
        EXPECT_EQ(toggle.IsKindOf(c.type), c.kind) << Chars(c.type->GetName()->GetString());
    // An equal record made elsewhere matches: parent, hash and name.
    CWidgetType twin(CZoomButton::GetClassType(), CTarrowString("toggle_button"));
    EXPECT_EQ(toggle.IsKindOf(&twin), 1);
    CWidgetType other(CButton::GetClassType(), CTarrowString("toggle_button"));
    EXPECT_EQ(toggle.IsKindOf(&other), 0);
    EXPECT_EQ(Chars(CExpandable::GetClassType()->GetParent()->GetName()->GetString()), "button");
}

// A click handler that ends the whole screen, as a screen does when it closes.
int DeleteRoot(CWidget* sender, void* context)
{
    CWidget** root = (CWidget**)context;
    // The sender belongs to the tree that is about to be deleted, so its name is copied first.
    const std::string name = Chars(sender->GetName());
    (*root)->Release();
    delete *root;
    *root = nullptr;
    // Through the context the caller's own root pointer was set to null, which lets the test see
    // that the handler ran and keeps it from using the tree again.
    Log("deleted by " + name);
    return 1;
}

TEST_F(WidgetTree, CallbacksMayDeleteTheirOwnTree)
{
    const int kinds = 4;
    for (int kind = 0; kind < kinds; kind++) {
        SCOPED_TRACE(kind);
        // This root is not listed in roots because the handler deletes it; TearDown would
        // otherwise free it a second time. Plain widgets are used here instead of probes, so the
        // handler's line is the single one expected.
        CWidget* root = new CWidget();
        CTarrowRect full = R(0, 0, 800, 480);
        root->Create(nullptr, nullptr, &full);
        CWidget* panel = Make<CWidget>("panel", R(100, 100, 500, 400), root);
        CActionCallback killer(&DeleteRoot, &root);
        switch (kind) {
        case 0: {   // a click
            CButton* b = Make<CButton>("button", R(10, 10, 110, 50), panel);
            // With a sibling after the button, the tree is not finished with the panel's children
            // when the handler frees them all.
            Make<CWidget>("sibling", R(200, 200, 210, 210), panel);
            b->SetOnClick(killer);
            // The button starts at (110, 110) on the screen, so the press lands at (10, 10) inside
            // it.
            root->RoutePointerDown(0, 120, 120);
            root->RoutePointerUp(0, 120, 120);
            break;
        }
        case 1: {   // a toggle's click
            CToggleButton* t = Make<CToggleButton>("toggle", R(10, 10, 110, 50), panel);
            t->SetOnClick(killer);
            root->RoutePointerDown(0, 120, 120);
            root->RoutePointerUp(0, 120, 120);
            break;
        }
        case 2: {   // the end of an expansion, during Update
            CExpandable* e = new CExpandable();
            CTarrowRect r = R(0, 0, 300, 80);
            CTarrowArray<int> heights;
            heights.Add(80);
            heights.Add(200);
            e->CreateWithLists(nullptr, nullptr, &r, nullptr, &heights);
            e->SetName(CTarrowString("expandable"));
            panel->AddChild(e);
            // This child comes after the expandable, so the update must not go on to it once the
            // tree is gone.
            Make<CWidget>("later", R(0, 0, 1, 1), panel);
            e->SetOnEndExpand(killer);
            e->SetState(1);
            // The steps add up to at most 0.8 seconds. The handler clears root in the middle of an
            // Update, and the loop condition then stops further calls.
            for (int i = 0; i < 8 && root; i++) root->Update(0.1f);
            break;
        }
        case 3: {   // a typed character
            CTextWidget* t = new CTextWidget();
            CTarrowRect r = R(0, 0, 200, 40);
            t->CreateWithFont(nullptr, nullptr, &r, nullptr);
            t->SetName(CTarrowString("field"));
            t->SetEditable(1);
            panel->AddChild(t);
            t->SetOnChanged(killer);
            // The tap opens the text entry. The character below changes the value, so the handler
            // deletes the field while that character is still being delivered.
            root->RoutePointerDown(0, 110, 110);
            root->RoutePointerUp(0, 110, 110);
            ASSERT_NE(t->GetTextInput(), nullptr);
            root->RouteChar('x');
            break;
        }
        }
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(CWidget::GetCapture(), nullptr);
        const std::vector<std::string> got = Take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].rfind("deleted by ", 0), 0u);
    }
}

TEST(ActionCallback, CopiesCallTheSameFunctionAndUnboundDoesNothing)
{
    int n = 0;
    CActionCallback cb = Counter(&n);
    CButton a, b;
    a.SetOnClick(cb);
    b.SetOnClick(cb);
    a.OnClick();
    b.OnClick();
    // Both buttons hold copies of the callback with the same context, so each click raises the
    // same counter.
    EXPECT_EQ(n, 2);
    CActionCallback unbound;
    EXPECT_FALSE(unbound.IsBound());
    // An unbound callback returns 0, where the counting function would return 1.
    EXPECT_EQ(unbound.Call(&a), 0);
}

}

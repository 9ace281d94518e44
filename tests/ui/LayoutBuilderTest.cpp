/*
 * Builds widget trees from layout XML held in memory and compares the result with exact
 * rectangles, types, flags, event bindings and dumps. A test hands XML to the fixture, which
 * stores it as a file in its resources, has the document parse it into areas, and builds one area
 * for a screen size; the test then looks widgets up by name. The registry and the sequence list
 * sit beside the document, so actions registered before the build can be bound to events while the
 * tree is made. Tables drive most of the checks, with a new fixture for each row so that no file,
 * area or surface setting carries over. The later groups cover the widget readers, two layouts
 * read from disk, and the layout containers.
 */
#include <gtest/gtest.h>

#include "BuilderFixtures.h"
#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowPixelFormat.h"
#include "ui/ActionRegistry.h"
#include "ui/ActionSequence.h"
#include "ui/ActionSequenceList.h"
#include "ui/Expandable.h"
#include "ui/FrameWidget.h"
#include "ui/ImageWidget.h"
#include "ui/LayoutDocument.h"
#include "ui/Alignment.h"
#include "ui/AspectLayout.h"
#include "ui/Divider.h"
#include "ui/GridLayout.h"
#include "ui/InfiniteList.h"
#include "ui/PageButton.h"
#include "ui/RatioDivider.h"
#include "ui/SlideArea.h"
#include "ui/PageView.h"
#include "ui/ProgressBar.h"
#include "ui/Slider.h"
#include "ui/TextWidget.h"
#include "ui/ToggleButton.h"
#include "ui/WebButton.h"
#include "ui/WidgetInitializers.h"
#include "ui/ZoomButton.h"

namespace {

CTarrowString S(const char* t) { return CTarrowString(t); }

// A screen's build: resources serving files from memory, a registry on a
// sequence list, a document.
struct Build {
    // Declared first, so it is destroyed last: the resources and the host's trace device both keep
    // a pointer to it.
    Trace trace;
    LayoutResources res;
    LayoutHost host;
    CActionSequenceList list;
    CActionRegistry registry;
    CLayoutDocument doc;
    // The fixture owns this tree. A test that frees it early has to set the pointer back to null,
    // or the destructor frees it a second time.
    CWidget* root = nullptr;

    // The pointers are wired before Init, and the registry gets its sequence list first, because
    // sequences read from a layout's actions are stored in that list.
    Build()
    {
        res.trace = &trace;
        host.resources = &res;
        host.traceDevice.trace = &trace;
        registry.SetSequenceList(&list);
        doc.Init(&host, &registry, nullptr);
    }
    // The tree goes first: its widgets hold references to surfaces in the resources, and their
    // events can have a sequence of the list as context. The sequences are deleted last, when no
    // widget can call them any more. The root is null here if nothing was built or the build gave
    // no tree, so FreeTree has to accept null.
    ~Build()
    {
        FreeTree(root);
        doc.Unload();
        list.DeleteAll();
    }
    // Loads `xml` as "main.xml"; the load's result.
    int Load(const std::string& xml)
    {
        // Overwrites the entry of an earlier call, so a second Load in the same fixture reads the
        // new text.
        res.files["main.xml"] = xml;
        return doc.Load(S("main.xml"));
    }
    // Frees the previous tree before building the next, so widget pointers taken from an earlier
    // build dangle after this call.
    CWidget* Make(int w, int h)
    {
        FreeTree(root);
        root = doc.Build(w, h);
        return root;
    }
    // One area of 800 x 480 around `content`, built at 800 x 480.
    CWidget* Area(const std::string& content, int w = 800, int h = 480)
    {
        // The area is built at its own reference size, so a fraction turns straight into pixels:
        // w="0.5" gives 400. The load result is not checked here; broken content shows up as a
        // null root, for which Find gives null.
        Load("<layout><area width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\">" + content +
             "</area></layout>");
        return Make(w, h);
    }
    // With -1 the search goes down through nested widgets, not just the root's children; "deepest"
    // in the nesting test lies three levels down.
    CWidget* Find(const char* name) { return root ? root->FindChild(S(name), -1) : nullptr; }
    // A missing widget gives "none", so the comparison fails with a readable text instead of
    // dereferencing null.
    std::string Rect(const char* name)
    {
        CWidget* w = Find(name);
        return w ? Str(*w->GetRect()) : "none";
    }
};

// Each area is named after its size, for example "800x480", so the name of the built root tells
// which area was picked.
std::string Areas(const std::vector<std::pair<int, int>>& sizes)
{
    std::string s = "<layout>";
    for (auto& a : sizes)
        s += "<area width=\"" + std::to_string(a.first) + "\" height=\"" + std::to_string(a.second) + "\" name=\"" +
             std::to_string(a.first) + "x" + std::to_string(a.second) + "\"/>";
    return s + "</layout>";
}

// The pick goes by aspect, width over height. A landscape screen takes the widest landscape area
// that is not wider than itself: 720 x 480 is 1.5, so 640 x 480 (1.33) wins over 800 x 480 (1.67).
// A portrait screen takes the narrowest portrait area that is not narrower. When nothing fits, the
// middle of the areas sorted by aspect serves, at index (count - 1) / 2.
TEST(LayoutDocument, AreaPick)
{
    const struct {
        // Listed in file order, while the middle is counted in order of aspect. For 480 x 800
        // (0.6) and 600 x 1024 (0.586) on a landscape screen, index 0 is therefore the second one
        // listed.
        std::vector<std::pair<int, int>> areas;
        int w, h;
        const char* picked;   // root name, or "null"
    } rows[] = {
        // The worked pick.
        { { { 800, 480 }, { 480, 800 }, { 640, 480 } }, 800, 480, "800x480" },
        { { { 800, 480 }, { 480, 800 }, { 640, 480 } }, 854, 480, "800x480" },
        { { { 800, 480 }, { 480, 800 }, { 640, 480 } }, 720, 480, "640x480" },
        { { { 800, 480 }, { 480, 800 }, { 640, 480 } }, 600, 600, "640x480" },
        { { { 800, 480 }, { 480, 800 }, { 640, 480 } }, 480, 854, "480x800" },
        { { { 800, 480 }, { 480, 800 }, { 640, 480 } }, 480, 800, "480x800" },
        // The two screens of the handset against landscape-only and portrait-only files.
        { { { 640, 480 }, { 1024, 600 } }, 800, 480, "640x480" },
        { { { 640, 480 }, { 1024, 600 } }, 480, 800, "640x480" },   // middle of two: index 0
        { { { 480, 800 }, { 600, 1024 } }, 800, 480, "600x1024" },   // no landscape: middle, index 0
        { { { 480, 800 }, { 360, 640 } }, 480, 800, "480x800" },
        { { { 360, 640 }, { 600, 1024 } }, 480, 800, "360x640" },    // all narrower: middle, index 0
        { { { 360, 640 }, { 480, 854 }, { 600, 1024 } }, 480, 800, "360x640" },
        { { { 640, 800 }, { 600, 1024 } }, 480, 800, "640x800" },   // 0.8: narrowest not narrower
        // Square screens take an area of aspect 1 first.
        { { { 300, 300 }, { 800, 480 }, { 480, 800 } }, 500, 500, "300x300" },
        { { { 300, 300 }, { 800, 480 }, { 480, 800 } }, 800, 480, "800x480" },
        // One area serves every size.
        { { { 800, 480 } }, 100, 900, "800x480" },
        { { { 800, 480 } }, 0, 480, "null" },
        { { { 800, 480 } }, 800, -1, "null" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.w) + "x" + std::to_string(row.h) + " of " + Areas(row.areas));
        Build b;
        ASSERT_EQ(b.Load(Areas(row.areas)), 1);
        CWidget* root = b.Make(row.w, row.h);
        EXPECT_EQ(root ? Chars(root->GetName()) : "null", row.picked);
        if (root) {
            // The root takes the screen's size, not that of the picked area: 854 x 480 served by
            // the 800 x 480 area still gives {0,0,854,480}.
            EXPECT_EQ(Str(*root->GetRect()), Str(R(0, 0, row.w, row.h)));
            EXPECT_TRUE(root->IsVisible() && root->IsEnabled() && !root->IsTransparent());
        }
    }
}

// The load gives 1 as soon as one usable area was read, 8 when the file is absent, and 4 when the
// file is there but yields no area. An area of zero or negative size is skipped without failing
// the load, and so is one whose size repeats that of the area before it, which is why "a" stays
// and "b" is dropped.
TEST(LayoutDocument, LoadResults)
{
    const struct {
        const char* name;
        const char* file;   // null: not in the resources
        int result;
        int areas;
        // The name of the root built at 800 x 480. It shows which area survived: in the row with
        // refused sizes the portrait "p" is the last one left and serves a landscape screen too.
        const char* rootAt800;
    } rows[] = {
        { "missing file", nullptr, 8, 0, "null" },
        { "not XML", "just text, no markup", 4, 0, "null" },
        { "no area", "<layout><screen width=\"800\"/></layout>", 4, 0, "null" },
        { "defaults", "<layout><area/></layout>", 1, 1, "rootwidget" },
        { "duplicate last area", "<layout><area width=\"800\" height=\"480\" name=\"a\"/>"
                                 "<area width=\"800\" height=\"480\" name=\"b\"/></layout>", 1, 1, "a" },
        { "zero and negative sizes refused",
          "<layout><area width=\"0\" height=\"480\"/><area width=\"800\" height=\"-4\"/>"
          "<area width=\"480\" height=\"800\" name=\"p\"/></layout>", 1, 1, "p" },
        { "only bad areas", "<layout><area width=\"0\" height=\"0\"/></layout>", 4, 0, "null" },
        { "other children ignored", "<layout><actions/><area width=\"2\" height=\"1\" name=\"x\"/></layout>", 1, 1,
          "x" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Build b;
        // A null file leaves the map without an entry, which is a different case from an entry
        // with empty text.
        if (row.file) b.res.files["main.xml"] = row.file;
        // Calls the document directly, because the fixture's own Load would always create the file
        // first.
        EXPECT_EQ(b.doc.Load(S("main.xml")), row.result);
        EXPECT_EQ(b.doc.GetAreaCount(), row.areas);
        CWidget* root = b.Make(800, 480);
        EXPECT_EQ(root ? Chars(root->GetName()) : "null", row.rootAt800);
    }
    // A second load replaces the first without Unload.
    Build b;
    b.Load(Areas({ { 800, 480 }, { 480, 800 } }));
    EXPECT_EQ(b.Load(Areas({ { 100, 100 } })), 1);
    EXPECT_EQ(b.doc.GetAreaCount(), 1);
    // The old 800 x 480 area would have matched this screen exactly, so getting "100x100" proves
    // that nothing of the first load is left.
    EXPECT_EQ(Chars(b.Make(800, 480)->GetName()), "100x100");
    // The node passed in is that of the area already held, so its size is a repeat and the area is
    // refused with 13.
    EXPECT_EQ(b.doc.AddArea(b.doc.GetArea(0)->node), 13);
    CLayoutDocument::CArea fresh;
    EXPECT_EQ(fresh.width, 1);
    EXPECT_FLOAT_EQ(fresh.GetAspect(), 1.0f);
}

// Position and size are fractions of the reference size, and an alignment replaces the position on
// its axis. In the align element, v works across (left, center, right) and h works down (top,
// middle, bottom). A word from the other axis is ignored: h="center" leaves y at 0.25 x 480 = 120.
TEST(WidgetBuilder, Geometry)
{
    // The two roundings differ. 0.3333 x 800 = 266.64 becomes 266 as a position but 267 as a
    // width, so the right edge is 533. Halves of a size go away from zero: 0.5 gives 1 and -1.5
    // gives -2.
    const struct {
        const char* name;
        int refW, refH;
        const char* element;   // the element named "e", inside an area of the reference size
        // Written as {left,top,right,bottom}, with right and bottom being position plus size. Both
        // parts are clamped to 268435456 (2^28) on their own, so their sum, 536870912, still fits
        // an int; a height of nan counts as 0.
        const char* rect;
    } rows[] = {
        { "size and centre, x ignored, y kept", 800, 480,
          "<position x=\"0.9\" y=\"0.5\"/><size w=\"0.5\" h=\"0.25\"/><align v=\"center\"/>", "{200,240,600,360}" },
        { "position truncated, size rounded", 800, 480, "<position x=\"0.3333\"/><size w=\"0.3333\"/>",
          "{266,0,533,0}" },
        { "centre is not a vertical alignment", 800, 480,
          "<position y=\"0.25\"/><size w=\"0.1\" h=\"0.1\"/><align h=\"center\"/>", "{0,120,80,168}" },
        { "right and bottom", 800, 480, "<size w=\"0.25\" h=\"0.5\"/><align v=\"right\" h=\"bottom\"/>",
          "{600,240,800,480}" },
        { "middle rounds toward zero", 800, 480, "<size h=\"0.3\"/><align h=\"middle\" v=\"left\"/>",
          "{0,168,0,312}" },
        { "portrait reference", 480, 800, "<position x=\"0.5\" y=\"0.5\"/><size w=\"0.5\" h=\"0.125\"/>",
          "{240,400,480,500}" },
        { "halves away from zero", 800, 480, "<size w=\"0.000625\" h=\"-0.003125\"/>", "{0,0,1,-2}" },
        { "no position or size", 800, 480, "", "{0,0,0,0}" },
        { "huge values are clamped", 800, 480, "<position x=\"100000000\" y=\"-100000000\"/><size w=\"100000000\" h=\"nan\"/>",
          "{268435456,-268435456,536870912,-268435456}" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Build b;
        b.Area(std::string("<element name=\"e\">") + row.element + "</element>", row.refW, row.refH);
        EXPECT_EQ(b.Rect("e"), row.rect);
    }
}

TEST(WidgetBuilder, NestingRefersToTheReferenceSize)
{
    Build b;
    b.Area("<element name=\"outer\"><position x=\"0.25\" y=\"0.5\"/><size w=\"0.5\" h=\"0.5\"/>"
           "<element name=\"inner\"><position x=\"0.125\"/><size w=\"0.5\" h=\"0.1\"/>"
           "<element name=\"deepest\"><size w=\"0.125\"/></element></element></element>");
    EXPECT_EQ(b.Rect("outer"), "{200,240,600,480}");
    // 400 wide inside a 400-wide parent: fractions are of the 800 x 480 reference.
    EXPECT_EQ(b.Rect("inner"), "{100,0,500,48}");
    // 0.125 x 800 = 100, not an eighth of the 500-odd pixels around it. Offsets, by contrast, are
    // relative to the parent: the left edge of 100 in "inner" is counted from the left edge of
    // "outer".
    EXPECT_EQ(b.Rect("deepest"), "{0,0,100,0}");
    EXPECT_EQ(b.Find("inner")->GetParent(), b.Find("outer"));
}

// Type names are case sensitive, and an unknown or missing type still builds a plain transparent
// widget instead of dropping the element. The kinds that take presses start out opaque, while
// image, text, frame and progressbar let presses through.
TEST(WidgetBuilder, ElementTypes)
{
    const struct {
        const char* type;   // null: no $type
        const char* record;
        int transparent;
    } rows[] = {
        { "button", "zoom_button", 0 },      { "toggle_button", "toggle_button", 0 },
        { "web_button", "web_button", 0 },   { "image", "image", 1 },
        { "text", "text_widget", 1 },        { "frame", "frame", 1 },
        { "progressbar", "progressbar", 1 }, { "slider", "slider", 0 },
        { "expand_layout", "expandable", 0 }, { nullptr, "widget", 1 },
        { "no_such_type", "widget", 1 },     { "Button", "widget", 1 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type ? row.type : "(none)");
        Build b;
        // A null type leaves the attribute out altogether, so the row tests its absence rather
        // than an empty value.
        std::string type = row.type ? std::string(" type=\"") + row.type + "\"" : "";
        b.Area("<element name=\"e\"" + type + "><size w=\"0.5\" h=\"0.5\"/></element>");
        CWidget* e = b.Find("e");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Chars(e->GetType()->GetName()->GetString()), row.record);
        EXPECT_EQ(e->IsTransparent(), row.transparent);
        EXPECT_EQ(Str(*e->GetRect()), "{0,0,400,240}");
    }
}

TEST(WidgetBuilder, FlagsAndDisplay)
{
    Build b;
    b.Area("<element name=\"a\" display=\"0\"/>"
           "<element name=\"b\" type=\"button\"><flags enabled=\"0\" transparent=\"1\"/></element>"
           "<element name=\"c\" display=\"0\"><flags visible=\"1\"/></element>"
           "<element type=\"button\"/>");
    EXPECT_FALSE(b.Find("a")->IsVisible());
    EXPECT_FALSE(b.Find("b")->IsEnabled());
    EXPECT_TRUE(b.Find("b")->IsTransparent());
    EXPECT_TRUE(b.Find("b")->IsVisible());
    // The display attribute asks for hidden and the flags child for visible; the flags child wins.
    EXPECT_TRUE(b.Find("c")->IsVisible());
    // A nameless button keeps the empty name.
    EXPECT_EQ(Chars((*b.root->GetChildren())[3]->GetName()), "");
}

// A name counts as a template when it contains "_template" with at most one character after it.
// That is why "x_templateZ" is wrapped and "x_templateZZ" is not, and why "templates", lacking the
// underscore, is not either.
TEST(WidgetBuilder, TemplateNames)
{
    const struct {
        const char* name;
        int wrapped;
    } rows[] = {
        { "arrow_top_template", 1 }, { "item_template", 1 }, { "_template", 1 }, { "templates", 0 },
        { "x_templateZ", 1 },        { "x_templateZZ", 0 },  { "my_template_of_things", 0 }, { "item", 0 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CWidgetInitializers::IsTemplateName(S(row.name)), row.wrapped);
    }
    // A wrapped template keeps its place in the parent, and the wrapper takes no presses.
    Build b;
    // Two counters tell the two buttons apart: "behind" fills the whole screen, and "clicks"
    // belongs to the arrow inside the panel.
    int clicks = 0, behind = 0;
    b.registry.Register(S("click"), Counter(&clicks), 1);
    b.registry.Register(S("behind"), Counter(&behind), 1);
    b.Area("<element name=\"back\" type=\"button\"><size w=\"1\" h=\"1\"/><events><onclick action=\"behind\"/>"
           "</events></element>"
           "<element name=\"panel\"><position x=\"0.25\" y=\"0.25\"/><size w=\"0.5\" h=\"0.5\"/>"
           "<element name=\"arrow_top_template\" type=\"button\"><position x=\"0.1\" y=\"0.1\"/>"
           "<size w=\"0.1\" h=\"0.1\"/><events><onclick action=\"click\"/></events></element></element>");
    CWidget* panel = b.Find("panel");
    // Taken by index, since the wrapper and the element inside it carry the same name and a search
    // by name could not tell them apart.
    CWidget* wrapper = (*panel->GetChildren())[0];
    EXPECT_EQ(Chars(wrapper->GetName()), "arrow_top_template");
    EXPECT_EQ(Chars(wrapper->GetType()->GetName()->GetString()), "widget");
    EXPECT_TRUE(wrapper->IsTransparent());
    CWidget* arrow = (*wrapper->GetChildren())[0];
    EXPECT_EQ(Str(*arrow->GetRect()), "{80,48,160,96}");
    // A press on the panel beside the arrow reaches the button behind.
    b.root->RoutePointerDown(0, 210, 130);
    b.root->RoutePointerUp(0, 210, 130);
    // The press at (210, 130) is (10, 10) inside the panel, which starts at (200, 120), while the
    // arrow starts at (80, 48). Panel and wrapper are both transparent, so the press falls through
    // to "back".
    EXPECT_EQ(behind, 1);
    // A press on the arrow (panel at 200,120) reaches it.
    b.root->RoutePointerDown(0, 300, 190);
    b.root->RoutePointerUp(0, 300, 190);
    // Here (300, 190) is (100, 70) inside the panel, which lies within the arrow's {80,48,160,96}.
    EXPECT_EQ(clicks, 1);
    CWidget* taken = panel->TakeTemplate(S("arrow_top_template"));
    ASSERT_EQ(taken, arrow);
    EXPECT_EQ(Str(*taken->GetRect()), "{80,48,160,96}");
    // Taking the template detaches the inner element from the tree and hands it to the caller, so
    // the fixture's destructor no longer reaches it and the test has to free it.
    FreeTree(taken);
}

TEST(WidgetBuilder, Events)
{
    Build b;
    int clicks = 0, shows = 0, changes = 0, values = 0;
    b.registry.Register(S("click"), Counter(&clicks), 1);
    b.registry.Register(S("show"), Counter(&shows), 1);
    b.registry.Register(S("changed"), Counter(&changes), 1);
    b.registry.Register(S("value"), Counter(&values), 1);
    TraceCall late{ &b.trace, "late" };
    b.registry.Register(S("late_handler"), Tracing(&late), 1);
    // Besides valid bindings, the layout holds an event name that does not exist, an event without
    // an action and an action that was never registered. None of them may stop the build; the
    // events concerned just stay unbound.
    b.Area("<element name=\"img\" type=\"image\"><events><onclick action=\"click\"/><onshow action=\"show\"/>"
           "</events></element>"
           "<element name=\"btn\" type=\"toggle_button\"><events><onclick action=\"seq\"/>"
           "<onchanged action=\"changed\"/><onvaluechanged action=\"value\"/><nosuchevent action=\"click\"/>"
           "<onhide/><onshow action=\"nosuchaction\"/></events></element>"
           "<element name=\"field\" type=\"text\"><events><onchanged action=\"changed\"/></events></element>"
           "<element name=\"slide\" type=\"slider\"><events><onvaluechanged action=\"value\"/></events></element>"
           "<actions><action name=\"seq\"><trigger action=\"late_handler\"/></action></actions>");
    CImageWidget* img = (CImageWidget*)b.Find("img");
    EXPECT_TRUE(img->GetOnShow()->IsBound());
    CToggleButton* btn = (CToggleButton*)b.Find("btn");
    // Bound to the sequence although the actions come after the element.
    EXPECT_EQ(btn->GetOnClick()->context, (void*)b.list.Get(0));
    EXPECT_FALSE(btn->GetOnShow()->IsBound());
    EXPECT_FALSE(btn->GetOnHide()->IsBound());
    EXPECT_TRUE(((CTextWidget*)b.Find("field"))->GetOnChanged()->IsBound());
    EXPECT_TRUE(((CSlider*)b.Find("slide"))->GetOnValueChanged()->IsBound());
    // The trigger has no delay, so the sequence calls its handler within this call, without an
    // update of the list. The button passed in as the sender has to arrive at the handler
    // unchanged.
    btn->GetOnClick()->Call(btn);
    EXPECT_EQ(Join(b.trace), "call:late");
    EXPECT_EQ(late.lastSender, btn);
    // The image is visible after the build, so it has to be hidden first for the next line to be a
    // real change. The count of exactly 1 also shows that building the tree did not fire the
    // event.
    img->SetVisible(0);
    img->SetVisible(1);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(clicks, 0);
    // The slider's value from the layout was set before its event was bound.
    EXPECT_EQ(values, 0);
}

TEST(WidgetBuilder, NoRegistryReadsNoActions)
{
    // Wired by hand, because the Build fixture always passes a registry. With a null one the
    // actions block is skipped, and the onclick that names an action stays unbound.
    Trace trace;
    LayoutResources res;
    LayoutHost host;
    host.resources = &res;
    CLayoutDocument doc;
    doc.Init(&host, nullptr, nullptr);
    res.files["main.xml"] = "<l><area width=\"800\" height=\"480\"><actions><action name=\"a\"><vibrate/>"
                            "</action></actions><element name=\"b\" type=\"button\"><events><onclick action=\"a\"/>"
                            "</events></element></area></l>";
    ASSERT_EQ(doc.Load(S("main.xml")), 1);
    CWidget* root = doc.Build(800, 480);
    EXPECT_FALSE(((CButton*)root->FindChild(S("b"), -1))->GetOnClick()->IsBound());
    // Same order as in the fixture's destructor: the tree first, then the document.
    FreeTree(root);
    doc.Unload();
}

// A condition holds when the host's own value occurs somewhere in the attribute's text, as a plain
// substring and not as a list entry: platform 3 is found in "13" and in "30". The device
// comparison ignores case, the renderer comparison does not. When several conditions are given,
// all have to hold, so the last row fails on its renderer alone.
TEST(WidgetBuilder, ImportConditions)
{
    const struct {
        const char* attributes;
        int built;
    } rows[] = {
        { "", 1 },
        { "device_os=\"LINUX (MAEMO), other\"", 1 },
        { "device_os=\"linux (maemo)\"", 1 },
        { "device_os=\"maemo\"", 0 },
        { "device_os=\"Linux (Maemo) 5\"", 1 },
        { "device_os=\"xlinux (maemo)x\"", 1 },
        { "device_os=\"Linux(Maemo)\"", 0 },
        { "platform_id=\"3\"", 1 },
        { "platform_id=\"1, 3\"", 1 },
        { "platform_id=\"13\"", 1 },
        { "platform_id=\"30\"", 1 },
        { "platform_id=\"4\"", 0 },
        // Written with an empty value, a condition is present and holds nothing.
        { "platform_id=\"\"", 0 },
        { "device_os=\"\"", 0 },
        { "renderer=\"\"", 0 },
        { "renderer=\"gles2\"", 1 },
        { "renderer=\"GLES2\"", 0 },
        { "renderer=\"gles1 gles2\"", 1 },
        { "renderer=\"xgles2x\"", 1 },
        { "device_os=\"Linux (Maemo)\" platform_id=\"3\" renderer=\"soft\"", 0 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.attributes);
        Build b;
        b.Area(std::string("<import ") + row.attributes + "><element name=\"x\"/></import>");
        EXPECT_EQ(b.Find("x") != nullptr, row.built != 0);
    }
    // Without a device the device condition fails.
    Build b;
    // The device name asked for below is one that matched in the table, so the missing device is
    // the sole reason for the failure.
    b.host.hasDevice = false;
    b.Area("<import device_os=\"Linux (Maemo)\"><element name=\"x\"/></import>");
    EXPECT_EQ(b.Find("x"), nullptr);
}

// An import decides two things separately: which widget its elements go under, and which size
// their fractions refer to. Unlike a nested element, it takes the size of the widget around it as
// the reference unless an attribute says otherwise.
TEST(WidgetBuilder, ImportTargetsAndReferenceSizes)
{
    Build b;
    b.res.files["part.xml"] = "<part><element name=\"fromfile\"><size w=\"0.5\" h=\"0.5\"/></element></part>";
    b.Area("<element name=\"box\"><position x=\"0.5\"/><size w=\"0.5\" h=\"0.5\"/>"
           "<import path=\"part.xml\"><element name=\"inline\"><size w=\"0.5\"/></element></import>"
           "<import use_parent=\"target\"><element name=\"moved\"><position x=\"0.5\"/><size w=\"0.5\"/>"
           "</element></import>"
           "<import use_root_coordinates=\"1\"><element name=\"rootsized\"><size w=\"0.5\"/></element></import>"
           "<import aspect=\"1\"><element name=\"square\"><size w=\"1\" h=\"1\"/></element></import>"
           "</element>"
           "<element name=\"target\"><position y=\"0.5\"/><size w=\"1\" h=\"0.5\"/></element>"
           "<import use_parent=\"rootwidget\"><element name=\"top\"><size w=\"0.5\"/></element></import>");
    // Imports under "box" (400 x 240) take its size as the reference.
    EXPECT_EQ(b.Rect("fromfile"), "{0,0,200,120}");
    // Half of the box's 400. The import's own children use the same reference size as the elements
    // read from its file.
    EXPECT_EQ(b.Rect("inline"), "{0,0,200,0}");
    EXPECT_EQ(b.Find("fromfile")->GetParent(), b.Find("box"));
    // The file's elements come before the import's own.
    EXPECT_EQ(Chars((*b.Find("box")->GetChildren())[0]->GetName()), "fromfile");
    // "target" is built after the import that names it: no target yet, so "box" takes it.
    EXPECT_EQ(b.Find("moved")->GetParent(), b.Find("box"));
    // With use_root_coordinates the reference is the root's 800 again, so the same fraction of 0.5
    // gives 400 instead of 200.
    EXPECT_EQ(b.Rect("rootsized"), "{0,0,400,0}");
    // The aspect of 1 shrinks the reference of 400 x 240 to the largest square within it, 240 x
    // 240.
    EXPECT_EQ(b.Rect("square"), "{0,0,240,240}");
    // The root's own name as target; reference size that of the root.
    EXPECT_EQ(b.Find("top")->GetParent(), b.root);
    EXPECT_EQ(b.Rect("top"), "{0,0,400,0}");

    // A target that exists: elements go under it, placed from "box" (the reference widget).
    Build c;
    c.Area("<element name=\"target\"><position y=\"0.5\"/><size w=\"1\" h=\"0.5\"/></element>"
           "<element name=\"box\"><position x=\"0.5\"/><size w=\"0.5\" h=\"0.5\"/>"
           "<import use_parent=\"target\"><element name=\"moved\"><position x=\"0.5\"/><size w=\"0.5\"/>"
           "</element></import></element>");
    EXPECT_EQ(c.Find("moved")->GetParent(), c.Find("target"));
    // The box starts at x 400 and is 400 wide, so the element lands at 400 + 0.5 x 400 = 600 with
    // a width of 200. The box's offset is added to the position, while the target's own offset is
    // not taken off: top stays 0 although the target starts at y 240.
    EXPECT_EQ(c.Rect("moved"), "{600,0,800,0}");
}

// An import of a file that is still being read adds nothing, and that is what ends a cycle. For
// "a" and "b" this gives one "n" each before the second import of "a" is refused. Two imports of
// one file side by side are both built, so the check concerns the chain of open files and not
// every file read so far. A missing file costs just its own elements; the import's inline children
// are still built.
TEST(WidgetBuilder, ImportCyclesEnd)
{
    const struct {
        const char* name;
        std::map<std::string, std::string> files;
        const char* main;
        int expected;   // elements named "n" built
    } rows[] = {
        { "a file importing itself", {}, "<import path=\"main.xml\"/><element name=\"n\"/>", 1 },
        { "two files importing each other",
          { { "a.xml", "<a><element name=\"n\"/><import path=\"b.xml\"/></a>" },
            { "b.xml", "<b><element name=\"n\"/><import path=\"a.xml\"/></b>" } },
          "<import path=\"a.xml\"/>", 2 },
        { "one file imported twice side by side",
          { { "a.xml", "<a><element name=\"n\"/></a>" } }, "<import path=\"a.xml\"/><import path=\"a.xml\"/>", 2 },
        { "a missing file", {}, "<import path=\"gone.xml\"><element name=\"n\"/></import>", 1 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Build b;
        for (auto& f : row.files) b.res.files[f.first] = f.second;
        b.Area(row.main);
        int n = 0;
        // Counts through the whole tree, because a search by name would stop at the first "n". It
        // is a std::function so that the lambda can call itself through the captured reference.
        std::function<void(CWidget*)> count = [&](CWidget* w) {
            if (Chars(w->GetName()) == "n") n++;
            for (int i = 0; i < w->GetChildren()->GetCount(); i++) count((*w->GetChildren())[i]);
        };
        count(b.root);
        EXPECT_EQ(n, row.expected);
    }
    // A chain deeper than the limit ends too.
    Build b;
    // Forty different files, each importing the next, so no file repeats and the cycle check never
    // applies. The depth limit alone has to stop the chain, and fewer than 40 reads show that it
    // did.
    for (int i = 0; i < 40; i++)
        b.res.files["f" + std::to_string(i) + ".xml"] =
            "<f><element name=\"n\"/><import path=\"f" + std::to_string(i + 1) + ".xml\"/></f>";
    b.Area("<import path=\"f0.xml\"/>");
    EXPECT_LT(b.res.fileReads, 40);
}

// Readers of the widget types.

struct Readers : Build {
    // These pointers are borrowed: the resources hold the reference taken at adoption, which is
    // the 1 that remains in the reference counts below.
    CTarrowSurface* strip;
    CTarrowBitmapFont* defaultFont;
    CTarrowBitmapFont* titleFont;
    Readers()
    {
        // At 256 x 64 the strip divides evenly into the frame counts used by the tests, such as
        // four tiles of 64 or two of 128.
        strip = res.Adopt("strip.png", Solid(256, 64, 0xFFFF0000));
        res.Adopt("knob.png", Solid(10, 10, 0xFF00FF00));
        defaultFont = res.AdoptFont("default", new CTarrowBitmapFont());
        // Adopted as "title.fnt", while the layouts ask for "title": the reader adds the
        // extension.
        titleFont = res.AdoptFont("title.fnt", new CTarrowBitmapFont());
    }
};

TEST(ElementReaders, Buttons)
{
    Readers b;
    b.Area("<element name=\"plain\" type=\"button\"/>"
           "<element name=\"full\" type=\"button\" keep_aspect=\"1\"><image path=\"strip.png\" frames_x=\"2\"/>"
           "<hitarea size=\"-2\"/><center x=\"0.25\"/><animation time=\"1.5\"/></element>"
           "<element name=\"web\" type=\"web_button\"><target url=\"http://x.example/?a=1&amp;b\"/></element>"
           "<element name=\"webnone\" type=\"web_button\"/>");
    CZoomButton* plain = (CZoomButton*)b.Find("plain");
    EXPECT_FALSE(plain->IsTransparent());
    EXPECT_FLOAT_EQ(plain->GetSpeed(), 1.2f);
    EXPECT_FLOAT_EQ(plain->GetDuration(), 0.2f);
    EXPECT_FLOAT_EQ(plain->GetAnchorX(), 0.5f);
    EXPECT_FLOAT_EQ(plain->GetAnchorY(), 0.5f);
    EXPECT_FLOAT_EQ(plain->GetHitScale(), 1.0f);
    CZoomButton* full = (CZoomButton*)b.Find("full");
    EXPECT_EQ(full->GetSurface(), b.strip);
    EXPECT_EQ(b.res.Count(b.strip), 2);   // the adoption and the button
    // Two frames across a strip of 256 pixels. The tile size is set on the surface itself, so
    // every user of that surface sees it.
    EXPECT_EQ(b.strip->tileWidth, 128);
    EXPECT_TRUE(full->GetFlags() & CImageWidget::FLAG_KEEP_ASPECT);
    // The negative hit area is raised to 0.
    EXPECT_FLOAT_EQ(full->GetHitScale(), 0.0f);
    EXPECT_FLOAT_EQ(full->GetAnchorX(), 0.25f);
    // The center element gives x alone, so y keeps its default of one half.
    EXPECT_FLOAT_EQ(full->GetAnchorY(), 0.5f);
    // An animation element without a speed gives 1.0, whereas a button with no animation element
    // at all has 1.2. The two defaults are not the same.
    EXPECT_FLOAT_EQ(full->GetSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(full->GetDuration(), 1.5f);
    // Entities in an attribute are not decoded: the "&amp;" reaches the address exactly as written
    // in the file.
    EXPECT_EQ(Chars(*((CWebButton*)b.Find("web"))->GetURL()), "http://x.example/?a=1&amp;b");
    EXPECT_EQ(Chars(*((CWebButton*)b.Find("webnone"))->GetURL()), "");
    FreeTree(b.root);
    // The tree is already freed, so the destructor must find null. The count of 1 on the next line
    // shows that the button gave its reference back.
    b.root = nullptr;
    EXPECT_EQ(b.res.Count(b.strip), 1);
}

// The tile is the surface size divided by the frame counts, and the frame time is the duration
// divided by the number of frames: 2 seconds over 4 frames gives 0.5. Counts below 1 are taken as
// 1. A tile cannot get narrower than one pixel, so asking for 1000 frames of a 256 pixel strip
// ends with 256 frames.
TEST(ElementReaders, ImageFrames)
{
    const struct {
        const char* image;
        int tileW, tileH, frames;
        float frameTime;
    } rows[] = {
        { "frames_x=\"4\" animation_duration=\"2\"", 64, 64, 4, 0.5f },
        { "frames_x=\"2\" frames_y=\"2\" animation_duration=\"1\"", 128, 32, 4, 0.25f },
        { "animation_duration=\"2\"", 256, 64, 1, 2.0f },
        { "frames_x=\"0\" animation_duration=\"1\"", 256, 64, 1, 1.0f },
        { "frames_x=\"-3\" frames_y=\"0\"", 256, 64, 1, 0.0f },
        { "frames_x=\"1000\" animation_duration=\"1\"", 1, 64, 256, 1.0f / 256.0f },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.image);
        // Needs new surfaces for each row, since the tile size written by the previous row would
        // otherwise remain on the strip.
        Readers b;
        b.Area(std::string("<element name=\"i\" type=\"image\"><image path=\"strip.png\" ") + row.image + "/>"
               "<animation_frame value=\"3\"/></element>");
        CImageWidget* i = (CImageWidget*)b.Find("i");
        EXPECT_EQ(b.strip->tileWidth, row.tileW);
        EXPECT_EQ(b.strip->tileHeight, row.tileH);
        EXPECT_EQ(i->GetFrameCount(), row.frames);
        EXPECT_FLOAT_EQ(i->GetFrameTime(), row.frameTime);
        // The starting frame is stored as time on the clock, not as an index, so frame 3 at 0.5
        // seconds is 1.5. It is not wrapped to the frame count: a single frame of 2 seconds starts
        // at 6.
        EXPECT_FLOAT_EQ(i->GetClock(), 3.0f * row.frameTime);
    }
}

TEST(ElementReaders, ImageFlags)
{
    Readers b;
    b.Area("<element name=\"none\" type=\"image\"><image path=\"unknown.png\"/></element>"
           "<element name=\"all\" type=\"image\" keep_aspect=\"1\"><skip_clipped_draw value=\"1\"/>"
           "<skip_animation value=\"2\"/><skip_clipping value=\"1\"/></element>");
    CImageWidget* none = (CImageWidget*)b.Find("none");
    // An unknown picture leaves the image widget in place without a surface.
    EXPECT_EQ(none->GetSurface(), nullptr);
    EXPECT_FLOAT_EQ(none->GetFrameTime(), 0.0f);
    // The flags of an image with no flag elements serve as the base, so the check covers the four
    // added bits without fixing the defaults. The value 2 for skip_animation counts as set like
    // any other value but zero.
    const int base = none->GetFlags();
    EXPECT_EQ(((CImageWidget*)b.Find("all"))->GetFlags(),
              base | CImageWidget::FLAG_ONSCREEN_ONLY | CImageWidget::FLAG_NO_ANIMATION | CImageWidget::FLAG_NO_CLIP |
                  CImageWidget::FLAG_KEEP_ASPECT);
}

// The text is read as a hexadecimal number with alpha in the top byte. Eight digits keep their own
// alpha; shorter text is made opaque, so "FF00" is the number 0x00FF00, a full green. Empty text
// gives opaque white.
TEST(ElementReaders, Colours)
{
    const struct {
        const char* text;
        uint32_t colour;
    } rows[] = {
        { "ff0000", 0xFFFF0000u }, { "80ff0000", 0x80FF0000u }, { "ffffff", 0xFFFFFFFFu },
        { "0000ff", 0xFF0000FFu }, { "FF00", 0xFF00FF00u },     { "", 0xFFFFFFFFu },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(CWidgetInitializers::ParseColor(row.text), row.colour);
    }
}

// The align words are case sensitive and set independent flags: "center" works across, "middle"
// works down, and "left" needs no flag. A capital "Center" therefore sets nothing. Both "input"
// and "password" make the field editable, and an unknown font falls back to the default one.
TEST(ElementReaders, Text)
{
    const struct {
        const char* text;
        int flags;
        int editable, password;
        const char* font;
    } rows[] = {
        { "align=\"center-middle\" multiline=\"1\"", TARROW_BLIT_CENTER_X | TARROW_BLIT_CENTER_Y | TARROW_TEXT_WRAP, 0,
          0, "default" },
        { "align=\"left-middle\" font=\"title\"", TARROW_BLIT_CENTER_Y, 0, 0, "title" },
        { "align=\"right-middle\" type=\"input\"", TARROW_TEXT_RIGHT | TARROW_BLIT_CENTER_Y, 1, 0, "default" },
        { "align=\"right\" type=\"password\" font=\"nosuch\"", TARROW_TEXT_RIGHT, 1, 1, "default" },
        { "align=\"middle\"", TARROW_BLIT_CENTER_Y, 0, 0, "default" },
        { "align=\"center\"", TARROW_BLIT_CENTER_X, 0, 0, "default" },
        { "align=\"Center\" type=\"label\"", 0, 0, 0, "default" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Readers b;
        b.Area(std::string("<element name=\"t\" type=\"text\"><text value=\"Hello\" color=\"ff0000\" ") + row.text +
               "/><input title=\"Name\"/></element>");
        CTextWidget* t = (CTextWidget*)b.Find("t");
        EXPECT_EQ(t->GetDrawFlags(), row.flags);
        EXPECT_EQ(t->IsEditable(), row.editable);
        EXPECT_EQ(t->IsPassword(), row.password);
        EXPECT_EQ(t->GetFont(), std::string(row.font) == "title" ? b.titleFont : b.defaultFont);
        // A password field shows its masked value, not the hint.
        EXPECT_EQ(Chars(t->GetDisplayText()), row.password ? "" : "Hello");
        // The value attribute is a hint shown while the field is empty, not its content, so the
        // text itself stays empty in every row.
        EXPECT_EQ(Chars(t->GetText()), "");
        EXPECT_EQ(t->GetColor(), 0xFFFF0000u);
        EXPECT_EQ(Chars(*t->GetTitle()), "Name");
        // An editable field has to receive presses, so it is opaque; a plain label lets them
        // through.
        EXPECT_EQ(t->IsTransparent(), row.editable ? 0 : 1);
    }
}

TEST(ElementReaders, SliderProgressExpandFrame)
{
    Readers b;
    b.Area("<element name=\"s\" type=\"slider\" min-value=\"10\" max-value=\"20\" value=\"50\">"
           "<background-image path=\"strip.png\"/><slider-image path=\"knob.png\"/><slide-speed value=\"3\"/>"
           "</element>"
           "<element name=\"d\" type=\"slider\"/>"
           "<element name=\"p\" type=\"progressbar\"><background path=\"strip.png\"/><progress path=\"knob.png\"/>"
           "<progresslow path=\"knob.png\"/><progresslowlimit value=\"2\"/><side value=\"7\"/></element>"
           "<element name=\"x\" type=\"expand_layout\"><width value=\"0.25\"/><height value=\"0.5\"/>"
           "<width value=\"0.5\"/><transition-time value=\"0.75\"/></element>"
           "<element name=\"f\" type=\"frame\"><background_image path=\"strip.png\"/><mask_image path=\"knob.png\"/>"
           "<border_image path=\"nosuch.png\"/></element>");
    CSlider* s = (CSlider*)b.Find("s");
    EXPECT_FLOAT_EQ(s->GetMin(), 10.0f);
    EXPECT_FLOAT_EQ(s->GetMax(), 20.0f);
    // The value of 50 from the layout is clamped to the maximum of 20.
    EXPECT_FLOAT_EQ(s->GetValue(), 20.0f);
    EXPECT_FLOAT_EQ(s->GetStep(), 3.0f);
    EXPECT_EQ(s->GetTrackSurface(), b.strip);
    CSlider* d = (CSlider*)b.Find("d");
    EXPECT_FLOAT_EQ(d->GetMin(), 0.0f);
    EXPECT_FLOAT_EQ(d->GetMax(), 1.0f);
    EXPECT_FLOAT_EQ(d->GetValue(), 0.5f);
    EXPECT_FLOAT_EQ(d->GetStep(), 0.1f);
    CProgressBar* p = (CProgressBar*)b.Find("p");
    EXPECT_EQ(p->GetSurface(), b.strip);
    EXPECT_NE(p->GetProgressSurface(), nullptr);
    EXPECT_NE(p->GetLowSurface(), nullptr);
    // Out-of-range numbers are brought into range: the limit of 2 ends as 1, and the side of 7
    // ends as 3.
    EXPECT_FLOAT_EQ(p->GetLowLimit(), 1.0f);
    EXPECT_EQ(p->GetSide(), 3);
    CExpandable* x = (CExpandable*)b.Find("x");
    // Each width element adds a state, in file order, while the single height applies to both
    // states.
    EXPECT_EQ(x->GetStateCount(), 2);
    EXPECT_FLOAT_EQ(x->GetTransitionTime(), 0.75f);
    EXPECT_EQ(x->GetStateHeight(), 240);
    // Widths [200, 400]: each state change lands on its width.
    x->SetTransitionTime(0.0f);
    // The new width is applied by the update, not by SetState. With a transition time of zero, a
    // single update of whatever length completes the change.
    x->SetState(1);
    x->Update(0.01f);
    EXPECT_EQ(x->GetWidth(), 400);
    x->SetState(0);
    x->Update(0.01f);
    EXPECT_EQ(x->GetWidth(), 200);
    EXPECT_EQ(x->GetHeight(), 240);
    CFrameWidget* f = (CFrameWidget*)b.Find("f");
    EXPECT_EQ(f->GetSurface(), b.strip);
    EXPECT_NE(f->GetMask(), nullptr);
    // A picture that cannot be found leaves its slot null without affecting the other two.
    EXPECT_EQ(f->GetBorder(), nullptr);
    EXPECT_EQ(b.res.Count(b.strip), 4);   // adoption, slider, bar, frame
}

}

namespace {

// Reads a layout from the source tree, in binary mode so that the bytes arrive unchanged. A file
// that cannot be opened gives an empty string, which makes the test stop at its check of the load
// result.
std::string Fixture(const std::string& name)
{
    std::string text;
    FILE* f = fopen((std::string(TARROW_SOURCE_DIR) + "/tests/ui/layouts/" + name).c_str(), "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

// In the dump the letters after a rectangle stand for visible, enabled and transparent. The page
// "second" has no "v", since the page view shows its first page.
TEST(LayoutFixture, TreeDump)
{
    Build b;
    b.res.files["screen.xml"] = Fixture("screen.xml");
    b.res.files["part.xml"] = Fixture("part.xml");
    b.res.soundNames = { "click.wav" };
    TraceCall play{ &b.trace, "play" }, volume{ &b.trace, "volume" };
    b.registry.Register(S("play"), Tracing(&play), 1);
    b.registry.Register(S("volume"), Tracing(&volume), 1);
    ASSERT_EQ(b.doc.Load(S("screen.xml")), 1);
    EXPECT_EQ(b.doc.GetAreaCount(), 2);
    // Alignment and fractions refer to the reference size: "play" is centred
    // in 800 x 480, not in its panel; imports under "panel" refer to its size;
    // "badge" goes under "panel" but is placed from the root; the import of
    // platform 4 is not built; the portrait import is fitted to a square.
    EXPECT_EQ(Dump(b.Make(800, 480)),
              "landscape:widget{0,0,800,480}ve\n"
              "  background:image{0,0,800,480}vet\n"
              "  tab_second:page_button{0,432,200,480}ve\n"
              "  pages:page_layout{0,48,800,432}vet\n"
              "    first:widget{0,0,800,384}vet\n"
              "    second:widget{0,0,800,384}et\n"
              "  panel:widget{400,120,800,360}vet\n"
              "    play:zoom_button{300,180,500,300}ve\n"
              "    arrow_left_template:widget{0,0,400,240}vet\n"
              "      arrow_left_template:zoom_button{10,48,50,96}ve\n"
              "    part_title:text_widget{0,192,400,240}vet\n"
              "    badge:image{320,0,400,48}vet\n"
              "  gl_only:widget{0,0,80,48}vet\n"
              "  volume:slider{400,432,800,480}ve\n");
    // The page button, read before its view, is linked to the view's second page.
    CPageButton* tab = (CPageButton*)b.Find("tab_second");
    EXPECT_EQ(tab->GetPageView(), b.Find("pages"));
    EXPECT_EQ(tab->GetPageIndex(), 1);
    ASSERT_EQ(b.list.GetCount(), 1);
    CWidget* playButton = b.Find("play");
    ((CButton*)playButton)->GetOnClick()->Call(playButton);
    // The sequence is moved on by hand for a quarter of a second in two steps. The joined trace
    // then fixes the order of its effects: handler, sound, vibration.
    b.list.Update(0.15f);
    b.list.Update(0.1f);
    EXPECT_EQ(Join(b.trace), "call:play sound:click.wav vibrate");
    EXPECT_EQ(play.lastSender, playButton);
    EXPECT_TRUE(((CSlider*)b.Find("volume"))->GetOnValueChanged()->IsBound());
    // Builds the portrait area from the same load. This frees the landscape tree, so the pointers
    // to the page button and the play button must not be used from here on.
    EXPECT_EQ(Dump(b.Make(480, 800)),
              "portrait:widget{0,0,480,800}ve\n"
              "  background:image{0,0,480,800}vet\n"
              "  part_title:text_widget{0,384,480,480}vet\n");
}

TEST(LayoutFixture, SelfImportEnds)
{
    Build b;
    b.res.files["import_cycle.xml"] = Fixture("bad/import_cycle.xml");
    ASSERT_EQ(b.doc.Load(S("import_cycle.xml")), 1);
    // A single "x" below the root shows that the import of the file by itself added nothing.
    EXPECT_EQ(Dump(b.Make(800, 480)), "rootwidget:widget{0,0,800,480}ve\n  x:widget{0,0,800,480}vet\n");
}

}

namespace {

// Borders are rounded like sizes and spacings truncated like positions: -0.5 pixels becomes a
// border of -1, while 0.3333 x 800 = 266.64 becomes a spacing of 266. A border's width sets left
// and right and its height sets top and bottom, and a named side overrides them: top="0.25" gives
// 120 where the bottom keeps 48. The capitalised "Grid" is not recognised and falls back to mode
// 0, like a missing mode.
TEST(LayoutReaders, GridAndList)
{
    const struct {
        const char* attributes;
        const char* children;
        int mode, columns, rows;
        int borders[4];   // left, top, right, bottom
        int spacingX, spacingY;
    } rows[] = {
        { "layout_mode=\"uniform_list\" num_columns=\"2\"", "<border-size width=\"0.1\"/>", 2, 2, 0, { 80, 0, 80, 0 },
          0, 0 },
        { "layout_mode=\"Grid\" num_rows=\"3\"", "<border-size width=\"0.1\" height=\"0.1\" top=\"0.25\"/>", 0, 0, 3,
          { 80, 120, 80, 48 }, 0, 0 },
        { "layout_mode=\"list\"", "<item-spacing horizontal=\"0.3333\" vertical=\"0.0333\"/>", 1, 0, 0,
          { 0, 0, 0, 0 }, 266, 15 },
        { "", "<border-size left=\"-0.000625\" right=\"0.000625\"/>", 0, 0, 0, { -1, 0, 1, 0 }, 0, 0 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.attributes);
        Build b;
        b.Area(std::string("<element name=\"g\" type=\"grid_layout\" ") + row.attributes + "><size w=\"1\" h=\"1\"/>" +
               row.children + "</element>");
        CGridLayout* g = (CGridLayout*)b.Find("g");
        ASSERT_TRUE(g->IsKindOf(CGridLayout::GetClassType()));
        EXPECT_EQ(g->GetMode(), row.mode);
        EXPECT_EQ(g->GetColumns(), row.columns);
        EXPECT_EQ(g->GetRows(), row.rows);
        for (int side = 0; side < 4; side++) EXPECT_EQ(g->GetBorder(side), row.borders[side]) << side;
        EXPECT_EQ(g->GetSpacingX(), row.spacingX);
        EXPECT_EQ(g->GetSpacingY(), row.spacingY);
    }
    // An infinite list takes its range only from children that are there.
    Build b;
    b.Area("<element name=\"a\" type=\"infinite_list\"><size w=\"1\" h=\"1\"/><page-size value=\"2\"/>"
           "<min-item-index value=\"0\"/><max-item-index value=\"199\"/><item-index value=\"5\"/>"
           "<border-size height=\"0.1\"/></element>"
           "<element name=\"b\" type=\"infinite_list\"><size w=\"1\" h=\"1\"/></element>");
    CInfiniteList* a = (CInfiniteList*)b.Find("a");
    // The page size of 2 is raised to the minimum of 3.
    EXPECT_EQ(a->GetPageSize(), 3);
    EXPECT_EQ(a->GetMinIndex(), 0);
    EXPECT_EQ(a->GetMaxIndex(), 199);
    EXPECT_EQ(a->GetFirstIndex(), 5);
    EXPECT_EQ(a->GetBorder(1), 48);
    CInfiniteList* d = (CInfiniteList*)b.Find("b");
    EXPECT_EQ(d->GetPageSize(), 10);
    // Without index elements the range runs from -2^28 to 2^28, the same limits at which positions
    // and sizes are clamped.
    EXPECT_EQ(d->GetMinIndex(), -268435456);
    EXPECT_EQ(d->GetMaxIndex(), 268435456);
    EXPECT_EQ(d->GetMode(), 1);
}

// Thresholds are fractions of the reference size, taken without their sign, and a small one is
// raised to 10 pixels. Zero is exempt: a missing or nan threshold stays 0. They are read even when
// scrolling is not enabled.
TEST(LayoutReaders, ScrollThresholds)
{
    const struct {
        const char* scroll;
        int enabled;
        float x, y;
    } rows[] = {
        { "enabled=\"1\"", 1, 0.0f, 0.0f },
        { "enabled=\"1\" threshold_x=\"0.005\" threshold_y=\"-0.01\"", 1, 10.0f, 10.0f },   // 4 and 4.8 px: raised
        { "threshold_x=\"0.1\" threshold_y=\"0.05\"", 0, 80.0f, 24.0f },
        { "threshold_x=\"nan\"", 0, 0.0f, 0.0f },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scroll);
        Build b;
        b.Area(std::string("<element name=\"s\" type=\"slidearea\"><size w=\"1\" h=\"1\"/><scroll ") + row.scroll +
               "/></element>");
        CSlideArea* s = (CSlideArea*)b.Find("s");
        EXPECT_EQ(s->IsScrollEnabled(), row.enabled);
        EXPECT_FLOAT_EQ(s->GetScrollThreshold().x, row.x);
        EXPECT_FLOAT_EQ(s->GetScrollThreshold().y, row.y);
    }
}

// The mode is 4 times the horizontal part plus the vertical part, each being 0 for left or top, 1
// for center, 2 for scaled and 3 for right or bottom. So bottom with right gives 4 x 3 + 3 = 15,
// and center with no vertical gives 4. Unknown or capitalised words count as 0.
TEST(LayoutReaders, AlignmentAspectDivider)
{
    const struct {
        const char* v;
        const char* h;
        int mode;
    } modes[] = {
        { "bottom", "right", 15 }, { "center", "center", 5 }, { "scaled", "scaled", 10 },
        { "top", "left", 0 },      { "middle", "Right", 0 },  { nullptr, "center", 4 },
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(std::string(m.v ? m.v : "-") + "/" + m.h);
        Build b;
        std::string attrs = std::string(" horizontal=\"") + m.h + "\"";
        if (m.v) attrs += std::string(" vertical=\"") + m.v + "\"";
        b.Area("<element type=\"anchor_layout\"" + attrs + "><size w=\"1\" h=\"1\"/></element>");
        CAlignment* a = (CAlignment*)b.Find("alignment(0)");
        ASSERT_NE(a, nullptr);   // named with its mode before the mode was set
        EXPECT_EQ(a->GetAlignment(), m.mode);
        EXPECT_TRUE(a->IsTransparent());
        for (int side = 0; side < 4; side++) EXPECT_EQ(a->GetBorder(side), 0);
    }
    Build b;
    b.Area("<element type=\"aspect_layout\" aspect=\"1.5\"/>"
           "<element name=\"d\" type=\"divider_layout\" orientation=\"bottom\" aspect=\"2\" max_item_width=\"0.25\"/>"
           "<element name=\"e\" type=\"divider_layout\" orientation=\"sideways\"/>"
           "<element name=\"f\" type=\"divider_layout\" max_item_height=\"0.5\"/>");
    // Without a name in the file the widget is found by the name its factory made from the aspect,
    // so the digits of that name matter here.
    CAspectLayout* a = (CAspectLayout*)b.Find("aspect(1.500000000,0.0)");
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->GetPositioning(), 0.0f);
    CDivider* d = (CDivider*)b.Find("d");
    EXPECT_EQ(d->GetOrientation(), 3);
    EXPECT_FLOAT_EQ(d->GetAspect(), 2.0f);
    EXPECT_EQ(d->GetMaxItemWidth(), 200);
    // A missing limit becomes the largest int, which in effect means no limit.
    EXPECT_EQ(d->GetMaxItemHeight(), 2147483647);
    EXPECT_TRUE(d->IsTransparent());
    EXPECT_EQ(((CDivider*)b.Find("e"))->GetOrientation(), 0);
    EXPECT_EQ(((CDivider*)b.Find("f"))->GetMaxItemHeight(), 240);
}

// A name written empty replaces the name a factory gave.
TEST(LayoutReaders, EmptyNameReplacesTheFactoryName)
{
    Build b;
    b.Area("<element type=\"anchor_layout\" name=\"\"/><element type=\"aspect_layout\" name=\"\"/>"
           "<element type=\"anchor_layout\"/>");
    // Walked by index, because an empty name gives nothing to search for.
    CTarrowArray<CWidget*>& children = *b.root->GetChildren();
    ASSERT_EQ(children.GetCount(), 3);
    EXPECT_EQ(Chars(children[0]->GetName()), "");
    EXPECT_EQ(Chars(children[1]->GetName()), "");
    EXPECT_EQ(Chars(children[2]->GetName()), "alignment(0)");
}

// The two limits use different units. The minimum is in pixels, so 150 stays 150 and 0.5 rounds up
// to 1. The maximum is a fraction of the reference height, so 0.5 gives 240. A product beyond the
// int range ends at the nearest limit of that range, and a negative maximum is kept as it is.
TEST(LayoutReaders, RatioLimits)
{
    const struct {
        const char* attributes;
        int orientation, minimum, maximum;
    } rows[] = {
        // Without the attribute: (2147483647 / 480) x 480, about the int32 limit.
        { "min_first_item_size=\"0.5\"", 0, 1, 2147483520 },
        // The maximum is a fraction of the reference height in either orientation.
        { "min_first_item_size=\"150\" max_first_item_size=\"0.5\"", 0, 150, 240 },
        { "orientation=\"horizontal\" max_first_item_size=\"0.5\"", 0, 0, 240 },
        { "orientation=\"vertical\" max_first_item_size=\"0.5\"", 1, 0, 240 },
        { "orientation=\"horizontal\" max_first_item_size=\"1000000000\"", 0, 0, 2147483647 },
        { "max_first_item_size=\"-0.25\"", 0, 0, -120 },
        { "max_first_item_size=\"-1000000000\"", 0, 0, -2147483647 - 1 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.attributes);
        Build b;
        b.Area(std::string("<element name=\"r\" type=\"ratio_layout\" ratio=\"0.25\" ") + row.attributes + "/>");
        CRatioDivider* r = (CRatioDivider*)b.Find("r");
        EXPECT_EQ(r->GetOrientation(), row.orientation);
        EXPECT_FLOAT_EQ(r->GetRatio(), 0.25f);
        EXPECT_EQ(r->GetMinFirstSize(), row.minimum);
        EXPECT_EQ(r->GetMaxFirstSize(), row.maximum);
    }
    // Inside an import with a reference of 0 x 0 the default fraction is 2^31
    // and the maximum 0 x 2^31 = 0.
    Build b;
    b.Area("<element name=\"empty\"><import><element name=\"r\" type=\"ratio_layout\"/></import></element>");
    EXPECT_EQ(((CRatioDivider*)b.Find("r"))->GetMaxFirstSize(), 0);
    // Inside a 400 x 240 element the reference height is 240.
    Build c;
    c.Area("<element name=\"box\"><size w=\"0.5\" h=\"0.5\"/><import>"
           "<element name=\"r\" type=\"ratio_layout\" max_first_item_size=\"0.25\"/>"
           "<element name=\"d\" type=\"ratio_layout\"/></import></element>");
    // 0.25 x 240 = 60, taken from the box and not from the screen.
    EXPECT_EQ(((CRatioDivider*)c.Find("r"))->GetMaxFirstSize(), 60);
    EXPECT_EQ(((CRatioDivider*)c.Find("d"))->GetMaxFirstSize(), (2147483647 / 240) * 240);
}

TEST(LayoutReaders, EventsOfLayoutKinds)
{
    Build b;
    int n = 0;
    b.registry.Register(S("h"), Counter(&n), 1);
    // One set of events is given to three kinds of container; each binds the ones it has and
    // ignores the others, onclick included.
    const char* events = "<events><onloaditem action=\"h\"/><onforgetitem action=\"h\"/><onbeginscroll action=\"h\"/>"
                         "<onendscroll action=\"h\"/><onclick action=\"h\"/></events>";
    b.Area(std::string("<element name=\"list\" type=\"infinite_list\">") + events + "</element>" +
           "<element name=\"grid\" type=\"grid_layout\">" + events + "</element>" +
           "<element name=\"pages\" type=\"page_layout\">" + events + "</element>");
    CInfiniteList* list = (CInfiniteList*)b.Find("list");
    EXPECT_TRUE(list->GetOnLoadItem()->IsBound());
    EXPECT_TRUE(list->GetOnForgetItem()->IsBound());
    EXPECT_TRUE(list->GetOnBeginScroll()->IsBound());
    EXPECT_TRUE(list->GetOnEndScroll()->IsBound());
    CGridLayout* grid = (CGridLayout*)b.Find("grid");
    EXPECT_TRUE(grid->GetOnBeginScroll()->IsBound());
    // SetEvent gives 0 when the widget's kind does not have the event: a plain grid loads no
    // items, and a page view does not report the start of a scroll.
    EXPECT_EQ(CWidgetInitializers::SetEvent("onloaditem", grid, Counter(&n)), 0);
    EXPECT_EQ(CWidgetInitializers::SetEvent("onbeginscroll", b.Find("pages"), Counter(&n)), 0);
}

// The button comes before its view in the file, and the view sits inside an import, so the link
// can be made only once the whole tree is built. The page has to be a direct child of a page view;
// if any part is missing, the button stays unlinked with index -1.
TEST(LayoutReaders, PageButtonLinks)
{
    const struct {
        const char* name;
        const char* target;
        bool linked;
        int index;
    } rows[] = {
        { "second page", "<target name=\"pages\" page=\"p2\"/>", true, 1 },
        { "no such view", "<target name=\"nope\" page=\"p2\"/>", false, -1 },
        { "not a page view", "<target name=\"panel\" page=\"inner\"/>", false, -1 },
        { "page below a page", "<target name=\"pages\" page=\"deep\"/>", false, -1 },
        { "no target", "", false, -1 },
        { "empty target", "<target/>", false, -1 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Build b;
        b.Area(std::string("<element name=\"btn\" type=\"page_button\">") + row.target + "</element>" +
               "<element name=\"panel\"><element name=\"inner\"/></element>"
               "<import><element name=\"pages\" type=\"page_layout\"><element name=\"p1\"/>"
               "<element name=\"p2\"><element name=\"deep\"/></element></element></import>");
        CPageButton* btn = (CPageButton*)b.Find("btn");
        EXPECT_EQ(btn->GetPageView() != nullptr, row.linked);
        EXPECT_EQ(btn->GetPageIndex(), row.index);
    }
}

TEST(LayoutReaders, SlideAreaArrowsKeepTheirPlace)
{
    Build b;
    int clicks = 0;
    b.registry.Register(S("up"), Counter(&clicks), 1);
    b.Area("<element name=\"area\" type=\"slidearea\"><position x=\"0.125\" y=\"0.125\"/><size w=\"0.5\" h=\"0.5\"/>"
           "<scroll enabled=\"1\"/>"
           "<element name=\"arrow_bottom_template\" type=\"button\"><position x=\"0.2\" y=\"0.4\"/>"
           "<size w=\"0.1\" h=\"0.1\"/><events><onclick action=\"up\"/></events></element>"
           "<element name=\"content\"><size w=\"0.5\" h=\"2\"/></element></element>");
    CSlideArea* area = (CSlideArea*)b.Find("area");
    // An update of zero length is enough for the area to take its arrow templates, without moving
    // anything in time.
    b.root->Update(0.0f);
    CWidget* arrow = area->GetArrow(CSlideArea::ARROW_BOTTOM);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(Str(*arrow->GetRect()), "{160,192,240,240}");   // where the file put it in the area
    // The content is 2 x 480 = 960 high in an area of 240, so there is more to see below and the
    // bottom arrow shows.
    EXPECT_TRUE(arrow->IsVisible());
    // Once taken, neither the arrow nor its wrapper can be found among the area's children; the
    // arrow is reached through GetArrow.
    EXPECT_EQ(area->FindChild(S("arrow_bottom_template"), -1), nullptr);
}

}

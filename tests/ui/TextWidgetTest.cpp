#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>
#include <string.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <GLES2/gl2.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "WidgetFixtures.h"
#include "app/TestApplication.h"
#include "app/TarrowApplication.h"
#include "app/TarrowTextInput.h"
#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "support/RecordingGraphicsContext.h"
#include "support/TestDisplay.h"
#include "support/TestGLContext.h"
#include "support/TestSoftwareApplication.h"
#include "support/TestWidgetHost.h"
#include "support/TestWait.h"
#include "support/TestWidgetResources.h"
#include "ui/TextWidget.h"

namespace {

// One text widget on an 800 x 480 root, with the built-in font from the resources.
struct FieldScreen {
    TestWidgetResources res{ TestSoftwareApplication() };
    TestWidgetHost host;
    CWidget root;
    CTextWidget* field = nullptr;
    CTarrowBitmapFont* font = nullptr;
    int changes = 0;

    explicit FieldScreen(CTarrowRect r)
    {
        host.resources = &res;
        CTarrowRect full = R(0, 0, 800, 480);
        root.Create(&host, &res, &full);
        font = res.GetFont(CTarrowString("default"));
        field = new CTextWidget();
        field->CreateWithFont(&host, &res, &r, font);
        res.ReleaseFont(font);   // the field holds its own reference now
        field->SetOnChanged(Counter(&changes));
        root.AddChild(field);
    }
    ~FieldScreen()
    {
        root.Release();
        CWidget::SetCapture(nullptr);
    }
    void Tap(int x, int y, int button = 0)
    {
        root.RoutePointerDown(button, x, y);
        root.RoutePointerUp(button, x, y);
    }
    void Type(const char* s)
    {
        for (; *s; s++) root.RouteChar((unsigned char)*s);
    }
};

TEST(TextWidget, ValuesMaskingAndChanges)
{
    FieldScreen s(R(0, 0, 200, 30));
    ASSERT_NE(s.font, nullptr);
    EXPECT_EQ(s.res.Count(s.font), 1);
    CTextWidget* f = s.field;
    f->SetText(CTarrowString("abc"));
    EXPECT_EQ(s.changes, 1);
    f->SetDisplayText(CTarrowString("hint"));
    f->SetText(CTarrowString("abc"));   // same value: only what is shown changes
    EXPECT_EQ(s.changes, 1);
    EXPECT_EQ(Chars(f->GetDisplayText()), "abc");
    f->SetPassword(1);
    EXPECT_EQ(Chars(f->GetDisplayText()), "***");
    EXPECT_EQ(Chars(f->GetText()), "abc");
    f->SetDisplayText(CTarrowString("hint"));
    EXPECT_EQ(Chars(f->GetDisplayText()), "****");
    f->SetPassword(0);
    EXPECT_EQ(Chars(f->GetDisplayText()), "abc");

    // A label opens nothing; once marked as not editable it is no hit target either.
    s.Tap(10, 10);
    EXPECT_EQ(f->GetTextInput(), nullptr);
    f->SetEditable(0);
    EXPECT_TRUE(f->IsTransparent());
    EXPECT_EQ(s.root.ChildAt(10, 10), nullptr);
    f->SetEditable(1);
    EXPECT_EQ(s.root.ChildAt(10, 10), f);
}

TEST(TextWidget, EditingThroughTheEntry)
{
    FieldScreen s(R(0, 0, 200, 30));
    CWidget* other = new CWidget();
    CTarrowRect r = R(300, 0, 400, 30);
    other->Create(nullptr, nullptr, &r);
    s.root.AddChild(other);
    CTextWidget* f = s.field;
    f->SetEditable(1);
    f->SetTitle(CTarrowString("Name"));
    f->SetText(CTarrowString("Jo"));
    s.changes = 0;
    s.Tap(10, 10, 1);   // pointer 1 works like 0
    CTarrowTextInput* entry = f->GetTextInput();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Chars(entry->GetText()), "Jo");
    EXPECT_EQ(Chars(entry->title), "Name");
    EXPECT_EQ(entry->maxLength, 255u);
    s.Type("ab");
    EXPECT_EQ(Chars(f->GetText()), "Joab");
    EXPECT_EQ(s.changes, 2);
    s.Type("\r");
    EXPECT_NE(f->GetTextInput(), nullptr);
    s.root.Update(0.016f);                // Enter ends the entry on the next frame
    EXPECT_EQ(f->GetTextInput(), nullptr);
    EXPECT_EQ(s.changes, 2);

    // A press elsewhere parks the entry: characters no longer reach it.
    s.Tap(10, 10);
    ASSERT_NE(f->GetTextInput(), nullptr);
    s.Tap(350, 10);
    EXPECT_FALSE(f->IsHovered());
    s.Type("z");
    EXPECT_EQ(Chars(f->GetText()), "Joab");
    s.Tap(10, 10);                        // a new entry from the current value
    EXPECT_EQ(Chars(f->GetTextInput()->GetText()), "Joab");
    f->SetEditable(0);
    EXPECT_EQ(f->GetTextInput(), nullptr);
}

TEST(TextWidget, CaretBlinksWhileEditing)
{
    FieldScreen s(R(0, 0, 200, 30));
    s.field->SetEditable(1);
    s.Tap(10, 10);
    EXPECT_EQ(s.field->GetCaretClock(), 0.0f);
    std::vector<int> shown;
    for (int i = 0; i < 8; i++) {
        s.root.Update(0.25f);
        shown.push_back(s.field->GetCaretClock() > 0.0f);
    }
    EXPECT_EQ(shown, (std::vector<int>{ 1, 1, 0, 0, 0, 1, 1, 0 }));
}

// Columns of the target, inside [x0, x1), that hold some of the text colour in rows y0..y1.
std::vector<int> InkColumns(RecordingGraphicsContext& gc, int x0, int x1, int y0, int y1, uint32_t background)
{
    std::vector<int> cols;
    for (int x = x0; x < x1; x++)
        for (int y = y0; y < y1; y++)
            if ((gc.Pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) {
                cols.push_back(x);
                break;
            }
    return cols;
}

TEST(TextWidget, OverflowRightAlignsAndStaysInsideItsClip)
{
    for (int dropClip = 0; dropClip < 2; dropClip++) {
        SCOPED_TRACE(dropClip);
        RecordingGraphicsContext gc;
        ASSERT_TRUE(gc.Init(400, 100));
        gc.clearDropsClip = dropClip != 0;
        FieldScreen s(R(100, 20, 200, 50));
        s.field->SetEditable(1);
        s.field->SetBackground(0xFF000080);
        s.field->SetText(CTarrowString("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
        s.Tap(110, 30);
        s.root.Update(0.1f);   // caret showing
        s.root.DrawRoot(&gc);
        // The background fills the field only, and the text never leaves it.
        EXPECT_EQ(Str(gc.Of("clear").at(0).dst), "{100,20,200,50}");
        EXPECT_TRUE(InkColumns(gc, 0, 100, 0, 100, 0).empty());
        EXPECT_TRUE(InkColumns(gc, 200, 400, 0, 100, 0).empty());
        // Right-aligned: the end of the text (and caret) reaches the right inset.
        std::vector<int> ink = InkColumns(gc, 100, 200, 20, 50, 0xFF000080);
        ASSERT_FALSE(ink.empty());
        EXPECT_GE(ink.back(), 190);
        EXPECT_EQ(ink.front(), 100);
    }
}

TEST(TextWidget, ShortTextStaysLeftAndBackgroundNeedsAlpha)
{
    RecordingGraphicsContext gc;
    ASSERT_TRUE(gc.Init(400, 100));
    FieldScreen s(R(100, 20, 300, 50));
    s.field->SetEditable(1);
    s.field->SetBackground(0x00FFFFFF);   // alpha 0: no background at all
    s.field->SetText(CTarrowString("ab"));
    s.Tap(110, 30);
    s.root.DrawRoot(&gc);
    EXPECT_TRUE(gc.Of("clear").empty());
    std::vector<int> ink = InkColumns(gc, 100, 300, 20, 50, 0);
    ASSERT_FALSE(ink.empty());
    EXPECT_LT(ink.back(), 140);
    EXPECT_GE(ink.front(), 103);
}

// The real thing: the application shell on Xvfb with the OpenGL ES renderer, a
// screen with a text field and a password field, a user tapping and typing
// through XTest into the window.
class FieldApplication : public ITarrowApplication, public IWidgetHost {
public:
    FieldApplication() : ITarrowApplication(new CTarrowGraphicsExt_GLES2()) {}

    ITarrowApplication* GetEngineApplication() override { return this; }
    IWidgetResources* GetResources() override { return res; }
    IWidgetDevice* GetDevice() override { return nullptr; }
    CTarrowSoundEngine* GetSoundEngine() override { return nullptr; }
    int GetGameId() override { return 0; }
    int GetReleaseId() override { return 0; }
    CTarrowString GetResellerId() override { return CTarrowString("Ovi"); }
    CTarrowString GetApplicationToken() override { return CTarrowString(); }
    CTarrowString GetApplicationCheck() override { return CTarrowString(); }
    int HasNetworkSession() override { return 0; }

    void OnPointerDown(int b, int x, int y) override { if (root) root->RoutePointerDown(b, x, y); }
    void OnPointerMove(int b, int x, int y) override { if (root) root->RoutePointerMove(b, x, y); }
    void OnPointerUp(int b, int x, int y) override { if (root) root->RoutePointerUp(b, x, y); }
    void OnChar(int c) override { if (root) root->RouteChar(c); }
    void OnKeyDown(int k) override { if (root) root->RouteKeyDown(k); }

    int HandleXEvent(XEvent* e) override
    {
        if (e->type == ClientMessage && e->xclient.message_type == markAtom) {
            marks.push_back(Mark{ (int)e->xclient.data.l[0], Chars(name->GetText()), Chars(name->GetDisplayText()),
                                  Chars(secret->GetText()), Chars(secret->GetDisplayText()), nameChanges,
                                  secretChanges, {} });
            captureMark = (int)marks.size();
            lastMark = time(nullptr);
            if (e->xclient.data.l[0] == 99) Quit();
        }
        return ITarrowApplication::HandleXEvent(e);
    }
    void OnFrame() override
    {
        ++frames;
        if (!root) return;
        root->Update(frameStep);
        ITarrowGraphicsContext* gc = GetDrawingTarget();
        gc->SetClip(nullptr);
        gc->Clear(0xFF000000, nullptr);
        root->DrawRoot(gc);
        if (captureMark) {
            std::vector<uint8_t>& px = marks[captureMark - 1].frame;
            px.resize(800 * 480 * 4);
            CTarrowGraphicsExt_GLES2::InvalidateCurrentState();   // draws the renderer's queue
            glReadPixels(0, 0, 800, 480, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
            captureMark = 0;
            captured++;
        }
        // Only a player that stopped sending marks ends the run: each of its
        // steps waits at most the wait's deadline.
        if (time(nullptr) > lastMark + (time_t)(3 * TestWait::kSeconds)) Quit();
    }

    struct Mark {
        int id;
        std::string name, nameShown, secret, secretShown;
        int nameChanges, secretChanges;
        std::vector<uint8_t> frame;   // RGBA rows bottom to top, taken on the next frame
        uint32_t At(int x, int y) const
        {
            if (frame.empty()) return 0;
            const uint8_t* p = &frame[((size_t)(479 - y) * 800 + x) * 4];
            return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        }
    };

    TestWidgetResources* res = nullptr;
    CWidget* root = nullptr;
    CTextWidget* name = nullptr;
    CTextWidget* secret = nullptr;
    int nameChanges = 0, secretChanges = 0;
    Atom markAtom = 0;
    std::vector<Mark> marks;
    int captureMark = 0;
    std::atomic<int> captured{0};   // frames taken for marks
    std::atomic<int> frames{0};
    time_t lastMark = time(nullptr);  // when the last mark came (or the start)
};

TEST(TextWidgetOnScreen, TypingIntoTheRealWindow)
{
    ASSERT_FALSE(TestDisplay::Start().empty());
    FieldApplication app;
    TarrowDisplayMode mode;
    app.GetDefaultDisplayMode(&mode);
    ASSERT_EQ(app.CreateWindow(nullptr, &mode), 1);
    TestGLContext::PinDriver();
    app.markAtom = XInternAtom(app.GetDisplay(), "TARROW_TEST_MARK", False);

    TestWidgetResources res(&app);
    app.res = &res;
    CTarrowBitmapFont* font = res.GetFont(CTarrowString("default"));
    ASSERT_NE(font, nullptr);
    app.root = new CWidget();
    CTarrowRect full = R(0, 0, 800, 480);
    app.root->Create(&app, &res, &full);
    CTarrowRect nr = R(100, 100, 300, 140), sr = R(100, 200, 300, 240);
    app.name = new CTextWidget();
    app.name->CreateWithFont(&app, &res, &nr, font);
    app.name->SetEditable(1);
    app.name->SetBackground(0xFF0000FF);
    app.name->SetOnChanged(Counter(&app.nameChanges));
    app.root->AddChild(app.name);
    app.secret = new CTextWidget();
    app.secret->CreateWithFont(&app, &res, &sr, font);
    app.secret->SetEditable(1);
    app.secret->SetPassword(1);
    app.secret->SetOnChanged(Counter(&app.secretChanges));
    app.root->AddChild(app.secret);
    res.ReleaseFont(font);
    XSync(app.GetDisplay(), False);

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    int eventBase, errorBase, major, minor;
    ASSERT_TRUE(XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor));
    const Window w = (Window)app.GetWindow();
    const Atom mark = XInternAtom(d, "TARROW_TEST_MARK", False);
    std::thread player([&] {
        // A mark's frame is taken before the next mark is sent: two marks
        // handled in one batch of events would share one.
        int marksSent = 0;
        auto Mark = [&](long n) {
            TestSendClientMessage(d, w, mark, n);
            XSync(d, False);
            marksSent++;
            if (n != 99) TestWait::Until([&] { return app.captured.load() >= marksSent; });
        };
        // The tap's events are queued once XSync returns; two frames later the
        // window has handled them and updated the tree (however loaded the machine).
        auto Tap = [&](int x, int y) {
            XTestFakeMotionEvent(d, 0, x, y, 0);
            XTestFakeButtonEvent(d, 1, True, 0);
            XTestFakeButtonEvent(d, 1, False, 0);
            XSync(d, False);
            const int seen = app.frames.load();
            TestWait::Until([&] { return app.frames.load() >= seen + 2; });
        };
        auto Type = [&](const char* s) {
            for (; *s; s++) {
                const KeyCode k = XKeysymToKeycode(d, (KeySym)(unsigned char)*s);
                XTestFakeKeyEvent(d, k, True, 0);
                XTestFakeKeyEvent(d, k, False, 0);
            }
            XSync(d, False);
        };
        // Focus goes only to a viewable window: the map is done and the
        // application draws its frames.
        const bool viewable = TestWait::Until(
            [&] {
                XWindowAttributes a;
                return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && app.frames.load() >= 2;
            },
            [] { usleep(10000); });
        if (!viewable) {
            ADD_FAILURE() << "the window never became viewable";
            Mark(99);
            return;
        }
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        Tap(150, 120);
        Type("ab");
        Mark(1);
        Tap(150, 220);
        Type("xyz");
        Mark(2);
        Tap(150, 120);
        Type("wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww");
        Mark(3);
        Mark(99);
    });
    app.Run();
    player.join();
    XCloseDisplay(d);

    ASSERT_GE(app.marks.size(), 4u);
    const FieldApplication::Mark& m1 = app.marks[0];
    EXPECT_EQ(m1.name, "ab");
    EXPECT_EQ(m1.nameChanges, 2);
    const FieldApplication::Mark& m2 = app.marks[1];
    EXPECT_EQ(m2.name, "ab");
    EXPECT_EQ(m2.secret, "xyz");
    EXPECT_EQ(m2.secretShown, "***");
    EXPECT_EQ(m2.secretChanges, 3);
    EXPECT_EQ(m2.nameChanges, 2);
    const FieldApplication::Mark& m3 = app.marks[2];
    EXPECT_EQ(m3.name.size(), 42u);
    EXPECT_EQ(m3.nameChanges, 42);
    ASSERT_FALSE(m3.frame.empty());
    // The field's blue background, white text inside it, nothing outside.
    int inkInside = 0, inkRight = 0, outside = 0;
    for (int y = 100; y < 140; y++) {
        for (int x = 103; x < 297; x++) {
            const uint32_t c = m3.At(x, y);
            if ((c & 0xFF) > 0x80 && (c >> 16) > 0x80) {
                inkInside++;
                if (x >= 280) inkRight++;
            }
        }
        for (int x = 300; x < 400; x++) outside += m3.At(x, y) != 0;
        for (int x = 0; x < 100; x++) outside += m3.At(x, y) != 0;
    }
    EXPECT_GT(inkInside, 0);
    EXPECT_GT(inkRight, 0);   // the end of the overflowing text is in view
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(m3.At(101, 101), 0x0000FFu);

    app.root->Release();
    delete app.root;
    app.root = nullptr;
    res.ReleaseAll();
}

}

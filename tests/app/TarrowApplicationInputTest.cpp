/*
 * Drives the X11 application shell with pointer, key, focus, resize and client-message input and
 * compares the callbacks it logs with exact expected lists. The scripted session plays fake input
 * from a second connection and thread while the main thread sits in Run, and numbered mark
 * messages divide the log into checkable steps. The remaining tests skip that path: they pass
 * hand-made records to the dispatch methods or to HandleXEvent, or enumerate the input devices.
 * The log is the shared evidence, so tests clear it or skip its beginning to drop start-up lines.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <time.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include "TestApplication.h"
#include "app/TarrowInput.h"
#include "app/TarrowKeyCode.h"
#include "app/TarrowTextInput.h"
#include "core/TarrowPtrList.h"
#include "support/TestDisplay.h"

namespace {

std::string Chars(const CTarrowString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

// The application under test: logs what it gets, marks the script's
// checkpoints, and opens a text input when the field at (560..800, 360..480) is touched.
class InputApplication : public TestApplication {
public:
    explicit InputApplication(TestGraphicsRecord* r) : TestApplication(r) {}

    // A mark is logged before the base class sees the message, together with the number of
    // non-zero key entries, so a key left stuck by an earlier step shows up as a count above 0.
    int HandleXEvent(XEvent* e) override {
        if (e->type == ClientMessage && e->xclient.message_type == markAtom) {
            int held = 0;
            for (uint8_t k : keyTable) held += k != 0;
            Log("mark %ld keys %d", e->xclient.data.l[0], held);
        }
        return TestApplication::HandleXEvent(e);
    }
    // Logging the table entry from inside the callback pins the order: it must already read 128
    // here, which means the table is updated before OnKeyDown is called.
    void OnKeyDown(int keysym) override {
        Log("key 0x%X %d", (unsigned)keysym, keyTable[TE_KeysymToKeyCode((unsigned)keysym)]);
    }
    // The character goes to the text input once one exists, and the text is logged afterwards, so
    // each "text" line shows the state with that character applied.
    void OnChar(int c) override {
        Log("char %d", c);
        if (textInput) {
            textInput->OnChar((unsigned)c);
            Log("text \"%s\" done %d", Chars(textInput->GetText()).c_str(), textInput->IsDone());
        }
    }
    void OnPointerDown(int b, int x, int y) override {
        TestApplication::OnPointerDown(b, x, y);
        // Only the lower bounds are tested, since the 800 by 480 window supplies the upper ones. A
        // later touch in the field keeps the existing input and its text.
        if (b == 0 && x >= 560 && y >= 360 && !textInput) {
            textInput.reset(new CTarrowTextInput());
            textInput->Init(GetWindow(), CTarrowString(), CTarrowString("Name"), 255);
            textInput->Show();
            Log("text input shown");
        }
    }
    // The frame count is stored after the base class has switched state, one entry per call. Two
    // equal neighbouring entries mean no frame ran between those two calls.
    void SetActive(int a) override {
        TestApplication::SetActive(a);
        framesAtActiveChange.push_back(frames);
    }
    void OnFrame() override {
        TestApplication::OnFrame();
        // If the close request does not arrive, Run would go on looping. The "timeout" line makes
        // the log comparison fail and Quit lets the test end.
        if (time(nullptr) > deadline) {
            Log("timeout");
            Quit();
        }
    }

    Atom markAtom = 0;
    time_t deadline = time(nullptr) + 20;
    std::unique_ptr<CTarrowTextInput> textInput;
    std::vector<int> framesAtActiveChange;
};

// Plays a user's input into the server from its own connection.
class Script {
public:
    Script(Display* display, Window target, Atom mark) : d(display), w(target), markAtom(mark) {}

    // XTest takes root-window coordinates, so these match the window's own only while it sits at
    // the origin.
    void Move(int x, int y) { XTestFakeMotionEvent(d, 0, x, y, 0); }
    // X counts buttons from 1 and the shell from 0: button 1 here is logged as 0, and button 3 as
    // 2.
    void Button(int b, bool down) { XTestFakeButtonEvent(d, (unsigned)b, down, 0); }
    // A keysym is turned into a physical key, so its shifted form is not implied: 'A' needs Shift
    // held around the tap of XK_a.
    void Key(KeySym k, bool down) { XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), down, 0); }
    void Tap(KeySym k) {
        Key(k, true);
        Key(k, false);
    }
    // The server handles one connection's requests in order, so a mark reaches the application
    // behind the input sent before it.
    void Mark(long n) { Client(markAtom, n); }
    void Client(Atom type, long first) { TestSendClientMessage(d, w, type, first); }
    // Xlib buffers requests. The round trip pushes them out and returns when the server has
    // processed them.
    void Sync() { XSync(d, False); }

    Display* d;
    Window w;
    Atom markAtom;
};

TEST(TarrowApplicationInput, ScriptedSession) {
    ASSERT_FALSE(TestDisplay::Start().empty());
    TestGraphicsRecord record;
    InputApplication app(&record);
    ASSERT_EQ(TestCreateWindow(app), 1);
    app.markAtom = XInternAtom(app.GetDisplay(), "TARROW_TEST_MARK", False);
    // Requests on different connections have no order between them. This makes sure the server has
    // handled the window's creation before the second connection refers to it.
    XSync(app.GetDisplay(), False);

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    int eventBase, errorBase, major, minor;
    ASSERT_TRUE(XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor));
    const Window w = (Window)app.GetWindow();
    // Atoms belong to the server, not to a connection, so interning the same name here gives the
    // value stored in app.markAtom.
    Script s(d, w, XInternAtom(d, "TARROW_TEST_MARK", False));

    // Until the join, this thread alone uses d, while the main thread handles the application's
    // own connection inside Run.
    std::thread player([&] {
        s.Move(10, 10);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        s.Mark(1);

        // Touch and drag, then release. Motion without a button is dropped.
        s.Move(100, 200);
        // Relative positions are pixels divided by the window size: 100 / 800 = 0.1250 and 200 /
        // 480 = 0.4167.
        s.Button(1, true);
        s.Move(150, 220);
        s.Move(200, 240);
        s.Button(1, false);
        s.Move(210, 250);
        s.Mark(2);

        // A right-button drag, then a touch.
        s.Move(300, 100);
        // Motion is reported for button 0 even though the right button is held. The first move
        // therefore logs "down 0" and the second "move 0", which is why the drag has two.
        s.Button(3, true);
        s.Move(310, 110);
        s.Move(320, 120);
        s.Button(3, false);
        s.Move(400, 300);
        s.Button(1, true);
        s.Button(1, false);
        s.Mark(3);

        // Keys: KP_Enter arrives as Return; shift+a as the character 'A'.
        s.Tap(XK_KP_Enter);
        s.Key(XK_Shift_L, true);
        // The key callback still gets the unshifted keysym 0x61, while the character callback gets
        // 65.
        s.Tap(XK_a);
        s.Key(XK_Shift_L, false);
        s.Key(XK_semicolon, true);   // no code of its own: entry 255
        // Sent while semicolon is down, so one key is counted; mark 4, after the release, must
        // count none.
        s.Mark(40);
        s.Key(XK_semicolon, false);
        s.Mark(4);

        // Tap the text field and type into it.
        s.Move(600, 400);
        s.Button(1, true);
        s.Button(1, false);
        // The text goes "a", "ab", "a" after BackSpace, then "ac". Return sets done, and the x
        // that follows is still logged as a character but leaves "ac" unchanged.
        s.Tap(XK_a);
        s.Tap(XK_b);
        s.Tap(XK_BackSpace);
        s.Tap(XK_c);
        s.Tap(XK_Return);
        s.Tap(XK_x);   // after Enter the entry takes nothing
        s.Mark(5);

        // Focus out and back in.
        XSetInputFocus(d, None, RevertToNone, CurrentTime);
        // Client messages are addressed to the window, so marks arrive even when no window has the
        // keyboard focus.
        s.Mark(6);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        s.Mark(7);

        // A new size reaches OnResize and the viewport; moving keeps the size.
        XResizeWindow(d, w, 640, 400);
        s.Mark(8);
        XMoveWindow(d, w, 5, 5);
        // The window now starts at (5, 5), so root (325, 205) is (320, 200) inside it, which is
        // half of 640 by 400.
        s.Move(325, 205);
        s.Button(1, true);
        s.Button(1, false);
        s.Mark(9);

        // A client message that is not the close request is ignored; the close request ends Run.
        s.Client(XInternAtom(d, "WM_PROTOCOLS", False), 12345);
        // The two messages differ in their first data value alone; the delete-window atom there is
        // what ends Run.
        s.Client(XInternAtom(d, "WM_PROTOCOLS", False), (long)XInternAtom(d, "WM_DELETE_WINDOW", False));
        s.Sync();
    });
    const int result = app.Run();
    // The thread has to finish before d is closed below, and before its captured locals go away.
    player.join();
    EXPECT_EQ(result, 0);

    // Everything from the first mark on.
    std::vector<std::string> log;
    // Start-up lines before the first mark are skipped. If that mark is missing, the log stays
    // empty and the comparison fails.
    bool started = false;
    for (const std::string& line : app.log) {
        if (line == "mark 1 keys 0") started = true;
        if (started) log.push_back(line);
    }
    const std::vector<std::string> expected = {
        "mark 1 keys 0",
        "down 0 100 200", "downrel 0 0.1250 0.4167",
        "move 0 150 220", "moverel 0 0.1875 0.4583",
        "move 0 200 240", "moverel 0 0.2500 0.5000",
        "up 0 200 240", "uprel 0 0.2500 0.5000",
        "mark 2 keys 0",
        "down 2 300 100", "downrel 2 0.3750 0.2083",
        "down 0 310 110",                               // motion reports button 0 as pressed
        "move 0 320 120", "moverel 0 0.4000 0.2500",
        "up 2 320 120", "uprel 2 0.4000 0.2500",
        "up 0 320 120",                                 // and the release ends it
        "down 0 400 300", "downrel 0 0.5000 0.6250",    // so the next touch is not lost
        "up 0 400 300", "uprel 0 0.5000 0.6250",
        "mark 3 keys 0",
        "key 0xFF0D 128", "char 13",
        "key 0xFFE1 128",
        "key 0x61 128", "char 65",
        "key 0x3B 128", "char 59",
        "mark 40 keys 1",
        "mark 4 keys 0",
        "down 0 600 400", "text input shown", "downrel 0 0.7500 0.8333",
        "up 0 600 400", "uprel 0 0.7500 0.8333",
        "key 0x61 128", "char 97", "text \"a\" done 0",
        "key 0x62 128", "char 98", "text \"ab\" done 0",
        "key 0xFF08 128", "char 8", "text \"a\" done 0",
        "key 0x63 128", "char 99", "text \"ac\" done 0",
        "key 0xFF0D 128", "char 13", "text \"ac\" done 1",
        "key 0x78 128", "char 120", "text \"ac\" done 1",
        "mark 5 keys 0",
        "active 0",
        "mark 6 keys 0",
        "active 1",
        "mark 7 keys 0",
        "resize 640 400",
        "mark 8 keys 0",
        "down 0 320 200", "downrel 0 0.5000 0.5000",
        "up 0 320 200", "uprel 0 0.5000 0.5000",
        "mark 9 keys 0",
        "destroy",
    };
    EXPECT_EQ(log, expected);
    // GoogleTest shortens long containers when printing them, so the first differing line is named
    // separately. The loop covers the longer list, and "<end>" stands for a missing line.
    for (size_t i = 0; i < log.size() || i < expected.size(); i++) {
        if (i >= log.size() || i >= expected.size() || log[i] != expected[i]) {
            ADD_FAILURE() << "first difference at line " << i << ": got \""
                          << (i < log.size() ? log[i] : "<end>") << "\", expected \""
                          << (i < expected.size() ? expected[i] : "<end>") << "\"";
            break;
        }
    }

    // No frame ran while the application was inactive.
    ASSERT_GE(app.framesAtActiveChange.size(), 2u);
    const size_t n = app.framesAtActiveChange.size();
    // The last two state changes are the focus loss and its return. The size check above keeps n -
    // 2 from wrapping around.
    EXPECT_EQ(app.framesAtActiveChange[n - 2], app.framesAtActiveChange[n - 1]);
    EXPECT_EQ(record.viewportWidth, 640);
    EXPECT_EQ(record.deleted, 1);
    EXPECT_EQ(app.GetWindow(), 0u);
    XCloseDisplay(d);
}

TEST(TarrowApplicationInput, PointerDispatchRules) {
    ASSERT_FALSE(TestDisplay::Start().empty());
    TestGraphicsRecord record;
    TestApplication app(&record);
    ASSERT_EQ(TestCreateWindow(app), 1);
    // Each record holds type, button, x and y. As the expected log shows, 800 presses, 801
    // releases and 802 moves.
    const TarrowPointerEvent events[] = {
        { 801, 0, 1, 1 },     // release without a press: nothing
        { 800, 0, 80, 48 },
        { 800, 0, 90, 48 },   // a second press of a held button: nothing
        { 802, 0, 100, 48 },
        { 801, 0, 100, 96 },
        { 800, 40, 5, 5 },    // buttons outside 0..31 are never held or reported
        { 801, 40, 5, 5 },
        { 800, -1, 5, 5 },
        { 802, 31, 7, 7 },    // a move of a button not held presses it, pixels only
        { 799, 0, 8, 8 },     // unknown types: nothing
    };
    app.log.clear();   // the start-up's "active 1"
    for (const TarrowPointerEvent& e : events) app.DispatchPointerEvent(&e);
    EXPECT_EQ(app.log, std::vector<std::string>({ "down 0 80 48", "downrel 0 0.1000 0.1000", "move 0 100 48",
                                                   "moverel 0 0.1250 0.1000", "up 0 100 96",
                                                   "uprel 0 0.1250 0.2000", "down 31 7 7" }));
    // Button 31 counts as held although it was pressed by a move; 32 and -1 lie outside the range
    // and read as not held.
    EXPECT_EQ(app.IsButtonHeld(31), 1);
    EXPECT_EQ(app.IsButtonHeld(0), 0);
    EXPECT_EQ(app.IsButtonHeld(32), 0);
    EXPECT_EQ(app.IsButtonHeld(-1), 0);
    int x = 0, y = 0;
    app.GetPointerPosition(&x, &y);
    // (8, 8) comes from the last record, whose type is unknown: the position is stored even when
    // no callback follows.
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 8);
    // Leaving the active state forgets the held buttons.
    app.SetActive(0);
    EXPECT_EQ(app.IsButtonHeld(31), 0);

    // Key events without X: the table follows downs and ups; no KP_Enter translation here.
    app.SetActive(1);
    app.log.clear();
    const TarrowKeyEvent keys[] = { { 500, 0xFFBD, 0 }, { 500, 0xFF8D, 0 }, { 501, 0xFF8D, 0 }, { 502, 0, 65 } };
    for (const TarrowKeyEvent& k : keys) app.DispatchKeyEvent(&k);
    EXPECT_EQ(app.log, std::vector<std::string>({ "key 0xFFBD", "key 0xFF8D", "char 65" }));
    // 0xFFBD set this entry, and the later release of 0xFF8D must not clear it.
    EXPECT_EQ(app.GetKeyTable()[TARROW_KEY_NUMPAD_ENTER], 128);
    EXPECT_EQ(app.GetKeyTable()[TARROW_KEY_ENTER], 0);
}

// Events handed to HandleXEvent directly, one case per application.
TEST(TarrowApplicationInput, EventRules) {
    ASSERT_FALSE(TestDisplay::Start().empty());
    struct Case {
        const char* what;
        bool window;   // the application has made its window
        // Fills in a zeroed event and may also change the application, as the case without a
        // delete-window atom does.
        std::function<void(TestApplication&, XEvent&)> make;
        std::vector<std::string> log;
        std::function<void(TestApplication&)> check;
    };
    auto configure = [](int w, int h) {
        return [w, h](TestApplication&, XEvent& e) {
            e.type = ConfigureNotify;
            e.xconfigure.width = w;
            e.xconfigure.height = h;
        };
    };
    // The display and window are read when the case runs, because the table is built before its
    // application exists.
    auto key = [](int type, KeySym k) {
        return [type, k](TestApplication& app, XEvent& e) {
            e.type = type;
            e.xkey.display = app.GetDisplay();
            e.xkey.window = (Window)app.GetWindow();
            e.xkey.keycode = XKeysymToKeycode(app.GetDisplay(), k);
        };
    };
    const Case cases[] = {
        { "size change", true, configure(640, 400), { "resize 640 400" }, nullptr },
        { "the current size", true, configure(800, 480), {}, nullptr },
        { "a size change before the display is up", false, configure(640, 400), {}, nullptr },
        { "another client message", true,
          [](TestApplication& app, XEvent& e) {
              e.type = ClientMessage;
              e.xclient.format = 32;
              e.xclient.data.l[0] = (long)app.deleteWindowAtom + 1;
          },
          {}, [](TestApplication& app) { EXPECT_EQ(app.running, 1); } },
        { "no delete-window atom: nothing is the close request", true,
          [](TestApplication& app, XEvent& e) {
              // The atom and the message value are both 0 here, so a plain equality test would
              // wrongly match and close the window.
              app.deleteWindowAtom = 0;
              e.type = ClientMessage;
              e.xclient.format = 32;
              e.xclient.data.l[0] = 0;
          },
          {}, [](TestApplication& app) { EXPECT_EQ(app.running, 1); } },
        { "the close request", true,
          [](TestApplication& app, XEvent& e) {
              e.type = ClientMessage;
              e.xclient.format = 32;
              e.xclient.data.l[0] = (long)app.deleteWindowAtom;
          },
          { "destroy" },
          [](TestApplication& app) {
              EXPECT_FALSE(app.IsActive());
              EXPECT_EQ(app.running, 0);
              EXPECT_EQ(app.GetWindow(), 0u);
          } },
        { "motion without a button", true,
          [](TestApplication&, XEvent& e) {
              e.type = MotionNotify;
              e.xmotion.x = 5;
          },
          {}, nullptr },
        { "focus out", true, [](TestApplication&, XEvent& e) { e.type = FocusOut; }, { "active 0" }, nullptr },
        { "focus in while active", true, [](TestApplication&, XEvent& e) { e.type = FocusIn; }, {}, nullptr },
        { "key release", true, key(KeyRelease, XK_a), {},
          [](TestApplication& app) {
              EXPECT_EQ(app.GetKeyTable()[TARROW_KEY_A], 0);
              // The neighbouring key was set to 128 before the event, so this shows that the
              // release cleared one entry and not the table.
              EXPECT_EQ(app.GetKeyTable()[(TARROW_KEY_A + 1)], 128);
          } },
        { "key release without a window clears every key", false, key(KeyRelease, XK_a), {},
          [](TestApplication& app) {
              EXPECT_EQ(app.GetKeyTable()[(TARROW_KEY_A + 1)], 0);
              EXPECT_EQ(app.GetKeyTable()[TARROW_KEY_NONE], 0);
          } },
        { "key press without a window", false, key(KeyPress, XK_c), {},
          [](TestApplication& app) { EXPECT_EQ(app.GetKeyTable()[(TARROW_KEY_A + 2)], 0); } },
        { "unmapped key marks entry 255", true, key(KeyPress, XK_semicolon), { "key 0x3B", "char 59" },
          [](TestApplication& app) { EXPECT_EQ(app.GetKeyTable()[TARROW_KEY_NONE], 128); } },
        { "KP_Enter comes as Return", true, key(KeyPress, XK_KP_Enter), { "key 0xFF0D", "char 13" },
          [](TestApplication& app) { EXPECT_EQ(app.GetKeyTable()[TARROW_KEY_ENTER], 128); } },
        { "KP_Equal", true, key(KeyPress, XK_KP_Equal), { "key 0xFFBD", "char 61" },
          [](TestApplication& app) { EXPECT_EQ(app.GetKeyTable()[TARROW_KEY_NUMPAD_ENTER], 128); } },
        { "a type the shell does not handle", true, [](TestApplication&, XEvent& e) { e.type = Expose; }, {},
          nullptr },
    };
    for (const Case& c : cases) {
        TestGraphicsRecord record;
        TestApplication app(&record);
        if (c.window) {
            ASSERT_EQ(TestCreateWindow(app), 1) << c.what;
        }
        // Run is not used here, so the flag is set by hand; the close request must bring it back
        // to 0.
        app.running = 1;
        app.GetKeyTable()[TARROW_KEY_A] = 128;
        app.GetKeyTable()[(TARROW_KEY_A + 1)] = 128;
        // Entry 255 starts at 0 with a window, so the unmapped press has to set it, and at 128
        // without one, so the clearing release has to reset it.
        app.GetKeyTable()[TARROW_KEY_NONE] = 128 * !c.window;
        app.log.clear();
        XEvent e;
        memset(&e, 0, sizeof e);
        c.make(app, e);
        EXPECT_EQ(app.HandleXEvent(&e), 1) << c.what;
        EXPECT_EQ(app.log, c.log) << c.what;
        // Cases without a check hold an empty std::function, and calling one would throw.
        if (c.check) c.check(app);
    }
}

TEST(TarrowApplicationInput, InputDevices) {
    ASSERT_FALSE(TestDisplay::Start().empty());
    TestGraphicsRecord record;
    TestApplication app(&record);
    ASSERT_EQ(TestCreateWindow(app), 1);
    CTarrowInput input;
    EXPECT_EQ(input.window, 0u);
    EXPECT_EQ(input.Init(&app), 1);
    EXPECT_EQ(input.application, &app);
    EXPECT_EQ(input.window, app.GetWindow());

    CTarrowPtrList devices;
    // A null list is accepted, and the count of 2 below shows that these calls add nothing to a
    // later list.
    input.EnumKeyboards(nullptr);
    input.EnumPointers(nullptr);
    input.EnumKeyboards(&devices);
    input.EnumPointers(&devices);
    ASSERT_EQ(devices.GetCount(), 2);
    const char* names[] = { "TarrowInput keyboard device.", "TarrowInput mouse/stylus device." };
    for (int i = 0; i < 2; i++) {
        STarrowInputDevice* device = (STarrowInputDevice*)devices[i];
        EXPECT_EQ(Chars(device->name), names[i]);
        for (int32_t v : device->info) EXPECT_EQ(v, 0);
    }
    // Frees the device records and empties the list, so the pointers read in the loop must not be
    // used after this.
    TE_FreeInputDeviceList(&devices);
    EXPECT_EQ(devices.GetCount(), 0);

    // A non-zero state makes the reset by Shutdown visible.
    input.state = 3;
    input.Shutdown();
    EXPECT_EQ(input.window, 0u);
    EXPECT_EQ(input.state, 0);
}

}

// Runs during static initialisation, ahead of the tests' Xlib calls, because XInitThreads must
// come first when several threads use Xlib.
static int g_threads = XInitThreads();

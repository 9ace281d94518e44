/*
 * Follows the application's window from creation to shutdown, in full-screen and windowed form,
 * including the failure paths. The application under test reports its own callbacks in its log and
 * counters, while its graphics extension reports into the record. The fixture's separate X
 * connection then checks what the server holds. Requests made by the application must be synced on
 * its own connection before the other one looks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "TestApplication.h"
#include "support/TestDisplay.h"

namespace {

// A connection of the test's own to look at the application's window.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(TestDisplay::Start().empty());
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped at its first assertion, and then the connection is
        // still null.
        if (d) XCloseDisplay(d);
    }

    // The property's items as longs (format 32) or bytes (format 8).
    std::vector<long> Property(Window w, const char* name, Atom* type = nullptr, int* format = nullptr) {
        std::vector<long> out;
        // Looking up with only-if-exists keeps the helper from creating the atom, which would
        // spoil tests that check for its absence. An unknown name returns an empty list and leaves
        // type and format untouched.
        Atom property = XInternAtom(d, name, True);
        if (!property) return out;
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is in 32-bit units, so at most 4096 bytes of property data are read.
        if (XGetWindowProperty(d, w, property, 0, 1024, False, AnyPropertyType, &actualType, &actualFormat, &items,
                               &after, &data) == Success && data) {
            for (unsigned long i = 0; i < items; i++) {
                // Xlib hands out format 32 items as C longs, even where a long has 64 bits, so
                // they cannot be read as 32-bit integers. Formats other than 32 and 8 give zeros.
                out.push_back(actualFormat == 32 ? ((long*)data)[i] : actualFormat == 8 ? data[i] : 0);
            }
            XFree(data);
        }
        if (type) *type = actualType;
        if (format) *format = actualFormat;
        return out;
    }

    Display* d = nullptr;
    TestGraphicsRecord record;
};

TEST_F(WindowTest, FullScreenWindow) {
    // The window manager's atoms exist, as they do on the device.
    Atom fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    // The atoms have to exist before the window is created, since the application sets these
    // properties only for atoms it finds.
    XInternAtom(d, "_NET_WM_STATE", False);
    XInternAtom(d, "_HILDON_NON_COMPOSITED_WINDOW", False);
    XSync(d, False);

    TestApplication app(&record);
    TarrowDisplayMode mode;
    app.GetDefaultDisplayMode(&mode);
    EXPECT_EQ(mode.width, 800);
    EXPECT_EQ(mode.height, 480);
    EXPECT_EQ(mode.pixelFormat, 7);
    ASSERT_EQ(app.CreateWindow(nullptr, &mode), 1);
    XSync(app.GetDisplay(), False);
    const Window w = (Window)app.GetWindow();
    ASSERT_NE(w, 0u);

    // The flag is written back into the caller's mode as well as into the application's own copy.
    EXPECT_TRUE(mode.flags & TARROW_MODE_SHELL_WINDOW);
    EXPECT_TRUE(app.displayMode.flags & TARROW_MODE_SHELL_WINDOW);
    EXPECT_EQ(app.creates, 1);
    EXPECT_TRUE(app.IsActive());
    EXPECT_EQ(app.log, std::vector<std::string>({ "active 1" }));   // through the virtual SetActive
    EXPECT_TRUE(app.initialised);
    EXPECT_EQ(record.inits, 1);
    // The extension must receive the same window that the application reports.
    EXPECT_EQ(record.window, (unsigned long)w);
    EXPECT_EQ(record.viewportWidth, 800);
    EXPECT_EQ(record.viewportHeight, 480);
    EXPECT_EQ(app.clientRect.right, 800);
    EXPECT_EQ(app.windowRect.bottom, 480);
    EXPECT_EQ(app.IsLandscape(), 1);
    EXPECT_EQ(app.IsWindowed(), 0);

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &attributes));
    EXPECT_EQ(attributes.x, 0);
    EXPECT_EQ(attributes.y, 0);
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 480);
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(attributes.your_event_mask, 0);   // this connection selected nothing
    XWindowAttributes own;
    ASSERT_TRUE(XGetWindowAttributes(app.GetDisplay(), w, &own));
    // The event mask belongs to a connection, so it has to be read through the application's
    // display. It differs from the windowed mask, 0x2B804F, in the single bit 0x400000.
    EXPECT_EQ(own.your_event_mask, 0x6B804FL);

    Atom type = None;
    int format = 0;
    std::vector<long> wmClass = Property(w, "WM_CLASS", &type, &format);
    EXPECT_EQ(type, XA_STRING);
    EXPECT_EQ(format, 8);
    // The string is built from every byte of the property, so a terminating zero in it would make
    // this comparison fail.
    EXPECT_EQ(std::string(wmClass.begin(), wmClass.end()), "TarrowEngineApp");

    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(d, w, &protocols, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(protocols[0], XInternAtom(d, "WM_DELETE_WINDOW", True));
    // The application keeps the atom, and it has to be the one announced in the window's
    // protocols.
    EXPECT_EQ(app.deleteWindowAtom, protocols[0]);
    XFree(protocols);

    std::vector<long> state = Property(w, "_NET_WM_STATE", &type, &format);
    EXPECT_EQ(type, XA_ATOM);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ((Atom)state[0], fullscreen);

    std::vector<long> nonComposited = Property(w, "_HILDON_NON_COMPOSITED_WINDOW", &type, &format);
    EXPECT_EQ(type, XA_INTEGER);
    ASSERT_EQ(nonComposited.size(), 1u);
    EXPECT_EQ(nonComposited[0], 1);

    char* name = nullptr;
    ASSERT_TRUE(XFetchName(d, w, &name));
    EXPECT_STREQ(name, "TarrowApplication");   // an empty title before the window
    XFree(name);

    XWMHints* hints = XGetWMHints(d, w);
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->flags & InputHint);
    EXPECT_TRUE(hints->input);
    XFree(hints);
}

TEST_F(WindowTest, FullScreenWindowWithoutTheWindowManagersAtoms) {
    // A fresh server knows neither atom unless someone (GTK's start-up, here) interned it.
    TestApplication app(&record);
    XSync(app.GetDisplay(), False);
    // Both lookups come before the window is created, so that an atom found afterwards can be
    // blamed on the creation.
    const bool hadFullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", True) != None;
    const bool hadHildon = XInternAtom(d, "_HILDON_NON_COMPOSITED_WINDOW", True) != None;
    ASSERT_EQ(TestCreateWindow(app), 1);
    XSync(app.GetDisplay(), False);
    const Window w = (Window)app.GetWindow();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(attributes.width, 800);
    if (!hadFullscreen) {
        // With the atom absent beforehand, creation must neither intern it nor set the state
        // property.
        EXPECT_EQ(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", True), (Atom)None) << "the atom was created";
        EXPECT_TRUE(Property(w, "_NET_WM_STATE").empty());
    }
    if (!hadHildon) {
        EXPECT_EQ(XInternAtom(d, "_HILDON_NON_COMPOSITED_WINDOW", True), (Atom)None) << "the atom was created";
    }
    // The window checks above have already run. The skip only reports that neither atom's absence
    // could be tested on this server.
    if (hadFullscreen && hadHildon) GTEST_SKIP() << "the atoms already exist on this server";
}

TEST_F(WindowTest, WindowedWindow) {
    TestApplication app(&record);
    app.SetTitle(CTarrowString("Windowed"));
    // The fifth value selects the windowed form, and the pixel format is left at 0.
    TarrowDisplayMode mode = { 320, 200, 0, 0, 1, 0 };
    ASSERT_EQ(app.CreateWindow(nullptr, &mode), 1);
    XSync(app.GetDisplay(), False);
    const Window w = (Window)app.GetWindow();
    XWindowAttributes own;
    ASSERT_TRUE(XGetWindowAttributes(app.GetDisplay(), w, &own));
    // Full-screen windows select one more bit, 0x400000.
    EXPECT_EQ(own.your_event_mask, 0x2B804FL);
    EXPECT_EQ(own.map_state, IsViewable);
    EXPECT_EQ(own.width, 320);
    EXPECT_EQ(app.IsWindowed(), 1);
    EXPECT_EQ(app.clientRect.right, 320);
    EXPECT_EQ(app.clientRect.bottom, 200);
    EXPECT_EQ(app.displayMode.pixelFormat, 0);   // the windowed form keeps the record's format
    EXPECT_EQ(record.viewportWidth, 320);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(d, w, &name));
    EXPECT_STREQ(name, "Windowed");
    XFree(name);
}

TEST_F(WindowTest, FailedCreationShutsTheExtensionDown) {
    TestApplication app(&record);
    // Makes the application's creation callback fail with 3. CreateWindow must pass that code on
    // unchanged after tearing down both the window and the extension.
    app.createResult = 3;
    EXPECT_EQ(TestCreateWindow(app), 3);
    EXPECT_EQ(app.creates, 1);
    EXPECT_EQ(record.shutdowns, 1);
    EXPECT_EQ(record.deleted, 1);
    EXPECT_EQ(app.graphicsExt, nullptr);
    EXPECT_EQ(app.GetWindow(), 0u);
    EXPECT_FALSE(app.initialised);
    EXPECT_FALSE(app.IsActive());
    // The log has no "active 1", so the application was never activated before it was destroyed.
    EXPECT_EQ(app.log, std::vector<std::string>({ "destroy" }));
}

TEST_F(WindowTest, FailedRendererLeavesTheWindow) {
    // Makes the extension's initialisation fail with 9, which happens before the creation callback
    // could run. In contrast to a failed callback, the window and the extension stay until
    // shutdown.
    record.initResult = 9;
    {
        TestApplication app(&record);
        EXPECT_EQ(TestCreateWindow(app), 9);
        EXPECT_NE(app.GetWindow(), 0u);
        EXPECT_EQ(app.creates, 0);
        EXPECT_FALSE(app.initialised);
        EXPECT_FALSE(app.IsActive());
        EXPECT_EQ(record.deleted, 0);
    }
    // The inner scope has destroyed the application by now, while the record outlives it and can
    // still be read.
    EXPECT_EQ(record.shutdowns, 1);   // the destructor's Shutdown
    EXPECT_EQ(record.deleted, 1);
}

TEST_F(WindowTest, NullAndEmptyModes) {
    TestApplication app(&record);
    EXPECT_EQ(app.CreateWindow(nullptr, nullptr), 2);
    EXPECT_EQ(app.InitDisplay(nullptr, nullptr, 0), 2);
    EXPECT_EQ(app.SetupFullscreen(nullptr), 2);
    EXPECT_EQ(app.SetupWindowed(nullptr), 2);
    // A mode without a size is refused with the same code, 2, as a null mode, and no window is
    // left behind.
    TarrowDisplayMode empty = { 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(app.CreateWindow(nullptr, &empty), 2);
    EXPECT_EQ(app.GetWindow(), 0u);
}

TEST_F(WindowTest, ShutdownTwiceIsHarmless) {
    TestApplication app(&record);
    ASSERT_EQ(TestCreateWindow(app), 1);
    // A timer and a palette call come first, so the checks after Shutdown also cover the timer
    // list and the palette.
    app.AddTimer(1, 100);
    app.SetPalette(nullptr);
    app.Shutdown();
    EXPECT_EQ(app.GetWindow(), 0u);
    EXPECT_EQ(app.graphicsExt, nullptr);
    EXPECT_EQ(app.timers.GetCount(), 0);
    EXPECT_EQ(app.GetPalette(), nullptr);
    EXPECT_EQ(app.displayMode.width, 0);
    EXPECT_FALSE(app.IsActive());
    // The first call has already cleared the extension pointer, so the second must not shut down
    // or delete it again. Both counts stay at 1.
    app.Shutdown();
    EXPECT_EQ(record.shutdowns, 1);
    EXPECT_EQ(record.deleted, 1);
}

std::string Chars(const CTarrowString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)(s[i] & 0xFF));
    return out;
}

TEST_F(WindowTest, InitDisplayOnAGivenWindow) {
    // The default title is used only when the shell-made flag is set and no title was given. An
    // empty expected string means that the old title stays and the window gets no name, as in the
    // third case, where "Given" is kept but not written to the window.
    const struct {
        const char* what;
        int32_t flags;
        const char* title;      // before InitDisplay
        const char* expected;   // the title after it, and the window's name ("" for none)
    } cases[] = {
        { "shell-made window without a title", TARROW_MODE_SHELL_WINDOW, "", "TarrowEngine" },
        { "caller's window without a title", 0, "", "" },
        { "shell-made window with a title", TARROW_MODE_SHELL_WINDOW, "Given", "" },
    };
    for (const auto& c : cases) {
        // Each case has its own record and application, so creation counts start from zero.
        TestGraphicsRecord r;
        TestApplication app(&r);
        // The title goes straight into the field, while the application has no window yet.
        app.title = CTarrowString(c.title);
        Display* own = app.GetDisplay();
        const Window w = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 800, 480, 0, 0, 0);
        TarrowDisplayMode mode = { 800, 480, 0, 0, 0, c.flags };
        ASSERT_EQ(app.InitDisplay(nullptr, &mode, (unsigned long)w), 1) << c.what;
        XSync(own, False);
        EXPECT_EQ(Chars(app.title), *c.expected ? c.expected : c.title) << c.what;
        char* name = nullptr;
        std::string windowName;
        // XFetchName returns zero for a window without a name, which leaves windowName empty.
        if (XFetchName(d, w, &name) && name) {
            windowName = name;
            XFree(name);
        }
        EXPECT_EQ(windowName, c.expected) << c.what;
        EXPECT_EQ(app.GetWindow(), (unsigned long)w) << c.what;
        EXPECT_EQ(r.window, (unsigned long)w) << c.what;
        EXPECT_EQ(app.displayMode.pixelFormat, 7) << c.what;   // full screen: 0 becomes 7
        EXPECT_EQ(app.creates, 1) << c.what;
        EXPECT_TRUE(app.IsActive()) << c.what;
    }
}

TEST_F(WindowTest, PixelFormatOfTheTarget) {
    // A format of 0 from the extension falls back to 7, and other reported formats are taken as
    // they are. Format 1 is the palette format and needs its colours before the application's
    // creation callback draws or loads anything.
    const struct {
        TarrowPixelFormat reported;
        TarrowPixelFormat expected;
        bool palette;   // the default palette is in place before OnCreate
    } cases[] = { { 7, 7, false }, { 0, 7, false }, { 4, 4, false }, { 1, 1, true } };
    for (const auto& c : cases) {
        TestGraphicsRecord r;
        TestApplication app(&r);
        ((TestGraphicsExt*)app.graphicsExt)->format = c.reported;
        bool paletteAtCreate = false;
        // The palette is sampled inside the callback, because looking after CreateWindow could not
        // tell whether it was there in time. GetPalette does not build one, so sampling does not
        // alter the result.
        app.onCreate = [&] { paletteAtCreate = app.GetPalette() != nullptr; };
        ASSERT_EQ(TestCreateWindow(app), 1);
        EXPECT_EQ(app.GetPixelFormat(), c.expected) << c.reported;
        EXPECT_EQ(paletteAtCreate, c.palette) << c.reported;
        if (c.palette) {
            EXPECT_EQ(app.GetPalette()[255], 0x00FFFFFFu);
            EXPECT_NE(app.GetInversePalette(), nullptr);
        }
    }
}

TEST_F(WindowTest, ResetDisplayRedoesTheSetUpOnly) {
    TestApplication app(&record);
    ASSERT_EQ(TestCreateWindow(app), 1);
    const unsigned long w = app.GetWindow();
    // Marks a key as held, so that the reset has something to clear.
    app.GetKeyTable()[15] = 128;
    // Drops the entry from the first activation, so the log compared below contains the reset's
    // calls alone.
    app.log.clear();
    TarrowDisplayMode mode;
    app.GetDefaultDisplayMode(&mode);
    EXPECT_EQ(app.ResetDisplay(nullptr, &mode), 1);
    EXPECT_EQ(app.creates, 1) << "OnCreate ran again";
    EXPECT_EQ(record.inits, 2);
    EXPECT_EQ(app.GetWindow(), w);
    EXPECT_TRUE(app.initialised);
    EXPECT_TRUE(app.IsActive());
    EXPECT_EQ(app.GetKeyTable()[15], 0);
    EXPECT_EQ(app.log, std::vector<std::string>({ "active 1" }));
    EXPECT_EQ(app.ResetDisplay(nullptr, nullptr), 2);
    // A refused reset still leaves the application uninitialised, even though the previous reset
    // had succeeded.
    EXPECT_FALSE(app.initialised);
}

TEST_F(WindowTest, WindowRectsFollowTheWindow) {
    TestApplication app(&record);
    TarrowDisplayMode mode = { 320, 200, 0, 0, 1, 0 };
    ASSERT_EQ(app.CreateWindow(nullptr, &mode), 1);
    XMoveResizeWindow(app.GetDisplay(), (Window)app.GetWindow(), 10, 20, 300, 100);
    // The move must have reached the server before the rectangles are refreshed.
    XSync(app.GetDisplay(), False);
    app.UpdateWindowRects();
    EXPECT_EQ(app.clientRect.left, 0);
    EXPECT_EQ(app.clientRect.right, 300);
    EXPECT_EQ(app.clientRect.bottom, 100);
    EXPECT_EQ(app.windowRect.left, 10);
    EXPECT_EQ(app.windowRect.top, 20);
    // The client rectangle starts at zero, while the window rectangle is offset by the position:
    // 10 + 300 = 310 and 20 + 100 = 120.
    EXPECT_EQ(app.windowRect.right, 310);
    EXPECT_EQ(app.windowRect.bottom, 120);
    // OnResize refreshes the rects too and hands the size to the extension.
    XResizeWindow(app.GetDisplay(), (Window)app.GetWindow(), 250, 90);
    XSync(app.GetDisplay(), False);
    // No event loop runs here, so the test calls the resize handler itself.
    app.OnResize(250, 90);
    EXPECT_EQ(app.clientRect.right, 250);
    EXPECT_EQ(record.viewportWidth, 250);
    EXPECT_EQ(record.viewportHeight, 90);
}

TEST_F(WindowTest, CloseAndReservedMembers) {
    TestApplication app(&record);
    EXPECT_EQ(app.reservedValues[0], -1);
    EXPECT_EQ(app.reservedValues[1], -1);
    EXPECT_EQ(app.reservedValues[2], -1);
    ASSERT_EQ(TestCreateWindow(app), 1);
    EXPECT_EQ(app.ReservedQuery1A(), 1);
    EXPECT_EQ(app.ReservedQuery1B(), 1);
    EXPECT_EQ(app.ReservedQuery0(), 0);
    EXPECT_EQ(app.ReservedQuery9(), 9);
    app.SetReservedValues(4, 5, 6);
    EXPECT_EQ(app.reservedValues[2], 6);
    // Keeps the flags from creation, to show that setting and clearing the reserved flag leaves
    // the others alone.
    const int32_t flags = app.displayMode.flags;
    // An argument of 1 sets the flag and 2 clears it.
    app.SetReservedModeFlag(1);
    EXPECT_EQ(app.displayMode.flags, flags | TARROW_MODE_RESERVED);
    app.SetReservedModeFlag(2);
    EXPECT_EQ(app.displayMode.flags, flags);
    EXPECT_EQ(app.RestoreContext(), 1);

    app.log.clear();
    app.Close();
    EXPECT_EQ(app.log, std::vector<std::string>({ "destroy" }));
    EXPECT_EQ(record.deleted, 1);
    EXPECT_EQ(app.GetWindow(), 0u);
    EXPECT_EQ(app.RestoreContext(), 1);   // no extension
}

TEST_F(WindowTest, DisplayModeList) {
    TestApplication app(&record);
    CTarrowPtrList modes;
    app.ListDisplayModes(&modes);
    ASSERT_EQ(modes.GetCount(), 2);
    TarrowDisplayMode* first = (TarrowDisplayMode*)modes[0];
    TarrowDisplayMode* second = (TarrowDisplayMode*)modes[1];
    EXPECT_EQ(first->width, 800);
    EXPECT_EQ(first->pixelFormat, 7);
    // The second mode is the size of the screen, compared here with what the test's own connection
    // reports.
    EXPECT_EQ(second->width, DisplayWidth(d, DefaultScreen(d)));
    EXPECT_EQ(second->height, DisplayHeight(d, DefaultScreen(d)));
    // The list is emptied here, so first and second must not be used afterwards.
    TE_FreeDisplayModeList(&modes);
    EXPECT_EQ(modes.GetCount(), 0);
}

}

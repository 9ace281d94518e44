/*
 * Provides an application that records the engine events it receives as text lines, so a test can
 * compare their content and order. Optional callbacks let a test act from inside an event, for
 * example from a timer or a frame. Two helpers create the window and send client messages to it.
 * The record passed to the constructor must outlive the application.
 */
#ifndef TARROW_TESTS_APP_TESTAPPLICATION_H
#define TARROW_TESTS_APP_TESTAPPLICATION_H

#include <stdio.h>
#include <string.h>
#include <functional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "app/TarrowApplication.h"
#include "core/TarrowVector2.h"
#include "TestGraphicsExt.h"

// An application on a TestGraphicsExt that writes every engine event it gets
// into `log`, one line each ("down 0 100 200", "downrel 0 0.1250 0.4167", ...).
class TestApplication : public ITarrowApplication {
public:
    explicit TestApplication(TestGraphicsRecord* record) : ITarrowApplication(new TestGraphicsExt(record)) {}

    // The format is argument 2 because the hidden this pointer counts as the first. Lines longer
    // than 255 characters are cut.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[256];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof line, format, args);
        va_end(args);
        log.push_back(line);
    }

    // The line is logged before the callback runs, so anything the callback causes appears after
    // it. Calling an empty std::function throws, hence the test.
    void OnPointerDown(int b, int x, int y) override { Log("down %d %d %d", b, x, y); if (onPointerDown) onPointerDown(b, x, y); }
    void OnPointerMove(int b, int x, int y) override { Log("move %d %d %d", b, x, y); }
    void OnPointerUp(int b, int x, int y) override { Log("up %d %d %d", b, x, y); }
    void OnPointerDownRelative(int b, const CTarrowVector2* p) override { Log("downrel %d %.4f %.4f", b, p->x, p->y); }
    void OnPointerMoveRelative(int b, const CTarrowVector2* p) override { Log("moverel %d %.4f %.4f", b, p->x, p->y); }
    void OnPointerUpRelative(int b, const CTarrowVector2* p) override { Log("uprel %d %.4f %.4f", b, p->x, p->y); }
    void OnKeyDown(int keysym) override { Log("key 0x%X", (unsigned)keysym); }
    void OnChar(int c) override {
        Log("char %d", c);
        if (onChar) onChar(c);
    }
    void OnResize(int w, int h) override {
        // The base class handles the new size first; the log line follows once that is done.
        ITarrowApplication::OnResize(w, h);
        Log("resize %d %d", w, h);
    }
    void SetActive(int a) override {
        const int before = active;
        ITarrowApplication::SetActive(a);
        // Logs real changes only: setting the state it already has leaves no line.
        if (active != before) Log("active %d", active);
    }
    void OnTimer(int id) override { Log("timer %d", id); if (onTimer) onTimer(id); }
    int OnCreate() override {
        // Creation and frames are counted instead of logged, so they do not clutter the event
        // lines.
        creates++;
        if (onCreate) onCreate();
        return createResult;
    }
    void OnDestroy() override { Log("destroy"); }
    void OnFrame() override {
        frames++;
        if (onFrame) onFrame();
    }

    std::vector<std::string> log;
    int frames = 0;
    int creates = 0;
    // Set before the window is created to choose what OnCreate reports.
    int createResult = 1;
    std::function<void()> onCreate;
    std::function<void()> onFrame;
    std::function<void(int)> onTimer;
    std::function<void(int)> onChar;
    std::function<void(int, int, int)> onPointerDown;
};

// Creates the default full-screen window; 1 on success.
inline int TestCreateWindow(ITarrowApplication& app) {
    TarrowDisplayMode mode;
    app.GetDefaultDisplayMode(&mode);
    return app.CreateWindow(nullptr, &mode);
}

// Sends w a client message of `type` whose first value is `first` (not flushed).
inline void TestSendClientMessage(Display* d, Window w, Atom type, long first) {
    XEvent e;
    // Clears the whole union, so the four data values after the first are sent as 0.
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = first;
    // With an empty event mask, the X server delivers the event to the client that created the
    // window. The caller must flush or sync afterwards.
    XSendEvent(d, w, False, NoEventMask, &e);
}

#endif

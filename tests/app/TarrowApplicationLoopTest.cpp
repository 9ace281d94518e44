#include <gtest/gtest.h>

#include <string.h>
#include <time.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

#include "TestApplication.h"
#include "core/TarrowRunnable.h"
#include "support/TestDisplay.h"
#include "support/TestWait.h"

namespace {

// Records its updates in the application's log.
class LogRunnable : public ITarrowRunnable {
public:
    LogRunnable(TestApplication* a, const char* n) : app(a), name(n) {}
    void Update(float) override {
        app->Log("update %s", name);
        if (onUpdate) onUpdate();
    }
    TestApplication* app;
    const char* name;
    std::function<void()> onUpdate;
};

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(TestDisplay::Start().empty()); }
    TestGraphicsRecord record;
};

TEST_F(LoopTest, FrameStepRules) {
    TestApplication app(&record);
    EXPECT_FLOAT_EQ(app.frameStep, 0.00001f);   // before the first step
    ASSERT_EQ(TestCreateWindow(app), 1);
    const struct {
        int64_t pausedNs;
        float step;
    } cases[] = {
        { 10000000000LL, 0.001f },   // a 10 s suspend
        { 1200000000LL, 0.001f },
        { 16000000LL, 0.016f },
        { 500000000LL, 0.5f },
    };
    for (const auto& c : cases) {
        // The frame clock was restarted pausedNs ago; the step is that time,
        // and whatever time this test itself took on a busy machine.
        const double before = TestWait::Now();
        app.frameClock.Reset();
        app.frameClock.start -= c.pausedNs;
        app.UpdateFrameTime();
        const float own = (float)(TestWait::Now() - before);
        EXPECT_GE(app.frameStep, c.step - 0.0005f) << c.pausedNs;
        EXPECT_LE(app.frameStep, c.step + own + 0.0005f) << c.pausedNs;
        // The clock starts again from the step.
        app.frameClock.Update();
        EXPECT_LE(app.frameClock.elapsedSeconds, (float)(TestWait::Now() - before) + 0.0005f);
    }
    // A change of the active state restarts the clock: the next step is short
    // (no longer than the test took since, instead of 0.8 s).
    for (int value : { 0, 1 }) {
        app.frameClock.Reset();
        app.frameClock.start -= 800000000LL;
        const double before = TestWait::Now();
        app.SetActive(value);
        app.UpdateFrameTime();
        EXPECT_LE(app.frameStep, (float)(TestWait::Now() - before) + 0.0005f) << value;
    }
    EXPECT_FLOAT_EQ(ITarrowApplication::LimitFrameStep(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(ITarrowApplication::LimitFrameStep(1.0001f), 0.001f);
    EXPECT_FLOAT_EQ(ITarrowApplication::LimitFrameStep(0.000001f), 0.000001f);
}

TEST_F(LoopTest, AtMostOneTimerPerFrame) {
    TestApplication app(&record);
    ASSERT_EQ(TestCreateWindow(app), 1);
    app.log.clear();   // the start-up's "active 1"
    app.AddTimer(1, 60000);
    app.AddTimer(2, 60000);
    ASSERT_EQ(app.timers.GetCount(), 2);
    STarrowTimerRecord* first = (STarrowTimerRecord*)app.timers[0];
    STarrowTimerRecord* second = (STarrowTimerRecord*)app.timers[1];
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(first->interval, 60000u);
    // Both are due.
    first->lastFire = first->timer.GetTimeMs() - 60000u;
    second->lastFire = second->timer.GetTimeMs() - 60000u;
    app.Tick();
    EXPECT_EQ(app.log, std::vector<std::string>({ "timer 1" }));
    app.Tick();
    EXPECT_EQ(app.log, std::vector<std::string>({ "timer 1", "timer 2" }));
    app.Tick();
    EXPECT_EQ(app.log.size(), 2u) << "a timer fired before its interval";
    EXPECT_EQ(app.frames, 3);

    app.RemoveTimer(1);
    ASSERT_EQ(app.timers.GetCount(), 1);
    EXPECT_EQ(((STarrowTimerRecord*)app.timers[0])->id, 2);
    app.RemoveTimer(7);
    EXPECT_EQ(app.timers.GetCount(), 1);
}

TEST_F(LoopTest, RunnablesAndTheActiveState) {
    TestApplication app(&record);
    ASSERT_EQ(TestCreateWindow(app), 1);
    LogRunnable plain(&app, "plain"), always(&app, "always");
    always.runWhenInactive = 1;
    app.AddRunnable(&plain);
    app.AddRunnable(&always);
    app.AddRunnable(nullptr);

    app.log.clear();
    app.Tick();
    EXPECT_EQ(app.log, std::vector<std::string>({ "update plain", "update always" }));
    EXPECT_EQ(record.presents, 1);

    // The timer makes the application inactive inside the frame: only the
    // runnable that runs while inactive is updated, no frame is drawn or shown.
    app.log.clear();
    app.AddTimer(5, 0);
    app.onTimer = [&](int) { app.SetActive(0); };
    app.Tick();
    EXPECT_EQ(app.log, std::vector<std::string>({ "timer 5", "active 0", "update always" }));
    EXPECT_EQ(app.frames, 1);
    EXPECT_EQ(record.presents, 1);
    app.RemoveTimer(5);

    // While inactive nothing runs.
    app.log.clear();
    app.Tick();
    EXPECT_EQ(app.log, std::vector<std::string>({ "update always" }));
    EXPECT_EQ(app.frames, 1);

    // A runnable that removes itself shifts the list: the next one waits a frame.
    app.SetActive(1);
    app.log.clear();
    plain.onUpdate = [&] { app.RemoveRunnable(&plain); };
    app.Tick();
    EXPECT_EQ(app.log, std::vector<std::string>({ "update plain" }));
    app.log.clear();
    app.Tick();
    EXPECT_EQ(app.log, std::vector<std::string>({ "update always" }));

    app.RemoveRunnable(&always);
    app.RemoveRunnable(&always);   // absent: nothing
    EXPECT_EQ(app.runnables.GetCount(), 1);   // the null entry
}

TEST_F(LoopTest, FrameModes) {
    TestApplication app(&record);
    ASSERT_EQ(TestCreateWindow(app), 1);
    const struct {
        int mode, value, storedValue;
    } cases[] = { { 0, 55, 10 }, { 1, 5, 5 }, { 2, 60000, 60000 } };
    for (const auto& c : cases) {
        app.lastInputTime = 123;
        app.SetFrameMode(c.mode, c.value);
        EXPECT_EQ(app.frameMode, c.mode);
        EXPECT_EQ(app.frameValue, c.storedValue);
        if (c.mode != 2) {
            EXPECT_EQ(app.lastInputTime, 0u) << c.mode;
        }
    }

    // Mode 2: input within the time-out keeps the application active.
    app.Tick();
    EXPECT_TRUE(app.IsActive());
    EXPECT_EQ(record.presents, 1);

    // No input for longer than the time-out: the frame is still shown, then
    // the application goes inactive with its input state cleared.
    app.GetKeyTable()[15] = 128;
    app.lastInputTime = app.frameClock.GetTimeMs() - 61000u;
    app.Tick();
    EXPECT_EQ(record.presents, 2);
    EXPECT_FALSE(app.IsActive());
    EXPECT_EQ(app.lastInputTime, 0u);
    EXPECT_EQ(app.GetKeyTable()[15], 0);
    EXPECT_EQ(app.frames, 2);

    // Any input makes it active again.
    app.NoteInput();
    EXPECT_TRUE(app.IsActive());
    app.Tick();
    EXPECT_TRUE(app.IsActive());
    EXPECT_EQ(app.frames, 3);

    // An X event notes the input as well.
    app.lastInputTime = app.frameClock.GetTimeMs() - 61000u;
    app.Tick();
    ASSERT_FALSE(app.IsActive());
    XEvent e;
    memset(&e, 0, sizeof e);
    e.type = ClientMessage;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 77;
    app.HandleXEvent(&e);
    EXPECT_TRUE(app.IsActive());

    // Other modes never note input.
    app.SetFrameMode(1, 0);
    app.SetActive(0);
    app.NoteInput();
    app.HandleXEvent(&e);
    EXPECT_FALSE(app.IsActive());
}

TEST_F(LoopTest, QuitInsideTheFrameWaitsForItsEnd) {
    TestApplication app(&record);
    ASSERT_EQ(TestCreateWindow(app), 1);
    int extensionUsable = 0;
    app.onFrame = [&] {
        app.Quit();
        // The frame goes on drawing through the extension after asking to quit.
        extensionUsable = app.graphicsExt != nullptr && record.deleted == 0;
        if (app.graphicsExt) app.graphicsExt->Clear(0, nullptr);
        app.Log("frame after quit");
    };
    app.log.clear();
    app.running = 1;
    app.Tick();
    EXPECT_TRUE(extensionUsable);
    EXPECT_EQ(app.log, std::vector<std::string>({ "frame after quit", "destroy" }));
    EXPECT_EQ(record.presents, 0) << "the last frame was shown";
    EXPECT_EQ(record.deleted, 1);
    EXPECT_EQ(app.graphicsExt, nullptr);
    EXPECT_EQ(app.running, 0);
    EXPECT_EQ(app.GetWindow(), 0u);
    EXPECT_FALSE(app.IsActive());
    app.Tick();   // uninitialised: nothing
    EXPECT_EQ(app.frames, 1);
}

TEST_F(LoopTest, QuitOutsideAFrame) {
    TestApplication app(&record);
    ASSERT_EQ(TestCreateWindow(app), 1);
    app.running = 1;
    app.Quit();
    EXPECT_EQ(app.log, std::vector<std::string>({ "active 1", "destroy" }));
    EXPECT_EQ(record.deleted, 1);
    EXPECT_EQ(app.running, 0);
}

TEST_F(LoopTest, RunEndsWhenTheFrameQuits) {
    TestApplication app(&record);
    ASSERT_EQ(TestCreateWindow(app), 1);
    app.onFrame = [&] {
        if (app.frames == 3) app.Quit();
    };
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.frames, 3);
    EXPECT_EQ(record.presents, 2);
}

// Queues `count` client messages of a type the shell does not know.
void SendClientMessages(Display* d, Window w, Atom type, int count, long first) {
    for (int i = 0; i < count; i++) TestSendClientMessage(d, w, type, first);
    XSync(d, False);
}

class CountingApplication : public TestApplication {
public:
    using TestApplication::TestApplication;
    int HandleXEvent(XEvent* e) override {
        events++;
        return TestApplication::HandleXEvent(e);
    }
    int events = 0;
};

TEST_F(LoopTest, PendingEventsComeBeforeTheNextFrame) {
    CountingApplication app(&record);
    ASSERT_EQ(TestCreateWindow(app), 1);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XSync(app.GetDisplay(), True);   // nothing left over from the window's creation
    const Atom other = XInternAtom(d, "TARROW_TEST_OTHER", False);
    SendClientMessages(d, (Window)app.GetWindow(), other, 50, 0);
    XSync(app.GetDisplay(), False);   // the burst is in the application's queue
    int eventsAtFirstFrame = -1;
    app.onFrame = [&] {
        eventsAtFirstFrame = app.events;
        app.Quit();
    };
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(eventsAtFirstFrame, 50);
    XCloseDisplay(d);
}

TEST_F(LoopTest, InactiveLoopWakesForTheCloseMessage) {
    TestApplication app(&record);
    ASSERT_EQ(TestCreateWindow(app), 1);
    app.SetActive(0);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window w = (Window)app.GetWindow();
    std::atomic<bool> shown{ false };
    record.onPresent = [&] { shown = true; };
    std::thread closer([&] {
        // Once the inactive loop has shown its image and goes to wait.
        TestWait::Until([&] { return shown.load(); });
        SendClientMessages(d, w, XInternAtom(d, "WM_PROTOCOLS", False), 1,
                           (long)XInternAtom(d, "WM_DELETE_WINDOW", False));
    });
    EXPECT_EQ(app.Run(), 0);
    closer.join();
    record.onPresent = nullptr;
    EXPECT_EQ(app.frames, 0);
    EXPECT_GE(record.presents, 1);   // the last image shown again while waiting
    EXPECT_EQ(app.log, std::vector<std::string>({ "active 1", "active 0", "destroy" }));
    XCloseDisplay(d);
}

uint64_t NowMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u;
}

TEST_F(LoopTest, LoopKeepsAFrameBudget) {
    // Presentation here returns at once, as Mesa's does without vertical sync:
    // frames still start at least 16 ms apart instead of spinning.
    TestApplication app(&record);
    ASSERT_EQ(TestCreateWindow(app), 1);
    uint64_t start = 0;
    uint64_t last = 0;
    app.onFrame = [&] {
        last = NowMs();
        if (app.frames == 1) start = last;
        if (app.frames == 11) app.Quit();
    };
    EXPECT_EQ(app.Run(), 0);
    EXPECT_GE(last - start, 10u * 16u - 10u);
}

}

static int g_threads = XInitThreads();

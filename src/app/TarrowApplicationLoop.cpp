/*
 * Runs the main loop and everything that happens in one frame. Run handles waiting X events one at
 * a time and, when none are queued, calls Tick while active or merely presents and waits while
 * inactive. Tick goes through timers, frame time, runnables, OnFrame and presentation, in that
 * order. The flags running, active, initialised and inFrame steer this, and callbacks can change
 * them, hence the repeated tests. Quitting passes through Teardown, which is what stops Run.
 */
#include "app/TarrowApplication.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <time.h>

#include <X11/Xlib.h>

#include "core/TarrowRunnable.h"
#include "core/TarrowSleep.h"

namespace {
// Shortest time between frame starts. Presentation normally takes longer; where
// it does not block (no vertical sync) the loop waits for input instead of spinning.
const int FRAME_BUDGET_MS = 16;
// How long the inactive loop waits for input before presenting again.
const int INACTIVE_WAIT_MS = 2000;

uint64_t MonotonicMs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
}
}

// Returns on input, on timeout or at once if events are already queued.
void ITarrowApplication::WaitForXInput(int timeoutMs)
{
    if (!display) return;
    XFlush(display);
    // Events Xlib has already read no longer make the socket readable, so poll would sleep in
    // spite of them.
    if (XEventsQueued(display, QueuedAlready) > 0) return;
    struct pollfd fd;
    fd.fd = ConnectionNumber(display);
    fd.events = POLLIN;
    fd.revents = 0;
    while (poll(&fd, 1, timeoutMs) < 0 && errno == EINTR) {}
}

void ITarrowApplication::PresentFrame()
{
    if (graphicsExt) {
        graphicsExt->Present();
    } else if (presentCallback) {
        (this->*presentCallback)();
    }
}

int ITarrowApplication::Run()
{
    running = 1;
    if (!display) return exitStatus;
    for (;;) {
        while (XPending(display) == 0) {
            if (!running) return exitStatus;
            if (active) {
                uint64_t now = MonotonicMs();
                if (lastFrameStart && now - lastFrameStart < (uint64_t)FRAME_BUDGET_MS) {
                    // With the last frame started 5 ms ago, this waits at most 11 ms. Input ends
                    // the wait early and is handled before the next frame.
                    WaitForXInput((int)(FRAME_BUDGET_MS - (now - lastFrameStart)));
                    if (XPending(display) != 0) break;
                    now = MonotonicMs();
                }
                lastFrameStart = now;
                Tick();
                if (frameMode == 1) TE_Sleep(frameValue);
            } else {
                PresentFrame();
                WaitForXInput(INACTIVE_WAIT_MS);
            }
            if (!running) return exitStatus;
        }
        XEvent event;
        XNextEvent(display, &event);
        HandleXEvent(&event);
        if (!running) return exitStatus;
    }
}

// Needs initialised to be set. It is tested again after OnFrame and PresentFrame, since either may
// shut the application down.
void ITarrowApplication::Tick()
{
    if (!initialised) return;

    for (int i = 0; i < timers.GetCount(); i++) {
        STarrowTimerRecord* record = (STarrowTimerRecord*)timers[i];
        if (!record) continue;
        uint32_t now = record->timer.GetTimeMs();
        if (CTarrowTimer::ElapsedMs(record->lastFire, now) >= record->interval) {
            // Counting restarts from now, so lateness is not made up: a 100 ms timer that fires at
            // 130 is next due at 230.
            record->lastFire = now;
            OnTimer(record->id);
            // At most one timer fires per tick, the first due in the list. Stopping here also
            // means the list is not walked further after OnTimer, which may have removed records.
            break;
        }
    }

    UpdateFrameTime();

    for (int i = 0; i < runnables.GetCount(); i++) {
        ITarrowRunnable* runnable = (ITarrowRunnable*)runnables[i];
        if (runnable && (active || runnable->runWhenInactive)) runnable->Update(frameStep);
    }

    if (!active) return;

    // While inFrame is set, Quit only records the wish, so the application is not torn down
    // beneath a running OnFrame.
    inFrame = 1;
    OnFrame();
    inFrame = 0;
    if (quitPending) {
        quitPending = 0;
        QuitNow();
        return;
    }
    if (!initialised) return;

    if (active) {
        PresentFrame();
        if (!initialised) return;
    }

    // Frame mode 2 deactivates after more than frameValue ms without input: with a value of 5000,
    // last input at 1000 and now 7000, 6000 exceeds it. NoteInput activates again.
    if (frameMode == 2 && (uint32_t)(frameClock.GetTimeMs() - lastInputTime) > (uint32_t)frameValue) {
        lastInputTime = 0;
        if (active) Deactivate();
    }
}

void ITarrowApplication::UpdateFrameTime()
{
    frameClock.Update();
    // The time and the step are both read before Reset restarts the measurement.
    frameTime = frameClock.GetTimeMs();
    frameStep = LimitFrameStep(frameClock.elapsedSeconds);
    frameClock.Reset();
}

float ITarrowApplication::LimitFrameStep(float seconds)
{
    // A long pause (a sleeping device, a blocking load) never makes one giant step.
    return seconds > 1.0f ? 0.001f : seconds;
}

void ITarrowApplication::SetActive(int value)
{
    if (value != active) ApplyActive(value);
}

void ITarrowApplication::Quit()
{
    if (inFrame) {
        quitPending = 1;
        return;
    }
    QuitNow();
}

void ITarrowApplication::QuitNow()
{
    // The loop ends only if the window carries the shell flag; otherwise the application shuts
    // down and Run is left running.
    Teardown((displayMode.flags & TARROW_MODE_SHELL_WINDOW) != 0);
}

void ITarrowApplication::Teardown(int endLoop)
{
    if (endLoop && active) Deactivate();
    OnDestroy();
    Shutdown();
    if (endLoop) running = 0;
}

void ITarrowApplication::AddTimer(int id, int interval)
{
    STarrowTimerRecord* record = new STarrowTimerRecord;
    record->timer.Init();
    record->id = id;
    record->interval = (uint32_t)interval;
    // Starting from now makes the first call come after one full interval. The record belongs to
    // the list until RemoveTimer deletes it.
    record->lastFire = record->timer.GetTimeMs();
    timers.Add(record);
}

void ITarrowApplication::RemoveTimer(int id)
{
    for (int i = 0; i < timers.GetCount(); i++) {
        STarrowTimerRecord* record = (STarrowTimerRecord*)timers[i];
        // With duplicate ids, only the first match goes.
        if (record && record->id == id) {
            delete record;
            timers.RemoveAt(i);
            return;
        }
    }
}

// The list does not own the runnable: RemoveRunnable takes out one entry and deletes nothing. One
// added twice is updated twice per tick.
void ITarrowApplication::AddRunnable(ITarrowRunnable* runnable)
{
    runnables.Add(runnable);
}

void ITarrowApplication::RemoveRunnable(ITarrowRunnable* runnable)
{
    for (int i = 0; i < runnables.GetCount(); i++) {
        if (runnables[i] == runnable) {
            runnables.RemoveAt(i);
            return;
        }
    }
}

void ITarrowApplication::SetFrameMode(int mode, int value)
{
    frameMode = mode;
    frameValue = value;
    lastInputTime = 0;
    // Mode 0 ignores the given value and stores 10.
    if (mode == 0) frameValue = 10;
    if (mode == 2) lastInputTime = frameClock.GetTimeMs();
}

void ITarrowApplication::NoteInput()
{
    if (!initialised || frameMode != 2) return;
    lastInputTime = frameClock.GetTimeMs();
    if (!active)
        ApplyActive(1);
    else
        frameClock.Reset();
}

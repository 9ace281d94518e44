/*
 * Checks the worker thread base class and the two locks. CWaiter is the usual test thread: its
 * flags hold Run at the start or near the end, and its counters show how many waits ended and
 * whether two runs overlapped. Tests clear such a flag before Start, and poll with Eventually
 * where they depend on another thread's progress. The lock tests let two threads raise a plain
 * counter and then try calls that must be refused.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/TarrowCriticalSection.h"
#include "core/TarrowMutex.h"
#include "core/TarrowSleep.h"
#include "core/TarrowThread.h"
#include "support/TestWait.h"

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer through a macro, Clang through __has_feature. The feature test is
// nested because a compiler without __has_feature could not parse it in the same condition.
#define TARROW_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARROW_UNDER_TSAN 1
#endif
#endif

namespace {

// Polls until cond holds; a guard against hangs, not a timing check.
template <typename F> bool Eventually(F cond)
{
    return TestWait::Until(cond, [] { TE_Sleep(1); });
}

// Waits for the test's go, then counts the waits it gets through until
// keepRunning is cleared.
class CWaiter : public ITarrowThread {
public:
    // Stops the thread while this class's members still exist. In the base destructor it would be
    // too late, since Run uses the counters and flags declared here.
    ~CWaiter() override { Stop(); }
    void Run() override
    {
        runs++;
        int now = ++active;
        if (now > maxActive) maxActive = now;
        while (!go) TE_Sleep(1);
        while (keepRunning) {
            // Stop also ends this wait, so waits can rise by one during shutdown; the tests
            // compare it before that.
            WaitForSignal();
            waits++;
        }
        while (!release) TE_Sleep(1);
        active--;
        // Set as the last step of Run, so a test that sees 1 after Stop knows that Run had
        // completed.
        finished = 1;
    }
    // go and release start open, so a thread runs straight through unless a test closes them
    // before Start.
    std::atomic<int> go{ 1 }, release{ 1 }, waits{ 0 }, runs{ 0 }, active{ 0 }, maxActive{ 0 }, finished{ 0 };
};

class CSelfStopper : public ITarrowThread {
public:
    // Calls Stop on the very thread that Stop would have to join.
    void Run() override { result = Stop(); }
    std::atomic<int> result{ -1 };
};

}  // namespace

TEST(TarrowThread, SignalBeforeWaitIsKept)
{
    CWaiter t;
    // Holds the thread before its first wait, so the signal surely comes before it.
    t.go = 0;
    ASSERT_EQ(t.Start(), 1);
    t.Signal();
    t.go = 1;
    EXPECT_TRUE(Eventually([&] { return t.waits >= 1; }));
}

TEST(TarrowThread, TwoSignalsEndOneWait)
{
    CWaiter t;
    t.go = 0;
    ASSERT_EQ(t.Start(), 1);
    t.Signal();
    t.Signal();
    t.go = 1;
    // Both conditions are needed: one wait has ended, and the thread is blocked in the next.
    // Signals are therefore not counted, and the second one adds nothing to the first.
    ASSERT_TRUE(Eventually([&] { return t.waits == 1 && t.IsPaused(); }));
    EXPECT_EQ(t.waits, 1);   // the second wait blocks
    t.Signal();
    EXPECT_TRUE(Eventually([&] { return t.waits == 2; }));
}

TEST(TarrowThread, StopWakesAWaitingThreadAndJoins)
{
    CWaiter t;
    ASSERT_EQ(t.Start(), 1);
    // Makes sure Stop meets a thread that is really blocked and has to wake it.
    ASSERT_TRUE(Eventually([&] { return t.IsPaused() != 0; }));
    EXPECT_TRUE(t.IsRunning());
    EXPECT_EQ(t.Stop(), 0);
    EXPECT_EQ(t.finished, 1);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_FALSE(t.IsPaused());
}

// Run goes on for a while after keepRunning is cleared: Stop still waits for it.
TEST(TarrowThread, StopWaitsForALingeringRun)
{
    CWaiter* t = new CWaiter;
    // Keeps Run busy after its loop, so Stop can only return once the releaser opens the flag.
    t->release = 0;
    ASSERT_EQ(t->Start(), 1);
    std::thread releaser([t] {
        TE_Sleep(20);
        t->release = 1;
    });
    EXPECT_EQ(t->Stop(), 0);
    EXPECT_EQ(t->finished, 1);
    // The releaser uses t, so it must have ended before the delete.
    releaser.join();
    delete t;
}

TEST(TarrowThread, StopWithoutThreadAndRestart)
{
    CWaiter t;
    EXPECT_EQ(t.Stop(), 0);
    t.Signal();              // no thread: nothing pending
    t.WaitForSignal();       // returns at once
    ASSERT_EQ(t.Start(), 1);
    ASSERT_EQ(t.Start(), 1);   // stops the first thread before the second
    EXPECT_EQ(t.Stop(), 0);
    // Both threads entered Run, but never at the same time, which maxActive confirms.
    EXPECT_EQ(t.runs, 2);
    EXPECT_EQ(t.maxActive, 1);
}

TEST(TarrowThread, StopFromItselfDetaches)
{
    CSelfStopper* t = new CSelfStopper;
    ASSERT_EQ(t->Start(), 1);
    ASSERT_TRUE(Eventually([&] { return !t->IsRunning(); }));
    EXPECT_NE(t->result, 0);
    EXPECT_EQ(t->Stop(), 0);
    delete t;
}

TEST(TarrowThread, PriorityIsReportedHonestly)
{
    CWaiter t;
    EXPECT_EQ(t.SetPriority(252), TARROW_OK);   // stored only
    EXPECT_EQ(t.GetPriority(), 252);
    ASSERT_EQ(t.Start(), 1);
    EXPECT_EQ(t.SetPriority(0), TARROW_OK);
    EXPECT_EQ(t.SetPriority(252), TARROW_ERR_PLATFORM);   // SCHED_OTHER takes only 0
    // The refused value is still stored, so GetPriority tells what was requested, not what the
    // system applied.
    EXPECT_EQ(t.GetPriority(), 252);
}

TEST(TarrowCriticalSection, TwoObjectsExcludeEachOther)
{
    long counter = 0;
    auto work = [&counter] {
        // Each thread has its own object, so the plain counter reaches 40000 reliably only if both
        // objects share one lock.
        CTarrowCriticalSection section;
        for (int i = 0; i < 20000; ++i) {
            ASSERT_EQ(section.Enter(), TARROW_OK);
            counter = counter + 1;
            section.Leave();
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}

TEST(TarrowCriticalSection, ReentryIsRefused)
{
    CTarrowCriticalSection one, two;
    EXPECT_EQ(two.Leave(), TARROW_ERR_PLATFORM);
    ASSERT_EQ(one.Enter(), TARROW_OK);
    // The same thread already holds the lock through the other object. The call returns an error
    // instead of blocking forever.
    EXPECT_EQ(two.Enter(), TARROW_ERR_PLATFORM);
    EXPECT_EQ(two.Leave(), TARROW_OK);   // the one lock, whichever object leaves it
    EXPECT_EQ(one.Leave(), TARROW_ERR_PLATFORM);
}

TEST(TarrowMutex, ExcludesAndRefusesCallerErrors)
{
    CTarrowMutex mutex;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            ASSERT_EQ(mutex.Lock(), TARROW_OK);
            counter = counter + 1;
            mutex.Unlock();
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);

    ASSERT_EQ(mutex.Lock(), TARROW_OK);
    // Locking again from the owning thread is refused and leaves the mutex locked once.
    EXPECT_EQ(mutex.Lock(), TARROW_ERR_PLATFORM);
#ifndef TARROW_UNDER_TSAN
    // ThreadSanitizer reports the refused unlocks itself.
    std::thread other([&] { EXPECT_EQ(mutex.Unlock(), TARROW_ERR_PLATFORM); });
    other.join();
    // The refused unlock from the other thread left the mutex with its owner, so this one succeeds
    // and the next finds nothing to release.
    EXPECT_EQ(mutex.Unlock(), TARROW_OK);
    EXPECT_EQ(mutex.Unlock(), TARROW_ERR_PLATFORM);
#else
    EXPECT_EQ(mutex.Unlock(), TARROW_OK);
#endif
}

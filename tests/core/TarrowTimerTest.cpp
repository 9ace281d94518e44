#include "core/TarrowTimer.h"

#include <gtest/gtest.h>

#include "support/TestWait.h"

// Clock kind 1 is read by no other test of this program, so this is the
// first reading of that kind in the process.
TEST(TarrowTimer, FirstReadingCountsFromItsWholeSecond)
{
    CTarrowTimer timer;
    timer.Init(0);
    timer.clockKind = 1;
    const double before = TestWait::Now();
    EXPECT_LE(timer.GetTimeMs(), 999u);
    // A second after the whole second at most, and the time this test took
    // between the readings.
    const int64_t ns = timer.GetTimeNs();
    EXPECT_LT(ns, 2000000000LL + (int64_t)((TestWait::Now() - before) * 1e9));
}

TEST(TarrowTimer, InitAndConstruction)
{
    CTarrowTimer timer;
    EXPECT_EQ(timer.nsToSeconds, 0);
    EXPECT_EQ(timer.ticksPerSecond, 0);
    EXPECT_EQ(timer.start, 0);
    timer.Init(42);
    EXPECT_EQ(timer.nsToSeconds, 1e-9);
    EXPECT_EQ(timer.nsToMilliseconds, 1e-6);
    EXPECT_EQ(timer.nsToMicroseconds, 1e-3);
    EXPECT_EQ(timer.GetTicksPerSecond(), 10000000);
    EXPECT_EQ(timer.clockKind, 0);
}

TEST(TarrowTimer, SpansAndTheZeroSpan)
{
    CTarrowTimer timer;
    timer.Init();
    timer.SetElapsed(0);
    EXPECT_EQ(timer.GetElapsedSeconds(), 0.000001f);
    EXPECT_EQ(timer.GetElapsedMilliseconds(), 0.0f);
    EXPECT_EQ(timer.GetElapsedMicroseconds(), 1.0f);

    timer.SetElapsed(1500000000LL);
    EXPECT_FLOAT_EQ(timer.GetElapsedSeconds(), 1.5f);
    EXPECT_FLOAT_EQ(timer.GetElapsedMilliseconds(), 1500.0f);
    EXPECT_FLOAT_EQ(timer.GetElapsedMicroseconds(), 1500000.0f);

    timer.Reset();
    int64_t before = timer.GetTimeNs();
    EXPECT_GE(before, timer.start);
    timer.Update();
    EXPECT_GT(timer.GetElapsedSeconds(), 0.0f);
    EXPECT_GE(timer.GetTimeMs(), (uint32_t)(before / 1000000));
}

TEST(TarrowTimer, MillisecondDifferencesAcrossTheWrap)
{
    struct Case {
        uint32_t earlier, now, elapsed;
    };
    const Case cases[] = {
        { 1000, 1250, 250 },
        { 0xFFFFFF00u, 0x00000010u, 0x110 },   // the reading wrapped after 49.7 days
        { 0xFFFFFFFFu, 0, 1 },
        { 5, 5, 0 },
    };
    for (const Case& c : cases) EXPECT_EQ(CTarrowTimer::ElapsedMs(c.earlier, c.now), c.elapsed);

    // A timer due interval ms after its last firing, checked across the wrap.
    const uint32_t last = 0xFFFFFFF0u, interval = 100;
    EXPECT_LT(CTarrowTimer::ElapsedMs(last, 0x20), interval);
    EXPECT_GE(CTarrowTimer::ElapsedMs(last, 0x60), interval);
}

/*
 * Measures time spans on the monotonic clock and converts them to float seconds, milliseconds and
 * microseconds. Reset stores a reading, and Update hands the distance from it to SetElapsed, which
 * needs the factors set by Init. All timers of one clock kind share a base second.
 */
#include "core/TarrowTimer.h"

#include <atomic>
#include <time.h>

namespace {

// Whole seconds of the first reading of each clock kind (0 = not taken).
std::atomic<int64_t> gBaseSeconds[2];

int64_t ReadClock(int kind)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::atomic<int64_t>& base = gBaseSeconds[kind == 1 ? 1 : 0];
    int64_t b = base.load(std::memory_order_relaxed);
    if (b == 0) {
        int64_t expected = 0;
        // When several threads take the first reading together, one exchange succeeds and the
        // reload gives them all the same base.
        base.compare_exchange_strong(expected, (int64_t)ts.tv_sec, std::memory_order_relaxed);
        b = base.load(std::memory_order_relaxed);
    }
    // With base 100, a clock at 102 s and 5 ns reads 2000000005.
    return ((int64_t)ts.tv_sec - b) * 1000000000 + (int64_t)ts.tv_nsec;
}

}  // namespace

CTarrowTimer::CTarrowTimer()
    : nsToSeconds(0), nsToMilliseconds(0), nsToMicroseconds(0), elapsedSeconds(0),
      elapsedMilliseconds(0), elapsedMicroseconds(0), clockKind(0), start(0), ticksPerSecond(0)
{
}

void CTarrowTimer::Init(int unused)
{
    (void)unused;
    nsToSeconds = 1e-9;
    nsToMilliseconds = 1e-6;
    nsToMicroseconds = 1e-3;
    ticksPerSecond = 10000000;
    clockKind = 0;
}

int64_t CTarrowTimer::GetTimeNs() const
{
    return ReadClock(clockKind);
}

uint32_t CTarrowTimer::GetTimeMs() const
{
    // Whole milliseconds, kept modulo 2^32.
    return (uint32_t)(uint64_t)(ReadClock(clockKind) / 1000000);
}

void CTarrowTimer::Update()
{
    SetElapsed(ReadClock(clockKind) - start);
}

void CTarrowTimer::SetElapsed(int64_t spanNs)
{
    if (spanNs == 0) {
        // A nonzero value keeps a division by the elapsed seconds finite.
        elapsedSeconds = 0.000001f;
        elapsedMilliseconds = 0.0f;
        elapsedMicroseconds = 1.0f;
        return;
    }
    double span = (double)spanNs;
    // A span of 16000000 ns gives 0.016 s, 16 ms and 16000 us.
    elapsedSeconds = (float)(span * nsToSeconds);
    elapsedMilliseconds = (float)(span * nsToMilliseconds);
    elapsedMicroseconds = (float)(span * nsToMicroseconds);
}

void CTarrowTimer::Reset()
{
    start = ReadClock(clockKind);
}

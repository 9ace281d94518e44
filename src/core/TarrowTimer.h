#ifndef TARROW_CORE_TARROWTIMER_H
#define TARROW_CORE_TARROWTIMER_H

#include "core/TarrowTypes.h"

// Stopwatch on the monotonic clock. Readings count from the start of the
// second in which the process first read a clock of the same kind.
// Millisecond readings are uint32 and wrap after about 49.7 days: compare
// them only through ElapsedMs (unsigned differences), never with < or >=.
class CTarrowTimer {
public:
    CTarrowTimer();   // everything 0; Init before use
    virtual ~CTarrowTimer() {}

    // Conversion factors, 10000000 ticks per second, clock kind 0.
    void Init(int unused = 0);

    int64_t GetTimeNs() const;
    uint32_t GetTimeMs() const;   // the reading in ms, modulo 2^32
    // now - earlier in ms, correct across the wrap of GetTimeMs.
    static uint32_t ElapsedMs(uint32_t earlier, uint32_t now) { return now - earlier; }

    // Measures the span since the last Reset.
    void Update();
    void Reset();
    // Stores a span in ns as Update does: a span of 0 gives 0.000001 s,
    // 0 ms and 1 us.
    void SetElapsed(int64_t spanNs);

    float GetElapsedSeconds() const { return elapsedSeconds; }
    float GetElapsedMilliseconds() const { return elapsedMilliseconds; }
    float GetElapsedMicroseconds() const { return elapsedMicroseconds; }
    int64_t GetTicksPerSecond() const { return ticksPerSecond; }

    double nsToSeconds;
    double nsToMilliseconds;
    double nsToMicroseconds;
    float elapsedSeconds;
    float elapsedMilliseconds;
    float elapsedMicroseconds;
    int32_t clockKind;       // 0 or 1; each kind has its own base second
    int64_t start;           // reading at the last Reset, ns
    int64_t ticksPerSecond;
};

#endif

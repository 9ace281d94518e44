// Paired benchmarks: the engine's operation and its peer timed in one benchmark.
//
// Each iteration runs a batch of engine calls and a batch of peer calls, in
// turns (which side goes first alternates), so both sides see the same load,
// caches and clock. Reported per call: engine_ns, peer_ns, and for pairs
// doing the same work ratio = engine / peer (below 1: the engine is faster).
// The benchmark's own time is that of both batches together.
#ifndef TARROW_BENCH_TARROWBENCHPAIR_H
#define TARROW_BENCH_TARROWBENCHPAIR_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>

namespace bench {

// Alternating sides that allocate megabytes would otherwise have glibc give
// the heap top back and fault it in again on every turn, or move large
// blocks to fresh mappings, a cost that lands on whichever side comes next.
// Keeping the memory makes both sides steady; TARROW_BENCH_MALLOC_DEFAULT=1
// measures without it.
inline bool KeepHeap()
{
    if (getenv("TARROW_BENCH_MALLOC_DEFAULT")) return false;
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    return true;
}
inline const bool kHeapKept = KeepHeap();

template <typename F>
inline double TimeBatch(F& f, int64_t n)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < n; i++) {
        f();
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count();
}

// Calls per batch so that a batch of the faster side lasts about 20 us.
template <typename E, typename P>
inline int64_t BatchSize(E& engine, P& peer)
{
    double fastest = 1e18;
    for (int round = 0; round < 3; round++) {
        const double e = TimeBatch(engine, 1), p = TimeBatch(peer, 1);
        fastest = e < fastest ? e : fastest;
        fastest = p < fastest ? p : fastest;
    }
    const double n = 20000.0 / (fastest > 1 ? fastest : 1);
    return n < 1 ? 1 : (n > 100000 ? 100000 : (int64_t)n);
}

// A well-mixed 32-bit hash, for pseudo-random test data.
inline uint32_t Hash(uint32_t i)
{
    i ^= i >> 16;
    i *= 0x7feb352du;
    i ^= i >> 15;
    i *= 0x846ca68bu;
    return i ^ (i >> 16);
}

// Runs engine () and peer () in alternating batches; engine_ns and peer_ns
// per call, and the ratio when withRatio.
template <typename E, typename P>
void Alternate(benchmark::State& state, E& engine, P& peer, bool withRatio)
{
    const int64_t batch = BatchSize(engine, peer);
    double te = 0, tp = 0;
    int64_t turns = 0;
    for (auto _ : state) {
        if (turns & 1) {
            tp += TimeBatch(peer, batch);
            te += TimeBatch(engine, batch);
        } else {
            te += TimeBatch(engine, batch);
            tp += TimeBatch(peer, batch);
        }
        turns++;
    }
    const double calls = (double)turns * (double)batch;
    state.counters["engine_ns"] = calls > 0 ? te / calls : 0;
    state.counters["peer_ns"] = calls > 0 ? tp / calls : 0;
    if (withRatio) {
        state.counters["ratio"] = tp > 0 ? te / tp : 0;
    }
}

// Times engine () against peer (); both must do the same work.
template <typename E, typename P>
void Pair(benchmark::State& state, E engine, P peer)
{
    Alternate(state, engine, peer, true);
}

// Times engine () beside peer () where the two do unlike work: both times,
// no ratio.
template <typename E, typename P>
void Beside(benchmark::State& state, E engine, P peer)
{
    Alternate(state, engine, peer, false);
}

}  // namespace bench

#endif

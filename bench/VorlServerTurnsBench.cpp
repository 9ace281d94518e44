// The local server's turns of registrations and password checks: what one
// ask into a full queue costs as the addresses remembered grow (1,000 to
// 100,000). Both stay flat: the next, who gives way and what is forgotten
// come from indexes, not from a walk over the addresses.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <utility>
#include <vector>

#include "VorlServerMinuteCounts.h"
#include "VorlServerTurns.h"

namespace {

const int QUEUE = 1024;      // the server's default queue
const int PER_ADDRESS = 4;

typedef CVorlServerTurns<int> Turns;
typedef std::vector<std::pair<uint32_t, int>> Given;

// remembered addresses with one event each, then a full queue of addresses
// with events of their own, one item each.
void Fill(Turns& turns, int remembered, double& now)
{
    turns.SetLimits(QUEUE, PER_ADDRESS, remembered + QUEUE);
    Given evicted;
    for (int i = 0; i < remembered; ++i) {
        turns.Count(0x0A000000u + (uint32_t)i, now);
        now += 1e-6;
    }
    for (int i = 0; i < QUEUE; ++i) {
        const uint32_t address = 0x0B000000u + (uint32_t)i;
        turns.Count(address, now);
        turns.Push(address, i, now, evicted);
    }
}

// A registration from a new address: its minute's count looked at, its ask
// counted, then refused by the full queue (nobody holds more, all have
// asked); one waiting is taken now and then, as the server's share comes.
void BM_RegistrationIntoAFullQueue(benchmark::State& state)
{
    const int remembered = (int)state.range(0);
    Turns turns;
    double now = 0;
    Fill(turns, remembered, now);
    CVorlServerMinuteCounts minutes;
    minutes.SetLimit(remembered);
    Given evicted;
    uint32_t next = 0x0C000000u;
    long taken = 0;
    for (auto _ : state) {
        const uint32_t address = next++;
        now += 1e-6;
        benchmark::DoNotOptimize(minutes.Count(address, now));
        turns.Count(address, now);
        bool added = turns.Push(address, 0, now, evicted);
        if ((next & 63) == 0) {
            uint32_t from = 0;
            int item = 0;
            taken += turns.Pop(now, from, item);
            if (!added) turns.Push(address, 0, now, evicted);
            minutes.Add(from, now);
        }
        evicted.clear();
    }
    benchmark::DoNotOptimize(taken);
    state.counters["remembered"] = turns.Remembered();
}
BENCHMARK(BM_RegistrationIntoAFullQueue)->Arg(1000)->Arg(10000)->Arg(100000);

// A password check from an address without failures into a queue full of
// failing addresses: the one with most failures gives way; a worker takes
// the next, whose check fails, and the address that gave way asks again.
void BM_PasswordCheckIntoAFullQueue(benchmark::State& state)
{
    const int remembered = (int)state.range(0);
    Turns turns;
    double now = 0;
    Fill(turns, remembered, now);
    Given evicted;
    uint32_t next = 0x0C000000u;
    for (auto _ : state) {
        now += 1e-6;
        turns.Push(next++, 0, now, evicted);
        uint32_t from = 0;
        int item = 0;
        turns.Pop(now, from, item);
        turns.Count(from, now);
        // The address that gave way asks again: the queue is full once more.
        if (!evicted.empty()) turns.Push(evicted[0].first, 0, now, evicted);
        evicted.clear();
    }
    state.counters["remembered"] = turns.Remembered();
}
BENCHMARK(BM_PasswordCheckIntoAFullQueue)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();

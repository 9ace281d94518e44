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

// Turns that remember addresses with one event each, then a full queue of
// addresses with events of their own, one item each; the clock at the end.
struct Full {
    explicit Full(int remembered)
    {
        turns.SetLimits(QUEUE, PER_ADDRESS, remembered + QUEUE);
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
    Turns turns;
    double now = 0;
    Given evicted;
    uint32_t next = 0x0C000000u;  // the newcomers' addresses
};

// A registration from a new address: its minute's count looked at, its ask
// counted, then refused by the full queue (nobody holds more, all have
// asked); one waiting is taken now and then, as the server's share comes.
void BM_RegistrationIntoAFullQueue(benchmark::State& state)
{
    Full f((int)state.range(0));
    CVorlServerMinuteCounts minutes;
    minutes.SetLimit((int)state.range(0));
    long taken = 0;
    for (auto _ : state) {
        const uint32_t address = f.next++;
        f.now += 1e-6;
        benchmark::DoNotOptimize(minutes.Count(address, f.now));
        f.turns.Count(address, f.now);
        bool added = f.turns.Push(address, 0, f.now, f.evicted);
        if ((f.next & 63) == 0) {
            uint32_t from = 0;
            int item = 0;
            taken += f.turns.Pop(f.now, from, item);
            if (!added) f.turns.Push(address, 0, f.now, f.evicted);
            minutes.Add(from, f.now);
        }
        f.evicted.clear();
    }
    benchmark::DoNotOptimize(taken);
    state.counters["remembered"] = f.turns.Remembered();
}
BENCHMARK(BM_RegistrationIntoAFullQueue)->Arg(1000)->Arg(10000)->Arg(100000);

// A password check from an address without failures into a queue full of
// failing addresses: the one with most failures gives way; a worker takes
// the next, whose check fails, and the address that gave way asks again.
void BM_PasswordCheckIntoAFullQueue(benchmark::State& state)
{
    Full f((int)state.range(0));
    for (auto _ : state) {
        f.now += 1e-6;
        f.turns.Push(f.next++, 0, f.now, f.evicted);
        uint32_t from = 0;
        int item = 0;
        f.turns.Pop(f.now, from, item);
        f.turns.Count(from, f.now);
        // The address that gave way asks again: the queue is full once more.
        if (!f.evicted.empty()) f.turns.Push(f.evicted[0].first, 0, f.now, f.evicted);
        f.evicted.clear();
    }
    state.counters["remembered"] = f.turns.Remembered();
}
BENCHMARK(BM_PasswordCheckIntoAFullQueue)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();

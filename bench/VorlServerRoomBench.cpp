// The local server's slots by holder: what one admission on a full server
// costs as the links grow (1,000 to 100,000), with a quarter of them logged
// in on the two largest holders, as a crowd of accounts would, and the rest
// idle on addresses of 32 links each. Finding the link that gives way, and a
// match's two seats, stay flat: nothing walks the links.
#include <benchmark/benchmark.h>

#include <vector>

#include "VorlServerRoom.h"

namespace {

const uint32_t CROWD = 1, OTHER = 2, IDLE = 100, NEWCOMER = 1u << 30;

// Links 1 to links: a quarter logged in on CROWD, a quarter on OTHER, the
// rest idle, 32 to an address.
int Fill(CVorlServerRoom& room, int links)
{
    int id = 0;
    for (; id < links / 4; ++id) room.Hold(id + 1, CROWD, false);
    for (; id < links / 2; ++id) room.Hold(id + 1, OTHER, false);
    for (int k = 0; id < links; ++id, ++k) room.Hold(id + 1, IDLE + (uint32_t)(k / 32), true);
    return id;
}

// A newcomer from a quiet address takes the slot of the oldest idle link of
// the address holding most, and logs in; then he leaves and an idle link
// comes back to that address, so that each turn meets the same crowd.
void BM_NewcomerOnAFullServer(benchmark::State& state)
{
    CVorlServerRoom room;
    int next = Fill(room, (int)state.range(0));
    uint32_t address = NEWCOMER;
    for (auto _ : state) {
        const int giver = room.Giver(address);
        if (!giver) {
            state.SkipWithError("no link gave way");
            break;
        }
        const int held = room.GetHeld(IDLE);
        room.Release(giver);
        const int newcomer = ++next;
        room.Hold(newcomer, address, true);
        room.SetClosable(newcomer, false);
        room.Release(newcomer);
        room.Hold(++next, held ? IDLE : IDLE + 1, true);
        address = address == NEWCOMER ? NEWCOMER + 1 : NEWCOMER;
        benchmark::DoNotOptimize(giver);
    }
    state.counters["links"] = room.GetLinks();
}
BENCHMARK(BM_NewcomerOnAFullServer)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(100000);

// A match between two players on a full server: a slot for each seat from
// the idle links, both reserved, each taken by its seat's link, which joins.
void BM_MatchSlotsOnAFullServer(benchmark::State& state)
{
    CVorlServerRoom room;
    int next = Fill(room, (int)state.range(0));
    for (auto _ : state) {
        std::vector<int> givers;
        if (!room.SeatGivers({NEWCOMER, NEWCOMER + 1}, room.GetUsed(), givers) || !givers[0] || !givers[1]) {
            state.SkipWithError("no link gave way");
            break;
        }
        room.Release(givers[0]);
        room.Release(givers[1]);
        for (int seat = 0; seat < 2; ++seat) {
            const int reservation = ++next;
            room.Reserve(reservation, NEWCOMER + (uint32_t)seat, true);
            const int link = ++next;
            room.Hold(link, NEWCOMER + (uint32_t)seat, true);
            room.TakeReserved(link, reservation);
            room.Unreserve(reservation);
            room.SetClosable(link, false);
            // The match ends: the game link goes, an idle link comes back.
            room.Release(link);
            room.Hold(++next, IDLE, true);
        }
        benchmark::DoNotOptimize(givers);
    }
    state.counters["links"] = room.GetLinks();
}
BENCHMARK(BM_MatchSlotsOnAFullServer)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();

// The turns of registrations and password checks, and the per-address
// minutes, on a clock of the test's own: who goes next, who gives way in a
// full queue, how long an address's standing lasts, how many addresses are
// remembered.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "VorlServerMinuteCounts.h"
#include "VorlServerTurns.h"

namespace {

typedef CVorlServerTurns<int> Turns;
typedef std::vector<std::pair<uint32_t, int>> Given;

// What happens at a time: an event counted against an address, or an item pushed.
struct Step {
    double at;
    bool count;
    uint32_t address;
    int item;
};

// The items in the order Pop gives them at now.
std::vector<int> Drain(Turns& turns, double now)
{
    std::vector<int> order;
    uint32_t address = 0;
    int item = 0;
    while (turns.Pop(now, address, item)) order.push_back(item);
    return order;
}

}  // namespace

TEST(VorlServerTurns, TheNextComesFromTheFewestEventsAndInTurnAmongEquals)
{
    const uint32_t A = 1, B = 2, C = 3;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        double popAt;
        std::vector<int> order;
    } cases[] = {
        {"in turn among addresses without events, an address's next after the others'",
         {{0, false, A, 1}, {0, false, A, 2}, {0, false, B, 3}, {0, false, C, 4}}, 0, {1, 3, 4, 2}},
        {"fewer events first", {{0, true, A, 0}, {0, false, A, 1}, {0, false, B, 2}}, 0, {2, 1}},
        {"an ask 45 s ago does not tie with none (each ask counted as it comes)",
         {{0, true, A, 0}, {45, true, A, 0}, {45, false, A, 1}, {45, true, B, 0}, {45, false, B, 2}}, 46, {2, 1}},
        {"a failure a minute ago still stands", {{0, true, A, 0}, {60, false, A, 1}, {60, false, B, 2}}, 60, {2, 1}},
        {"guessing once a minute stands behind",
         {{0, true, A, 0}, {60, true, A, 0}, {120, true, A, 0}, {179, false, A, 1}, {179.5, false, B, 2}}, 180, {2, 1}},
        {"an address that stopped is in turn again within minutes",
         {{0, true, A, 0}, {0, false, A, 1}, {1, false, B, 2}}, 600, {1, 2}},
        {"standings fall by whole events while their items wait",
         {{0, true, A, 0}, {0, true, A, 0}, {0, true, A, 0}, {0, false, A, 1}, {0, true, B, 0}, {0, false, B, 2},
          {0, false, C, 3}},
         300, {2, 3, 1}},
    };
    for (const Case& k : cases) {
        Turns turns;
        turns.SetLimits(100, 4, 1000);
        Given evicted;
        for (const Step& s : k.steps) {
            if (s.count) {
                turns.Count(s.address, s.at);
            } else {
                EXPECT_TRUE(turns.Push(s.address, s.item, s.at, evicted)) << k.what;
            }
        }
        EXPECT_EQ(Drain(turns, k.popAt), k.order) << k.what;
        EXPECT_TRUE(evicted.empty()) << k.what;
        EXPECT_EQ(turns.Size(), 0) << k.what;
    }
    // The same standings taken one at a time as time goes: the early ones at
    // their times, the late ones once their events have faded.
    Turns turns;
    turns.SetLimits(100, 4, 1000);
    Given evicted;
    for (int i = 0; i < 3; ++i) turns.Count(A, 0);
    turns.Count(B, 0);
    turns.Push(A, 1, 0, evicted);
    turns.Push(B, 2, 0, evicted);
    turns.Push(C, 3, 0, evicted);
    EXPECT_EQ(turns.Events(A, 0), 3);
    EXPECT_EQ(turns.Events(A, 300), 1);
    uint32_t address = 0;
    int item = 0;
    ASSERT_TRUE(turns.Pop(0, address, item));
    EXPECT_EQ(item, 3);
    ASSERT_TRUE(turns.Pop(900, address, item));
    EXPECT_EQ(item, 1) << "A's three events have faded: it had the earlier turn";
    EXPECT_EQ(address, A);
}

TEST(VorlServerTurns, AFullQueueMakesTheAddressWithMostEventsOrHoldingMostGiveWay)
{
    const uint32_t A = 1, B = 2, C = 3, D = 4, E = 5;
    // By events: a newcomer without any takes the newest place of the address with most.
    Turns turns;
    turns.SetLimits(3, 2, 1000);
    Given evicted;
    turns.Count(A, 0);
    turns.Count(A, 0);
    turns.Count(B, 0);
    ASSERT_TRUE(turns.Push(A, 1, 0, evicted));
    ASSERT_TRUE(turns.Push(B, 2, 0, evicted));
    ASSERT_TRUE(turns.Push(C, 3, 0, evicted));
    EXPECT_TRUE(turns.Push(D, 4, 1, evicted));
    EXPECT_EQ(evicted, (Given{{A, 1}}));
    EXPECT_EQ(turns.Events(A, 1), 3) << "what it gave up counts as its event";
    // A newcomer with an event finds nobody holding more than it will: refused, and counted.
    turns.Count(E, 1);
    EXPECT_FALSE(turns.Push(E, 5, 1, evicted));
    EXPECT_EQ(turns.Events(E, 1), 2);
    EXPECT_EQ(turns.Size(), 3);
    EXPECT_EQ(Drain(turns, 2), (std::vector<int>{3, 4, 2}));

    // By places: the address holding most, while it holds more than the newcomer will.
    Turns places;
    places.SetLimits(3, 3, 1000);
    evicted.clear();
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(places.Push(A, i, 0, evicted));
    EXPECT_TRUE(places.Push(B, 4, 0, evicted));
    EXPECT_EQ(evicted, (Given{{A, 3}}));
    places.Count(C, 0);
    EXPECT_TRUE(places.Push(C, 5, 0, evicted)) << "C has an event: A gives way for holding most";
    EXPECT_EQ(evicted, (Given{{A, 3}, {A, 2}}));
    places.Count(D, 0);
    EXPECT_FALSE(places.Push(D, 6, 0, evicted)) << "each holds one, as D would";
    EXPECT_FALSE(places.Push(A, 7, 0, evicted));
    EXPECT_EQ(places.Held(A), 1);
    EXPECT_EQ(places.Events(A, 0), 3);
    // An address holds its places at most, whatever room there is.
    Turns share;
    share.SetLimits(10, 2, 1000);
    EXPECT_TRUE(share.Push(C, 1, 0, evicted));
    EXPECT_TRUE(share.Push(C, 2, 0, evicted));
    EXPECT_FALSE(share.Push(C, 3, 0, evicted));
    EXPECT_EQ(share.Events(C, 0), 1);
}

TEST(VorlServerTurns, ItemsExpireOldestFirstAndWithdrawnOnesLeaveNothing)
{
    const uint32_t A = 1, B = 2;
    Turns turns;
    turns.SetLimits(10, 4, 1000);
    Given evicted, over;
    turns.Push(A, 1, 0, evicted);
    turns.Push(B, 2, 1, evicted);
    turns.Push(A, 3, 2, evicted);
    turns.Push(B, 4, 3, evicted);
    turns.Expire(2.5, 12, over);
    EXPECT_EQ(over, (Given{{A, 1}, {B, 2}, {A, 3}}));
    EXPECT_EQ(turns.Events(A, 12), 2) << "each given up counts";
    EXPECT_EQ(turns.Size(), 1);
    // Withdrawn: only the address's items asked for, no event counted.
    turns.Push(B, 5, 13, evicted);
    turns.Push(A, 6, 13, evicted);
    std::vector<int> gone;
    turns.Withdraw(B, [](int item) { return item == 5; }, 14, gone);
    EXPECT_EQ(gone, (std::vector<int>{5}));
    EXPECT_EQ(turns.Events(B, 14), 1);
    EXPECT_EQ(turns.Held(B), 1);
    EXPECT_EQ(Drain(turns, 15), (std::vector<int>{4, 6}));
    over.clear();
    turns.Expire(100, 100, over);
    EXPECT_TRUE(over.empty());
}

TEST(VorlServerTurns, AddressesAreRememberedInBoundedNumberAndTime)
{
    Turns turns;
    turns.SetLimits(10, 4, 100);
    Given evicted;
    // Two addresses keep items waiting; a thousand others ask once each.
    ASSERT_TRUE(turns.Push(0x7F000001u, 1, 0, evicted));
    turns.Count(0x7F000002u, 0);
    ASSERT_TRUE(turns.Push(0x7F000002u, 2, 0, evicted));
    for (uint32_t i = 0; i < 1000; ++i) turns.Count(0x7F010000u + i, 0.01 * i);
    EXPECT_EQ(turns.Remembered(), 100);
    // The least recent went first; those with items waiting stay.
    EXPECT_EQ(turns.Events(0x7F010000u + 999, 10), 1);
    EXPECT_EQ(turns.Events(0x7F010000u + 900, 10), 0);
    EXPECT_EQ(turns.Events(0x7F000002u, 10), 1);
    EXPECT_EQ(turns.Held(0x7F000001u), 1);
    // Addresses are forgotten once their events have all but faded, a few
    // at each call.
    for (uint32_t i = 0; i < 20; ++i) turns.Count(0x7F020000u + i, 3600);
    EXPECT_EQ(turns.Remembered(), 22) << "the two waiting, the twenty just counted";
    EXPECT_EQ(Drain(turns, 3600), (std::vector<int>{1, 2}));
    for (uint32_t i = 0; i < 20; ++i) turns.Count(0x7F030000u + i, 7200);
    EXPECT_EQ(turns.Remembered(), 20);

    // At the bound, a new address is remembered with its own ask, however
    // light: it does not look new to its next call (which would make a
    // waiting item give way to it).
    Turns full;
    full.SetLimits(1, 1, 3);
    evicted.clear();
    for (uint32_t heavy : {10u, 11u}) {
        full.Count(heavy, 0);
        full.Count(heavy, 0);
    }
    full.Count(12, 0);
    ASSERT_TRUE(full.Push(12, 1, 0, evicted));
    full.Count(13, 1);
    EXPECT_FALSE(full.Push(13, 2, 1, evicted));
    EXPECT_TRUE(evicted.empty());
    EXPECT_EQ(full.Events(13, 1), 2);
    EXPECT_EQ(full.Remembered(), 3);
}

TEST(VorlServerMinuteCounts, CountsTheLastMinuteOfAtMostTheRememberedAddresses)
{
    CVorlServerMinuteCounts minutes;
    minutes.SetLimit(3);
    const uint32_t A = 1, B = 2, C = 3, D = 4;
    minutes.Add(A, 0);
    minutes.Add(A, 30);
    minutes.Add(B, 31);
    EXPECT_EQ(minutes.Count(A, 59.9), 2);
    EXPECT_EQ(minutes.Count(A, 60), 1) << "an event leaves a minute after";
    EXPECT_EQ(minutes.Count(A, 90), 0);
    EXPECT_EQ(minutes.Remembered(), 1);
    // Past the bound, the least recent address goes first, whole.
    minutes.Add(A, 92);
    minutes.Add(C, 93);
    minutes.Add(B, 94);
    minutes.Add(D, 95);
    EXPECT_EQ(minutes.Remembered(), 3);
    EXPECT_EQ(minutes.Count(A, 95), 0);
    EXPECT_EQ(minutes.Count(B, 95), 1);
    EXPECT_EQ(minutes.Count(C, 95), 1);
    EXPECT_EQ(minutes.Count(D, 95), 1);
}

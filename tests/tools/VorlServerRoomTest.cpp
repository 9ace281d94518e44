// The local server's slots by holder, without sockets: which link or seat's
// reservation gives way for a newcomer or a match, past any crowd of links
// that may not, and the slots that seats reserve.
#include <gtest/gtest.h>

#include <vector>

#include "VorlServerRoom.h"

namespace {

// Links of one address: how many that may give way, then how many that may not.
struct Holding {
    uint32_t address;
    int closable;
    int fixed;
};

// Holds the links of each holding in turn, ids from 1 (the closable ones first).
void Fill(CVorlServerRoom& room, const std::vector<Holding>& holdings)
{
    int id = 0;
    for (const Holding& h : holdings) {
        for (int i = 0; i < h.closable; ++i) room.Hold(++id, h.address, true);
        for (int i = 0; i < h.fixed; ++i) room.Hold(++id, h.address, false);
    }
}

const uint32_t NEWCOMER = 99;

// Reservation ids, apart from the links'.
const int RESERVATION = 10000;

}  // namespace

TEST(VorlServerRoom, TheOldestClosableLinkOfTheAddressHoldingMostGivesWay)
{
    struct Case {
        const char* what;
        std::vector<Holding> holdings;
        int giver;  // for a link from NEWCOMER
    } cases[] = {
        {"no link may give way", {{1, 0, 3}, {2, 0, 1}}, 0},
        {"the address holding most, its oldest closable link", {{1, 2, 1}, {2, 1, 0}}, 1},
        {"past two thousand links that may not", {{1, 0, 1000}, {2, 0, 1000}, {3, 3, 0}}, 2001},
        {"an address holding as many as the newcomer will gives none", {{1, 1, 0}, {NEWCOMER, 0, 1}}, 0},
        {"one that holds more does", {{1, 5, 0}, {NEWCOMER, 0, 2}}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CVorlServerRoom room;
        Fill(room, k.holdings);
        EXPECT_EQ(room.Giver(NEWCOMER), k.giver);
    }
}

// Links change their state: logged in, a link may not give way; logged out
// (or a seat's link off its reserved slot), it may again; closed, it counts no more.
TEST(VorlServerRoom, LinksMoveInAndOutOfThoseThatMayGiveWay)
{
    CVorlServerRoom room;
    Fill(room, {{1, 3, 0}, {2, 2, 0}});
    EXPECT_EQ(room.Giver(NEWCOMER), 1);
    room.SetClosable(1, false);
    EXPECT_EQ(room.Giver(NEWCOMER), 2);
    room.Release(2);
    EXPECT_EQ(room.GetHeld(1), 2);
    EXPECT_EQ(room.Giver(NEWCOMER), 4) << "address 2 holds as many now, and ranks above";
    room.SetClosable(4, false);
    room.SetClosable(5, false);
    EXPECT_EQ(room.Giver(NEWCOMER), 3);
    room.SetClosable(1, true);
    EXPECT_EQ(room.Giver(NEWCOMER), 1) << "logged out again";
    room.Release(1);
    room.Release(3);
    room.Release(3);
    EXPECT_EQ(room.GetHeld(1), 0);
    EXPECT_EQ(room.Giver(NEWCOMER), 0);
    EXPECT_EQ(room.GetLinks(), 2);
}

// A reserved slot is in use until its reservation ends, whether a link took
// it or not, and counts in its address's holding once; a link on it never
// gives way itself, and counts no second slot.
TEST(VorlServerRoom, ReservedSlotsStayInUseUntilTheirReservationEnds)
{
    CVorlServerRoom room;
    Fill(room, {{1, 2, 0}});
    room.Reserve(RESERVATION + 1, 1, false);
    room.Reserve(RESERVATION + 2, 1, false);
    EXPECT_EQ(room.GetUsed(), 4);
    EXPECT_EQ(room.GetHeld(1), 4) << "the reservations count in the address's holding";
    EXPECT_EQ(room.GetOpen(1), 2);
    room.Hold(3, 1, true);
    room.TakeReserved(3, RESERVATION + 1);
    EXPECT_EQ(room.GetUsed(), 4) << "the seat's link uses its slot";
    EXPECT_EQ(room.GetHeld(1), 4);
    EXPECT_EQ(room.GetOpen(1), 3);
    room.SetClosable(1, false);
    room.SetClosable(2, false);
    EXPECT_EQ(room.Giver(NEWCOMER), 0) << "the link on the reserved slot does not give way";
    room.Release(3);
    EXPECT_EQ(room.GetUsed(), 4) << "its seat keeps the slot";
    EXPECT_EQ(room.GetHeld(1), 4);
    room.Hold(4, 1, true);
    room.TakeReserved(4, RESERVATION + 1);
    EXPECT_EQ(room.GetUsed(), 4);
    room.Unreserve(RESERVATION + 1);
    EXPECT_EQ(room.GetUsed(), 4) << "the link keeps a slot of its own";
    EXPECT_EQ(room.Giver(NEWCOMER), 4) << "a link like any other";
    room.Unreserve(RESERVATION + 2);
    room.Unreserve(RESERVATION + 2);
    EXPECT_EQ(room.GetUsed(), 3);
    EXPECT_EQ(room.GetHeld(1), 3);
    EXPECT_EQ(room.GetReserved(), 0);
}

// A seat's reservation gives way as a link does, by what its address holds,
// links and reservations together; among equal holders, and within one, a
// link that may give way goes first.
TEST(VorlServerRoom, ReservationsGiveWayByTheSameHolderRuleAfterLinksOfEqualHolders)
{
    struct Case {
        const char* what;
        std::vector<Holding> holdings;
        std::vector<std::pair<uint32_t, bool>> reserved;  // address, may give way
        int giver;                                        // for a link from NEWCOMER
    } cases[] = {
        {"a player's lobby link and his seat hold two, above an address of one link", {{1, 0, 1}, {2, 1, 0}},
         {{1, true}}, RESERVATION + 1},
        {"a reservation that may not give way gives none", {{1, 0, 1}, {2, 1, 0}}, {{1, false}}, 0},
        {"of equal holders, the one with a link gives it first", {{3, 0, 1}, {2, 2, 0}}, {{3, true}}, 2},
        {"so, whichever came first", {{2, 2, 0}, {3, 0, 1}}, {{3, true}}, 1},
        {"within one holder its link goes before its reservation", {{1, 1, 1}, {2, 2, 0}}, {{1, true}}, 1},
        {"an address of many accounts' seats holds most", {{1, 0, 3}, {2, 3, 0}}, {{1, true}, {1, true}},
         RESERVATION + 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CVorlServerRoom room;
        Fill(room, k.holdings);
        int id = RESERVATION;
        for (const auto& r : k.reserved) room.Reserve(++id, r.first, r.second);
        EXPECT_EQ(room.Giver(NEWCOMER), k.giver);
    }
}

// A match's seats on a full server: each player's own lobby link does not
// count against him, so a seat finds a slot wherever a newcomer would; the
// givers are found as if the seats were reserved in turn, and nothing
// changes.
TEST(VorlServerRoom, SeatsFindTheirGiversAsNewcomersWouldAndNothingChanges)
{
    const uint32_t X = 50, Y = 51;
    struct Case {
        const char* what;
        std::vector<Holding> holdings;  // the players' lobby links among them
        int slots;
        std::vector<uint32_t> seats;
        bool found;
        std::vector<int> givers;
    } cases[] = {
        {"free slots", {{X, 0, 1}, {Y, 0, 1}, {1, 2, 0}}, 6, {X, Y}, true, {0, 0}},
        {"one free, then the crowd's", {{X, 0, 1}, {Y, 0, 1}, {1, 2, 0}}, 5, {X, Y}, true, {0, 3}},
        {"two to an address, as for a newcomer", {{X, 0, 1}, {Y, 0, 1}, {1, 2, 0}, {2, 2, 0}}, 6, {X, Y},
         true, {5, 3}},
        {"one to an address gives none", {{X, 0, 1}, {Y, 0, 1}, {1, 1, 0}, {2, 1, 0}}, 4, {X, Y}, false, {0}},
        {"two players of one address: the first seat's reservation counts for the second",
         {{X, 0, 2}, {1, 5, 0}}, 7, {X, X}, true, {3, 4}},
        {"and stands against it", {{X, 0, 2}, {1, 4, 0}}, 6, {X, X}, false, {3, 0}},
        {"the second seat gets none", {{X, 0, 1}, {Y, 0, 1}, {1, 2, 0}}, 4, {X, Y}, false, {3, 0}},
        {"one seat, against the computer", {{X, 0, 1}, {1, 2, 0}}, 3, {X}, true, {2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CVorlServerRoom room;
        Fill(room, k.holdings);
        const int used = room.GetUsed(), held = room.GetHeld(1), giver = room.Giver(NEWCOMER);
        std::vector<int> givers;
        EXPECT_EQ(room.SeatGivers(k.seats, k.slots, givers), k.found);
        EXPECT_EQ(givers, k.givers);
        EXPECT_EQ(room.GetUsed(), used) << "as it was";
        EXPECT_EQ(room.GetHeld(1), held);
        EXPECT_EQ(room.GetReserved(), 0);
        EXPECT_EQ(room.Giver(NEWCOMER), giver);
    }
    // A reservation given up goes with the link on it, and comes back with it.
    CVorlServerRoom room;
    Fill(room, {{X, 0, 1}, {1, 0, 1}});
    room.Reserve(RESERVATION, 1, true);
    room.Hold(3, 1, true);
    room.TakeReserved(3, RESERVATION);
    room.Reserve(RESERVATION + 1, 1, true);
    std::vector<int> givers;
    EXPECT_TRUE(room.SeatGivers({X}, 4, givers));
    EXPECT_EQ(givers, std::vector<int>{RESERVATION});
    EXPECT_EQ(room.GetUsed(), 4);
    EXPECT_EQ(room.GetHeld(1), 3);
    room.Release(3);
    EXPECT_EQ(room.GetUsed(), 4) << "put back on its reservation: the seat keeps the slot";
}

// The room is the one record of each seat's reservation: which seat it is
// for, which link took it, until it ends; trying a match's seats for real
// and putting them back keeps it.
TEST(VorlServerRoom, EachSeatsReservationIsKeptWithItsLinkUntilItEnds)
{
    const uint64_t MATCH = 0x1234567890ULL;
    CVorlServerRoom room;
    Fill(room, {{1, 0, 1}});
    room.Reserve(RESERVATION, 1, false, MATCH, 0);
    room.Reserve(RESERVATION + 1, 2, false, MATCH, 1);
    room.Reserve(RESERVATION + 2, 3, false, MATCH, 1);
    EXPECT_FALSE(room.IsReservation(RESERVATION + 2)) << "a seat has one reservation";
    EXPECT_EQ(room.ReservationOf(MATCH, 0), RESERVATION);
    EXPECT_EQ(room.ReservationOf(MATCH, 1), RESERVATION + 1);
    EXPECT_EQ(room.ReservationOf(MATCH + 1, 0), 0);
    uint64_t match = 0;
    int slot = -1;
    EXPECT_TRUE(room.SeatOf(RESERVATION + 1, match, slot));
    EXPECT_EQ(match, MATCH);
    EXPECT_EQ(slot, 1);
    EXPECT_FALSE(room.SeatOf(1, match, slot)) << "a link is no seat's reservation";
    room.Reserve(RESERVATION + 3, 3, true);
    EXPECT_FALSE(room.SeatOf(RESERVATION + 3, match, slot)) << "nor one made for no seat";

    // Its link comes and goes; the seat keeps it.
    room.Hold(2, 1, true);
    room.TakeReserved(2, RESERVATION);
    EXPECT_EQ(room.LinkOn(RESERVATION), 2);
    room.Release(2);
    EXPECT_EQ(room.LinkOn(RESERVATION), 0);
    EXPECT_EQ(room.ReservationOf(MATCH, 0), RESERVATION);
    room.Hold(3, 1, true);
    room.TakeReserved(3, RESERVATION);

    // Given up in a trial and put back: still the seat's, with its link.
    room.SetClosable(RESERVATION, true);
    std::vector<int> givers;
    EXPECT_TRUE(room.SeatGivers({9}, room.GetUsed(), givers));
    EXPECT_EQ(givers, std::vector<int>{RESERVATION});
    EXPECT_EQ(room.ReservationOf(MATCH, 0), RESERVATION);
    EXPECT_EQ(room.LinkOn(RESERVATION), 3);
    EXPECT_TRUE(room.SeatOf(RESERVATION, match, slot));
    EXPECT_EQ(slot, 0);

    // Ended: the seat has none, and could have one again.
    room.Unreserve(RESERVATION);
    EXPECT_EQ(room.ReservationOf(MATCH, 0), 0);
    EXPECT_EQ(room.LinkOn(RESERVATION), 0);
    EXPECT_FALSE(room.SeatOf(RESERVATION, match, slot));
    room.Reserve(RESERVATION + 4, 1, false, MATCH, 0);
    EXPECT_EQ(room.ReservationOf(MATCH, 0), RESERVATION + 4);
}

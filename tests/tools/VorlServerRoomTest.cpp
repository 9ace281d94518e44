// The local server's slots by holder, without sockets: which link gives way
// for a newcomer, past any crowd of links that may not, and the slots that
// seats reserve.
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

}  // namespace

TEST(VorlServerRoom, TheOldestClosableLinkOfTheAddressHoldingMostGivesWay)
{
    struct Case {
        const char* what;
        std::vector<Holding> holdings;
        int giver;   // for a link from NEWCOMER
        int except;  // and the giver with this one closed already (0: not asked)
        int next;
    } cases[] = {
        {"no link may give way", {{1, 0, 3}, {2, 0, 1}}, 0, 0, 0},
        {"the address holding most, its oldest closable link", {{1, 2, 1}, {2, 1, 0}}, 1, 1, 2},
        {"past two thousand links that may not", {{1, 0, 1000}, {2, 0, 1000}, {3, 3, 0}}, 2001, 2001, 2002},
        {"an address holding as many as the newcomer will gives none", {{1, 1, 0}, {NEWCOMER, 0, 1}}, 0, 0,
         0},
        {"one that holds more does", {{1, 5, 0}, {NEWCOMER, 0, 2}}, 1, 1, 2},
        {"the address holding most has one closable link, which is closed already", {{1, 1, 3}, {2, 2, 0}}, 1,
         1, 5},
        {"then the one below holds as many as the newcomer will", {{1, 1, 3}, {2, 1, 0}}, 1, 1, 0},
        {"the address holding most no longer does once one is closed", {{1, 3, 0}, {2, 3, 0}}, 4, 4, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CVorlServerRoom room;
        Fill(room, k.holdings);
        EXPECT_EQ(room.Giver(NEWCOMER), k.giver);
        if (k.except) {
            EXPECT_EQ(room.Giver(NEWCOMER, k.except), k.next);
        }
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
// it or not; a link on it never gives way, and counts no second slot.
TEST(VorlServerRoom, ReservedSlotsStayInUseUntilTheirReservationEnds)
{
    CVorlServerRoom room;
    Fill(room, {{1, 2, 0}});
    room.Reserve();
    room.Reserve();
    EXPECT_EQ(room.GetUsed(), 4);
    room.Hold(3, 1, true);
    room.TakeReserved(3);
    EXPECT_EQ(room.GetUsed(), 4) << "the seat's link uses its slot";
    EXPECT_EQ(room.GetHeld(1), 3);
    room.SetClosable(1, false);
    room.SetClosable(2, false);
    EXPECT_EQ(room.Giver(NEWCOMER), 0) << "the link on the reserved slot does not give way";
    room.Release(3);
    EXPECT_EQ(room.GetUsed(), 4) << "its seat keeps the slot";
    room.Hold(4, 1, true);
    room.TakeReserved(4);
    EXPECT_EQ(room.GetUsed(), 4);
    room.Unreserve(4);
    EXPECT_EQ(room.GetUsed(), 4) << "the link keeps a slot of its own";
    EXPECT_EQ(room.Giver(NEWCOMER), 4) << "a link like any other";
    room.Unreserve(0);
    EXPECT_EQ(room.GetUsed(), 3);
    EXPECT_EQ(room.GetReserved(), 0);
}

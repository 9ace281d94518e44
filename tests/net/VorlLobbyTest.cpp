// The players of a search or match, refilled from received player lists.
#include "core/TarrowPtrList.h"
#include "net/VorlLobby.h"
#include "net/VorlPlayer.h"
#include "net/VorlPlayerEntry.h"
#include "net/VorlRecordList.h"

#include <gtest/gtest.h>

namespace {

struct Entries {
    // Deletes whatever records the list still holds, so a test passes the list on by reference and
    // frees nothing itself.
    ~Entries() { VorlDeleteRecords<CVorlPlayerEntry>(list); }
    Entries& Add(int id, const char* name, int number = 0)
    {
        CVorlPlayerEntry* e = new CVorlPlayerEntry();
        e->id = id;
        e->name = CTarrowString(name);
        e->number = number;
        e->flag = 1;
        list.Add(e);
        return *this;
    }
    CTarrowPtrList list;
};

}  // namespace

TEST(VorlLobby, RefillKeepsTheCapacityAndTheLaterEntryOfAnId)
{
    CVorlLobby lobby;
    ASSERT_EQ(lobby.Init(2, 2), 1);
    Entries three;
    three.Add(7, "Ann").Add(9, "Bob").Add(11, "Cid");
    // Three entries meet room for two: id 9 lands in slot 1 and id 11 is dropped, so index 2 gives
    // null just as -1 does.
    lobby.Refill(three.list);
    ASSERT_EQ(lobby.GetPlayerCount(), 2);
    EXPECT_EQ(lobby.GetPlayer(1)->id, 9);
    EXPECT_EQ(lobby.GetPlayer(1)->listIndex, 1);
    EXPECT_EQ(lobby.GetPlayer(2), nullptr);
    EXPECT_EQ(lobby.GetPlayer(-1), nullptr);

    Entries twice;
    twice.Add(7, "Ann", 1).Add(7, "Anne", 2);
    // Both entries share slot 0, and listIndex 1 is the later entry's place in the received list,
    // not its slot.
    lobby.Refill(twice.list);
    ASSERT_EQ(lobby.GetPlayerCount(), 1);
    const CVorlPlayer* p = lobby.GetPlayer(0);
    EXPECT_TRUE(p->name == CTarrowString("Anne"));
    EXPECT_EQ(p->number, 2);
    EXPECT_EQ(p->listIndex, 1);
    EXPECT_EQ(p->flag, 1);
    EXPECT_EQ(lobby.FindPlayerByName(CTarrowString("Anne")), p);
    EXPECT_EQ(lobby.FindPlayerById(9), nullptr);

    CVorlPlayer* extra = new CVorlPlayer();
    EXPECT_EQ(lobby.AddPlayer(extra), 1);
    // A stack object works here only because a full lobby neither keeps nor deletes what it
    // refuses; extra, once accepted, is the lobby's to free.
    CVorlPlayer refused;
    EXPECT_EQ(lobby.AddPlayer(&refused), 0);
    lobby.Clear();
    EXPECT_EQ(lobby.GetPlayerCount(), 0);
}

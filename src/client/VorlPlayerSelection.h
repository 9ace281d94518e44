#ifndef TARROW_CLIENT_VORLPLAYERSELECTION_H
#define TARROW_CLIENT_VORLPLAYERSELECTION_H

#include "core/TarrowArray.h"
#include "core/TarrowMap.h"

/*
 * The players picked for a challenge: list index to player id, at most
 * the game's player count minus one (the own player makes up the rest).
 * Picking one more drops the lowest index first.
 */
class CVorlPlayerSelection {
public:
    // Adds index -> playerId with the cap of maxPlayers - 1. *dropped gets
    // the index that made room, or -1. 1 when added, 0 when the cap leaves
    // no room (fewer than two players) or the index is held already.
    int Select(int index, int playerId, int maxPlayers, int* dropped);
    // 1 when the index was held.
    int Deselect(int index) { return items.Remove(index); }
    int Contains(int index) const { return items.Find(index) >= 0; }
    int GetCount() const { return items.count; }
    // The player ids in the order of their list indexes.
    void GetPlayerIds(CTarrowArray<int>& out) const;
    void Clear() { items.RemoveAll(); }

private:
    CTarrowMap<int, int> items;
};

#endif

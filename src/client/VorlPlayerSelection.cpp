/*
 * Keeps a capped selection of list indexes with their player ids, dropping the first entry to make
 * room.
 */
#include "client/VorlPlayerSelection.h"

int CVorlPlayerSelection::Select(int index, int playerId, int maxPlayers, int* dropped)
{
    if (dropped) *dropped = -1;
    if (Contains(index)) return 0;
    // One place is held back: maxPlayers 4 allows 3 entries.
    const int cap = maxPlayers - 1;
    if (cap < 1) return 0;
    if (items.count >= cap) {
        // Reports the list index, not the player id.
        if (dropped) *dropped = items.items[0].key;
        items.RemoveAt(0);
    }
    return items.Insert(index, playerId) >= 0 ? 1 : 0;
}

void CVorlPlayerSelection::GetPlayerIds(CTarrowArray<int>& out) const
{
    out.SetSize(0);
    for (int i = 0; i < items.count; i++) out.Add(items.items[i].value);
}

/*
 * Keeps the list of players and owns them. AddPlayer takes ownership on success, Clear deletes
 * what the list holds, and Refill uses both to rebuild it from received entries. maxPlayers is 0
 * until Init runs, so AddPlayer refuses players before that.
 */
#include "net/VorlLobby.h"

#include <new>

#include "net/VorlPlayer.h"
#include "net/VorlPlayerEntry.h"

int CVorlLobby::Init(int minimum, int maximum)
{
    minPlayers = minimum;
    maxPlayers = maximum;
    return 1;
}

void CVorlLobby::Clear()
{
    for (int i = 0; i < players.count; i++) delete static_cast<CVorlPlayer*>(players.items[i]);
    players.RemoveAll();
}

CVorlPlayer* CVorlLobby::GetPlayer(int index) const
{
    if (index < 0 || index >= players.count) return nullptr;
    return static_cast<CVorlPlayer*>(players.items[index]);
}

int CVorlLobby::AddPlayer(CVorlPlayer* player)
{
    if (!player || players.count >= maxPlayers) return 0;
    const int before = players.count;
    // Add's result is compared with the old count, so an append that did not grow the list returns
    // 0 and the player stays the caller's.
    return players.Add(player) > before ? 1 : 0;
}

CVorlPlayer* CVorlLobby::FindPlayerById(int id) const
{
    for (int i = 0; i < players.count; i++) {
        CVorlPlayer* p = static_cast<CVorlPlayer*>(players.items[i]);
        if (p->id == id) return p;
    }
    return nullptr;
}

CVorlPlayer* CVorlLobby::FindPlayerByName(const CTarrowString& name) const
{
    for (int i = 0; i < players.count; i++) {
        CVorlPlayer* p = static_cast<CVorlPlayer*>(players.items[i]);
        if (p->name.Compare(name) == 0) return p;
    }
    return nullptr;
}

void CVorlLobby::Refill(const CTarrowPtrList& entries)
{
    DeletePlayers();
    for (int i = 0; i < entries.count; i++) {
        const CVorlPlayerEntry* entry = static_cast<const CVorlPlayerEntry*>(entries.items[i]);
        if (!entry) continue;
        // With ids 7, 9, 7 the third entry finds the first player again, overwrites its data and
        // sets its listIndex to 2, while its place in players stays 0. A repeated id is still
        // updated when the lobby is full, since it needs no new place.
        CVorlPlayer* player = FindPlayerById(entry->id);
        if (!player) {
            player = new (std::nothrow) CVorlPlayer();
            if (!player) continue;
            if (AddPlayer(player) != 1) {
                delete player;
                continue;
            }
        }
        player->Set(*entry);
        player->listIndex = i;
    }
}

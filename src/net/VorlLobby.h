#ifndef TARROW_NET_VORLLOBBY_H
#define TARROW_NET_VORLLOBBY_H

#include "core/TarrowPtrList.h"

class CTarrowString;
class CVorlPlayer;

// The players of the current search or match, owned by the lobby (deleted by
// Clear; the owner clears the lobby before deleting it). Holds at most
// maxPlayers players.
class CVorlLobby {
public:
    CVorlLobby() : minPlayers(0), maxPlayers(0) {}
    virtual ~CVorlLobby() {}

    int Init(int minimum, int maximum);
    virtual void Clear();
    void DeletePlayers() { Clear(); }

    int GetPlayerCount() const { return players.count; }
    // Null outside 0 .. count - 1.
    CVorlPlayer* GetPlayer(int index) const;
    // 0 when the lobby is full, else appended (now owned) and 1.
    int AddPlayer(CVorlPlayer* player);
    CVorlPlayer* FindPlayerById(int id) const;
    CVorlPlayer* FindPlayerByName(const CTarrowString& name) const;
    // Replaces the players by those of a received list of CVorlPlayerEntry
    // (the entries stay the caller's). An id that stands twice keeps the
    // later entry and its position; entries beyond the capacity are skipped.
    void Refill(const CTarrowPtrList& entries);

    CTarrowPtrList players;     // CVorlPlayer*
    int minPlayers;
    int maxPlayers;
};

#endif

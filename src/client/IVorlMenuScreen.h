#ifndef TARROW_CLIENT_IVORLMENUSCREEN_H
#define TARROW_CLIENT_IVORLMENUSCREEN_H

#include "client/IVorlState.h"
#include "core/TarrowString.h"

class CVorlHistoryEntry;

// The lobby menu screen (which hosts the game) as the application drives it:
// link states and the lobby events of the session.
class IVorlMenuScreen : public IVorlState {
public:
    virtual void OnLobbyStatus(int state) = 0;
    virtual void OnGameStatus(int state) = 0;
    virtual void OnFindOpponentReply(int value, int gameId, int status) = 0;
    virtual void ShowRelation(int playerId, int kind, int value, const CTarrowString& text,
                              const CTarrowString& name) = 0;
    virtual void ShowHistoryEntry(int index, const CVorlHistoryEntry* entry) = 0;
    virtual void OnChallengeReceived(int challengeId, const CTarrowString& name, const CTarrowString& text) = 0;
    virtual void OnChallengeAnswer(int playerId, const CTarrowString& name, const CTarrowString& text,
                                   int outcome) = 0;
    // Closing the lobby overlay tells the game OnLobbyHidden.
    virtual void SetLobbyOpen(int open) = 0;
    virtual void HideDialogs() = 0;
    // A match started: the challenge or quick-match wait that led to it ends
    // without cancelling or withdrawing anything, so its time-out cannot run
    // out during the match.
    virtual void EndWaitForMatch() = 0;
    virtual void RefreshProfileList() = 0;
};

#endif

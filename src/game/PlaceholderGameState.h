/*
 * Answers the game interface with constants: the setup calls report success, the events are
 * ignored and no state is kept between calls.
 */
#ifndef TARROW_GAME_PLACEHOLDERGAMESTATE_H
#define TARROW_GAME_PLACEHOLDERGAMESTATE_H

#include "client/IVorlGameState.h"

// Stands in for the game until it exists: the game's identity and a screen
// that draws nothing and takes nothing.
class CPlaceholderGameState : public IVorlGameState {
public:
    // The application is not stored, so Exit has nothing to let go.
    TarrowResult Init(CVorlApplication*) override { return 1; }
    void Exit() override {}
    int Activate() override { return 1; }
    void Deactivate() override {}
    int Update(float) override { return 0; }
    void Draw() override {}

    int GetGameId() override { return 60; }
    CTarrowString GetVersion() override { return CTarrowString("1.16"); }
    CTarrowString GetName() override { return CTarrowString("Tribrawl"); }
    // Both limits are 2 whatever the argument, so a match has exactly two players.
    int GetMinPlayers(int) override { return 2; }
    int GetMaxPlayers(int) override { return 2; }
    // Defined in the source file, which keeps the key macro out of this header.
    CTarrowString GetGameKey() override;
    void OnLobbyShown() override {}
    void OnLobbyHidden() override {}
    void OnChallengeAccepted() override {}
    void OnGameStarted(int) override {}
    void OnPlayerLeft(int) override {}
    void OnGameData(const void*, int) override {}
    void OnGameConnectionLost(int) override {}
    void OnLobbyConnectionLost(int) override {}
};

#endif

#ifndef TARROW_CLIENT_IVORLGAMESTATE_H
#define TARROW_CLIENT_IVORLGAMESTATE_H

#include <stdint.h>

#include "client/IVorlState.h"
#include "core/TarrowArray.h"
#include "core/TarrowString.h"

class CVorlArcadeApplication;
class CVorlPlayer;
class CVorlSettings;

/*
 * The contract between the platform client and the one game it hosts. The
 * game is a screen, but never on the state stack: the lobby menu screen
 * attaches it, owns it and passes frames and input on to it.
 *
 * Operations marked "game" are the game's (its identity and what it is told
 * about lobby and match events); the others are the platform's side, which
 * reach the network session and the achievement station through the
 * application and do nothing (or answer empty) without them.
 */
class IVorlGameState : public IVorlState {
public:
    IVorlGameState() : application(nullptr), resultReported(0) {}

    // Keeps the first application given; later calls change nothing.
    void SetApplication(CVorlArcadeApplication* app);
    CVorlArcadeApplication* GetApplication() const { return application; }

    virtual int GetGameId() = 0;                                   // game
    // The store id of the build: "Ovi".
    virtual CTarrowString GetResellerId();
    virtual CTarrowString GetVersion() = 0;                        // game
    // The title: window title and name of the user-data folder.
    virtual CTarrowString GetName() = 0;                           // game
    virtual int GetMinPlayers(int value) = 0;                      // game
    virtual int GetMaxPlayers(int value) = 0;                      // game
    virtual CTarrowString GetGameKey() = 0;                        // game
    virtual void OnLobbyShown() = 0;                               // game
    virtual void OnLobbyHidden() = 0;                              // game
    // A search for GetMaxPlayers(value) players (mode 1).
    virtual void FindOpponent(int value);
    virtual void CancelFindOpponent();
    virtual void OnChallengeAccepted() = 0;                        // game
    virtual void OnGameStarted(int flag) = 0;                      // game
    virtual void OnPlayerLeft(int playerId) = 0;                   // game
    virtual void SendGameData(const void* bytes, int length);
    virtual void OnGameData(const void* bytes, int length) = 0;    // game
    // Sets the result-reported flag, then reports the places.
    virtual void ReportResult(const CTarrowArray<int>& players, const CTarrowArray<int>& places);
    // Leaves the game, tells the application, clears the result-reported flag.
    virtual void EndGame(int keep);
    virtual int IsResultReported() { return resultReported; }
    // expected: 1 during log-out or after the result was reported.
    virtual void OnGameConnectionLost(int expected) = 0;           // game
    virtual void OnLobbyConnectionLost(int loggingOut) = 0;        // game
    // The session's query suffix for web links; empty without a session.
    virtual CTarrowString GetLinkQuery();
    // -1, 0 and null without a session.
    virtual int GetOwnPlayerId();
    virtual int GetPlayerCount();
    virtual CVorlPlayer* GetPlayer(int index);
    // 1 when the game's set holds the achievement (unlocked now, stamped and
    // saved, or before); 0 without a station, set or such achievement.
    virtual int UnlockAchievement(int id);
    virtual int IsAchievementUnlocked(int id);
    // The full version of the game takes no adverts: 0.
    virtual int IsFullVersion() { return 0; }
    // Counts the keys the game writes in the settings store among the
    // program's own (CVorlSettings::AddProgramKey), before the store's first
    // save; 1, or 7 without memory. A game that writes none keeps this.
    virtual int DeclareSettingsKeys(CVorlSettings*) { return 1; }  // game

    CVorlArcadeApplication* application;
    int32_t resultReported;
};

#endif

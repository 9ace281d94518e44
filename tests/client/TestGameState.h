/*
 * Stands in for a game under the platform: questions get fixed answers or the values a test sets
 * in the fields, and several of the platform's notifications turn into lines of text in a vector
 * the test owns. A test sets the fields, hands the object to the platform and reads the vector
 * afterwards.
 */
#ifndef TARROW_TESTS_CLIENT_TESTGAMESTATE_H
#define TARROW_TESTS_CLIENT_TESTGAMESTATE_H

#include <string>
#include <vector>

#include "client/IVorlGameState.h"

// A game for the platform's tests: the game's identity with a settable
// title, reseller id and full-version flag; what the platform tells it is
// written to `log` when one is given.
class TestGameState : public IVorlGameState {
public:
    TarrowResult Init(CVorlApplication*) override { return 1; }
    void Exit() override {}
    int Activate() override { return 1; }
    void Deactivate() override {}
    int Update(float) override { return 0; }
    void Draw() override {}
    int GetGameId() override { return 60; }
    CTarrowString GetResellerId() override { return CTarrowString(reseller.c_str()); }
    CTarrowString GetVersion() override { return CTarrowString("1.16"); }
    CTarrowString GetName() override { return CTarrowString(name.c_str()); }
    int GetMinPlayers(int) override { return 2; }
    int GetMaxPlayers(int) override { return 2; }
    CTarrowString GetGameKey() override { return CTarrowString("0123456789abcdef0123456789abcde"); }
    void OnLobbyShown() override {}
    // Logged, while OnLobbyShown and OnChallengeAccepted leave no line, so a log cannot show that
    // those two came.
    void OnLobbyHidden() override { Log("game lobby hidden"); }
    void OnChallengeAccepted() override {}
    void OnGameStarted(int flag) override { Log("game started " + std::to_string(flag)); }
    void OnPlayerLeft(int id) override { Log("game player left " + std::to_string(id)); }
    // The length alone is logged; the bytes are not looked at.
    void OnGameData(const void*, int length) override { Log("game data " + std::to_string(length)); }
    void OnGameConnectionLost(int expected) override { Log("game link lost " + std::to_string(expected)); }
    void OnLobbyConnectionLost(int out) override { Log("game lobby lost " + std::to_string(out)); }
    int IsFullVersion() override { return fullVersion; }

    void Log(const std::string& line)
    {
        // Without a vector the line is dropped.
        if (log) log->push_back(line);
    }

    std::string name;
    std::string reseller;
    int fullVersion = 0;
    // Not owned: the vector must outlive the calls that log.
    std::vector<std::string>* log = nullptr;
};

#endif

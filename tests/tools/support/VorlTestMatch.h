#ifndef TARROW_TESTS_VORLTESTMATCH_H
#define TARROW_TESTS_VORLTESTMATCH_H

#include <stdint.h>
#include <string>
#include <vector>

#include "VorlTestClient.h"

// One player's side of a match: the lobby link it was found on and the game
// link it joins, as the client's session does it.
struct VorlTestSide {
    VorlTestClient* lobby = nullptr;
    VorlTestClient game;
    uint64_t match = 0;
    std::vector<int> players;      // ids of the game server's player list
    std::vector<std::string> names;
    int seatPort = 0;              // the port its MsgGameServer named
    int wins = 0, losses = 0;

    // Waits for MsgGameServer on the lobby link and keeps its match, players
    // and port.
    bool AwaitGameServer(double timeout = TestWait::kSeconds);
    // Connects the game link to the named port and joins the match.
    bool Join();
    // Waits for the game-link MsgGameServer naming both players (sent once
    // both have joined and the seats' window has passed).
    bool AwaitStart(double timeout = TestWait::kSeconds);
    // Sends a move packet [1, move].
    bool Move(int move) { return game.SendGameData({1, (uint8_t)move}); }
    // The opponent's next move packet's move, or -1.
    int OpponentMove(double timeout = TestWait::kSeconds);
    // Reports the match (places from wins and losses) and leaves the game link.
    bool ReportAndLeave();
};

// One round from own's side as the game plays it: 1 won, 0 tie, -1 lost.
int VorlTestPlayRound(int own, int other);

#endif

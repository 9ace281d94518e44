#ifndef VORL_SERVER_MATCH_H
#define VORL_SERVER_MATCH_H

#include <stdint.h>
#include <string>
#include <vector>

// One match of two players (slot 1 may be the computer) from its creation
// until both have left.
struct CVorlServerMatch {
    uint64_t id = 0;
    int game = 0;
    int players[2] = {0, 0};
    bool computer[2] = {false, false};
    int seatListener[2] = {-1, -1}; // per slot: the port that takes its join, until a link came
    int seatPort[2] = {0, 0};
    int connection[2] = {0, 0};     // game-link connection per slot (from its seat's link on)
    bool joined[2] = {false, false};
    bool left[2] = {false, false};
    bool started = false;
    bool settled = false;           // recorded, or counted for neither
    double created = 0, startedAt = 0;
    std::string outcome;            // how the match ended, for the log line
    // Between two players: what the server saw.
    bool dataRelayed = false;       // game data passed from one to the other
    int reports[2][2] = {{0, 0}, {0, 0}};  // per slot: the places it reported (0: none yet)
    bool reportedAfterData[2] = {false, false};
    bool leftAfterData[2] = {false, false};
    // the computer's side
    std::vector<int> humanMoves, computerMoves;
    int rounds = 0, humanWins = 0, computerWins = 0;
    bool computerFinished = false;
    double nextMove = -1;
};

#endif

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
    int connection[2] = {0, 0};     // game-link connection per slot
    bool joined[2] = {false, false};
    bool left[2] = {false, false};
    bool started = false;
    bool recorded = false;
    int places[2] = {0, 0};         // as recorded
    double created = 0, startedAt = 0;
    std::string outcome;            // how the result came, for the log line
    bool disputed = false;
    // the computer's side
    std::vector<int> humanMoves, computerMoves;
    int rounds = 0, humanWins = 0, computerWins = 0;
    bool computerFinished = false;
    double nextMove = -1;
};

#endif

#ifndef TARROW_GAME_MATCHSCORE_H
#define TARROW_GAME_MATCHSCORE_H

#include <stdint.h>

#include "game/GameMove.h"

// Score of one match, first side to three round wins. A plain record.
class CMatchScore {
public:
    CMatchScore() { Reset(); }

    // Round 1, no wins, not finished.
    void Reset();
    // Plays one round and returns its result for the own player: 1 won, 0 tie,
    // -1 lost. Equal moves tie (none against none too); an own none loses;
    // every other pair that the own move does not lose counts as an own win,
    // an opponent value outside 0 .. 3 included. Ties advance the round too.
    int PlayRound(GameMove own, GameMove opponent);
    // -2 while the match runs; then 1 won, -1 lost, 0 equal.
    int GetResult() const;

    int GetRound() const { return round; }
    int GetOwnWins() const { return ownWins; }
    int GetOpponentWins() const { return opponentWins; }
    int IsFinished() const { return finished; }

    int32_t round;
    int32_t ownWins;
    int32_t opponentWins;
    int32_t finished;   // set once either side has more than two wins; only Reset clears it
};

#endif

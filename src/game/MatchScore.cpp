/*
 * Tallies one match: PlayRound updates the wins and the finished flag, which GetResult checks
 * before it compares the wins.
 */
#include "game/MatchScore.h"

void CMatchScore::Reset()
{
    round = 1;
    ownWins = 0;
    opponentWins = 0;
    finished = 0;
}

int CMatchScore::PlayRound(GameMove own, GameMove opponent)
{
    int result;
    // Counted before the result is known, so one tie leaves round at 2.
    round++;
    if (own == opponent) {
        result = 0;
    } else if (own == MOVE_NONE || MoveThatBeats(own) == opponent) {
        opponentWins++;
        result = -1;
    } else {
        ownWins++;
        result = 1;
    }
    if (ownWins > 2 || opponentWins > 2) finished = 1;
    return result;
}

int CMatchScore::GetResult() const
{
    if (!finished) return -2;
    if (ownWins < opponentWins) return -1;
    return ownWins > opponentWins ? 1 : 0;
}

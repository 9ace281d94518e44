#ifndef TARROW_GAME_GAMEMOVE_H
#define TARROW_GAME_GAMEMOVE_H

#include <stdint.h>

// A move of one round: a 32-bit int in memory, one byte on the wire.
// Received values are kept as they come; any byte 0 .. 255 may stand in a move.
typedef int32_t GameMove;

enum {
    MOVE_NONE = 0,       // not chosen in time
    MOVE_ROCK = 1,
    MOVE_PAPER = 2,
    MOVE_SCISSORS = 3
};

// 1 for rock, paper and scissors; 0 for none and every other value.
inline int IsPlayableMove(GameMove move) { return move >= MOVE_ROCK && move <= MOVE_SCISSORS; }

// The move that beats a playable move (rock: paper, paper: scissors,
// scissors: rock), and the one it beats; MOVE_NONE for any other value.
inline GameMove MoveThatBeats(GameMove move)
{
    return IsPlayableMove(move) ? (GameMove)(move % 3 + 1) : (GameMove)MOVE_NONE;
}
inline GameMove MoveBeatenBy(GameMove move)
{
    return IsPlayableMove(move) ? (GameMove)((move + 1) % 3 + 1) : (GameMove)MOVE_NONE;
}

#endif

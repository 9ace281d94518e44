#ifndef TARROW_GAME_MOVEQUEUE_H
#define TARROW_GAME_MOVEQUEUE_H

#include <stdint.h>

#include "core/TarrowArray.h"
#include "game/GameMove.h"

/*
 * The move packet, the only game-data packet of the game: exactly two bytes,
 * 1 (the kind: move), then the sender's move of the round.
 */
enum { MOVE_PACKET_KIND = 1, MOVE_PACKET_SIZE = 2 };

// Writes [1, move] into out (two bytes). The move is cut to one byte.
void EncodeMovePacket(GameMove move, uint8_t out[MOVE_PACKET_SIZE]);
// 1 and the move (the unsigned second byte) for a packet of at least two
// bytes whose first byte is 1; 0 for anything else (nothing read past length).
int DecodeMovePacket(const uint8_t* data, int length, GameMove* move);

// Received opponent moves, first in first out, waiting until the own move of
// the round has been sent. A second move of a round waits for the next one.
class CMoveQueue {
public:
    // 1, or 7 without memory (the move is lost).
    int Push(GameMove move);
    // 1 and the oldest move, taken out; 0 when the queue is empty.
    int Pop(GameMove* move);
    // Appends the move of a move packet; 1 when one was queued.
    int PushPacket(const uint8_t* data, int length);
    void Clear() { moves.SetSize(0); }
    int GetCount() const { return moves.count; }

private:
    CTarrowArray<int32_t> moves;
};

#endif

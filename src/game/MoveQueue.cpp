/*
 * Packs moves into two-byte packets and back, and queues received moves with the oldest at the
 * front of an array.
 */
#include "game/MoveQueue.h"

void EncodeMovePacket(GameMove move, uint8_t out[MOVE_PACKET_SIZE])
{
    out[0] = MOVE_PACKET_KIND;
    out[1] = (uint8_t)move;
}

int DecodeMovePacket(const uint8_t* data, int length, GameMove* move)
{
    if (!data || length < MOVE_PACKET_SIZE || data[0] != MOVE_PACKET_KIND) return 0;
    *move = (GameMove)data[1];
    return 1;
}

int CMoveQueue::Push(GameMove move)
{
    return moves.Add(move) == TARROW_OK ? 1 : TARROW_ERR_MEMORY;
}

int CMoveQueue::Pop(GameMove* move)
{
    if (moves.count <= 0) return 0;
    *move = moves.items[0];
    // Moving the rest down one place keeps the oldest move at index 0.
    for (int i = 1; i < moves.count; i++) moves.items[i - 1] = moves.items[i];
    moves.SetSize(moves.count - 1);
    return 1;
}

int CMoveQueue::PushPacket(const uint8_t* data, int length)
{
    GameMove move;
    if (!DecodeMovePacket(data, length, &move)) return 0;
    // A memory failure from Push is reported as 0, like a rejected packet.
    return Push(move) == 1 ? 1 : 0;
}

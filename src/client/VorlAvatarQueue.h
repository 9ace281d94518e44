#ifndef TARROW_CLIENT_VORLAVATARQUEUE_H
#define TARROW_CLIENT_VORLAVATARQUEUE_H

#include <stdint.h>

#include <deque>
#include <vector>

/*
 * Avatar pictures from the server waiting to be decoded, so that a reply
 * that brings many of them costs one decode per frame rather than all in
 * one. Each picture is a copy of the bytes received, held for a player id
 * and a kind (a list item's avatar or the own profile's). A newer picture of
 * the same player and kind replaces the queued one; the pictures queued
 * together hold at most a byte budget, the oldest ones making room first.
 */
class CVorlAvatarQueue {
public:
    enum { KIND_LIST = 0, KIND_OWN = 1 };
    // Bytes the queued pictures may hold together.
    enum { BUDGET = 64 << 20 };

    struct SPicture {
        int playerId = 0;
        int kind = KIND_LIST;
        std::vector<uint8_t> bytes;
    };

    // Queues a copy of the picture; 0 (nothing queued) for no bytes or a
    // picture larger than the budget, else 1.
    int Put(int playerId, int kind, const void* bytes, int size);
    // The oldest picture, taken out of the queue; 0 when there is none.
    int Take(SPicture& out);
    // 1 when a picture of that size would make older ones go.
    int IsFull(int size) const { return bytes + size > BUDGET; }
    void Clear();
    int GetCount() const { return (int)pictures.size(); }
    int64_t GetBytes() const { return bytes; }

private:
    std::deque<SPicture> pictures;
    int64_t bytes = 0;
};

#endif

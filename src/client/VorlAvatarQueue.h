#ifndef TARROW_CLIENT_VORLAVATARQUEUE_H
#define TARROW_CLIENT_VORLAVATARQUEUE_H

#include <stdint.h>

#include <deque>
#include <vector>

class CVorlPictureClient;

/*
 * Pictures from the server waiting to be decoded (players' avatars and the
 * advert's image), oldest first. Each picture is a copy of the bytes
 * received, held for a client (the handle it is for, only compared), a
 * player id and a kind, with the box it is to fit in. A newer picture of the
 * same client, player and kind replaces the queued one; the pictures queued
 * together hold at most a byte budget, the oldest ones making room first.
 * Not locked: its owner guards it.
 */
class CVorlAvatarQueue {
public:
    enum { KIND_LIST = 0, KIND_OWN = 1, KIND_ADVERT = 2 };
    // Bytes the queued pictures may hold together.
    enum { BUDGET = 64 << 20 };

    struct SPicture {
        const CVorlPictureClient* client = nullptr;
        int playerId = 0;
        int kind = KIND_LIST;
        int fitWidth = 0;    // 0 and 0: its own size
        int fitHeight = 0;
        std::vector<uint8_t> bytes;
    };

    // Queues a copy of the picture; 0 (nothing queued) for no bytes or a
    // picture larger than the budget, else 1.
    int Put(int playerId, int kind, const void* bytes, int size, const CVorlPictureClient* client = nullptr,
            int fitWidth = 0, int fitHeight = 0);
    // The oldest picture, taken out of the queue; 0 when there is none.
    int Take(SPicture& out);
    // 1 when a picture of that size would make older ones go.
    int IsFull(int size) const { return bytes + size > BUDGET; }
    void Clear();
    // Drops the pictures of one client.
    void Clear(const CVorlPictureClient* client);
    int GetCount() const { return (int)pictures.size(); }
    // Pictures queued for one client.
    int GetCount(const CVorlPictureClient* client) const;
    int64_t GetBytes() const { return bytes; }

private:
    std::deque<SPicture> pictures;
    int64_t bytes = 0;
};

#endif

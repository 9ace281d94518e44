/*
 * Holds copied pictures in arrival order with a running byte total beside them. Put, Take and both
 * Clear calls change the deque and the total together, because the budget check relies on the
 * total matching what is queued. A replaced picture loses its place and rejoins at the back.
 */
#include "client/VorlAvatarQueue.h"

#include <stdint.h>

int CVorlAvatarQueue::Put(int playerId, int kind, const void* data, int size, const CVorlPictureClient* client,
                          int fitWidth, int fitHeight)
{
    if (!data || size <= 0 || size > BUDGET) return 0;
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
        if (it->client == client && it->playerId == playerId && it->kind == kind) {
            bytes -= (int64_t)it->bytes.size();
            pictures.erase(it);
            break;
        }
    }
    // A replaced picture has already left the total, so it isn't counted twice. As size alone fits
    // the budget, the loop ends at the latest with an empty queue.
    while (!pictures.empty() && bytes + size > BUDGET) {
        bytes -= (int64_t)pictures.front().bytes.size();
        pictures.pop_front();
    }
    SPicture picture;
    picture.client = client;
    picture.playerId = playerId;
    picture.kind = kind;
    picture.fitWidth = fitWidth;
    picture.fitHeight = fitHeight;
    picture.bytes.assign((const uint8_t*)data, (const uint8_t*)data + size);
    bytes += size;
    pictures.push_back(std::move(picture));
    return 1;
}

int CVorlAvatarQueue::Take(SPicture& out)
{
    if (pictures.empty()) return 0;
    out = std::move(pictures.front());
    pictures.pop_front();
    // Counted from out, since the bytes were moved there.
    bytes -= (int64_t)out.bytes.size();
    return 1;
}

void CVorlAvatarQueue::Clear()
{
    pictures.clear();
    bytes = 0;
}

void CVorlAvatarQueue::Clear(const CVorlPictureClient* client)
{
    for (auto it = pictures.begin(); it != pictures.end();) {
        if (it->client == client) {
            bytes -= (int64_t)it->bytes.size();
            it = pictures.erase(it);
        } else {
            ++it;
        }
    }
}

int CVorlAvatarQueue::GetCount(const CVorlPictureClient* client) const
{
    int n = 0;
    for (const SPicture& p : pictures) n += p.client == client;
    return n;
}

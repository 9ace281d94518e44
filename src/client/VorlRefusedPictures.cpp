#include "client/VorlRefusedPictures.h"

void CVorlRefusedPictures::Refuse(int playerId, int kind, int size)
{
    const int at = Find(playerId, kind);
    SRequest* r = nullptr;
    if (at >= 0) {
        r = &requests[(size_t)at];
    } else {
        requests.push_back(SRequest());
        r = &requests.back();
        r->playerId = playerId;
        r->kind = kind;
    }
    r->size = size > 0 ? size : 0;
    r->asked = 0;
    r->waited = 0.0f;
}

void CVorlRefusedPictures::Forget(int playerId, int kind)
{
    const int at = Find(playerId, kind);
    if (at >= 0) ForgetAt(at);
}

void CVorlRefusedPictures::ForgetAt(int index)
{
    if (index >= 0 && index < GetCount()) requests.erase(requests.begin() + index);
}

void CVorlRefusedPictures::Update(float dt)
{
    for (SRequest& r : requests) {
        if (!r.asked) continue;
        r.waited += dt;
        if (r.waited >= (float)ASK_AGAIN_SECONDS) {
            r.asked = 0;
            r.waited = 0.0f;
        }
    }
}

void CVorlRefusedPictures::MarkAsked(int index)
{
    if (index < 0 || index >= GetCount()) return;
    requests[(size_t)index].asked = 1;
    requests[(size_t)index].waited = 0.0f;
}

int64_t CVorlRefusedPictures::GetAskedBytes() const
{
    int64_t bytes = 0;
    for (const SRequest& r : requests)
        if (r.asked) bytes += r.size;
    return bytes;
}

int CVorlRefusedPictures::Find(int playerId, int kind) const
{
    for (size_t i = 0; i < requests.size(); i++)
        if (requests[i].playerId == playerId && requests[i].kind == kind) return (int)i;
    return -1;
}

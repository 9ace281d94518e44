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
    r->state = WAITING;
    r->held = 0;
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

void CVorlRefusedPictures::ForgetKind(int kind)
{
    for (size_t i = requests.size(); i-- > 0;)
        if (requests[i].kind == kind) requests.erase(requests.begin() + (long)i);
}

void CVorlRefusedPictures::Update(float dt)
{
    for (size_t i = 0; i < requests.size();) {
        SRequest& r = requests[i];
        if (r.state != WAITING) r.waited += dt;
        if (r.state == WAITING || r.waited < (float)WAIT_SECONDS) {
            i++;
        } else if (r.state == ASKED) {
            // No reply yet: the room goes to others, the request waits.
            r.state = WAITING;
            r.held = 0;
            r.waited = 0.0f;
            i++;
        } else {
            // Answered without a picture: the player has none now.
            requests.erase(requests.begin() + (long)i);
        }
    }
}

void CVorlRefusedPictures::MarkAsked(int index, int64_t held)
{
    if (index < 0 || index >= GetCount()) return;
    SRequest& r = requests[(size_t)index];
    r.state = ASKED;
    r.held = held > 0 ? held : 0;
    r.waited = 0.0f;
}

void CVorlRefusedPictures::MarkAnswered(int index)
{
    if (index < 0 || index >= GetCount()) return;
    SRequest& r = requests[(size_t)index];
    r.state = ANSWERED;
    r.waited = 0.0f;
}

void CVorlRefusedPictures::PictureCame()
{
    for (SRequest& r : requests)
        if (r.state == ANSWERED) r.waited = 0.0f;
}

int64_t CVorlRefusedPictures::GetHeldBytes() const
{
    int64_t bytes = 0;
    for (const SRequest& r : requests)
        if (r.state != WAITING) bytes += r.held;
    return bytes;
}

int CVorlRefusedPictures::Find(int playerId, int kind) const
{
    for (size_t i = 0; i < requests.size(); i++)
        if (requests[i].playerId == playerId && requests[i].kind == kind) return (int)i;
    return -1;
}

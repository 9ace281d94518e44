/*
 * Two lists work together here, joined by query key: the requests for refused pictures and the
 * re-asks sent for them. MarkAsked ties a request to a key; Replied, ForgetReAsks and a lapse in
 * Update then end the re-ask and settle its requests together through SettleAskedBy. A re-ask's
 * time runs in its own entry, while answered requests and those asked under key -1 are timed one
 * by one. Erasing shifts later requests, so an index from Find holds only until the next call that
 * removes one.
 */
#include "client/VorlRefusedPictures.h"

// A pair already listed is reset in place, so it keeps its turn in the oldest-first order.
// Dropping the key means a late reply to its former re-ask leaves it waiting.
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
    r->key = -1;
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
    // Walks backwards so that an erase shifts only entries already visited.
    for (size_t i = requests.size(); i-- > 0;)
        if (requests[i].kind == kind) requests.erase(requests.begin() + (long)i);
}

void CVorlRefusedPictures::Clear()
{
    requests.clear();
    reAsks.clear();
}

void CVorlRefusedPictures::MarkAsked(int index, int64_t held, int64_t key)
{
    if (index < 0 || index >= GetCount()) return;
    SRequest& r = requests[(size_t)index];
    r.state = ASKED;
    r.held = held > 0 ? held : 0;
    r.waited = 0.0f;
    r.key = key < 0 ? -1 : key;
    // Several requests can share one key, which is listed once: a request marked 2 seconds after
    // the first does not restart the clock and lapses 3 seconds later.
    if (r.key >= 0 && !IsReAsking(r.key)) reAsks.push_back({ r.key, 0.0f });
}

// The held room is kept, since the picture is still to arrive. Without its key the request is
// timed by itself in Update.
void CVorlRefusedPictures::MarkAnswered(int index)
{
    if (index < 0 || index >= GetCount()) return;
    SRequest& r = requests[(size_t)index];
    r.state = ANSWERED;
    r.waited = 0.0f;
    r.key = -1;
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

void CVorlRefusedPictures::Replied(int64_t key)
{
    for (size_t i = 0; i < reAsks.size(); i++) {
        if (reAsks[i].key != key) continue;
        reAsks.erase(reAsks.begin() + (long)i);
        SettleAskedBy(key, ANSWERED);
        return;
    }
}

void CVorlRefusedPictures::ForgetReAsks()
{
    // SettleAskedBy changes only requests, so this loop over reAsks stays valid.
    for (const SReAsk& a : reAsks) SettleAskedBy(a.key, WAITING);
    reAsks.clear();
}

int CVorlRefusedPictures::IsReAsking(int64_t key) const
{
    for (const SReAsk& a : reAsks)
        if (a.key == key) return 1;
    return 0;
}

void CVorlRefusedPictures::SettleAskedBy(int64_t key, int outcome)
{
    for (size_t i = requests.size(); i-- > 0;) {
        SRequest& r = requests[i];
        // A request refused again or answered on its own has lost the key and is passed over.
        if (r.state != ASKED || r.key != key) continue;
        if (outcome == ENDED) {
            requests.erase(requests.begin() + (long)i);
            continue;
        }
        r.state = outcome;
        if (outcome == WAITING) r.held = 0;
        r.waited = 0.0f;
        r.key = -1;
    }
}

void CVorlRefusedPictures::Update(float dt, std::vector<int64_t>* lapsed)
{
    for (size_t i = 0; i < reAsks.size();) {
        reAsks[i].waited += dt;
        if (reAsks[i].waited < (float)WAIT_SECONDS) {
            i++;
            continue;
        }
        // No reply: the owner lets go of the key, and nothing is asked again for its requests.
        const int64_t key = reAsks[i].key;
        reAsks.erase(reAsks.begin() + (long)i);
        SettleAskedBy(key, ENDED);
        if (lapsed) lapsed->push_back(key);
    }
    for (size_t i = 0; i < requests.size();) {
        SRequest& r = requests[i];
        // A re-ask's requests go with it.
        if (r.state == WAITING || r.key >= 0) {
            i++;
            continue;
        }
        r.waited += dt;
        if (r.waited < (float)WAIT_SECONDS) {
            i++;
        } else if (r.state == ASKED) {
            // The query under way has not answered: the room goes to others, the request waits.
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

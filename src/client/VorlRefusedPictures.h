#ifndef TARROW_CLIENT_VORLREFUSEDPICTURES_H
#define TARROW_CLIENT_VORLREFUSEDPICTURES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

/*
 * The pictures a screen's decoder refused for want of room, each kept as the
 * request that brings it again (player, kind, the refused size), oldest
 * first, so that none is lost. A request WAITS until its owner asks the
 * server again (when the decoder has room for what the reply brings); it is
 * then ASKED and holds that room. When the reply comes it is ANSWERED: the
 * picture may follow. It ends when its picture is queued at last, when its
 * item is gone, or when no picture came within WAIT_SECONDS of the reply
 * (counted again from each picture the screen gets meanwhile): the player has
 * none now. An asked one whose reply has not come within WAIT_SECONDS waits
 * again without holding room. At most one request per player and kind. Main
 * thread only.
 */
class CVorlRefusedPictures {
public:
    enum { WAIT_SECONDS = 5 };
    enum { WAITING = 0, ASKED = 1, ANSWERED = 2 };

    struct SRequest {
        int playerId = 0;
        int kind = 0;
        int size = 0;          // bytes of the refused picture
        int state = WAITING;
        int64_t held = 0;      // decoder room it holds while asked or answered
        float waited = 0.0f;   // seconds in its state
    };

    // Keeps the request of a refused picture, waiting (again, when it was asked for).
    void Refuse(int playerId, int kind, int size);
    // Forgets the request of that player and kind, if any.
    void Forget(int playerId, int kind);
    void ForgetAt(int index);
    // Forgets every request of that kind.
    void ForgetKind(int kind);
    void Clear() { requests.clear(); }
    // Ages the asked and answered requests by dt: an asked one waits again,
    // an answered one ends, after WAIT_SECONDS.
    void Update(float dt);
    // The request was asked for, holding that much of the decoder's room.
    void MarkAsked(int index, int64_t held);
    // The reply that brings it again came (the request may have waited or been asked).
    void MarkAnswered(int index);
    // A picture came for the screen: the answered requests wait WAIT_SECONDS from now.
    void PictureCame();
    // The decoder room that asked and answered requests hold.
    int64_t GetHeldBytes() const;
    int GetCount() const { return (int)requests.size(); }
    const SRequest& Get(int index) const { return requests[(size_t)index]; }
    // The index of the request of that player and kind, or -1.
    int Find(int playerId, int kind) const;

private:
    std::vector<SRequest> requests;
};

#endif

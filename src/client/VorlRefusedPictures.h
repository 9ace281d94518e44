#ifndef TARROW_CLIENT_VORLREFUSEDPICTURES_H
#define TARROW_CLIENT_VORLREFUSEDPICTURES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

/*
 * The pictures a screen's decoder refused for want of room, each kept as the
 * request that brings it again (player, kind, the refused size), oldest
 * first, so that none is lost: the owner asks the server again for a waiting
 * one when the decoder has room for it beside those already asked for, and
 * forgets one when its picture is queued at last or its item is gone. An
 * asked one whose picture has not come back within ASK_AGAIN_SECONDS waits
 * again. At most one request per player and kind. Main thread only.
 */
class CVorlRefusedPictures {
public:
    enum { ASK_AGAIN_SECONDS = 5 };

    struct SRequest {
        int playerId = 0;
        int kind = 0;
        int size = 0;          // bytes of the refused picture
        int asked = 0;         // 1 once asked for again
        float waited = 0.0f;   // seconds since it was asked for
    };

    // Keeps the request of a refused picture, waiting (again, when it was asked for).
    void Refuse(int playerId, int kind, int size);
    // Forgets the request of that player and kind, if any.
    void Forget(int playerId, int kind);
    void ForgetAt(int index);
    void Clear() { requests.clear(); }
    // Asked requests age by dt; those asked ASK_AGAIN_SECONDS ago wait again.
    void Update(float dt);
    void MarkAsked(int index);
    // Bytes of the pictures asked for and not come back yet.
    int64_t GetAskedBytes() const;
    int GetCount() const { return (int)requests.size(); }
    const SRequest& Get(int index) const { return requests[(size_t)index]; }
    // The index of the request of that player and kind, or -1.
    int Find(int playerId, int kind) const;

private:
    std::vector<SRequest> requests;
};

#endif

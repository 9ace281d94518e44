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
 * none now. At most one request per player and kind.
 *
 * The queries an owner sent for its requests (re-asks) are kept by their
 * keys, apart from the requests, until their reply, until the owner's
 * queries are dropped, or for WAIT_SECONDS: a re-ask whose reply has not
 * come by then lapses, its owner lets go of its key, and the requests it
 * asked for end (they are not asked again). A request asked by a query the
 * owner did not send for it (one already under way) waits again, holding no
 * room, when its reply has not come within WAIT_SECONDS. Main thread only.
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
        float waited = 0.0f;   // seconds in its state (a re-ask's requests go by the re-ask's)
        int64_t key = -1;      // while asked: the re-ask sent for it; -1 for a query under way
    };

    // --- requests ---

    // Keeps the request of a refused picture, waiting (again, when it was asked for).
    void Refuse(int playerId, int kind, int size);
    // Forgets the request of that player and kind, if any (its re-ask stays).
    void Forget(int playerId, int kind);
    void ForgetAt(int index);
    // Forgets every request of that kind (their re-asks stay).
    void ForgetKind(int kind);
    // Forgets every request and every re-ask (the owner's queries are gone with its session).
    void Clear();
    // The request was asked for, holding that much of the decoder's room: by
    // the re-ask of that key, kept from now on, or (key -1) by a query under
    // way that the owner did not send for it.
    void MarkAsked(int index, int64_t held, int64_t key = -1);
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

    // --- re-asks ---

    // The reply of the query of that key came: its re-ask is over and the
    // requests it asked for are answered. Nothing for another key.
    void Replied(int64_t key);
    // The owner's queries were dropped without their replies: every re-ask is
    // over, and the requests they asked for wait again, holding no room.
    void ForgetReAsks();
    // 1 while the re-ask of that key waits for its reply, else 0.
    int IsReAsking(int64_t key) const;
    int GetReAskCount() const { return (int)reAsks.size(); }

    // Ages the re-asks and the asked and answered requests by dt. After
    // WAIT_SECONDS a re-ask lapses: its key is added to lapsed (when given)
    // for the owner to let go of, and its requests end; a request asked by a
    // query under way waits again; an answered one ends.
    void Update(float dt, std::vector<int64_t>* lapsed = nullptr);

private:
    struct SReAsk {
        int64_t key;
        float waited;   // seconds since it was sent
    };
    enum { ENDED = -1 };
    // The requests asked by the re-ask of that key: ENDED, forgotten;
    // WAITING, they wait again holding no room; ANSWERED, they are answered.
    void SettleAskedBy(int64_t key, int outcome);

    std::vector<SRequest> requests;
    std::vector<SReAsk> reAsks;
};

#endif

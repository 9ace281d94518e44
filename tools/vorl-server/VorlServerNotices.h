#ifndef VORL_SERVER_NOTICES_H
#define VORL_SERVER_NOTICES_H

#include <stddef.h>
#include <stdint.h>
#include <map>
#include <utility>
#include <vector>

/*
===============================================================================

    What other players' asks have for a lobby link that it has not been
    sent yet: a challenge and its withdrawal, a buddy request and its
    withdrawal, each from one player, in the order they came. The server
    sends such a notice only while little of what it sent the link is still
    unread; the rest wait here until the link has read more.

    A withdrawal whose challenge (request) waits here takes it back instead
    of waiting behind it: the player never saw it, so he hears of neither.
    A new challenge (request) of a player takes the place of his one that
    waits. So a link holds at most one notice of each kind from each player,
    however fast that player asks.

    Owned by the server, used on its loop thread only. Each call costs a
    number of steps logarithmic in the notices waiting for the link.

===============================================================================
*/

class CVorlServerNotices {
public:
    enum Kind { CHALLENGE = 0, WITHDRAWAL, BUDDY_REQUEST, BUDDY_WITHDRAWAL };
    struct Notice {
        int from = 0;                 // the player whose ask it tells of
        int kind = CHALLENGE;
        std::vector<uint8_t> bytes;   // the message as it is sent
    };

    // Queues the notice for the link behind those waiting, in place of a
    // notice of its kind from the same player that waits. A withdrawal
    // whose challenge (request) waits takes that back instead: false then,
    // and nothing is queued.
    bool Add(int link, const Notice& notice);
    // The first notice waiting for the link; null when none waits.
    const Notice* First(int link) const;
    // The link's first notice has gone (sent, or no longer true).
    void PopFirst(int link);
    // Drops what waits for the link (it logged out or closed).
    void Forget(int link);
    // The links with notices waiting, lowest id first.
    std::vector<int> Links() const;
    // Notices waiting, all links.
    size_t GetCount() const { return count; }

private:
    // Takes back the notice of this kind from the player that waits for the
    // link; false when none waits.
    bool TakeBack(int link, int from, int kind);

    struct Queue {
        uint64_t next = 0;                           // order of the next notice
        std::map<uint64_t, Notice> byOrder;
        std::map<std::pair<int, int>, uint64_t> byAsk;  // (from, kind) -> order
    };
    std::map<int, Queue> links;
    size_t count = 0;
};

#endif

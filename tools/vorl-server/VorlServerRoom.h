#ifndef VORL_SERVER_ROOM_H
#define VORL_SERVER_ROOM_H

#include <stdint.h>

#include <set>
#include <unordered_map>
#include <utility>

/*
===============================================================================

    The server's connection slots by holder: each open link under its source
    address, the links that may give their slot up (the server says which:
    neither logged in nor joined), and the slots reserved for the seats of
    matches. A link that took its seat's reserved slot never gives it up: it
    uses the seat's slot, which stays reserved until the seat is released.

    The addresses that hold a link that may give way are ordered by how many
    links they hold, and each keeps those links oldest first (ids grow), so
    that the link to close for a newcomer is found in a few steps whatever
    the number of links and addresses. Every call costs a logarithmic number
    of steps.

    Owned by the server, used on its loop thread only.

===============================================================================
*/

class CVorlServerRoom {
public:
    // A new open link from address; closable: it may give way.
    void Hold(int id, uint32_t address, bool closable);
    // The link closed (an id not held is ignored); its reserved slot, if it
    // took one, stays reserved.
    void Release(int id);
    // Whether the link may give way (a link on a reserved slot never does).
    void SetClosable(int id, bool closable);
    // One slot reserved for a seat's link to come.
    void Reserve();
    // The link takes a reserved slot (which has none yet): it counts no
    // second slot.
    void TakeReserved(int id);
    // A reservation ends; the link that took it (0: none, or an id not
    // held) becomes a link like any other, closable as last set.
    void Unreserve(int id);

    int GetLinks() const { return (int)links.size(); }
    int GetHeld(uint32_t address) const;
    // Slots in use: open links and the reserved slots no link has taken.
    int GetUsed() const { return (int)links.size() + reserved - taken; }
    int GetReserved() const { return reserved; }
    // The oldest link that may give way, of the address holding most links
    // among those that have one, when that address holds more than address
    // will with one link more; 0 when there is none. With except (a link a
    // caller is about to close), the answer as if it were closed already.
    int Giver(uint32_t address, int except = 0) const;

private:
    struct Link {
        uint32_t address = 0;
        bool closable = false;
        bool onReserved = false;
    };
    struct Holder {
        int held = 0;
        std::set<int> givers;  // the links that may give way, oldest first
    };
    static bool Gives(const Link& l) { return l.closable && !l.onReserved; }
    // Takes the address out of the ranking before a change, and puts it
    // back (when it has a giver) after.
    void Unrank(uint32_t address, const Holder& h);
    void Rank(uint32_t address, const Holder& h);
    void SetGives(int id, Link& l, bool gives);

    std::unordered_map<int, Link> links;
    std::unordered_map<uint32_t, Holder> holders;
    std::set<std::pair<int, uint32_t>> ranking;  // (links held, address) of holders with a giver
    int reserved = 0;                             // reserved slots, taken or not
    int taken = 0;                                // reserved slots a link took
};

#endif

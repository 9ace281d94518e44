#ifndef VORL_SERVER_ROOM_H
#define VORL_SERVER_ROOM_H

#include <stdint.h>

#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

/*
===============================================================================

    The server's connection slots by holder: each open link under its source
    address, the links that may give their slot up (the server says which:
    neither logged in nor joined), and the slots reserved for the seats of
    matches, each under its player's address. An address holds its open
    links and its reservations that no link has taken; a link that took its
    seat's reservation uses that slot and never gives it up itself, while
    the reservation may (its seat has not been joined, and has had its
    chance). A seat's reservation that may not give way yet is kept as one
    that may later (once its seat has had its chance), so that whether a
    seat would find a slot then is answered as fast as whether it finds one
    now. The room is the one record of which seat (a match and its slot)
    each reservation is for and which link took it.

    The addresses that hold something that may give way are ordered by what
    they hold, and among equal holders those with a link that may give way
    first; each keeps its links and its reservations oldest first (ids grow,
    links and reservations share them), so that the slot to free for a
    newcomer is found in a few steps whatever the number of links and
    addresses. Every call costs a logarithmic number of steps.

    Owned by the server, used on its loop thread only.

===============================================================================
*/

class CVorlServerRoom {
public:
    // A new open link from address; closable: it may give way.
    void Hold(int id, uint32_t address, bool closable);
    // The link closed (an id not held is ignored); the reservation it took,
    // if any, stays, taken by no link.
    void Release(int id);
    // Whether the link or the reservation may give way (a link on a
    // reservation never does).
    void SetClosable(int id, bool closable);
    // A slot reserved for a player from address, under an id no link or
    // reservation has; closable as for SetClosable. For the seat of match
    // (not 0) and slot, which has no reservation yet: the seat's until it
    // ends.
    void Reserve(int id, uint32_t address, bool closable, uint64_t match = 0, int slot = 0);
    // The link takes the reservation (which has none yet): it counts no
    // second slot. Ignored for ids not held.
    void TakeReserved(int link, int reservation);
    // The reservation ends (an id not reserved is ignored); the link that
    // took it becomes a link like any other, closable as last set.
    void Unreserve(int id);
    // The reservation of the seat; 0 when it has none.
    int ReservationOf(uint64_t match, int slot) const;
    // The seat the reservation is for; false (nothing set) when id is no
    // reservation of a seat.
    bool SeatOf(int id, uint64_t& match, int& slot) const;
    // The link that took the reservation; 0 when none has (or id is no reservation).
    int LinkOn(int reservation) const;

    int GetLinks() const { return (int)links.size(); }
    // Open links from the address.
    int GetOpen(uint32_t address) const;
    // What the address holds: its open links and its reservations no link took.
    int GetHeld(uint32_t address) const;
    // Slots in use: open links and the reservations no link has taken.
    int GetUsed() const { return (int)links.size() + (int)reservations.size() - taken; }
    int GetReserved() const { return (int)reservations.size(); }
    bool IsReservation(int id) const { return reservations.count(id) != 0; }
    // What gives its slot up for one more of the address's (own: links of
    // the address that do not count against it, such as a player's lobby
    // link for his seat): of the address holding most among those that hold
    // something that may give way (of equal ones, one with such a link), its
    // oldest link that may, else its oldest reservation that may, when that
    // address holds more than the address will; 0 when there is none. With
    // later, as if every seat's reservation that may give way later already
    // might.
    int Giver(uint32_t address, int own = 0, bool later = false) const;
    // The givers (0: a free slot) of reservations for seats of players from
    // the addresses, each player's own lobby link not counting against him,
    // as if each were reserved in turn once the givers before had gone;
    // with later, as Giver counts them. False when a seat gets none (givers
    // then ends with its 0). The room is as it was afterwards.
    bool SeatGivers(const std::vector<uint32_t>& addresses, int slots, std::vector<int>& givers, bool later = false);

private:
    struct Link {
        uint32_t address = 0;
        bool closable = false;
        int reservation = 0;  // the one it took
    };
    struct Reservation {
        uint32_t address = 0;
        bool closable = false;
        int link = 0;         // the link that took it
        uint64_t match = 0;   // its seat (0: none)
        int slot = 0;
    };
    struct Holder {
        int held = 0;
        int open = 0;
        std::set<int> givers;        // links that may give way, oldest first
        std::set<int> reservations;  // reservations that may give way, oldest first
        std::set<int> later;         // seats' reservations that may only later, oldest first
    };
    // A giver taken out for SeatGivers, and what puts it back.
    struct Lifted {
        int id = 0;
        uint32_t address = 0;
        bool reservation = false;
        bool closable = false;
        uint64_t match = 0;
        int slot = 0;
        int link = 0;
        uint32_t linkAddress = 0;
        bool linkClosable = false;
    };
    typedef std::tuple<int, bool, uint32_t> Rank;  // held, has a link that may give way, address

    static bool Gives(const Link& l) { return l.closable && !l.reservation; }
    // Whether something the holder holds may give way now, or later.
    static bool GivesNow(const Holder& h) { return !h.givers.empty() || !h.reservations.empty(); }
    static bool GivesLater(const Holder& h) { return GivesNow(h) || !h.later.empty(); }
    // Takes the address out of the ranking before a change, and puts it
    // back (when something of it may give way) after.
    void Unrank(uint32_t address, const Holder& h);
    void Rerank(uint32_t address, Holder& h);
    void SetGives(int id, const Link& l, bool gives);
    Lifted Lift(int id);
    void PutBack(const Lifted& l);

    std::unordered_map<int, Link> links;
    std::unordered_map<int, Reservation> reservations;
    std::map<std::pair<uint64_t, int>, int> bySeat;  // (match, slot) -> its reservation
    std::unordered_map<uint32_t, Holder> holders;
    std::set<Rank> ranking;  // of holders with something that may give way
    std::set<Rank> rankingLater;  // of holders with something that may, now or later
    int taken = 0;           // reservations a link took
};

#endif

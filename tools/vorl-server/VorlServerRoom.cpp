/*
 * Counts the connection slots each address holds and picks the link or reservation that gives its
 * slot up to a newcomer. A call that changes what an address holds takes it out of both rankings,
 * changes its Holder and ranks it again, because the rank is built from the fields that change.
 * Giver then only has to read the top of a ranking. SeatGivers answers for several seats at once
 * by making the changes through Lift and Reserve and undoing them before it returns.
 */
#include <algorithm>

#include "VorlServerRoom.h"

void CVorlServerRoom::Unrank(uint32_t address, const Holder& h)
{
    // The key is rebuilt from the holder's present state, so this has to run before held or givers
    // change; afterwards the key would not match and the old entry would stay in the set.
    const Rank rank(h.held, !h.givers.empty(), address);
    if (GivesNow(h)) ranking.erase(rank);
    if (GivesLater(h)) rankingLater.erase(rank);
}

void CVorlServerRoom::Rerank(uint32_t address, Holder& h)
{
    const Rank rank(h.held, !h.givers.empty(), address);
    if (GivesNow(h)) ranking.insert(rank);
    if (GivesLater(h)) {
        rankingLater.insert(rank);
    } else if (h.held == 0 && h.open == 0) {
        // An address with nothing left is dropped, so a caller's reference to its Holder may be
        // dead after this call and has to be looked up again.
        holders.erase(address);
    }
}

void CVorlServerRoom::Hold(int id, uint32_t address, bool closable)
{
    if (links.count(id) || reservations.count(id)) return;
    Link& l = links[id];
    l.address = address;
    l.closable = closable;
    Holder& h = holders[address];
    Unrank(address, h);
    ++h.held;
    ++h.open;
    if (Gives(l)) h.givers.insert(id);
    Rerank(address, h);
}

void CVorlServerRoom::Release(int id)
{
    auto it = links.find(id);
    if (it == links.end()) return;
    // Copied, because the erase destroys the link while its address and reservation are still
    // needed.
    const Link l = it->second;
    links.erase(it);
    Holder& h = holders[l.address];
    Unrank(l.address, h);
    --h.held;
    --h.open;
    h.givers.erase(id);
    Rerank(l.address, h);
    auto r = reservations.find(l.reservation);
    if (r == reservations.end()) return;
    // The seat keeps its slot: its reservation counts under its address again.
    r->second.link = 0;
    --taken;
    Holder& rh = holders[r->second.address];
    Unrank(r->second.address, rh);
    // When link 5 was on reservation 3 of its own address and nothing else is held there, held
    // goes from 1 to 0 above and back to 1 here.
    ++rh.held;
    Rerank(r->second.address, rh);
}

// The number held stays the same, but whether givers is empty is part of the rank, so this change
// needs the ranking redone too.
void CVorlServerRoom::SetGives(int id, const Link& l, bool gives)
{
    Holder& h = holders[l.address];
    Unrank(l.address, h);
    if (gives) {
        h.givers.insert(id);
    } else {
        h.givers.erase(id);
    }
    Rerank(l.address, h);
}

void CVorlServerRoom::SetClosable(int id, bool closable)
{
    auto r = reservations.find(id);
    if (r != reservations.end()) {
        if (r->second.closable == closable) return;
        r->second.closable = closable;
        Holder& h = holders[r->second.address];
        Unrank(r->second.address, h);
        if (closable) {
            h.reservations.insert(id);
            h.later.erase(id);
        } else {
            h.reservations.erase(id);
            // A reservation for no seat that may not give way is in neither set, so Giver does not
            // find it even with later.
            if (r->second.match) h.later.insert(id);
        }
        Rerank(r->second.address, h);
        return;
    }
    auto it = links.find(id);
    if (it == links.end() || it->second.closable == closable) return;
    Link& l = it->second;
    const bool gave = Gives(l);
    l.closable = closable;
    // For a link on a reservation Gives is false before and after, so only the flag is kept;
    // Unreserve goes by it once the link stands alone again.
    if (Gives(l) != gave) SetGives(id, l, Gives(l));
}

void CVorlServerRoom::Reserve(int id, uint32_t address, bool closable, uint64_t match, int slot)
{
    if (links.count(id) || reservations.count(id)) return;
    // Refused before anything else is changed when the seat already has a reservation.
    if (match && !bySeat.emplace(std::make_pair(match, slot), id).second) return;
    Reservation& r = reservations[id];
    r.address = address;
    r.closable = closable;
    r.match = match;
    r.slot = slot;
    Holder& h = holders[address];
    Unrank(address, h);
    ++h.held;
    if (closable) {
        h.reservations.insert(id);
    } else if (match) {
        h.later.insert(id);  // a seat's: once it has had its chance
    }
    Rerank(address, h);
}

void CVorlServerRoom::TakeReserved(int link, int reservation)
{
    auto it = links.find(link);
    auto r = reservations.find(reservation);
    if (it == links.end() || r == reservations.end() || it->second.reservation || r->second.link) return;
    Link& l = it->second;
    const bool gave = Gives(l);
    l.reservation = reservation;
    r->second.link = link;
    ++taken;
    // The link's slot is the reservation's: the address holds it once.
    Holder& rh = holders[r->second.address];
    Unrank(r->second.address, rh);
    // Link 9 and reservation 7 of one address counted 2 until now and count 1 from here. GetUsed
    // agrees: 1 link + 1 reservation - 1 taken is 1.
    --rh.held;
    Rerank(r->second.address, rh);
    if (gave) SetGives(link, l, false);
}

void CVorlServerRoom::Unreserve(int id)
{
    auto r = reservations.find(id);
    if (r == reservations.end()) return;
    const Reservation gone = r->second;
    reservations.erase(r);
    if (gone.match) bySeat.erase(std::make_pair(gone.match, gone.slot));
    Holder& h = holders[gone.address];
    Unrank(gone.address, h);
    h.reservations.erase(id);
    h.later.erase(id);
    // A taken reservation already left the count in TakeReserved; taking it off again would make
    // held too low.
    if (!gone.link) --h.held;
    Rerank(gone.address, h);
    auto it = links.find(gone.link);
    if (it == links.end()) return;
    Link& l = it->second;
    l.reservation = 0;
    --taken;
    if (Gives(l)) SetGives(gone.link, l, true);
}

int CVorlServerRoom::ReservationOf(uint64_t match, int slot) const
{
    auto it = bySeat.find(std::make_pair(match, slot));
    return it == bySeat.end() ? 0 : it->second;
}

bool CVorlServerRoom::SeatOf(int id, uint64_t& match, int& slot) const
{
    auto r = reservations.find(id);
    if (r == reservations.end() || !r->second.match) return false;
    match = r->second.match;
    slot = r->second.slot;
    return true;
}

int CVorlServerRoom::LinkOn(int reservation) const
{
    auto r = reservations.find(reservation);
    return r == reservations.end() ? 0 : r->second.link;
}

int CVorlServerRoom::GetOpen(uint32_t address) const
{
    auto it = holders.find(address);
    return it == holders.end() ? 0 : it->second.open;
}

int CVorlServerRoom::GetHeld(uint32_t address) const
{
    auto it = holders.find(address);
    return it == holders.end() ? 0 : it->second.held;
}

int CVorlServerRoom::Giver(uint32_t address, int own, bool later) const
{
    const std::set<Rank>& ranked = later ? rankingLater : ranking;
    if (ranked.empty()) return 0;
    const Rank& top = *ranked.rbegin();
    // The top must hold strictly more than the address will. An address holding 2 will hold 3 with
    // own 0, so a top of 3 gives nothing and one of 4 does; with own 1 it will hold 2, and a top
    // of 3 gives.
    if (std::get<0>(top) <= GetHeld(address) + 1 - own) return 0;
    const Holder& h = holders.at(std::get<2>(top));
    if (!h.givers.empty()) return *h.givers.begin();
    // A ranked holder without a giving link has an entry in one of the other two sets, so begin()
    // points at an id on each path.
    if (!later || h.later.empty()) return *h.reservations.begin();
    return h.reservations.empty() ? *h.later.begin() : std::min(*h.reservations.begin(), *h.later.begin());
}

// Expects an id that Giver returned: at() throws for one that is neither a link nor a reservation.
// A reservation and the link on it share a slot, so lifting both lowers GetUsed by 1.
CVorlServerRoom::Lifted CVorlServerRoom::Lift(int id)
{
    Lifted l;
    l.id = id;
    auto r = reservations.find(id);
    if (r == reservations.end()) {
        l.address = links.at(id).address;
        Release(id);
        return l;
    }
    // A reservation goes with the link on it, as its seat's links do.
    l.reservation = true;
    l.closable = r->second.closable;
    l.address = r->second.address;
    l.match = r->second.match;
    l.slot = r->second.slot;
    l.link = r->second.link;
    if (l.link) {
        const Link& on = links.at(l.link);
        l.linkAddress = on.address;
        l.linkClosable = on.closable;
        Release(l.link);
    }
    Unreserve(id);
    return l;
}

void CVorlServerRoom::PutBack(const Lifted& l)
{
    if (!l.reservation) {
        // Giver returns a link only when it is closable, so true restores its flag.
        Hold(l.id, l.address, true);
        return;
    }
    // TakeReserved ignores ids that are not held, so both the reservation and the link have to be
    // back before they are joined.
    Reserve(l.id, l.address, l.closable, l.match, l.slot);
    if (!l.link) return;
    Hold(l.link, l.linkAddress, l.linkClosable);
    TakeReserved(l.link, l.id);
}

bool CVorlServerRoom::SeatGivers(const std::vector<uint32_t>& addresses, int slots, std::vector<int>& givers,
                                 bool later)
{
    if (GetUsed() + (int)addresses.size() <= slots) {
        givers.assign(addresses.size(), 0);
        return true;
    }
    // Tried for real, with ids no link or reservation has, then undone.
    std::vector<Lifted> lifted;
    int tried = 0;
    bool found = true;
    for (uint32_t address : addresses) {
        int giver = 0;
        // With 10 slots and 9 used, two seats do not fit at once: the first takes the free slot
        // (0) and the second needs a giver.
        if (GetUsed() >= slots) {
            giver = Giver(address, 1, later);
            if (!giver) {
                givers.push_back(0);
                found = false;
                break;
            }
            lifted.push_back(Lift(giver));
        }
        givers.push_back(giver);
        // Neither closable nor for a seat, a trial reservation cannot become a giver itself, yet
        // it raises what its address holds, so the next seat from there needs a larger holder to
        // give way.
        Reserve(-++tried, address, false);
    }
    while (tried > 0) Unreserve(-tried--);
    for (auto l = lifted.rbegin(); l != lifted.rend(); ++l) PutBack(*l);
    return found;
}

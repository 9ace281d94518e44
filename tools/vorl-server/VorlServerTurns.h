#ifndef VORL_SERVER_TURNS_H
#define VORL_SERVER_TURNS_H

#include <stdint.h>
#include <math.h>

#include <list>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

/*
    Items waiting by source address, taken one at a time in turns: the next
    comes from the address with the fewest recent events (what its owner
    counts against an address: failed password checks, registrations asked
    for; here, every ask refused or given up), in turn among addresses with
    as many. An event weighs less as it ages (by e every MEMORY seconds; the
    weights are compared rounded to whole events), long enough that an
    address asking every minute stands behind one that has not asked, and
    short enough that one that stops is at the front again within minutes.
    The queue is bounded: an address holds a few places, and a full queue
    makes the address with most recent events give its newest item up to a
    newcomer without any, or else the address holding most when it holds
    more than the newcomer will.

    Each call takes a number of steps logarithmic in the addresses
    remembered (amortized: while items wait, an address's rounded weight
    falls by whole events at times kept in an index of their own). An
    address is remembered until its events have all but faded (a few are
    forgotten at each call), and at most a set number are: past it, those
    with nothing waiting and the least weight go first (to within a
    sixteenth of an e-fold, about 19 s of age).

    Not thread-safe: the owner locks. Times are seconds on one clock of the
    owner's, never going back.
*/
template <typename T> class CVorlServerTurns {
public:
    // Seconds over which an event's weight falls by e.
    static constexpr double MEMORY = 300.0;

    // At most limit items waiting, perAddress of them from one address, and
    // remembered addresses (at least those with items waiting).
    void SetLimits(int limit, int perAddress, int remembered)
    {
        this->limit = limit < 1 ? 1 : limit;
        this->perAddress = perAddress < 1 ? 1 : perAddress;
        this->remembered = remembered < 1 ? 1 : (size_t)remembered;
    }
    // Counts an event against the address at now.
    void Count(uint32_t address, double now)
    {
        Address& a = Touch(address, now);
        Unindex(address, a);
        AddEvent(a, now);
        Index(address, a, now);
    }
    // Adds the item at the back of the address's own. False (nothing added,
    // an event counted) when the address holds its places, or the queue is
    // full and no address gives way; the items given up go to evicted, with
    // their addresses, and count as events of theirs.
    bool Push(uint32_t address, T item, double now, std::vector<std::pair<uint32_t, T>>& evicted)
    {
        Address& a = Touch(address, now);
        const bool added = a.items.size() < perAddress && (waiting < limit || GiveWay(a, now, evicted));
        Unindex(address, a);
        if (added) {
            if (a.items.empty()) a.turn = nextTurn++;
            a.items.push_back(Item{std::move(item), nextItem, now});
            arrivals.insert(std::make_pair(nextItem++, address));
            ++waiting;
        } else {
            AddEvent(a, now);
        }
        Index(address, a, now);
        return added;
    }
    // The next item and its address at now; false when none waits.
    bool Pop(double now, uint32_t& address, T& item)
    {
        Update(now);
        if (queue.empty()) return false;
        address = std::get<2>(*queue.begin());
        Address& a = addresses.find(address)->second;
        Unindex(address, a);
        item = std::move(a.items.front().value);
        TakeFront(address, a);
        if (!a.items.empty()) a.turn = nextTurn++;  // its next waits for the others' turns
        Index(address, a, now);
        return true;
    }
    // Takes the items added before the time out of the queue, oldest first,
    // with their addresses; each counts as an event at now.
    void Expire(double before, double now, std::vector<std::pair<uint32_t, T>>& out)
    {
        while (!arrivals.empty()) {
            const uint32_t address = arrivals.begin()->second;
            Address& a = addresses.find(address)->second;  // the oldest item is its address's first
            if (a.items.front().since >= before) break;
            Unindex(address, a);
            out.emplace_back(address, std::move(a.items.front().value));
            TakeFront(address, a);
            AddEvent(a, now);
            Index(address, a, now);
        }
        Forget(now, 0);
    }
    // Takes the address's items that gone(item) holds for out of the queue
    // (no event counted).
    template <typename Gone> void Withdraw(uint32_t address, Gone gone, double now, std::vector<T>& out)
    {
        auto found = addresses.find(address);
        if (found == addresses.end() || found->second.items.empty()) return;
        Address& a = found->second;
        Unindex(address, a);
        for (auto it = a.items.begin(); it != a.items.end();) {
            if (gone(it->value)) {
                out.push_back(std::move(it->value));
                arrivals.erase(std::make_pair(it->number, address));
                it = a.items.erase(it);
                --waiting;
            } else {
                ++it;
            }
        }
        Index(address, a, now);
    }
    // Items waiting, in all and from the address.
    int Size() const { return (int)waiting; }
    int Held(uint32_t address) const
    {
        auto it = addresses.find(address);
        return it == addresses.end() ? 0 : (int)it->second.items.size();
    }
    // Addresses remembered (with events or items waiting).
    int Remembered() const { return (int)addresses.size(); }
    // The address's events at now, to the nearest whole event.
    int Events(uint32_t address, double now) const
    {
        auto it = addresses.find(address);
        return it == addresses.end() ? 0 : (int)Standing(it->second.level, now);
    }
    // Forgets every item and event.
    void Clear()
    {
        addresses.clear();
        queue.clear();
        drops.clear();
        byLevel.clear();
        byHeld.clear();
        arrivals.clear();
        idle.clear();
        waiting = 0;
    }

private:
    static constexpr double FADED = 0.05;
    static constexpr double SHELVES = 16;  // of the idle addresses, per unit of level
    static constexpr int FORGET_STEP = 8;  // faded addresses forgotten at most in one call
    struct Item {
        T value;
        uint64_t number;    // in the order added
        double since;       // when added
    };
    struct Address {
        // log of the events' weight plus its time in MEMORY units (none:
        // -inf): two addresses compare by it as by their weights at any time
        double level = -HUGE_VAL;
        // while items wait: its place in the turns, the whole events it is
        // filed under in the queue and when they fall by one
        uint64_t turn = 0;
        long filed = 0;
        double dropAt = 0;
        std::vector<Item> items;
        // while nothing waits: its place among those of about its level
        long shelf = 0;
        std::list<uint32_t>::iterator place;
    };

    // The weight of events of the level at now, to the nearest whole event
    // (none once the time of its fall, DropAt, has come).
    static long Standing(double level, double now)
    {
        if (level == -HUGE_VAL) return 0;
        long events = lround(exp(level - now / MEMORY));
        while (events > 0 && DropAt(level, events) <= now) --events;
        return events;
    }
    // When the weight of the level falls below events - 1/2.
    static double DropAt(double level, long events) { return MEMORY * (level - log((double)events - 0.5)); }
    static void AddEvent(Address& a, double now)
    {
        a.level = log(exp(a.level - now / MEMORY) + 1) + now / MEMORY;
    }

    // Takes the address out of the indexes that depend on its level or items.
    void Unindex(uint32_t address, const Address& a)
    {
        if (a.items.empty()) {
            if (a.level == -HUGE_VAL) return;
            auto shelf = idle.find(a.shelf);
            shelf->second.erase(a.place);
            if (shelf->second.empty()) idle.erase(shelf);
            return;
        }
        queue.erase(std::make_tuple(a.filed, a.turn, address));
        if (a.filed > 0) drops.erase(std::make_pair(a.dropAt, address));
        byLevel.erase(std::make_pair(a.level, address));
        byHeld.erase(std::make_pair(a.items.size(), address));
    }
    // Puts it back as it is now; an address with nothing waiting and no
    // event is forgotten.
    void Index(uint32_t address, Address& a, double now)
    {
        if (a.items.empty()) {
            if (a.level == -HUGE_VAL) {
                addresses.erase(address);
            } else {
                a.shelf = (long)floor(a.level * SHELVES);
                std::list<uint32_t>& shelf = idle[a.shelf];
                a.place = shelf.insert(shelf.end(), address);
            }
            return;
        }
        a.filed = Standing(a.level, now);
        queue.insert(std::make_tuple(a.filed, a.turn, address));
        if (a.filed > 0) {
            a.dropAt = DropAt(a.level, a.filed);
            drops.insert(std::make_pair(a.dropAt, address));
        }
        byLevel.insert(std::make_pair(a.level, address));
        byHeld.insert(std::make_pair(a.items.size(), address));
    }
    // Files the waiting addresses whose events have fallen since under their whole events at now.
    void Update(double now)
    {
        while (!drops.empty() && drops.begin()->first <= now) {
            const uint32_t address = drops.begin()->second;
            Address& a = addresses.find(address)->second;
            Unindex(address, a);
            Index(address, a, now);
        }
    }
    // Drops the address's first item (the owner took it).
    void TakeFront(uint32_t address, Address& a)
    {
        arrivals.erase(std::make_pair(a.items.front().number, address));
        a.items.erase(a.items.begin());
        --waiting;
    }
    // The address's record, made (with room for it) when there is none.
    Address& Touch(uint32_t address, double now)
    {
        Forget(now, addresses.count(address) ? 0 : 1);
        return addresses[address];
    }
    // Forgets addresses with nothing waiting: past the bound less room those
    // of least weight, and a few whose events have all but faded (each shelf
    // as a whole once its last has).
    void Forget(double now, size_t room)
    {
        const double faded = log(FADED) + now / MEMORY;
        for (int step = 0; !idle.empty(); ++step) {
            auto shelf = idle.begin();
            const bool over = addresses.size() + room > remembered;
            if (!over && (step >= FORGET_STEP || (double)(shelf->first + 1) / SHELVES > faded)) return;
            addresses.erase(shelf->second.front());
            shelf->second.pop_front();
            if (shelf->second.empty()) idle.erase(shelf);
        }
    }
    bool GiveWay(const Address& a, double now, std::vector<std::pair<uint32_t, T>>& evicted)
    {
        // For an address without recent events, the one with most, when it
        // has any; else the one holding most, when it holds more than this
        // one will.
        uint32_t giver = 0;
        bool found = false;
        if (Standing(a.level, now) == 0 && !byLevel.empty()) {
            giver = byLevel.rbegin()->second;
            found = Standing(byLevel.rbegin()->first, now) > 0;
        }
        if (!found && !byHeld.empty() && byHeld.rbegin()->first > a.items.size() + 1) {
            giver = byHeld.rbegin()->second;
            found = true;
        }
        if (!found) return false;
        Address& f = addresses.find(giver)->second;
        Unindex(giver, f);
        evicted.emplace_back(giver, std::move(f.items.back().value));
        arrivals.erase(std::make_pair(f.items.back().number, giver));
        f.items.pop_back();
        --waiting;
        AddEvent(f, now);
        Index(giver, f, now);
        return true;
    }

    std::unordered_map<uint32_t, Address> addresses;
    // Addresses with items waiting: by whole events and turn (the next is
    // first), by when those events fall, by level and by items held.
    std::set<std::tuple<long, uint64_t, uint32_t>> queue;
    std::set<std::pair<double, uint32_t>> drops;
    std::set<std::pair<double, uint32_t>> byLevel;
    std::set<std::pair<size_t, uint32_t>> byHeld;
    std::set<std::pair<uint64_t, uint32_t>> arrivals;  // item number, address: every item waiting, oldest first
    // Those with nothing waiting, on shelves by level (1/SHELVES wide), each in the order they came.
    std::map<long, std::list<uint32_t>> idle;
    uint64_t nextTurn = 0, nextItem = 0;
    size_t waiting = 0;
    size_t limit = 1, perAddress = 1, remembered = 1;
};

#endif

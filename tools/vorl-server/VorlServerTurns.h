#ifndef VORL_SERVER_TURNS_H
#define VORL_SERVER_TURNS_H

#include <stdint.h>
#include <math.h>

#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

/*
    Items waiting by source address, taken one at a time in turns: the next
    comes from the address with the fewest recent events (what its owner
    counts against an address: failed password checks, registrations asked
    for), in turn among addresses with as many. An event weighs less as it
    ages (by e for each minute; the weights are compared rounded to whole
    events), so an address that stops is soon at the front again. The queue
    is bounded: an address holds a few places, and a full queue makes an
    address with more recent events than the newcomer's give its newest
    item up, or else the address holding most when it holds more than the
    newcomer will.

    Not thread-safe: the owner locks. Times are seconds on one clock of the
    owner's, never going back.
*/
template <typename T> class CVorlServerTurns {
public:
    // At most limit items waiting, perAddress of them from one address.
    void SetLimits(int limit, int perAddress)
    {
        this->limit = limit < 1 ? 1 : limit;
        this->perAddress = perAddress < 1 ? 1 : perAddress;
    }
    // Counts an event against the address at now.
    void Count(uint32_t address, double now)
    {
        Address& a = addresses[address];
        a.level = log(Score(a, now) + 1) + now / MINUTE;
        Forget(now);
    }
    // Adds the item at the back of the address's own. False (nothing added)
    // when the address holds its places, or the queue is full and no address
    // gives way; the items given up go to evicted, with their addresses.
    bool Push(uint32_t address, T item, double now, std::vector<std::pair<uint32_t, T>>& evicted)
    {
        Address& a = addresses[address];
        const bool added = (int)a.items.size() < perAddress && (waiting < limit || GiveWay(a, now, evicted));
        if (added) {
            if (a.items.empty()) Ready(address, a, nextTurn++);
            a.items.push_back(std::move(item));
            ++waiting;
        }
        Drop(address, a);
        return added;
    }
    // The next item and its address at now; false when none waits.
    bool Pop(double now, uint32_t& address, T& item)
    {
        if (ready.empty()) return false;
        // The fewest events, the earliest turn among equals.
        auto next = ready.begin();
        long fewest = Events(addresses[next->second], now);
        for (auto it = std::next(next); it != ready.end() && fewest > 0; ++it) {
            const long events = Events(addresses[it->second], now);
            if (events < fewest) {
                fewest = events;
                next = it;
            }
        }
        address = next->second;
        Address& a = addresses[address];
        ready.erase(next);
        item = std::move(a.items.front());
        a.items.pop_front();
        --waiting;
        if (!a.items.empty()) Ready(address, a, nextTurn++);  // its next waits for the others' turns
        Drop(address, a);
        return true;
    }
    // Takes every item that gone(item) holds for out of the queue, with its address.
    template <typename Gone> void Remove(Gone gone, std::vector<std::pair<uint32_t, T>>& out)
    {
        for (auto r = ready.begin(); r != ready.end();) {
            const uint32_t address = r->second;
            Address& a = addresses[address];
            for (auto it = a.items.begin(); it != a.items.end();) {
                if (gone(*it)) {
                    out.emplace_back(address, std::move(*it));
                    it = a.items.erase(it);
                    --waiting;
                } else {
                    ++it;
                }
            }
            r = a.items.empty() ? ready.erase(r) : std::next(r);
            Drop(address, a);
        }
    }
    // Items waiting, in all and from the address.
    int Size() const { return waiting; }
    int Held(uint32_t address) const
    {
        auto it = addresses.find(address);
        return it == addresses.end() ? 0 : (int)it->second.items.size();
    }
    // Forgets every item and event.
    void Clear()
    {
        addresses.clear();
        ready.clear();
        waiting = 0;
    }

private:
    static constexpr double MINUTE = 60.0;
    static constexpr double FADED = 0.05;
    struct Address {
        // log of the events' weight plus its time in minutes (none: -inf)
        double level = -HUGE_VAL;
        uint64_t turn = 0;      // while items wait: its place in the turns
        std::deque<T> items;
    };

    static double Score(const Address& a, double now) { return exp(a.level - now / MINUTE); }
    // The weight of the address's events at now, to the nearest whole event.
    static long Events(const Address& a, double now) { return lround(Score(a, now)); }
    void Ready(uint32_t address, Address& a, uint64_t turn)
    {
        a.turn = turn;
        ready.insert(std::make_pair(turn, address));
    }
    // An address with nothing waiting and no event is forgotten.
    void Drop(uint32_t address, const Address& a)
    {
        if (a.items.empty() && a.level == -HUGE_VAL) addresses.erase(address);
    }
    // Once a minute, addresses with nothing waiting whose events have all
    // but faded are forgotten.
    void Forget(double now)
    {
        if (now - forgotAt < MINUTE) return;
        forgotAt = now;
        for (auto it = addresses.begin(); it != addresses.end();)
            it = it->second.items.empty() && Score(it->second, now) < FADED ? addresses.erase(it) : std::next(it);
    }
    bool GiveWay(const Address& a, double now, std::vector<std::pair<uint32_t, T>>& evicted)
    {
        // The address with most events, when it has more than this one; else
        // the one holding most, when it holds more than this one will.
        const long own = Events(a, now);
        long most = own;
        size_t held = a.items.size() + 1;
        auto from = ready.end(), holder = ready.end();
        for (auto it = ready.begin(); it != ready.end(); ++it) {
            const Address& other = addresses[it->second];
            const long events = Events(other, now);
            if (events > most) {
                most = events;
                from = it;
            }
            if (other.items.size() > held) {
                held = other.items.size();
                holder = it;
            }
        }
        if (from == ready.end()) from = holder;
        if (from == ready.end()) return false;
        const uint32_t giver = from->second;
        Address& f = addresses[giver];
        evicted.emplace_back(giver, std::move(f.items.back()));
        f.items.pop_back();
        --waiting;
        if (f.items.empty()) ready.erase(from);
        Drop(giver, f);
        return true;
    }

    std::map<uint32_t, Address> addresses;
    std::set<std::pair<uint64_t, uint32_t>> ready;  // turn, address: the addresses with items waiting
    uint64_t nextTurn = 0;
    int waiting = 0;
    int limit = 1, perAddress = 1;
    double forgotAt = 0;
};

#endif

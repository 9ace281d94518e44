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
    is bounded: an address holds a few places, and a full queue makes the
    address with most recent events give its newest item up to a newcomer
    without any, or else the address holding most when it holds more than
    the newcomer will.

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
        const bool waits = !a.items.empty();
        if (waits) byLevel.erase(std::make_pair(a.level, address));
        a.level = log(Score(a, now) + 1) + now / MINUTE;
        if (waits) byLevel.insert(std::make_pair(a.level, address));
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
            if (a.items.empty()) Ready(address, a);
            a.items.push_back(std::move(item));
            ++waiting;
        }
        Drop(address, a);
        return added;
    }
    // The next item and its address at now; false when none waits.
    bool Pop(double now, uint32_t& address, T& item)
    {
        if (turns.empty()) return false;
        // The fewest events, the earliest turn among equals.
        auto next = turns.begin();
        long fewest = Events(addresses[next->second], now);
        for (auto it = std::next(next); it != turns.end() && fewest > 0; ++it) {
            const long events = Events(addresses[it->second], now);
            if (events < fewest) {
                fewest = events;
                next = it;
            }
        }
        address = next->second;
        Address& a = addresses[address];
        Unready(address, a);
        item = std::move(a.items.front());
        a.items.pop_front();
        --waiting;
        if (!a.items.empty()) Ready(address, a);  // its next waits for the others' turns
        Drop(address, a);
        return true;
    }
    // Takes every item that gone(item) holds for out of the queue, with its address.
    template <typename Gone> void Remove(Gone gone, std::vector<std::pair<uint32_t, T>>& out)
    {
        std::vector<uint32_t> holders;
        for (const auto& t : turns) holders.push_back(t.second);
        for (uint32_t address : holders) {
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
            if (a.items.empty()) Unready(address, a);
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
        turns.clear();
        byLevel.clear();
        waiting = 0;
    }

private:
    static constexpr double MINUTE = 60.0;
    static constexpr double FADED = 0.05;
    struct Address {
        // log of the events' weight plus its time in minutes (none: -inf):
        // two addresses compare by it as by their weights at any one time
        double level = -HUGE_VAL;
        uint64_t turn = 0;      // while items wait: its place in the turns
        std::deque<T> items;
    };

    static double Score(const Address& a, double now) { return exp(a.level - now / MINUTE); }
    // The weight of the address's events at now, to the nearest whole event.
    static long Events(const Address& a, double now) { return lround(Score(a, now)); }
    // The address (with its first item in place) takes the last turn.
    void Ready(uint32_t address, Address& a)
    {
        a.turn = nextTurn++;
        turns.insert(std::make_pair(a.turn, address));
        byLevel.insert(std::make_pair(a.level, address));
    }
    void Unready(uint32_t address, const Address& a)
    {
        turns.erase(std::make_pair(a.turn, address));
        byLevel.erase(std::make_pair(a.level, address));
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
        // For an address without recent events, the one with most, when it
        // has any; else the one holding most, when it holds more than this
        // one will.
        uint32_t giver = 0;
        bool found = false;
        if (Events(a, now) == 0 && !byLevel.empty()) {
            giver = byLevel.rbegin()->second;
            found = Events(addresses[giver], now) > 0;
        }
        if (!found) {
            size_t most = a.items.size() + 1;
            for (const auto& e : addresses)
                if (e.second.items.size() > most) {
                    most = e.second.items.size();
                    giver = e.first;
                    found = true;
                }
        }
        if (!found) return false;
        Address& f = addresses[giver];
        evicted.emplace_back(giver, std::move(f.items.back()));
        f.items.pop_back();
        --waiting;
        if (f.items.empty()) Unready(giver, f);
        Drop(giver, f);
        return true;
    }

    std::map<uint32_t, Address> addresses;
    std::set<std::pair<uint64_t, uint32_t>> turns;   // turn, address: those with items waiting, in turn
    std::set<std::pair<double, uint32_t>> byLevel;   // level, address: the same by their events
    uint64_t nextTurn = 0;
    int waiting = 0;
    int limit = 1, perAddress = 1;
    double forgotAt = 0;
};

#endif

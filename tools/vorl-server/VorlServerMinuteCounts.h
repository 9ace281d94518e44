#ifndef VORL_SERVER_MINUTE_COUNTS_H
#define VORL_SERVER_MINUTE_COUNTS_H

#include <stdint.h>

#include <deque>
#include <map>

/*
    Events by source address within the last minute (accounts made,
    password checks asked for), for the per-address limits. The events wait
    in one queue, oldest first, and leave it as they age, so that a call
    takes a number of steps logarithmic in the addresses counted (amortized)
    and nothing walks them all. At most a set number of addresses are
    counted: past it the oldest events leave early, so that the least recent
    address goes first.

    Not thread-safe: the owner's thread only. Times are seconds on one clock
    of the owner's, never going back.
*/
class CVorlServerMinuteCounts {
public:
    static constexpr double MINUTE = 60.0;

    // Counts at most remembered addresses (at least one).
    void SetLimit(int remembered) { this->remembered = remembered < 1 ? 1 : (size_t)remembered; }
    // The address's events in the minute before now.
    int Count(uint32_t address, double now)
    {
        Prune(now);
        auto it = counts.find(address);
        return it == counts.end() ? 0 : it->second;
    }
    // Counts an event of the address at now.
    void Add(uint32_t address, double now)
    {
        Prune(now);
        ++counts[address];
        events.push_back(Event{now, address});
        while (counts.size() > remembered) DropOldest();
    }
    // Lets the events of a minute ago and more leave.
    void Prune(double now)
    {
        while (!events.empty() && now - events.front().at >= MINUTE) DropOldest();
    }
    // Addresses with events counted.
    int Remembered() const { return (int)counts.size(); }

private:
    struct Event {
        double at;
        uint32_t address;
    };
    void DropOldest()
    {
        auto it = counts.find(events.front().address);
        if (--it->second == 0) counts.erase(it);
        events.pop_front();
    }

    std::map<uint32_t, int> counts;
    std::deque<Event> events;  // oldest first
    size_t remembered = 1;
};

#endif

#ifndef VORL_SERVER_WAITS_H
#define VORL_SERVER_WAITS_H

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

/*
    The waits of players whose match could not be made, or ended before its
    start by their own doing: a struck player's next search or challenge is
    taken only once his wait has passed. The first wait lasts the first time
    given; each strike while the last wait has not been quiet for QUIET
    seconds waits twice as long as the one before, up to MOST times the
    first; after a quiet spell a strike is a first one again, and a match
    that starts forgets the player (Clear). Each wait may be stretched by
    up to SPREAD of itself (the owner draws how much), so that players who
    ask again when told never keep step with links or asks that come on a
    clock of their own. Of the asks a player makes
    while he waits only the last is held, to be taken once his wait has
    passed (TakeDue).

    A player is remembered until QUIET seconds after his last wait ended,
    unless an ask of his is held; every call given the time forgets those
    whose time has come, oldest strike first, so that only the players
    struck within the last QUIET seconds and MOST waits are remembered
    (Struck), and, with a bound set, no more of them than it (the oldest
    strike first; one with an ask held once it is taken or dropped). The players may be of any
    Key (a source address). Each call takes a number of steps logarithmic
    in the players remembered (amortized).

    Not thread-safe: the owner locks. Times are seconds on one clock of the
    owner's, never going back.
*/
template <typename T, typename Key = int> class CVorlServerWaits {
public:
    // A wait lasts at most MOST times the first.
    static constexpr double MOST = 16.0;
    // Seconds after the end of a wait, without a strike, that make the next a first one again.
    static constexpr double QUIET = 60.0;
    // A wait is stretched by at most this part of itself.
    static constexpr double SPREAD = 0.25;

    // Seconds of the first wait (0: strikes hold nothing).
    void SetFirst(double seconds) { first = seconds < 0 ? 0 : seconds; }
    // Players remembered at most (0: no bound).
    void SetMost(size_t players) { most = players; }
    // Strikes the player at now, his wait stretched by spread (0 to 1) of
    // SPREAD: it ends later. When it ends.
    double Strike(Key player, double now, double spread = 0)
    {
        Forget(now);
        Wait& w = waits[player];
        if (w.strikes && now - w.until > QUIET) w.strikes = 0;  // quiet long enough: a first one again
        w.strikes = std::min(w.strikes + 1, 30);
        const double stretch = 1 + SPREAD * std::max(0.0, std::min(1.0, spread));
        // A strike never shortens the wait it comes in.
        const double until =
            std::max(w.until, now + first * std::min(MOST, (double)(1L << (w.strikes - 1))) * stretch);
        if (w.held) {
            due.erase(std::make_pair(w.until, player));
            due.insert(std::make_pair(until, player));
        }
        w.until = until;
        w.quiet = false;
        ends.emplace_back(until, player);
        Bound();
        return until;
    }
    // Whether the player was struck and his last wait has not been quiet
    // for QUIET seconds by now (a match started forgets him).
    bool Struck(Key player, double now) const
    {
        auto it = waits.find(player);
        return it != waits.end() && it->second.strikes > 0 && now - it->second.until <= QUIET;
    }
    // When the player's wait ends (asks before it are held); 0 when he is not remembered.
    double Until(Key player) const
    {
        auto it = waits.find(player);
        return it == waits.end() ? 0 : it->second.until;
    }
    // Strikes of the player in a row (0 when he is not remembered).
    int Strikes(Key player) const
    {
        auto it = waits.find(player);
        return it == waits.end() ? 0 : it->second.strikes;
    }
    // Holds ask as the player's while his wait lasts at now, in place of the
    // one he had held; false (nothing held) when he does not wait: take it now.
    bool Hold(Key player, const T& ask, double now)
    {
        Forget(now);
        auto it = waits.find(player);
        if (it == waits.end() || now >= it->second.until) return false;
        Wait& w = it->second;
        w.ask = ask;
        if (!w.held) due.insert(std::make_pair(w.until, player));
        w.held = true;
        return true;
    }
    // Whether an ask of the player's is held.
    bool IsHeld(Key player) const
    {
        auto it = waits.find(player);
        return it != waits.end() && it->second.held;
    }
    // When the next held ask is due; -1 when none is held.
    double NextDue() const { return due.empty() ? -1 : due.begin()->first; }
    // Takes out the held asks whose waits have passed by now, with their
    // players, in the order their waits end.
    void TakeDue(double now, std::vector<std::pair<Key, T>>& out)
    {
        while (!due.empty() && due.begin()->first <= now) {
            const Key player = due.begin()->second;
            due.erase(due.begin());
            auto it = waits.find(player);
            out.emplace_back(player, std::move(it->second.ask));
            Unhold(it);
        }
        Forget(now);
    }
    // Drops the player's held ask when which(ask) holds.
    template <typename Which> void Drop(Key player, Which which)
    {
        auto it = waits.find(player);
        if (it == waits.end() || !it->second.held || !which(it->second.ask)) return;
        due.erase(std::make_pair(it->second.until, player));
        Unhold(it);
    }
    // The player's match started: his strikes and his held ask are forgotten.
    void Clear(Key player)
    {
        auto it = waits.find(player);
        if (it == waits.end()) return;
        if (it->second.held) due.erase(std::make_pair(it->second.until, player));
        waits.erase(it);
    }
    // Players remembered, and those of them with an ask held.
    int Size() const { return (int)waits.size(); }
    int Held() const { return (int)due.size(); }
    // Forgets the players whose last wait ended QUIET seconds before now
    // or more, with no ask held.
    void Forget(double now)
    {
        // Each strike left one end, in the order struck: a player's last is his wait's.
        while (!ends.empty() && now - ends.front().first > QUIET) ForgetOldest();
    }

private:
    struct Wait {
        double until = 0;   // asks before it are held
        int strikes = 0;    // in a row
        bool held = false;  // ask holds the last one asked
        bool quiet = false; // quiet long enough, but held: forgotten when that ends
        T ask = T();
    };
    typedef typename std::unordered_map<Key, Wait>::iterator Entry;

    // Past the bound, forgets the players of the oldest strikes.
    void Bound()
    {
        while (most && waits.size() > most && !ends.empty()) ForgetOldest();
    }
    // Forgets the player of the oldest strike unless he was struck again
    // since (one with an ask held once it is taken or dropped).
    void ForgetOldest()
    {
        const std::pair<double, Key> end = ends.front();
        ends.pop_front();
        auto it = waits.find(end.second);
        if (it == waits.end() || it->second.until > end.first) return;  // struck again since
        if (it->second.held) {
            it->second.quiet = true;
        } else {
            waits.erase(it);
        }
    }

    // The entry's held ask has been taken out (not from due).
    void Unhold(Entry it)
    {
        if (it->second.quiet) {
            waits.erase(it);
            return;
        }
        it->second.held = false;
        it->second.ask = T();
    }

    double first = 1.0;
    size_t most = 0;
    std::unordered_map<Key, Wait> waits;        // by player
    std::set<std::pair<double, Key>> due;       // (until, player) of each held ask
    std::deque<std::pair<double, Key>> ends;    // (until, player) of each strike, in the order struck
};

#endif

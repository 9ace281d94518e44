#ifndef VORL_SERVER_DEFERRED_H
#define VORL_SERVER_DEFERRED_H

#include <stdint.h>

#include <map>
#include <unordered_map>

/*
===============================================================================

    The matches asked for whose seats get no slot now but would once the
    seats' reservations still within their chance have had it: a pair of
    quick-match searches (they stand aside meanwhile), or an accepted
    challenge, the computer's too. The owner tries them again, oldest first,
    as those reservations have their chance, and refuses each that still
    does not fit by its end (until), set when it was first tried. A player
    is in one at most; the computer is not counted as one.

    Kept in the order deferred and by player. Each waits the same time, so
    the oldest is also the first to end; every call costs a logarithmic
    number of steps.

    Owned by the server, used on its loop thread only.

===============================================================================
*/

class CVorlServerDeferred {
public:
    enum Kind { SEARCHES, CHALLENGE };
    struct Match {
        int players[2] = {0, 0};     // a challenge's challenger first
        bool computer = false;       // the second is the computer
        int game = 0;
        Kind kind = SEARCHES;
        double since[2] = {0, 0};    // when the searches began (SEARCHES)
        double until = 0;            // refused when it does not fit by then
        uint64_t order = 0;          // set by Add
    };

    // Defers the match, after those deferred before; false (nothing kept)
    // when one of its players is in one already.
    bool Add(Match m)
    {
        if (Of(m.players[0]) || (!m.computer && Of(m.players[1]))) return false;
        m.order = ++added;
        Put(m);
        return true;
    }
    // Puts a match taken out (TakeFirst) back in its place.
    void PutBack(const Match& m)
    {
        if (!Of(m.players[0]) && (m.computer || !Of(m.players[1]))) Put(m);
    }
    // The one the player is in, or null.
    const Match* Of(int player) const
    {
        auto it = byPlayer.find(player);
        return it == byPlayer.end() ? nullptr : &byOrder.at(it->second);
    }
    // Takes the player's one out into out; false when he is in none.
    bool Take(int player, Match& out)
    {
        auto it = byPlayer.find(player);
        if (it == byPlayer.end()) return false;
        Remove(it->second, out);
        return true;
    }
    // Takes the oldest out into out; false when there is none.
    bool TakeFirst(Match& out)
    {
        if (byOrder.empty()) return false;
        Remove(byOrder.begin()->first, out);
        return true;
    }
    int Size() const { return (int)byOrder.size(); }

private:
    void Put(const Match& m)
    {
        byOrder[m.order] = m;
        byPlayer[m.players[0]] = m.order;
        if (!m.computer) byPlayer[m.players[1]] = m.order;
    }
    void Remove(uint64_t order, Match& out)
    {
        auto it = byOrder.find(order);
        out = it->second;
        byOrder.erase(it);
        byPlayer.erase(out.players[0]);
        if (!out.computer) byPlayer.erase(out.players[1]);
    }

    uint64_t added = 0;
    std::map<uint64_t, Match> byOrder;
    std::unordered_map<int, uint64_t> byPlayer;
};

#endif

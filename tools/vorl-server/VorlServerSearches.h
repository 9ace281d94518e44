#ifndef VORL_SERVER_SEARCHES_H
#define VORL_SERVER_SEARCHES_H

#include <stdint.h>

#include <map>
#include <set>
#include <utility>

/*
===============================================================================

    The quick-match searches of the players online, one per player, indexed
    by player, by game and standing (in the order they came) and by age, so
    that each call costs a logarithmic number of steps whatever the number
    of searches. A search is of a player in good standing or of one struck
    lately (the server says which when it comes): two searches are paired
    only when they are of one game and one standing. A game and standing
    with two searches or more has a pair; the pairs come in the order they
    got them, the searches for the computer's game (of either standing) in
    the order they came.

    Owned by the server, used on its loop thread only.

===============================================================================
*/

class CVorlServerSearches {
public:
    // Searches for this game may be matched with the computer (0: none).
    void SetComputerGame(int game) { computerGame = game; }
    // The player searches for a match of game since then (a search of his
    // before ends); struck: he was struck lately.
    void Add(int player, int game, double since, bool struck = false);
    // His search ends; false when he had none.
    bool Remove(int player);
    bool Has(int player) const { return byPlayer.count(player) != 0; }
    int GetCount() const { return (int)byPlayer.size(); }
    // Searches for the game.
    int CountFor(int game) const;
    // When the player's search began; 0 when he has none.
    double SinceOf(int player) const;

    // The two oldest searches of the game and standing whose pair came
    // first; false when none has two.
    bool NextPair(int& first, int& second, int& game) const;
    // The oldest search for the computer's game, when it began at or before
    // since; 0 otherwise.
    int NextForComputer(double since) const;
    // The oldest search, when it began before since; 0 otherwise.
    int OldestBefore(double since) const;

private:
    typedef std::pair<int, bool> Pool;          // game, struck
    struct Search {
        Pool pool;
        double since = 0;
        uint64_t order = 0;  // arrival
    };
    typedef std::set<std::pair<uint64_t, int>> Queue;  // (order, player)

    int computerGame = 0;
    uint64_t arrivals = 0;
    std::map<int, Search> byPlayer;
    std::map<Pool, Queue> byPool;               // (order, player)
    std::map<Pool, uint64_t> pairOrder;         // pools with a pair: when they got it
    std::set<std::pair<uint64_t, Pool>> pairs;  // (order, pool)
    std::set<std::pair<double, int>> byAge;     // (since, player)
};

#endif

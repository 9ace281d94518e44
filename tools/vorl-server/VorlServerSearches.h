#ifndef VORL_SERVER_SEARCHES_H
#define VORL_SERVER_SEARCHES_H

#include <stdint.h>

#include <map>
#include <set>
#include <utility>

/*
===============================================================================

    The quick-match searches of the players online, one per player, indexed
    by player, by game (in the order they came) and by age, so that each
    call costs a logarithmic number of steps whatever the number of
    searches. A game with two searches or more has a pair; the pairs come
    in the order their games got them, the searches for the computer's game
    in the order they came.

    Owned by the server, used on its loop thread only.

===============================================================================
*/

class CVorlServerSearches {
public:
    // Searches for this game may be matched with the computer (0: none).
    void SetComputerGame(int game) { computerGame = game; }
    // The player searches for a match of game (a search of his before ends).
    void Add(int player, int game, double now);
    // His search ends; false when he had none.
    bool Remove(int player);
    bool Has(int player) const { return byPlayer.count(player) != 0; }
    int GetCount() const { return (int)byPlayer.size(); }
    // Searches for the game.
    int CountFor(int game) const;

    // The two oldest searches of the game whose pair came first; false when
    // no game has two.
    bool NextPair(int& first, int& second, int& game) const;
    // The oldest search for the computer's game, when it began at or before
    // since; 0 otherwise.
    int NextForComputer(double since) const;
    // The oldest search, when it began before since; 0 otherwise.
    int OldestBefore(double since) const;

private:
    struct Search {
        int game = 0;
        double since = 0;
        uint64_t order = 0;  // arrival
    };
    typedef std::set<std::pair<uint64_t, int>> Queue;  // (order, player or game)

    int computerGame = 0;
    uint64_t arrivals = 0;
    std::map<int, Search> byPlayer;
    std::map<int, Queue> byGame;                // (order, player)
    std::map<int, uint64_t> pairOrder;          // games with a pair: when they got it
    Queue pairs;                                // (order, game)
    std::set<std::pair<double, int>> byAge;     // (since, player)
};

#endif

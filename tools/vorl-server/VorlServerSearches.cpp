#include "VorlServerSearches.h"

void CVorlServerSearches::Add(int player, int game, double now)
{
    Remove(player);
    Search& s = byPlayer[player];
    s.game = game;
    s.since = now;
    s.order = ++arrivals;
    Queue& q = byGame[game];
    q.insert(std::make_pair(s.order, player));
    if (q.size() == 2) {
        pairOrder[game] = s.order;
        pairs.insert(std::make_pair(s.order, game));
    }
    byAge.insert(std::make_pair(now, player));
}

bool CVorlServerSearches::Remove(int player)
{
    auto it = byPlayer.find(player);
    if (it == byPlayer.end()) return false;
    const Search s = it->second;
    byPlayer.erase(it);
    auto g = byGame.find(s.game);
    g->second.erase(std::make_pair(s.order, player));
    if (g->second.size() < 2) {
        auto p = pairOrder.find(s.game);
        if (p != pairOrder.end()) {
            pairs.erase(std::make_pair(p->second, s.game));
            pairOrder.erase(p);
        }
    }
    if (g->second.empty()) byGame.erase(g);
    byAge.erase(std::make_pair(s.since, player));
    return true;
}

int CVorlServerSearches::CountFor(int game) const
{
    auto g = byGame.find(game);
    return g == byGame.end() ? 0 : (int)g->second.size();
}

bool CVorlServerSearches::NextPair(int& first, int& second, int& game) const
{
    if (pairs.empty()) return false;
    game = pairs.begin()->second;
    const Queue& q = byGame.at(game);
    auto it = q.begin();
    first = it->second;
    second = (++it)->second;
    return true;
}

int CVorlServerSearches::NextForComputer(double since) const
{
    auto g = computerGame ? byGame.find(computerGame) : byGame.end();
    if (g == byGame.end()) return 0;
    const int player = g->second.begin()->second;
    return byPlayer.at(player).since <= since ? player : 0;
}

int CVorlServerSearches::OldestBefore(double since) const
{
    return !byAge.empty() && byAge.begin()->first < since ? byAge.begin()->second : 0;
}

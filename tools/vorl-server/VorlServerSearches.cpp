/*
 * Keeps the running searches in several indexes at once and answers which are to be matched next
 * or have waited longest. Add and Remove are the only calls that change the indexes and have to
 * keep them in step; the others read the front of one. Finding a pair does not end its searches:
 * the caller has to Remove them, or the same pair comes again.
 */
#include "VorlServerSearches.h"

void CVorlServerSearches::Add(int player, int game, double since, bool struck)
{
    Remove(player);
    Search& s = byPlayer[player];
    s.pool = Pool(game, struck);
    s.since = since;
    // Queues go by this number and not by since, so a player who searches again goes to the back.
    s.order = ++arrivals;
    Queue& q = byPool[s.pool];
    q.insert(std::make_pair(s.order, player));
    // Only the second arrival makes a pair; a third leaves the pool's place alone. If pool A gets
    // arrivals 1 and 4 and pool B gets 2 and 3, B's pair comes first.
    if (q.size() == 2) {
        pairOrder[s.pool] = s.order;
        pairs.insert(std::make_pair(s.order, s.pool));
    }
    byAge.insert(std::make_pair(since, player));
}

bool CVorlServerSearches::Remove(int player)
{
    auto it = byPlayer.find(player);
    if (it == byPlayer.end()) return false;
    const Search s = it->second;
    byPlayer.erase(it);
    auto g = byPool.find(s.pool);
    g->second.erase(std::make_pair(s.order, player));
    // Going from 3 searches to 2 keeps the pool's place among the pairs; going to 1 gives it up.
    if (g->second.size() < 2) {
        auto p = pairOrder.find(s.pool);
        if (p != pairOrder.end()) {
            pairs.erase(std::make_pair(p->second, s.pool));
            pairOrder.erase(p);
        }
    }
    // Empty queues are not kept, so a queue that is found has a front to read.
    if (g->second.empty()) byPool.erase(g);
    byAge.erase(std::make_pair(s.since, player));
    return true;
}

int CVorlServerSearches::CountFor(int game) const
{
    int count = 0;
    for (bool struck : {false, true}) {
        auto g = byPool.find(Pool(game, struck));
        if (g != byPool.end()) count += (int)g->second.size();
    }
    return count;
}

double CVorlServerSearches::SinceOf(int player) const
{
    auto it = byPlayer.find(player);
    return it == byPlayer.end() ? 0 : it->second.since;
}

bool CVorlServerSearches::NextPair(int& first, int& second, int& game) const
{
    if (pairs.empty()) return false;
    const Pool pool = pairs.begin()->second;
    game = pool.first;
    const Queue& q = byPool.at(pool);
    auto it = q.begin();
    first = it->second;
    second = (++it)->second;
    return true;
}

int CVorlServerSearches::NextForComputer(double since) const
{
    if (!computerGame) return 0;
    // The older of the oldest of each standing.
    int oldest = 0;
    uint64_t order = 0;
    for (bool struck : {false, true}) {
        auto g = byPool.find(Pool(computerGame, struck));
        if (g == byPool.end()) continue;
        const std::pair<uint64_t, int>& front = *g->second.begin();
        // Only the front of each queue is tried; one that began after since is passed over, and of
        // two that qualify the earlier arrival wins.
        if (byPlayer.at(front.second).since > since || (oldest && order < front.first)) continue;
        oldest = front.second;
        order = front.first;
    }
    return oldest;
}

int CVorlServerSearches::OldestBefore(double since) const
{
    // Strictly before, unlike NextForComputer, which also takes a search that began exactly at
    // since.
    return !byAge.empty() && byAge.begin()->first < since ? byAge.begin()->second : 0;
}

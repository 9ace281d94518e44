/*
 * The map owns the challenges; the two sets hold only keys made from their fields, so Add and
 * Remove must change all three together. A result of 0 means no challenger.
 */
#include "VorlServerChallenges.h"

#include <limits.h>

const CVorlServerChallenges::Challenge* CVorlServerChallenges::Find(int challenger) const
{
    auto it = byChallenger.find(challenger);
    return it == byChallenger.end() ? nullptr : &it->second;
}

void CVorlServerChallenges::Add(int challenger, int target, int game, double now)
{
    // Takes the old target and start time out of both sets. Overwriting the map entry alone would
    // leave their keys behind with no challenge to match.
    Remove(challenger);
    Challenge& c = byChallenger[challenger];
    c.target = target;
    c.game = game;
    c.since = now;
    byTarget.insert(std::make_pair(target, challenger));
    byAge.insert(std::make_pair(now, challenger));
}

bool CVorlServerChallenges::Remove(int challenger)
{
    auto it = byChallenger.find(challenger);
    if (it == byChallenger.end()) return false;
    byTarget.erase(std::make_pair(it->second.target, challenger));
    byAge.erase(std::make_pair(it->second.since, challenger));
    byChallenger.erase(it);
    return true;
}

int CVorlServerChallenges::FirstChallengerOf(int target) const
{
    // INT_MIN sorts before every real id, so this lands on the target's lowest challenger.
    auto it = byTarget.lower_bound(std::make_pair(target, INT_MIN));
    return it != byTarget.end() && it->first == target ? it->second : 0;
}

int CVorlServerChallenges::OldestBefore(double since) const
{
    return !byAge.empty() && byAge.begin()->first < since ? byAge.begin()->second : 0;
}

#ifndef VORL_SERVER_CHALLENGES_H
#define VORL_SERVER_CHALLENGES_H

#include <map>
#include <set>
#include <utility>

/*
===============================================================================

    The open challenges, one per challenger, indexed by challenger, by the
    player challenged and by age, so that each call costs a logarithmic
    number of steps whatever the number of challenges.

    Owned by the server, used on its loop thread only.

===============================================================================
*/

class CVorlServerChallenges {
public:
    struct Challenge {
        int target = 0;
        int game = 0;
        double since = 0;
    };

    // The challenger's open challenge, or null.
    const Challenge* Find(int challenger) const;
    // The challenger challenges target (a challenge of his before ends).
    void Add(int challenger, int target, int game, double now);
    // His challenge ends; false when he had none.
    bool Remove(int challenger);
    // The challenger of target with the lowest id; 0 when none.
    int FirstChallengerOf(int target) const;
    // The challenger of the oldest challenge, when it began before since; 0 otherwise.
    int OldestBefore(double since) const;
    int GetCount() const { return (int)byChallenger.size(); }

private:
    std::map<int, Challenge> byChallenger;
    std::set<std::pair<int, int>> byTarget;     // (target, challenger)
    std::set<std::pair<double, int>> byAge;     // (since, challenger)
};

#endif

#ifndef VORL_SERVER_PACE_H
#define VORL_SERVER_PACE_H

#include <algorithm>

/*
    At most a number of starts a minute, spread over the minute: a bucket
    that refills at that rate and holds a second's worth at most (and at
    least one start), so that a burst cannot take a whole minute's share at
    once. Times are seconds on one clock of the owner's; the owner locks.
*/
class CVorlServerPace {
public:
    // perMinute starts a minute (at least one), the bucket full at now.
    void Start(int perMinute, double now)
    {
        perSecond = std::max(1, perMinute) / 60.0;
        most = std::max(1.0, perSecond);
        tokens = most;
        at = now;
    }
    // Takes one start when there is one; else false, with the seconds until
    // the next in wait.
    bool Take(double now, double& wait)
    {
        tokens = std::min(most, tokens + (now - at) * perSecond);
        at = now;
        if (tokens >= 1) {
            tokens -= 1;
            return true;
        }
        wait = (1 - tokens) / perSecond;
        return false;
    }

private:
    double perSecond = 1.0 / 60, most = 1, tokens = 1, at = 0;
};

#endif

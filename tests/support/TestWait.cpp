/*
 * Polls a condition against a deadline on the monotonic clock, so setting the wall clock cannot
 * shorten or stretch a wait.
 */
#include "support/TestWait.h"

#include <time.h>
#include <unistd.h>

namespace TestWait {

double Now()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

bool Until(const std::function<bool()>& done, const std::function<void()>& step, double seconds)
{
    const double end = Now() + seconds;
    for (;;) {
        // Tested before the deadline, so a condition that already holds succeeds even with zero
        // seconds.
        if (done()) return true;
        if (Now() > end) return false;
        step();
    }
}

bool Until(const std::function<bool()>& done, double seconds)
{
    return Until(done, [] { usleep(1000); }, seconds);
}

}

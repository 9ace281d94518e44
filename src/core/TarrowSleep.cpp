/*
 * Waits with nanosleep, which writes back the unslept time so an interrupting signal cannot
 * shorten the wait.
 */
#include "core/TarrowSleep.h"

#include <errno.h>
#include <time.h>

void TE_Sleep(int milliseconds)
{
    if (milliseconds <= 0) return;
    timespec left;
    left.tv_sec = milliseconds / 1000;
    left.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

/*
 * Wraps one static pthread mutex with a per-thread flag, so Enter and Leave can refuse misuse
 * before touching the mutex.
 */
#include "core/TarrowCriticalSection.h"

#include <pthread.h>
#include <stdio.h>

namespace {

pthread_mutex_t processLock = PTHREAD_MUTEX_INITIALIZER;
thread_local bool held = false;   // this thread holds processLock

}  // namespace

TarrowResult CTarrowCriticalSection::Enter()
{
    // Locking a default mutex twice from one thread could block forever. The flag is thread-local,
    // so reading it needs no lock.
    if (held) {
        fprintf(stderr, "CTarrowCriticalSection::Enter: already held by this thread\n");
        return TARROW_ERR_PLATFORM;
    }
    pthread_mutex_lock(&processLock);
    held = true;
    return TARROW_OK;
}

TarrowResult CTarrowCriticalSection::Leave()
{
    if (!held) {
        fprintf(stderr, "CTarrowCriticalSection::Leave: not held by this thread\n");
        return TARROW_ERR_PLATFORM;
    }
    held = false;
    pthread_mutex_unlock(&processLock);
    return TARROW_OK;
}

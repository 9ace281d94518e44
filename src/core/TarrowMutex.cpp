/*
 * Wraps a pthread mutex whose misuse is reported instead of deadlocking. Lock and Unlock turn a
 * pthread error into a printed line and a result code, so a caller must check Lock before touching
 * guarded data.
 */
#include "core/TarrowMutex.h"

#include <stdio.h>
#include <string.h>

CTarrowMutex::CTarrowMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // A default mutex need not detect relocking or a foreign unlock.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

CTarrowMutex::~CTarrowMutex()
{
    pthread_mutex_destroy(&mutex);
}

TarrowResult CTarrowMutex::Lock()
{
    int error = pthread_mutex_lock(&mutex);
    if (error == 0) return TARROW_OK;
    fprintf(stderr, "CTarrowMutex::Lock: %s\n", strerror(error));
    return TARROW_ERR_PLATFORM;
}

TarrowResult CTarrowMutex::Unlock()
{
    int error = pthread_mutex_unlock(&mutex);
    if (error == 0) return TARROW_OK;
    fprintf(stderr, "CTarrowMutex::Unlock: %s\n", strerror(error));
    return TARROW_ERR_PLATFORM;
}

#ifndef TARROW_CORE_TARROWMUTEX_H
#define TARROW_CORE_TARROWMUTEX_H

#include <pthread.h>

#include "core/TarrowTypes.h"

// Error-checking mutex. Not re-entrant: locking it again from the thread
// that holds it, or unlocking it from another thread, is refused with 9
// and a line on the standard error stream.
class CTarrowMutex {
public:
    CTarrowMutex();
    virtual ~CTarrowMutex();

    TarrowResult Lock();
    TarrowResult Unlock();

private:
    CTarrowMutex(const CTarrowMutex&) = delete;
    CTarrowMutex& operator=(const CTarrowMutex&) = delete;

    pthread_mutex_t mutex;
};

#endif

#ifndef TARROW_CORE_TARROWCRITICALSECTION_H
#define TARROW_CORE_TARROWCRITICALSECTION_H

#include "core/TarrowTypes.h"

// The one process-wide lock: every instance enters the same mutex, so two
// objects exclude each other. Not re-entrant: entering again from the
// thread that holds it, or leaving without holding it, is refused with 9
// and a line on the standard error stream.
class CTarrowCriticalSection {
public:
    CTarrowCriticalSection() {}
    virtual ~CTarrowCriticalSection() {}

    TarrowResult Enter();
    TarrowResult Leave();
};

#endif

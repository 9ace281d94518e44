#ifndef TARROW_CORE_TARROWRUNNABLE_H
#define TARROW_CORE_TARROWRUNNABLE_H

#include "core/TarrowID.h"

// An object updated once per frame on the main thread with the frame step in
// seconds, while registered with the application (AddRunnable). With
// runWhenInactive set it is also updated while the application is inactive.
class ITarrowRunnable : public CTarrowID {
public:
    ITarrowRunnable() : runWhenInactive(0) {}
    ~ITarrowRunnable() override {}

    virtual void Update(float step) = 0;

    int runWhenInactive;
};

#endif

#ifndef TARROW_TARROWSOUND_ITARROWSOUNDNOTIFYHANDLER_H
#define TARROW_TARROWSOUND_ITARROWSOUNDNOTIFYHANDLER_H

#include "core/TarrowPtrList.h"
#include "core/TarrowTypes.h"

class CTarrowSoundEngine;
class ITarrowSoundNotifyTarget;

enum {
    TARROW_NOTIFY_POSITION = 0,   // the position passed the record's mark
    TARROW_NOTIFY_STOPPED = 1,
    TARROW_NOTIFY_STARTED = 2
};

// One registered notification.
struct TarrowSoundNotification {
    uint32_t kind;
    int id;
    ITarrowSoundNotifyTarget* target;
    uint32_t lastPosition;   // position at the previous dispatch
    uint32_t mark;           // byte position a kind-0 record waits for
    int userData;
};

// Owner of notification records. The list is changed under the engine's
// lock, so the mixing thread may dispatch while the main thread adds.
class ITarrowSoundNotifyHandler {
public:
    ITarrowSoundNotifyHandler() : engine(nullptr) {}
    virtual ~ITarrowSoundNotifyHandler();

    virtual TarrowResult Poll() = 0;

    // The record's id (from the engine's counter), or -1 without memory.
    int AddNotify(CTarrowSoundEngine* engine, ITarrowSoundNotifyTarget* target, uint32_t kind, uint32_t mark,
                  int userData);
    // Removes the first record of that target.
    void RemoveNotify(ITarrowSoundNotifyTarget* target);
    void ClearNotifies();
    TarrowResult DispatchNotify(uint32_t kind, uint32_t position);

    int GetNotifyCount() const { return notifications.count; }

    CTarrowSoundEngine* engine;
    CTarrowPtrList notifications;   // of TarrowSoundNotification, owned
};

#endif

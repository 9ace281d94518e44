#ifndef TARROW_TARROWSOUND_ITARROWSOUNDNOTIFYTARGET_H
#define TARROW_TARROWSOUND_ITARROWSOUNDNOTIFYTARGET_H

#include "core/TarrowTypes.h"

class CTarrowSoundBuffer;

// Receiver of a voice's notifications. OnNotify runs on the mixing thread
// while the engine's lock is held: it must not register or remove voices or
// notification buffers, nor pause the engine.
class ITarrowSoundNotifyTarget {
public:
    virtual ~ITarrowSoundNotifyTarget() {}

    // kind: 0 position mark passed, 1 stopped, 2 started.
    virtual void OnNotify(CTarrowSoundBuffer* buffer, uint32_t kind, int id, uint32_t position, int userData) = 0;
};

#endif

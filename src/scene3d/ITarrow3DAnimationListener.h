#ifndef TARROW_SCENE3D_ITARROW3DANIMATIONLISTENER_H
#define TARROW_SCENE3D_ITARROW3DANIMATIONLISTENER_H

#include <stdint.h>

class CTarrow3DAnimator;

// Told once when an animator's playhead reaches an event's time.
class ITarrow3DAnimationListener {
public:
    virtual ~ITarrow3DAnimationListener() {}
    // flags without bit 31; the trailing argument is 0.
    virtual void OnAnimationEvent(CTarrow3DAnimator* animator, uint32_t flags, uint32_t time, uint32_t value,
                                  int reserved) = 0;
};

#endif

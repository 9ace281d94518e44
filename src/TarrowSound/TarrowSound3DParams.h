#ifndef TARROW_TARROWSOUND_TARROWSOUND3DPARAMS_H
#define TARROW_TARROWSOUND_TARROWSOUND3DPARAMS_H

#include "core/TarrowVector3.h"

// Placement of a 3D voice relative to the listener, who sits at the origin
// facing along z. The cone values and the orientation are kept but not mixed.
struct TarrowSound3DParams {
    float minDistance;      // full level up to here; each further minDistance halves it
    float maxDistance;      // no further attenuation beyond
    float dopplerFactor;
    int coneInside;         // 360
    int coneOutside;        // 360
    int coneOutsideVolume;  // 0
    CTarrowVector3 position;
    CTarrowVector3 velocity;
    CTarrowVector3 orientation;   // 0, 0, 1
};

#endif

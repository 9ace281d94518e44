#ifndef TARROW_SCENE3D_TARROW3DLIGHT_H
#define TARROW_SCENE3D_TARROW3DLIGHT_H

#include <stdint.h>
#include "core/TarrowID.h"
#include "core/TarrowTypes.h"
#include "core/TarrowVector3.h"
#include "graphics/TarrowColor.h"

class CTarrowFile;

enum {
    TARROW_LIGHT_POINT = 1,
    TARROW_LIGHT_SPOT = 2,
    TARROW_LIGHT_DIRECTIONAL = 3
};

// A point, spot or directional light, kept by the scene as data. The
// destructor frees nothing but the name.
class CTarrow3DLight : public CTarrowID {
public:
    int32_t kind;                 // TARROW_LIGHT_*, directional by default
    CTarrowColor firstColour;     // (1, 1, 1, 1)
    CTarrowColor secondColour;    // (1, 1, 1, 1)
    CTarrowColor thirdColour;     // (0, 0, 0, 1); neither stored nor copied
    CTarrowVector3 position;      // (0, 0, 0): point and spot lights
    CTarrowVector3 direction;     // (0, 0, 1): spot and directional lights
    float range;                  // 5000: point and spot lights
    float spotValue1;             // 0.1
    float spotValue2;             // 1.0

    CTarrow3DLight();
    static CTarrow3DLight* New();

    void SetPoint(const CTarrowVector3& position, const CTarrowColor& first, const CTarrowColor& second, float range);
    void SetSpot(const CTarrowVector3& position, const CTarrowVector3& direction, const CTarrowColor& first,
                 const CTarrowColor& second, float spotValue1, float spotValue2, float range);
    // Keeps the range.
    void SetDirectional(const CTarrowVector3& direction, const CTarrowColor& first, const CTarrowColor& second);
    void CopyFrom(const CTarrow3DLight* other);

    // The "LIG0" / "LIG1" / "LIG2" chunk. 3 when a write fails.
    TarrowResult Write(CTarrowFile* file);
    // 4 for a foreign tag or a short chunk. An unknown kind character reads a
    // directional light without its direction.
    TarrowResult Read(CTarrowFile* file);
};

#endif

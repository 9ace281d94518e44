#ifndef TARROW_SCENE3D_TARROW3DMATERIAL_H
#define TARROW_SCENE3D_TARROW3DMATERIAL_H

#include <stdint.h>
#include "core/TarrowID.h"
#include "core/TarrowTypes.h"
#include "graphics/TarrowColor.h"

class CTarrow3DDevice;
class CTarrowFile;
class CTarrowSurface;

// How a face mesh is shaded: four colours, a shininess and up to four
// textures with two per-stage values each. The diffuse colour is what the
// device's lit programs draw; its alpha below 1 turns blending on. Textures
// belong to the scene. The destructor frees nothing but the name.
class CTarrow3DMaterial : public CTarrowID {
public:
    CTarrowColor diffuse;        // (1, 1, 1, 1)
    CTarrowColor ambient;        // (0.2, 0.2, 0.2, 0.2)
    CTarrowColor specular;       // (1, 1, 1, 0)
    CTarrowColor emissive;       // (0, 0, 0, 0)
    float shininess;             // 1500
    CTarrowSurface* textures[4];
    int32_t stageOp[4];          // 0
    int32_t stageCoordSet[4];    // 0, 1, 2, 3

    CTarrow3DMaterial();
    static CTarrow3DMaterial* New();

    void SetTexture(int stage, CTarrowSurface* surface);   // stages 0..3
    // Sets the device's material, blending and the four stages. 2 without device.
    TarrowResult Apply(CTarrow3DDevice* device);
    // Name, colours, shininess and textures; not the stage values.
    void CopyFrom(const CTarrow3DMaterial* other);

    // The "MAT1" chunk (stages 0..2). 3 when a write fails.
    TarrowResult Write(CTarrowFile* file);
    // Reads a "MAT" chunk; non-empty texture names are handed out. 4 for a
    // foreign tag or a short chunk.
    TarrowResult Read(CTarrowFile* file, CTarrowString& name0, CTarrowString& name1, CTarrowString& name2);
};

#endif

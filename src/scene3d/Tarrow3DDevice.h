#ifndef TARROW_SCENE3D_TARROW3DDEVICE_H
#define TARROW_SCENE3D_TARROW3DDEVICE_H

#include <stdint.h>
#include "graphics/Tarrow3DDeviceMode.h"

// The render device of the 3D scene module. Vertex buffers read its mode flags.
class CTarrow3DDevice : public ITarrow3DDeviceMode {
public:
    uint32_t flags;   // TARROW_3D_*

    CTarrow3DDevice() : flags(0) {}
    virtual ~CTarrow3DDevice() {}

    uint32_t GetFlags() const override { return flags; }
};

#endif

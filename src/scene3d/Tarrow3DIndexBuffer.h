#ifndef TARROW_SCENE3D_TARROW3DINDEXBUFFER_H
#define TARROW_SCENE3D_TARROW3DINDEXBUFFER_H

#include <stdint.h>
#include "graphics/Tarrow3DIndexData.h"

class CTarrow3DDevice;

// Vertex indices of one mesh, kept in memory and mirrored to an OpenGL element
// array buffer. The destructor frees nothing: owners release the data and the
// GL buffer first.
class CTarrow3DIndexBuffer : public CTarrow3DIndexData {
public:
    CTarrow3DDevice* owner;

    CTarrow3DIndexBuffer() : owner(nullptr) {}
    ~CTarrow3DIndexBuffer() override {}
};

#endif

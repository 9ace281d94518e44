#ifndef TARROW_SCENE3D_TARROW3DINDEXBUFFER_H
#define TARROW_SCENE3D_TARROW3DINDEXBUFFER_H

#include <stdint.h>
#include "core/TarrowID.h"

class CTarrow3DDevice;

// Vertex indices of one mesh, kept in memory and mirrored to an OpenGL element
// array buffer. The id is the buffer's name in scene files. The destructor frees
// nothing: owners release the data and the GL buffer first.
class CTarrow3DIndexBuffer : public CTarrowID {
public:
    int32_t indexType;    // -1 none, 0 16-bit indices, 1 32-bit indices
    uint8_t* data;        // owned, byteSize bytes
    int32_t indexCount;
    int32_t byteSize;     // indexCount x 2 or x 4
    CTarrow3DDevice* owner;
    uint32_t glTarget;    // GL_ELEMENT_ARRAY_BUFFER
    uint32_t glBuffer;    // 0 when none

    CTarrow3DIndexBuffer();
    ~CTarrow3DIndexBuffer() override {}

    uint8_t* GetData() const { return data; }
    // Binds the buffer, uploads byteSize bytes of data (GL_STATIC_DRAW), binds 0.
    void Upload();
};

#endif

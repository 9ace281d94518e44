#ifndef TARROW_GRAPHICS_TARROW3DINDEXDATA_H
#define TARROW_GRAPHICS_TARROW3DINDEXDATA_H

#include <stdint.h>
#include "core/TarrowID.h"

// The indices of one mesh in memory, mirrored to an OpenGL element array
// buffer: the part of the 3D module's index buffer that vertex buffers read
// (normals are computed from it). The id is the buffer's name in scene files.
// Frees nothing: the index buffer that derives from it releases the data.
class CTarrow3DIndexData : public CTarrowID {
public:
    int32_t indexType;    // -1 none, 0 16-bit indices, 1 32-bit indices
    uint8_t* data;        // byteSize bytes, owned by the index buffer
    int32_t indexCount;
    int32_t byteSize;     // indexCount x 2 or x 4
    uint32_t glTarget;    // GL_ELEMENT_ARRAY_BUFFER
    uint32_t glBuffer;    // 0 when none

    CTarrow3DIndexData();
    ~CTarrow3DIndexData() override {}

    uint8_t* GetData() const { return data; }
    // GL_UNSIGNED_SHORT for 16-bit indices, else GL_UNSIGNED_INT.
    uint32_t GetGLType() const;
    void Bind();
    // Binds the buffer, uploads byteSize bytes of data (GL_STATIC_DRAW), binds 0.
    void Upload();
};

#endif

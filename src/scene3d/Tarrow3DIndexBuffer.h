#ifndef TARROW_SCENE3D_TARROW3DINDEXBUFFER_H
#define TARROW_SCENE3D_TARROW3DINDEXBUFFER_H

#include <stdint.h>
#include "core/TarrowTypes.h"
#include "graphics/Tarrow3DIndexData.h"

class CTarrow3DDevice;
class CTarrowFile;

// Vertex indices of one mesh, kept in memory and mirrored to an OpenGL element
// array buffer (the fields and GL calls are CTarrow3DIndexData's). The id is
// the buffer's name in scene files. The destructor frees nothing: owners call
// Release first.
class CTarrow3DIndexBuffer : public CTarrow3DIndexData {
public:
    CTarrow3DDevice* owner;   // not owned, not used by the buffer

    CTarrow3DIndexBuffer() : owner(nullptr) {}
    ~CTarrow3DIndexBuffer() override {}
    static CTarrow3DIndexBuffer* New();

    // count indices of type 0 (16-bit) or 1 (32-bit), copied from data or zero;
    // uploaded. 2 for count 0 (nothing changed) or another type (left empty),
    // 7 out of memory.
    TarrowResult Create(CTarrow3DDevice* owner, const void* data, uint32_t count, int type);
    // Frees the GL buffer and the data; type -1, count, size and owner 0.
    void Release();

    // The "IND0" / "IND1" chunk. 3 when empty or a write fails.
    TarrowResult Write(CTarrowFile* file);
    // 4 for a foreign tag, a short chunk or a size beyond the data, 11 for an
    // unknown index width, else Create's result. Bytes past the last whole
    // index are passed over.
    TarrowResult Read(CTarrow3DDevice* owner, CTarrowFile* file);
};

#endif

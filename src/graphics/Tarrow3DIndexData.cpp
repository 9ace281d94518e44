/*
 * Pairs a mesh's index array with its OpenGL element array buffer: Bind selects the buffer, and
 * Upload replaces its whole storage with the bytes in memory.
 */
#include "graphics/Tarrow3DIndexData.h"

#include <GLES2/gl2.h>

#include "graphics/TarrowGraphicsExt_GLES2.h"

CTarrow3DIndexData::CTarrow3DIndexData()
    : indexType(-1), data(nullptr), indexCount(0), byteSize(0), glTarget(GL_ELEMENT_ARRAY_BUFFER), glBuffer(0)
{
}

uint32_t CTarrow3DIndexData::GetGLType() const
{
    // An index type of -1 also ends up as the 32-bit type.
    return indexType == 0 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
}

void CTarrow3DIndexData::Bind()
{
    CTarrowGraphicsExt_GLES2::InvalidateCurrentState();
    glBindBuffer(glTarget, glBuffer);
}

void CTarrow3DIndexData::Upload()
{
    CTarrowGraphicsExt_GLES2::InvalidateCurrentState();
    glBindBuffer(glTarget, glBuffer);
    glBufferData(glTarget, byteSize, data, GL_STATIC_DRAW);
    glBindBuffer(glTarget, 0);
}

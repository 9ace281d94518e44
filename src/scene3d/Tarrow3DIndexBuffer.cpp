#include "scene3d/Tarrow3DIndexBuffer.h"

#include <GLES2/gl2.h>

CTarrow3DIndexBuffer::CTarrow3DIndexBuffer()
    : indexType(-1), data(nullptr), indexCount(0), byteSize(0), owner(nullptr),
      glTarget(GL_ELEMENT_ARRAY_BUFFER), glBuffer(0)
{
}

void CTarrow3DIndexBuffer::Upload()
{
    glBindBuffer(glTarget, glBuffer);
    glBufferData(glTarget, byteSize, data, GL_STATIC_DRAW);
    glBindBuffer(glTarget, 0);
}

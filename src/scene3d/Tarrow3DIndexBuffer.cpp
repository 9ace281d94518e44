/*
 * Holds index data in memory, copies it to a GL element buffer and moves it to and from scene
 * chunks. Create and Read both go through Release first, so old storage is never leaked. Creating,
 * releasing and uploading issue GL calls and need a current context.
 */
#include "scene3d/Tarrow3DIndexBuffer.h"

#include <new>
#include <string.h>
#include <GLES2/gl2.h>

#include "core/TarrowFile.h"
#include "scene3d/Tarrow3DChunkIO.h"

CTarrow3DIndexBuffer* CTarrow3DIndexBuffer::New()
{
    return new (std::nothrow) CTarrow3DIndexBuffer();
}

// The source must not point into this buffer's own data, which Release frees before the copy.
TarrowResult CTarrow3DIndexBuffer::Create(CTarrow3DDevice* newOwner, const void* source, uint32_t count, int type)
{
    if (count == 0) return TARROW_ERR_ARGUMENT;
    Release();
    if (type != 0 && type != 1) return TARROW_ERR_ARGUMENT;
    // The product is formed in 64 bits: 0x80000000 indices of 2 bytes would wrap to 0 in 32 bits
    // and pass the limit below.
    uint64_t size = (uint64_t)count * (type == 0 ? 2 : 4);
    if (size > INT32_MAX) return TARROW_ERR_MEMORY;
    owner = newOwner;
    data = new (std::nothrow) uint8_t[size];
    if (!data) return TARROW_ERR_MEMORY;
    byteSize = (int32_t)size;
    indexType = type;
    indexCount = (int32_t)count;
    glGenBuffers(1, &glBuffer);
    if (source) memcpy(data, source, size);
    else memset(data, 0, size);
    Upload();
    return TARROW_OK;
}

void CTarrow3DIndexBuffer::Release()
{
    if (glBuffer) glDeleteBuffers(1, &glBuffer);
    glBuffer = 0;
    delete[] data;
    data = nullptr;
    byteSize = 0;
    indexCount = 0;
    owner = nullptr;
    indexType = -1;
}

TarrowResult CTarrow3DIndexBuffer::Write(CTarrowFile* file)
{
    if (!file || indexCount == 0 || !data) return TARROW_ERR_EMPTY;
    CTarrow3DChunkWriter out(file);
    out.Raw(indexType == 1 ? "IND1" : "IND0", 4);
    out.Name(this);
    out.U32((uint32_t)byteSize);
    out.Raw(data, (uint32_t)byteSize);
    Upload();
    return out.Result();
}

TarrowResult CTarrow3DIndexBuffer::Read(CTarrow3DDevice* newOwner, CTarrowFile* file)
{
    if (!file) return TARROW_ERR_ARGUMENT;
    CTarrow3DChunkReader in(file);
    char width;
    if (!in.Tag("IND", &width)) return TARROW_ERR_FORMAT;
    // A foreign tag has left the old indices intact; from here on a failure leaves the buffer
    // empty.
    Release();
    CTarrowString name;
    uint32_t size = 0;
    if (!in.Name(name) || !in.U32(size)) return TARROW_ERR_FORMAT;
    SetID(name);
    if (width != '0' && width != '1') return TARROW_ERR_BAD_FORMAT;
    if (size > in.Remaining()) return TARROW_ERR_FORMAT;
    uint32_t bytesPerIndex = width == '0' ? 2 : 4;
    // A size of 7 with 16-bit indices gives 3 indices and 6 bytes, and the Skip below passes the
    // last byte. A size too small for one index becomes count 0, which Create refuses.
    TarrowResult result = Create(newOwner, nullptr, size / bytesPerIndex, width - '0');
    if (result != TARROW_OK) return result;
    if (!in.Raw(data, (uint32_t)byteSize) || !in.Skip(size - (uint32_t)byteSize)) {
        Release();
        return TARROW_ERR_FORMAT;
    }
    Upload();
    return TARROW_OK;
}

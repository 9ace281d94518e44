#ifndef TARROW_SCENE3D_TARROW3DCHUNKIO_H
#define TARROW_SCENE3D_TARROW3DCHUNKIO_H

#include <stdint.h>
#include "core/TarrowTypes.h"

class CTarrowColor;
class CTarrowFile;
class CTarrowID;
class CTarrowMatrix4;
class CTarrowString;
class CTarrowVector3;

// Longest name a scene file holds, without its 0 byte.
const int TARROW_3D_MAX_NAME = 511;

// Matrix block: the rotation rows (elements 0-2, 4-6, 8-10) and then the
// translation (elements 3, 7, 11); 48 bytes. Returns the bytes written.
int TE_WriteMatrix(CTarrowFile* file, const CTarrowMatrix4& matrix);
// Identity first, then the same twelve elements. Returns the bytes read.
int TE_ReadMatrix(CTarrowFile* file, CTarrowMatrix4& matrix);

// Little-endian fields of a scene-file chunk, written in order. The first
// short write sets `failed`; `bytes` counts what was written.
class CTarrow3DChunkWriter {
public:
    CTarrowFile* file;
    uint32_t bytes;
    bool failed;

    explicit CTarrow3DChunkWriter(CTarrowFile* f) : file(f), bytes(0), failed(false) {}

    void Raw(const void* data, uint32_t size);
    void U32(uint32_t v);
    void Float(float v);
    void Vec3(const CTarrowVector3& v);
    void Color(const CTarrowColor& c);
    void Matrix(const CTarrowMatrix4& m);
    // The object's name as 8-bit text (at most 511 characters) and a 0; a lone 0 for null.
    void Name(const CTarrowID* object);
    void Text(const CTarrowString& text);
    // 1, or 3 after a short write.
    TarrowResult Result() const { return failed ? TARROW_ERR_EMPTY : TARROW_OK; }
};

// Fields of a chunk, read in order. The first short read sets `failed`; the
// fields not delivered are left as they were.
class CTarrow3DChunkReader {
public:
    CTarrowFile* file;
    bool failed;

    explicit CTarrow3DChunkReader(CTarrowFile* f) : file(f), failed(false) {}

    // The 4-byte tag; false when it is short or its first three bytes differ from prefix.
    bool Tag(const char* prefix, char* fourth);
    bool Raw(void* data, uint32_t size);
    bool U32(uint32_t& v);
    bool Float(float& v);
    bool Vec3(CTarrowVector3& v);
    bool Color(CTarrowColor& c);
    bool Matrix(CTarrowMatrix4& m);
    // Up to and including a 0 byte, at most 512 bytes; 512 bytes without a 0
    // give their first 511. Running out of data before either is a short read.
    bool Name(CTarrowString& out);
    // Passes over n bytes; a short read when fewer are left.
    bool Skip(uint32_t n);
    // Bytes left after the position.
    uint32_t Remaining() const;
    // 1, or 4 after a short read.
    TarrowResult Result() const { return failed ? TARROW_ERR_FORMAT : TARROW_OK; }
};

#endif

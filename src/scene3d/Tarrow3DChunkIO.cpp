/*
 * Turns numbers, matrices and names into the little-endian byte stream of scene files and back.
 * The writer's methods all end in its Raw, while the reader's matrix and name go through free
 * functions, so those two test the failure flag themselves. Once the flag is set, later calls do
 * nothing, which lets callers run through a whole chunk and check once at the end.
 */
#include "scene3d/Tarrow3DChunkIO.h"

#include <string.h>

#include "core/TarrowFile.h"
#include "core/TarrowID.h"
#include "core/TarrowString.h"
#include "core/TarrowVector3.h"
#include "graphics/TarrowColor.h"
#include "graphics/TarrowMatrix4.h"

namespace {

// Position in the file to matrix element: entry 9 is 3, so the tenth float is the x translation.
// The last row is not stored.
const int kMatrixElements[12] = { 0, 1, 2, 4, 5, 6, 8, 9, 10, 3, 7, 11 };

}  // namespace

int TE_WriteMatrix(CTarrowFile* file, const CTarrowMatrix4& matrix)
{
    CTarrow3DChunkWriter out(file);
    out.Matrix(matrix);
    return (int)out.bytes;
}

int TE_ReadMatrix(CTarrowFile* file, CTarrowMatrix4& matrix)
{
    // Supplies the row that is not stored. A short read still changes the matrix: after 20 bytes,
    // five elements come from the file and the rest are identity.
    matrix.SetIdentity();
    int bytes = 0;
    for (int i = 0; i < 12; i++) {
        uint8_t b[4];
        if (file->Read(b, 4) != 4) return bytes;
        uint32_t v = TE_ReadU32LE(b);
        memcpy(&matrix.m[kMatrixElements[i]], &v, 4);
        bytes += 4;
    }
    return bytes;
}

void CTarrow3DChunkWriter::Raw(const void* data, uint32_t size)
{
    if (failed || size == 0) return;
    // The file takes an int size, so larger values are refused before the cast. A partial write is
    // not added to bytes.
    if (size > INT32_MAX || file->Write(data, (int)size) != (int)size) {
        failed = true;
        return;
    }
    bytes += size;
}

void CTarrow3DChunkWriter::U32(uint32_t v)
{
    uint8_t b[4];
    TE_WriteU32LE(b, v);
    Raw(b, 4);
}

void CTarrow3DChunkWriter::Float(float v)
{
    uint32_t bits;
    // Copies the bit pattern: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
    memcpy(&bits, &v, 4);
    U32(bits);
}

void CTarrow3DChunkWriter::Vec3(const CTarrowVector3& v)
{
    Float(v.x);
    Float(v.y);
    Float(v.z);
}

void CTarrow3DChunkWriter::Color(const CTarrowColor& c)
{
    Float(c.r);
    Float(c.g);
    Float(c.b);
    Float(c.a);
}

void CTarrow3DChunkWriter::Matrix(const CTarrowMatrix4& m)
{
    for (int i = 0; i < 12; i++) Float(m.m[kMatrixElements[i]]);
}

void CTarrow3DChunkWriter::Text(const CTarrowString& text)
{
    char name[TARROW_3D_MAX_NAME + 1];
    int length = text.GetLength();
    // A 600-character name is cut to 511, so with its 0 it fills the 512 bytes that the reader
    // accepts.
    if (length > TARROW_3D_MAX_NAME) length = TARROW_3D_MAX_NAME;
    for (int i = 0; i < length; i++) name[i] = (char)text[i];
    name[length] = 0;
    Raw(name, (uint32_t)length + 1);
}

void CTarrow3DChunkWriter::Name(const CTarrowID* object)
{
    if (object) {
        Text(object->GetID());
    } else {
        Raw("", 1);
    }
}

bool CTarrow3DChunkReader::Raw(void* data, uint32_t size)
{
    if (failed) return false;
    if (size == 0) return true;
    if (size > INT32_MAX || file->Read(data, (int)size) != (int)size) failed = true;
    return !failed;
}

bool CTarrow3DChunkReader::Tag(const char* prefix, char* fourth)
{
    char tag[4];
    // A wrong prefix returns false without setting failed, although four bytes are consumed, so
    // callers must test this result.
    if (!Raw(tag, 4) || memcmp(tag, prefix, 3) != 0) return false;
    if (fourth) *fourth = tag[3];
    return true;
}

bool CTarrow3DChunkReader::U32(uint32_t& v)
{
    uint8_t b[4];
    if (!Raw(b, 4)) return false;
    v = TE_ReadU32LE(b);
    return true;
}

bool CTarrow3DChunkReader::Float(float& v)
{
    uint32_t bits;
    if (!U32(bits)) return false;
    memcpy(&v, &bits, 4);
    return true;
}

bool CTarrow3DChunkReader::Vec3(CTarrowVector3& v)
{
    return Float(v.x) && Float(v.y) && Float(v.z);
}

bool CTarrow3DChunkReader::Color(CTarrowColor& c)
{
    return Float(c.r) && Float(c.g) && Float(c.b) && Float(c.a);
}

bool CTarrow3DChunkReader::Matrix(CTarrowMatrix4& m)
{
    if (failed) return false;
    if (TE_ReadMatrix(file, m) != 48) failed = true;
    return !failed;
}

bool CTarrow3DChunkReader::Name(CTarrowString& out)
{
    if (failed) return false;
    // Read into a local first, so out keeps its text after a short read.
    CTarrowString name;
    if (!TE_ReadName(file, name)) failed = true;
    else out = name;
    return !failed;
}

uint32_t CTarrow3DChunkReader::Remaining() const
{
    // 64-bit arithmetic, and a position beyond the end counts as nothing left.
    int64_t left = (int64_t)file->GetSize() - (int64_t)file->Tell();
    return left > 0 ? (uint32_t)left : 0;
}

bool CTarrow3DChunkReader::Skip(uint32_t n)
{
    if (failed) return false;
    if (n > Remaining()) {
        failed = true;
        return false;
    }
    file->Seek((int)n, 2);
    return true;
}

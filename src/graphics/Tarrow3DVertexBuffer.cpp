/*
 * Keeps an array of vertices in step with an OpenGL copy, and loads, saves, edits and converts it.
 * New contents arrive through Create, in which file loading, copying and format conversion all
 * end; edits change the bytes in memory and then send the whole array again through Upload. The
 * lock flags steer this: while bit 0 is set Upload does nothing, and scaling, moving, rotating and
 * computing normals return at once. Saving, copying, morphing and fixed-point conversion set that
 * bit on the buffers they read.
 */
#include "graphics/Tarrow3DVertexBuffer.h"

#include <math.h>
#include <new>
#include <string.h>
#include <GLES2/gl2.h>

#include "core/TarrowString.h"
#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "graphics/TarrowMatrix4.h"
#include "graphics/Tarrow3DIndexData.h"

#include "core/TarrowFile.h"
#include "core/TarrowPtrList.h"

namespace {

// Longest name or index-name text of a record, without its 0 byte.
const int MAX_NAME_CHARS = 511;

bool IsFixed(int format) { return format >= 100 && format <= 104; }

bool HasNormal(int format)
{
    // Where a format has a normal, it starts at byte 12, right after x, y and z. ComputeNormals
    // and Rotate rely on this.
    return format == 2 || (format >= 7 && format <= 10);
}

int UVSets(int format)
{
    switch (format) {
    case 0: case 3: case 7: return 1;
    case 4: case 8: return 2;
    case 5: case 9: return 3;
    case 6: case 10: return 4;
    default: return 0;
    }
}

// int(0.5 + v x 256), saturated to the int32 range.
int32_t ToFixed(float v)
{
    // 1.5 becomes 384.5 here and is stored as 384.
    float f = 0.5f + v * 256.0f;
    // NaN alone differs from itself and becomes 0. The two bounds below catch values whose
    // conversion to int32 would be undefined; 2147483520 is the largest float below 2^31.
    if (!(f == f)) return 0;
    if (f >= 2147483520.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return (int32_t)f;
}

float LoadFloat(const uint8_t* p)
{
    // Vertex arrays are plain bytes, so values pass through memcpy, which needs no alignment and
    // breaks no aliasing rule.
    float v;
    memcpy(&v, p, 4);
    return v;
}

void StoreFloat(uint8_t* p, float v) { memcpy(p, &v, 4); }

int32_t LoadInt(const uint8_t* p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

void StoreInt(uint8_t* p, int32_t v) { memcpy(p, &v, 4); }

// Divides by the length unless it is near zero.
void Normalize(float v[3])
{
    float len = sqrtf(v[1] * v[1] + v[0] * v[0] + v[2] * v[2]);
    // A vector this short has no usable direction. Leaving it as it is avoids a division by zero.
    if (len > -0.0001f && len < 0.0001f) return;
    float s = 1.0f / len;
    v[0] *= s;
    v[1] *= s;
    v[2] *= s;
}

bool ReadU32(CTarrowFile* file, uint32_t* out)
{
    // Assembled lowest byte first, so the value does not depend on the host's byte order.
    uint8_t b[4];
    if (file->Read(b, 4) != 4) return false;
    *out = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    return true;
}

bool WriteU32(CTarrowFile* file, uint32_t v)
{
    uint8_t b[4] = { (uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24) };
    return file->Write(b, 4) == 4;
}

bool ReadBytes(CTarrowFile* file, uint8_t* out, uint32_t n)
{
    while (n > 0) {
        // The length handed to Read is an int, so larger counts go through in pieces of at most
        // 2^30 bytes. After a short read, out keeps what has arrived so far.
        int step = n > (1u << 30) ? (1 << 30) : (int)n;
        if (file->Read(out, step) != step) return false;
        out += step;
        n -= step;
    }
    return true;
}

bool WriteBytes(CTarrowFile* file, const uint8_t* in, uint32_t n)
{
    while (n > 0) {
        int step = n > (1u << 30) ? (1 << 30) : (int)n;
        if (file->Write(in, step) != step) return false;
        in += step;
        n -= step;
    }
    return true;
}

// Bytes left after the stream's position.
uint64_t Remaining(CTarrowFile* file)
{
    // A position past the end counts as nothing left.
    int64_t left = (int64_t)file->GetSize() - (int64_t)file->Tell();
    return left > 0 ? (uint64_t)left : 0;
}

}  // namespace

CTarrow3DVertexBuffer::CTarrow3DVertexBuffer()
    : format(TARROW_VERTEX_NONE), count(0), stride(0), byteSize(0), data(nullptr), lockFlags(0),
      indexNames(nullptr), owner(nullptr), target(GL_ARRAY_BUFFER), buffer(0)
{
}

CTarrow3DVertexBuffer::~CTarrow3DVertexBuffer()
{
}

CTarrow3DVertexBuffer* CTarrow3DVertexBuffer::New()
{
    return new (std::nothrow) CTarrow3DVertexBuffer();
}

uint32_t CTarrow3DVertexBuffer::GetStride(int format)
{
    static const uint8_t strides[12] = { 16, 12, 24, 20, 28, 36, 44, 32, 40, 48, 56, 16 };
    if (format >= 0 && format <= 11) return strides[format];
    // Fixed-point codes share the strides of the float formats they come from: 104 leads to entry
    // 11, which is 16 bytes.
    if (IsFixed(format)) return strides[format - 100 + 7];
    return 0;
}

void CTarrow3DVertexBuffer::Upload()
{
    // A buffer name of 0 means none was generated, as for the fixed-point formats. glBufferData
    // with 0 bound would be a GL error.
    if ((lockFlags & TARROW_VERTEX_LOCK_READONLY) || buffer == 0) return;
    CTarrowGraphicsExt_GLES2::InvalidateCurrentState();
    glBindBuffer(target, buffer);
    glBufferData(target, (GLsizeiptr)byteSize, data, GL_STATIC_DRAW);
    glBindBuffer(target, 0);
}

int CTarrow3DVertexBuffer::Create(ITarrow3DDeviceMode* newOwner, const void* source, uint32_t newCount, int newFormat)
{
    uint32_t newStride = GetStride(newFormat);
    // The product needs 64 bits: 2^28 vertices of 16 bytes make 2^32, which would wrap to 0 in 32
    // bits.
    uint64_t size = (uint64_t)newCount * newStride;
    if (newStride == 0) {
        // A bad format or a failed allocation still empties the buffer and sets the owner, so
        // callers cannot count on the old vertices after an error.
        Release();
        owner = newOwner;
        return TARROW_ERR_BAD_FORMAT;
    }
    // The copy is made before the old vertices go, so the source may be our own.
    uint8_t* bytes = size > UINT32_MAX ? nullptr : new (std::nothrow) uint8_t[size];
    if (!bytes) {
        Release();
        owner = newOwner;
        return TARROW_ERR_MEMORY;
    }
    if (source) memcpy(bytes, source, size);
    else memset(bytes, 0, size);

    // Release resets format, count, stride and lock flags, so the new values may be stored only
    // after it.
    Release();
    owner = newOwner;
    stride = newStride;
    byteSize = (uint32_t)size;
    data = bytes;
    if (IsFixed(newFormat)) {
        lockFlags = TARROW_VERTEX_LOCK_READONLY;
    } else {
        lockFlags = 0;
        glGenBuffers(1, &buffer);
        // Upload reads data, byteSize and lockFlags, so all three are set by now.
        Upload();
    }
    format = newFormat;
    count = newCount;
    return TARROW_OK;
}

void* CTarrow3DVertexBuffer::Lock(int mode)
{
    // The mode replaces the earlier flags: Lock(0) also lifts a read-only mark, while after
    // Lock(1) Unlock uploads nothing. The pointer is null for an empty buffer and becomes invalid
    // once the contents are released or replaced.
    lockFlags = mode;
    return data;
}

void CTarrow3DVertexBuffer::Unlock()
{
    Upload();
}

void CTarrow3DVertexBuffer::Bind()
{
    CTarrowGraphicsExt_GLES2::InvalidateCurrentState();
    glBindBuffer(target, buffer);
}

void CTarrow3DVertexBuffer::BindAttributes(uint32_t program)
{
    // TARROW_VERTEX_NONE is negative as an int32, so an empty buffer leaves here together with the
    // fixed-point codes.
    if (format < 0 || format > 11) return;
    CTarrowGraphicsExt_GLES2::InvalidateCurrentState();
    // Offsets count from the start of the buffer bound to GL_ARRAY_BUFFER, so Bind has to run
    // first. They advance even when the program lacks an attribute: format 7 has its position at
    // 0, normal at 12 and uv at 24.
    uintptr_t offset = 0;
    GLint loc = glGetAttribLocation(program, "position");
    int positionFloats = format == 0 ? 2 : 3;
    if (loc >= 0) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, positionFloats, GL_FLOAT, GL_FALSE, stride, (const void*)offset);
    }
    offset += positionFloats * 4;
    if (HasNormal(format)) {
        loc = glGetAttribLocation(program, "normal");
        if (loc >= 0) {
            glEnableVertexAttribArray(loc);
            glVertexAttribPointer(loc, 3, GL_FLOAT, GL_FALSE, stride, (const void*)offset);
        }
        offset += 12;
    }
    int sets = UVSets(format);
    for (int i = 0; i < sets; i++) {
        loc = glGetAttribLocation(program, "uv");
        if (loc >= 0) {
            glEnableVertexAttribArray(loc);
            glVertexAttribPointer(loc, 2, GL_FLOAT, GL_FALSE, stride, (const void*)offset);
        }
        offset += 8;
    }
}

void CTarrow3DVertexBuffer::Release()
{
    if (buffer) glDeleteBuffers(1, &buffer);
    buffer = 0;
    delete[] data;
    data = nullptr;
    delete indexNames;
    indexNames = nullptr;
    // byteSize is left alone on purpose of use: ConvertToFixedPoint still needs it after calling
    // Release.
    format = TARROW_VERTEX_NONE;
    count = 0;
    stride = 0;
    lockFlags = 0;
}

int CTarrow3DVertexBuffer::CopyFrom(CTarrow3DVertexBuffer* other)
{
    if (!other) return TARROW_ERR_ARGUMENT;
    other->lockFlags = TARROW_VERTEX_LOCK_READONLY;
    if (!other->data) return TARROW_ERR_EMPTY;
    // Going through Create would drop this buffer's own index names, so copying onto itself stops
    // here.
    if (other == this) return TARROW_OK;
    // The copy takes over other's owner, but neither its id nor its index names.
    return Create(other->owner, other->data, other->count, other->format);
}

int CTarrow3DVertexBuffer::Save(CTarrowFile* file)
{
    if (!file) return TARROW_ERR_ARGUMENT;
    if (count == 0 || !data) return TARROW_ERR_EMPTY;
    lockFlags = TARROW_VERTEX_LOCK_READONLY;
    if (file->Write("VRBX", 4) != 4) return TARROW_ERR_EMPTY;
    // The expected count is the id, cut to 511 characters, plus its 0 byte: an id of 5 characters
    // must report 6 bytes.
    const int idBytes = (GetID().GetLength() < MAX_NAME_CHARS ? GetID().GetLength() : MAX_NAME_CHARS) + 1;
    if (TE_WriteName(file, this) != idBytes) return TARROW_ERR_EMPTY;
    // ReadRecord expects format, byte size and count in this order.
    if (!WriteU32(file, (uint32_t)format) || !WriteU32(file, byteSize) || !WriteU32(file, count))
        return TARROW_ERR_EMPTY;

    char names[MAX_NAME_CHARS + 1];
    // Without index names the record still gets a lone 0 byte, so that the reader finds a text in
    // this place.
    int length = 0;
    if (indexNames) {
        length = indexNames->GetLength();
        if (length > MAX_NAME_CHARS) length = MAX_NAME_CHARS;
        for (int i = 0; i < length; i++) names[i] = (char)(*indexNames)[i];
    }
    names[length] = 0;
    if (file->Write(names, length + 1) != length + 1) return TARROW_ERR_EMPTY;
    if (!WriteBytes(file, data, byteSize)) return TARROW_ERR_EMPTY;
    Upload();
    return TARROW_OK;
}

int CTarrow3DVertexBuffer::Load(ITarrow3DDeviceMode* newOwner, CTarrowFile* file)
{
    if (!file) return TARROW_ERR_ARGUMENT;
    char tag[4];
    if (file->Read(tag, 4) != 4 || memcmp(tag, "VRB", 3) != 0) return TARROW_ERR_FORMAT;
    return ReadRecord(newOwner, file, tag[3]);
}

int CTarrow3DVertexBuffer::ReadRecord(ITarrow3DDeviceMode* newOwner, CTarrowFile* file, char version)
{
    // How the older versions store their vertices.
    enum { AS_IN_MEMORY, NONE_STORED, POSITION_AND_UV };
    int newFormat;
    int layout = AS_IN_MEMORY;
    const char* p;
    if (version == 'X') {
        newFormat = -1;
    } else if ((p = strchr("0123", version)) && version) {
        // Letters 0 to 3 stand for formats 7 to 10. The extra test of version is needed because
        // strchr also finds the closing 0 byte of its string.
        newFormat = 7 + (int)(p - "0123");
    } else if ((p = strchr("456789ABCDEF", version)) && version) {
        // Twelve letters run through the four formats three times: '9' is at index 5, and 5 % 4 =
        // 1 gives format 8.
        newFormat = 7 + (int)(p - "456789ABCDEF") % 4;
        layout = NONE_STORED;
    } else if ((p = strchr("abcd", version)) && version) {
        newFormat = 7 + (int)(p - "abcd");
        layout = POSITION_AND_UV;
    } else if (version == 'e') {
        newFormat = 11;
    } else {
        return 0;
    }

    CTarrowString name;
    CTarrowString names;
    TE_ReadName(file, name);
    uint32_t size;
    uint32_t newCount;
    uint32_t newStride;
    if (version == 'X') {
        uint32_t code;
        if (!ReadU32(file, &code) || !ReadU32(file, &size) || !ReadU32(file, &newCount))
            return TARROW_ERR_FORMAT;
        TE_ReadName(file, names);
        newFormat = (int)code;
        newStride = GetStride(newFormat);
        if (newStride == 0) return TARROW_ERR_BAD_FORMAT;
        // Compared in 64 bits, so a huge count cannot wrap round into a match.
        if ((uint64_t)newCount * newStride != size) return TARROW_ERR_FORMAT;
    } else {
        if (!ReadU32(file, &size)) return TARROW_ERR_FORMAT;
        newStride = GetStride(newFormat);
        // These records hold no count; it follows from the size, 96 bytes of format 7 being 3
        // vertices. The stride cannot be 0 here, as the format is one of 7 to 11.
        if (size % newStride != 0) return TARROW_ERR_FORMAT;
        newCount = size / newStride;
        if (layout == POSITION_AND_UV) TE_ReadName(file, names);
    }
    if (size > TARROW_VERTEX_FILE_MAX_BYTES) return TARROW_ERR_FORMAT;
    uint32_t uvBytes = 8u * UVSets(newFormat);
    // Bytes that must still follow in the file. Without normals, a vertex of format 8 takes 12 +
    // 16 = 28 bytes instead of 40. This and the size limit are checked before allocating, so a
    // damaged size claims no memory.
    uint64_t stored = layout == AS_IN_MEMORY ? size
                    : layout == POSITION_AND_UV ? (uint64_t)newCount * (12 + uvBytes) : 0;
    if (stored > Remaining(file)) return TARROW_ERR_FORMAT;

    uint8_t* bytes = new (std::nothrow) uint8_t[size];
    if (!bytes) return TARROW_ERR_MEMORY;
    memset(bytes, 0, size);
    bool whole = true;
    if (layout == AS_IN_MEMORY) {
        whole = ReadBytes(file, bytes, size);
    } else if (layout == POSITION_AND_UV) {
        for (uint32_t i = 0; i < newCount && whole; i++) {
            uint8_t* v = bytes + (size_t)i * newStride;
            // Bytes 12 to 23, the normal, are absent from the file and stay zero; the uv sets
            // belong at byte 24.
            whole = ReadBytes(file, v, 12) && ReadBytes(file, v + 24, uvBytes);
        }
    }
    if (!whole) {
        delete[] bytes;
        return TARROW_ERR_FORMAT;
    }

    // Until this call the old contents are untouched. Create makes its own copy, so the temporary
    // array goes in either case.
    int result = Create(newOwner, bytes, newCount, newFormat);
    delete[] bytes;
    if (result != TARROW_OK) return result;
    SetID(name);
    // Set after Create, whose Release would have deleted the names.
    if (!names.IsEmpty()) indexNames = new (std::nothrow) CTarrowString(names);
    return TARROW_OK;
}


int CTarrow3DVertexBuffer::ConvertToFixedPoint()
{
    if (!data || !owner) return TARROW_ERR_EMPTY;
    // A read-only buffer is left as it is and reported as a success.
    if (lockFlags & TARROW_VERTEX_LOCK_READONLY) return TARROW_OK;
    if (!(owner->GetFlags() & TARROW_3D_FIXED_POINT)) return TARROW_ERR_FORMAT;
    if (count == 0 || stride < 4) return TARROW_ERR_FORMAT;
    if (format < 7 || format > 11) return TARROW_ERR_FORMAT;
    lockFlags = TARROW_VERTEX_LOCK_READONLY;
    uint8_t* fixed = new (std::nothrow) uint8_t[byteSize];
    if (!fixed) return TARROW_ERR_MEMORY;
    uint32_t words = stride / 4;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* in = data + (size_t)i * stride;
        uint8_t* out = fixed + (size_t)i * stride;
        for (uint32_t w = 0; w < words; w++) {
            // The fourth word of format 11 is copied bit for bit, not scaled.
            if (format == 11 && w == 3) memcpy(out + 12, in + 12, 4);
            else StoreInt(out + 4 * w, ToFixed(LoadFloat(in + 4 * w)));
        }
    }
    // Release clears these three, so they are carried over it. byteSize survives and stays right,
    // because the stride does not change.
    uint32_t keepCount = count;
    uint32_t keepStride = stride;
    int keepFormat = format;
    Release();
    count = keepCount;
    stride = keepStride;
    format = 100 + (keepFormat - 7);
    data = fixed;
    lockFlags = TARROW_VERTEX_LOCK_READONLY;
    return TARROW_OK;
}

void CTarrow3DVertexBuffer::Morph(CTarrow3DVertexBuffer* a, CTarrow3DVertexBuffer* b, float t)
{
    if (!a || !b || !a->data || !b->data || !data) return;
    if (a->count != count || b->count != count) return;
    a->lockFlags = TARROW_VERTEX_LOCK_READONLY;
    b->lockFlags = TARROW_VERTEX_LOCK_READONLY;
    // Position and normal only where every buffer's vertices hold six components.
    uint32_t shortest = stride;
    if (a->stride < shortest) shortest = a->stride;
    if (b->stride < shortest) shortest = b->stride;
    if (shortest < 12) return;
    int n = shortest >= 24 ? 6 : 3;
    bool fixed = IsFixed(format);
    int32_t T = ToFixed(t);
    for (uint32_t i = 0; i < count; i++) {
        uint8_t* out = data + (size_t)i * stride;
        const uint8_t* va = a->data + (size_t)i * a->stride;
        const uint8_t* vb = b->data + (size_t)i * b->stride;
        // Both sources are read before the component is written, so this buffer may itself be a or
        // b.
        for (int c = 0; c < n; c++) {
            if (fixed) {
                // In 24.8 numbers, halfway (T = 128) between 256 and 512 is 256 + (256 x 128 >> 8)
                // = 384, or 1.5. The 64-bit operands keep the product from overflowing.
                int64_t x = LoadInt(va + 4 * c);
                int64_t y = LoadInt(vb + 4 * c);
                StoreInt(out + 4 * c, (int32_t)(x + (((y - x) * T) >> 8)));
            } else {
                float x = LoadFloat(va + 4 * c);
                float y = LoadFloat(vb + 4 * c);
                StoreFloat(out + 4 * c, x + (y - x) * t);
            }
        }
    }
    if (!fixed) {
        // If this buffer is also a or b it was marked read-only above, and Upload would do
        // nothing.
        lockFlags = 0;
        Upload();
    }
}

void CTarrow3DVertexBuffer::ComputeNormals(CTarrowPtrList* indexBuffers)
{
    if (format == 11 || (lockFlags & TARROW_VERTEX_LOCK_READONLY)) return;
    if (!HasNormal(format) || !data || !indexBuffers) return;
    float* sums = new (std::nothrow) float[(size_t)count * 3 + 3];
    if (!sums) return;
    memset(sums, 0, ((size_t)count * 3 + 3) * sizeof(float));
    lockFlags = 0;

    for (int l = 0; l < indexBuffers->count; l++) {
        CTarrow3DIndexData* ib = (CTarrow3DIndexData*)indexBuffers->items[l];
        const uint8_t* indices = ib ? ib->GetData() : nullptr;
        if (!indices) {
            // An entry without indices ends the whole job: no normal is written and the vertices
            // go up as they were.
            Upload();
            delete[] sums;
            return;
        }
        int width = ib->indexType == 0 ? 2 : 4;
        int64_t n = ib->indexCount;
        // Cut to what byteSize can hold, so that reading stays inside the array if the two
        // disagree.
        if (n > ib->byteSize / width) n = ib->byteSize / width;
        for (int64_t k = 0; k < n; k += 3) {
            uint32_t tri[3];
            for (int j = 0; j < 3; j++) {
                // An incomplete last group repeats its first index: of 7 indices the last is used
                // three times. Such a triangle has no area, so it adds nothing.
                int64_t at = k + j < n ? k + j : k;
                if (width == 2) {
                    uint16_t v;
                    memcpy(&v, indices + at * 2, 2);
                    tri[j] = v;
                } else {
                    memcpy(&tri[j], indices + at * 4, 4);
                }
            }
            if (tri[0] >= count || tri[1] >= count || tri[2] >= count) continue;
            float p[3][3];
            for (int j = 0; j < 3; j++)
                for (int c = 0; c < 3; c++)
                    p[j][c] = LoadFloat(data + (size_t)tri[j] * stride + 4 * c);
            // Cross product of two successive edges. Corners (0,0,0), (1,0,0), (0,1,0) give
            // (0,0,1), so the normal faces the side from which they run counter-clockwise.
            float e1[3] = { p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2] };
            float e2[3] = { p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2] };
            float nrm[3] = { e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0] };
            // Made unit length before adding, so that a large triangle weighs no more than a small
            // one.
            Normalize(nrm);
            for (int j = 0; j < 3; j++)
                for (int c = 0; c < 3; c++) sums[(size_t)tri[j] * 3 + c] += nrm[c];
        }
        ib->Upload();
    }

    for (uint32_t i = 0; i < count; i++) {
        float* s = sums + (size_t)i * 3;
        float len = sqrtf(s[1] * s[1] + s[0] * s[0] + s[2] * s[2]);
        // A vertex that no triangle uses, or whose triangles cancel each other out, gets +z
        // instead of a zero vector.
        if (len < 0.1f) {
            s[0] = 0.0f;
            s[1] = 0.0f;
            s[2] = 1.0f;
        }
        Normalize(s);
        for (int c = 0; c < 3; c++) StoreFloat(data + (size_t)i * stride + 12 + 4 * c, s[c]);
    }
    delete[] sums;
    Upload();

    if (indexBuffers->count > 0) {
        CTarrowString joined;
        for (int l = 0; l < indexBuffers->count; l++) {
            CTarrow3DIndexData* ib = (CTarrow3DIndexData*)indexBuffers->items[l];
            // Buffers with the ids a and b give "a;b;", the text that Save stores.
            joined.Append(ib->GetID());
            joined.Append(CTarrowString(";"));
        }
        delete indexNames;
        indexNames = new (std::nothrow) CTarrowString(joined);
    }
}


void CTarrow3DVertexBuffer::Scale(float sx, float sy, float sz)
{
    if ((lockFlags & TARROW_VERTEX_LOCK_READONLY) || !data || IsFixed(format)) return;
    lockFlags = 0;
    // Format 0 has two position floats; its third float is u and must not be scaled.
    int n = format == 0 ? 2 : 3;
    const float s[3] = { sx, sy, sz };
    for (uint32_t i = 0; i < count; i++) {
        uint8_t* v = data + (size_t)i * stride;
        for (int c = 0; c < n; c++) StoreFloat(v + 4 * c, LoadFloat(v + 4 * c) * s[c]);
    }
    Upload();
}

void CTarrow3DVertexBuffer::Translate(float dx, float dy, float dz)
{
    if ((lockFlags & TARROW_VERTEX_LOCK_READONLY) || !data || IsFixed(format)) return;
    lockFlags = 0;
    int n = format == 0 ? 2 : 3;
    const float d[3] = { dx, dy, dz };
    for (uint32_t i = 0; i < count; i++) {
        uint8_t* v = data + (size_t)i * stride;
        for (int c = 0; c < n; c++) StoreFloat(v + 4 * c, LoadFloat(v + 4 * c) + d[c]);
    }
    Upload();
}

void CTarrow3DVertexBuffer::Rotate(float x, float y, float z)
{
    if ((lockFlags & TARROW_VERTEX_LOCK_READONLY) || !data || format == 0 || IsFixed(format)) return;
    lockFlags = 0;
    CTarrowMatrix4 r;
    r.SetRotationEuler(x, y, z);
    bool normals = HasNormal(format);
    for (uint32_t i = 0; i < count; i++) {
        uint8_t* v = data + (size_t)i * stride;
        for (int part = 0; part < (normals ? 2 : 1); part++) {
            uint8_t* q = v + 12 * part;
            // Copied first, since each row needs all three old components.
            float in[3] = { LoadFloat(q), LoadFloat(q + 4), LoadFloat(q + 8) };
            // Only the rotation part of the matrix is used, so normals turn exactly as positions
            // do.
            for (int row = 0; row < 3; row++)
                StoreFloat(q + 4 * row, r.m[4 * row] * in[0] + r.m[4 * row + 1] * in[1] + r.m[4 * row + 2] * in[2]);
        }
    }
    Unlock();
}

int CTarrow3DVertexBuffer::ConvertFormat(int newFormat)
{
    if (newFormat == format) return TARROW_OK;
    if (!data) return TARROW_ERR_EMPTY;
    CTarrow3DVertexBuffer temp;
    int result = temp.Create(owner, nullptr, count, newFormat);
    if (result != TARROW_OK) {
        // The destructor frees nothing, so temp needs Release on both ways out.
        temp.Release();
        return result;
    }
    // From format 7 to 8, 32 of 40 bytes are kept and the second uv set stays zero; towards a
    // shorter format the tail is cut.
    uint32_t n = stride < temp.stride ? stride : temp.stride;
    for (uint32_t i = 0; i < count; i++)
        memcpy(temp.data + (size_t)i * temp.stride, data + (size_t)i * stride, n);
    result = Create(owner, temp.data, temp.count, temp.format);
    temp.Release();
    return result;
}

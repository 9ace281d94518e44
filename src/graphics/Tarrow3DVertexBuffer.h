#ifndef TARROW_GRAPHICS_TARROW3DVERTEXBUFFER_H
#define TARROW_GRAPHICS_TARROW3DVERTEXBUFFER_H

#include <stdint.h>
#include "core/TarrowTypes.h"
#include "core/TarrowID.h"
#include "graphics/Tarrow3DDeviceMode.h"

class CTarrowFile;
class CTarrowPtrList;
class CTarrowString;

// Vertex formats. Components are 32-bit floats, position first, then the normal,
// then the texture coordinate sets. The fixed-point formats hold formats 7..11 as
// int32 values v x 256 and live in memory only.
enum {
    TARROW_VERTEX_XY_UV = 0,              // 16: x, y, u, v (fonts)
    TARROW_VERTEX_XYZ = 1,                // 12
    TARROW_VERTEX_XYZ_N = 2,              // 24
    TARROW_VERTEX_XYZ_UV = 3,             // 20 (the renderer's quad)
    TARROW_VERTEX_XYZ_UV2 = 4,            // 28
    TARROW_VERTEX_XYZ_UV3 = 5,            // 36
    TARROW_VERTEX_XYZ_UV4 = 6,            // 44
    TARROW_VERTEX_XYZ_N_UV = 7,           // 32
    TARROW_VERTEX_XYZ_N_UV2 = 8,          // 40
    TARROW_VERTEX_XYZ_N_UV3 = 9,          // 48
    TARROW_VERTEX_XYZ_N_UV4 = 10,         // 56
    TARROW_VERTEX_XYZ_W = 11,             // 16: position and one further word
    TARROW_VERTEX_FIXED_N_UV = 100,       // 100..104: formats 7..11 in 24.8 fixed point
    TARROW_VERTEX_FIXED_W = 104,
    TARROW_VERTEX_NONE = (int32_t)0xEFFFFFFF
};

// Lock flag bit 0: read-only or memory-only; no upload while set.
enum { TARROW_VERTEX_LOCK_READONLY = 1 };

// Largest vertex array a vertex-buffer file may describe.
const uint32_t TARROW_VERTEX_FILE_MAX_BYTES = 64u << 20;

// An array of vertices in memory, mirrored to an OpenGL array buffer (the
// fixed-point formats are never uploaded). Filled through Lock, written, then
// Unlock, or through Create, Load and CopyFrom. The id is the buffer's name in
// files. The destructor frees nothing: owners call Release first.
class CTarrow3DVertexBuffer : public CTarrowID {
public:
    int32_t format;              // TARROW_VERTEX_*, TARROW_VERTEX_NONE when empty
    uint32_t count;              // vertices
    uint32_t stride;             // bytes per vertex
    uint32_t byteSize;           // count x stride
    uint8_t* data;               // owned
    int32_t lockFlags;           // TARROW_VERTEX_LOCK_READONLY
    CTarrowString* indexNames;   // owned: names of the index buffers, each followed by ';'
    ITarrow3DDeviceMode* owner; // the 3D device, or null
    uint32_t target;             // GL_ARRAY_BUFFER
    uint32_t buffer;             // GL buffer name, 0 when none

    CTarrow3DVertexBuffer();
    ~CTarrow3DVertexBuffer() override;
    static CTarrow3DVertexBuffer* New();

    // Bytes per vertex of a format; 0 for a code outside the table.
    static uint32_t GetStride(int format);

    // Replaces the contents by count vertices copied from data (zeros for null)
    // and uploads them. 1, 11 bad format, 7 out of memory.
    int Create(ITarrow3DDeviceMode* owner, const void* data, uint32_t count, int format);
    // Stores the lock flags and returns the vertices.
    void* Lock(int mode);
    // Uploads the whole array unless the lock flags hold bit 0.
    void Unlock();
    void Bind();
    // Points the program's "position", "normal" and "uv" attributes into the
    // bound buffer. Fixed-point formats bind nothing.
    void BindAttributes(uint32_t program);
    // Frees the GL buffer, the vertices and the index names; the id, the owner
    // and byteSize stay.
    void Release();
    // Marks other read-only and copies it. 3 when it has no vertices.
    int CopyFrom(CTarrow3DVertexBuffer* other);

    // The "VRBX" record: tag, name, format, byte size, count, index names, data.
    // Marks the buffer read-only. 3 when empty or a write fails.
    int Save(CTarrowFile* file);
    // Reads a record of any known version. The buffer changes only when the
    // record is whole and sound. 4 bad tag, size or truncated data, 11 bad
    // format, 7 out of memory, 0 unknown version letter.
    int Load(ITarrow3DDeviceMode* owner, CTarrowFile* file);

    // Formats 7..11 to 100..104 in memory, when the owner computes in fixed point.
    // 3 no data or no owner, 4 not allowed, 7 out of memory.
    int ConvertToFixedPoint();
    // this = a + (b - a) x t on positions and normals; counts must agree.
    void Morph(CTarrow3DVertexBuffer* a, CTarrow3DVertexBuffer* b, float t);
    // Per-vertex normals from the triangles of a list of index buffers, each held
    // as CTarrow3DIndexData* (the 3D module's CTarrow3DIndexBuffer derives from it).
    // Triangles that index outside the buffer are skipped.
    void ComputeNormals(CTarrowPtrList* indexBuffers);

    void Scale(float sx, float sy, float sz);
    void Translate(float dx, float dy, float dz);
    void Rotate(float x, float y, float z);   // Euler angles, radians
    // Re-creates the buffer in another format, each vertex's leading bytes kept.
    int ConvertFormat(int newFormat);

private:
    void Upload();
    int ReadRecord(ITarrow3DDeviceMode* owner, CTarrowFile* file, char version);
};

#endif

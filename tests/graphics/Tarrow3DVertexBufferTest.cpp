/*
 * Checks CTarrow3DVertexBuffer against a real GLES2 context, comparing the vertex bytes in memory,
 * the size of the GL store and the exact bytes of saved records. The fixture shares one context
 * among its tests and owns the buffers they make, so GL names are released while the context still
 * exists. Expected vertices come from a ramp in which a value tells its vertex and component,
 * which makes a wrong stride or offset visible. The lock flag runs through many cases: bit 1 means
 * read-only, and copying, morphing and saving set it on their source. File tests build records
 * byte by byte, load them from memory and compare fields, data and stream position.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <vector>

#include <GLES2/gl2.h>

#include "core/TarrowString.h"
#include "graphics/Tarrow3DVertexBuffer.h"
#include "graphics/Tarrow3DDeviceMode.h"
#include "graphics/Tarrow3DIndexData.h"
#include "support/TestGLContext.h"

#include "core/TarrowFile.h"
#include "core/TarrowPtrList.h"

namespace {

// A device owner with settable mode flags.
struct TestDevice : ITarrow3DDeviceMode {
    // Zero describes a float device; tests set TARROW_3D_FIXED_POINT here before they convert.
    uint32_t flags = 0;
    uint32_t GetFlags() const override { return flags; }
};

// A real GL context shared by the tests of this program.
class VertexBufferTest : public ::testing::Test {
protected:
    // Static because it is created once for the suite. It stays null when creation fails, and
    // SetUp turns that into a failed assertion in place of GL calls without a context.
    static TestGLContext* context;

    static void SetUpTestSuite()
    {
        context = new TestGLContext();
        if (!context->Create(16, 16)) {
            delete context;
            context = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete context;
        context = nullptr;
    }
    void SetUp() override { ASSERT_NE(context, nullptr) << "no GLES2 context"; }
    // Runs after the test body has ended and before the suite deletes the context, so Release can
    // still delete GL names. If SetUp failed, the list is empty and nothing is touched.
    void TearDown() override
    {
        for (CTarrow3DVertexBuffer* b : buffers) {
            b->Release();
            delete b;
        }
    }

    // The fixture keeps ownership, so a test must not delete what it gets, even after an early
    // return from a failed ASSERT.
    CTarrow3DVertexBuffer* Make()
    {
        buffers.push_back(CTarrow3DVertexBuffer::New());
        return buffers.back();
    }

    // Size of the GL buffer's store, -1 without a buffer.
    static GLint GLSize(CTarrow3DVertexBuffer* b)
    {
        // glIsBuffer also rejects a name that has been deleted, so a stale name reports -1 instead
        // of binding it into existence again.
        if (!b->buffer || !glIsBuffer(b->buffer)) return -1;
        GLint size = -1;
        glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        // Leaves no array buffer bound, so a later check cannot pass because of a binding made
        // here.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return size;
    }

    // component counts 4-byte words from the start of the vertex, whatever they hold. In format 7,
    // words 0 to 2 are the position, 3 to 5 the normal and 6 to 7 the uv. memcpy reads the byte
    // array without alignment or aliasing trouble.
    static float F(CTarrow3DVertexBuffer* b, uint32_t vertex, int component)
    {
        float v;
        memcpy(&v, b->data + vertex * b->stride + 4 * component, 4);
        return v;
    }
    // Same addressing as F, for vertices that hold fixed-point integers.
    static int32_t I(CTarrow3DVertexBuffer* b, uint32_t vertex, int component)
    {
        int32_t v;
        memcpy(&v, b->data + vertex * b->stride + 4 * component, 4);
        return v;
    }

    std::vector<CTarrow3DVertexBuffer*> buffers;
};

TestGLContext* VertexBufferTest::context = nullptr;

// Vertices of a format as a float array, component k of vertex i = i * 100 + k.
std::vector<float> Ramp(int format, uint32_t count)
{
    // Strides are in bytes and are multiples of 4: format 7 has 32, which makes 8 floats. Vertex
    // 2, component 3 then holds 203. The widest format has 14 floats, so values of neighbouring
    // vertices do not overlap.
    uint32_t floats = CTarrow3DVertexBuffer::GetStride(format) / 4;
    std::vector<float> v(floats * count);
    for (uint32_t i = 0; i < count; i++)
        for (uint32_t k = 0; k < floats; k++) v[i * floats + k] = (float)(i * 100 + k);
    return v;
}

TEST_F(VertexBufferTest, NewBufferIsEmpty)
{
    CTarrow3DVertexBuffer* b = Make();
    EXPECT_EQ(b->format, TARROW_VERTEX_NONE);
    EXPECT_EQ(b->count, 0u);
    EXPECT_EQ(b->stride, 0u);
    EXPECT_EQ(b->byteSize, 0u);
    EXPECT_EQ(b->data, nullptr);
    EXPECT_EQ(b->lockFlags, 0);
    EXPECT_EQ(b->indexNames, nullptr);
    EXPECT_EQ(b->target, (uint32_t)GL_ARRAY_BUFFER);
    EXPECT_EQ(b->buffer, 0u);
}

// Formats 0 to 11 go to a GL buffer at once and stay unlocked. Formats 100 to 104 stay in memory
// with the read-only bit set and no GL buffer. The byte size is count x stride, for example 4 x 32
// = 128 for format 7.
TEST_F(VertexBufferTest, CreateSetsStrideAndUploadsFloatFormats)
{
    struct Case { int format; uint32_t stride; bool uploaded; };
    const Case cases[] = {
        { 0, 16, true }, { 1, 12, true }, { 2, 24, true }, { 3, 20, true }, { 4, 28, true },
        { 5, 36, true }, { 6, 44, true }, { 7, 32, true }, { 8, 40, true }, { 9, 48, true },
        { 10, 56, true }, { 11, 16, true }, { 100, 32, false }, { 101, 40, false },
        { 102, 48, false }, { 103, 56, false }, { 104, 16, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CTarrow3DVertexBuffer* b = Make();
        ASSERT_EQ(b->Create(nullptr, nullptr, 4, c.format), TARROW_OK);
        EXPECT_EQ(b->format, c.format);
        EXPECT_EQ(b->stride, c.stride);
        EXPECT_EQ(b->byteSize, 4 * c.stride);
        // With a null source the vertices must be zeroed rather than left undefined.
        std::vector<uint8_t> zeros(b->byteSize, 0);
        EXPECT_EQ(memcmp(b->data, zeros.data(), zeros.size()), 0);
        if (c.uploaded) {
            EXPECT_EQ(b->lockFlags, 0);
            EXPECT_EQ(GLSize(b), (GLint)b->byteSize);
        } else {
            EXPECT_EQ(b->lockFlags & 1, 1);
            EXPECT_EQ(GLSize(b), -1);
        }
    }
}

TEST_F(VertexBufferTest, CreateRefusesUnknownFormatsAndHugeCounts)
{
    for (int format : { -1, 12, 99, 105, (int)TARROW_VERTEX_NONE }) {
        SCOPED_TRACE(format);
        CTarrow3DVertexBuffer* b = Make();
        // Filling the buffer first shows that a refused Create also drops the old contents: format
        // and data are back at their empty values afterwards.
        ASSERT_EQ(b->Create(nullptr, nullptr, 2, 1), TARROW_OK);
        EXPECT_EQ(b->Create(nullptr, nullptr, 4, format), TARROW_ERR_BAD_FORMAT);
        EXPECT_EQ(b->format, TARROW_VERTEX_NONE);
        EXPECT_EQ(b->data, nullptr);
    }
    // count x stride beyond 32 bits must not wrap into a small allocation.
    CTarrow3DVertexBuffer* b = Make();
    // The stride of format 10 is 56, so the true size is 15032385536 bytes, while its low 32 bits
    // are only 2147483648. The size has to be checked before it is narrowed.
    EXPECT_EQ(b->Create(nullptr, nullptr, 0x10000000u, 10), TARROW_ERR_MEMORY);
    EXPECT_EQ(b->data, nullptr);
}

TEST_F(VertexBufferTest, UnlockUploadsUnlessReadOnly)
{
    CTarrow3DVertexBuffer* b = Make();
    ASSERT_EQ(b->Create(nullptr, nullptr, 4, 3), TARROW_OK);
    // Replace the GL store by a tiny one to see whether Unlock uploads again.
    glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
    glBufferData(GL_ARRAY_BUFFER, 4, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Lock(1) asks for read access, so the following Unlock has nothing to send and the 4-byte
    // store survives.
    EXPECT_EQ(b->Lock(1), b->data);
    b->Unlock();
    EXPECT_EQ(GLSize(b), 4);
    // Lock(0) allows writing, so Unlock uploads the whole buffer again: 4 vertices x 20 bytes =
    // 80.
    b->Lock(0);
    b->Unlock();
    EXPECT_EQ(GLSize(b), 80);
}

TEST_F(VertexBufferTest, ReleaseKeepsOwnerByteSizeAndId)
{
    TestDevice device;
    CTarrow3DVertexBuffer* b = Make();
    b->SetID(CTarrowString("mesh"));
    ASSERT_EQ(b->Create(&device, nullptr, 3, 7), TARROW_OK);
    // The name is saved because the buffer no longer has to hold it after Release, and GL must be
    // asked about the old one.
    uint32_t name = b->buffer;
    b->Release();
    EXPECT_FALSE(glIsBuffer(name));
    EXPECT_EQ(b->format, TARROW_VERTEX_NONE);
    EXPECT_EQ(b->count, 0u);
    EXPECT_EQ(b->stride, 0u);
    EXPECT_EQ(b->data, nullptr);
    EXPECT_EQ(b->owner, &device);
    // 3 vertices x 32 bytes. byteSize outlives Release while count and stride are cleared, so it
    // does not tell whether data exists.
    EXPECT_EQ(b->byteSize, 96u);
    EXPECT_TRUE(b->GetID() == CTarrowString("mesh"));
}

// The copy has its own memory and takes over the owner, format and count. The source is changed as
// well: its read-only bit is set, even when it is empty and the copy is refused.
TEST_F(VertexBufferTest, CopyFromMarksSourceReadOnly)
{
    TestDevice device;
    std::vector<float> v = Ramp(7, 3);
    CTarrow3DVertexBuffer* a = Make();
    CTarrow3DVertexBuffer* b = Make();
    ASSERT_EQ(a->Create(&device, v.data(), 3, 7), TARROW_OK);
    ASSERT_EQ(b->CopyFrom(a), TARROW_OK);
    EXPECT_EQ(a->lockFlags, 1);
    EXPECT_EQ(b->owner, &device);
    EXPECT_EQ(b->format, 7);
    EXPECT_EQ(b->count, 3u);
    EXPECT_NE(b->data, a->data);
    EXPECT_EQ(memcmp(b->data, a->data, a->byteSize), 0);

    CTarrow3DVertexBuffer* empty = Make();
    EXPECT_EQ(b->CopyFrom(empty), TARROW_ERR_EMPTY);
    EXPECT_EQ(empty->lockFlags, 1);
    // Copying a buffer onto itself keeps its vertices.
    EXPECT_EQ(b->CopyFrom(b), TARROW_OK);
    EXPECT_EQ(memcmp(b->data, v.data(), a->byteSize), 0);
}

TEST_F(VertexBufferTest, BindAttributesFollowsTheLayout)
{
    // The shader uses all three inputs in its output. An unused attribute could be dropped by the
    // linker and would then have location -1, which the queries below cannot take.
    const char* vs =
        "attribute vec3 position; attribute vec3 normal; attribute vec2 uv; varying vec2 t;"
        "void main() { t = uv + normal.xy; gl_Position = vec4(position, 1.0); }";
    const char* fs = "precision mediump float; varying vec2 t; void main() { gl_FragColor = vec4(t, 0.0, 1.0); }";
    GLuint shaders[2] = { glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER) };
    glShaderSource(shaders[0], 1, &vs, nullptr);
    glShaderSource(shaders[1], 1, &fs, nullptr);
    GLuint program = glCreateProgram();
    for (GLuint s : shaders) {
        glCompileShader(s);
        glAttachShader(program, s);
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);

    // An offset of -1 means that the layout lacks the attribute and its array must stay disabled.
    // Format 10 has four uv pairs from byte 24 on, and the expected uv offset is that of the last
    // pair, 56 - 8 = 48. Format 0 has a position of two floats, so its uv starts at 8.
    struct Case { int format; int positionSize; int normalOffset; int uvOffset; };
    const Case cases[] = {
        { 0, 2, -1, 8 }, { 1, 3, -1, -1 }, { 2, 3, 12, -1 }, { 3, 3, -1, 12 },
        { 6, 3, -1, 36 }, { 7, 3, 12, 24 }, { 10, 3, 12, 48 }, { 11, 3, -1, -1 },
    };
    GLint loc[3] = { glGetAttribLocation(program, "position"), glGetAttribLocation(program, "normal"),
                     glGetAttribLocation(program, "uv") };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Enabled arrays are context state and outlast a buffer. Without this, the normal array
        // enabled for format 2 would still be on when format 3 is checked.
        for (GLint l : loc) glDisableVertexAttribArray(l);
        CTarrow3DVertexBuffer* b = Make();
        ASSERT_EQ(b->Create(nullptr, nullptr, 4, c.format), TARROW_OK);
        // Must come before BindAttributes: glVertexAttribPointer records the array buffer bound at
        // that moment and treats the pointer as an offset into it.
        b->Bind();
        b->BindAttributes(program);
        const int offsets[3] = { 0, c.normalOffset, c.uvOffset };
        for (int a = 0; a < 3; a++) {
            GLint enabled = 0, size = 0, stride = 0;
            void* pointer = nullptr;
            glGetVertexAttribiv(loc[a], GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            EXPECT_EQ(enabled != 0, offsets[a] >= 0) << "attribute " << a;
            if (offsets[a] < 0) continue;
            glGetVertexAttribiv(loc[a], GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
            glGetVertexAttribiv(loc[a], GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
            glGetVertexAttribPointerv(loc[a], GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
            EXPECT_EQ(size, a == 0 ? c.positionSize : a == 1 ? 3 : 2);
            EXPECT_EQ(stride, (GLint)b->stride);
            // With a buffer bound, the stored pointer is a byte offset, so it is compared as a
            // number.
            EXPECT_EQ((intptr_t)pointer, offsets[a]);
        }
    }
    for (GLint l : loc) glDisableVertexAttribArray(l);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteProgram(program);
    glDeleteShader(shaders[0]);
    glDeleteShader(shaders[1]);
}

// Conversion needs data, an owner with the fixed-point flag and a format with a fixed counterpart,
// and the refusals are met one after another. The result lives in memory alone: the GL buffer is
// gone and the read-only bit is set.
TEST_F(VertexBufferTest, ConvertToFixedPoint)
{
    TestDevice floatDevice;
    TestDevice fixedDevice;
    fixedDevice.flags = TARROW_3D_FIXED_POINT;
    const float v[8] = { 1.0f, -1.0f, 0.25f, 0.0f, 0.0f, 1.0f, 0.5f, 1e30f };

    CTarrow3DVertexBuffer* b = Make();
    EXPECT_EQ(b->ConvertToFixedPoint(), TARROW_ERR_EMPTY);
    ASSERT_EQ(b->Create(nullptr, v, 1, 7), TARROW_OK);
    EXPECT_EQ(b->ConvertToFixedPoint(), TARROW_ERR_EMPTY);        // no owner
    ASSERT_EQ(b->Create(&floatDevice, v, 1, 7), TARROW_OK);
    EXPECT_EQ(b->ConvertToFixedPoint(), TARROW_ERR_FORMAT);       // float device
    ASSERT_EQ(b->Create(&fixedDevice, v, 1, 3), TARROW_OK);
    EXPECT_EQ(b->ConvertToFixedPoint(), TARROW_ERR_FORMAT);       // no fixed counterpart

    ASSERT_EQ(b->Create(&fixedDevice, v, 1, 7), TARROW_OK);
    // The test sets the field directly and does not free the string, leaving it to the buffer. It
    // also shows that index names do not stop a conversion.
    b->indexNames = new CTarrowString("i;");
    ASSERT_EQ(b->ConvertToFixedPoint(), TARROW_OK);
    EXPECT_EQ(b->format, 100);
    EXPECT_EQ(b->count, 1u);
    EXPECT_EQ(b->stride, 32u);
    EXPECT_EQ(b->lockFlags, 1);
    EXPECT_EQ(b->buffer, 0u);
    // 1.0 becomes 256, so 0.25 gives 64 and 0.5 gives 128. -1.0 is expected as -255, not -256, and
    // 1e30 is held at the largest 32-bit value instead of overflowing.
    const int32_t expect[8] = { 256, -255, 64, 0, 0, 256, 128, INT32_MAX };
    for (int k = 0; k < 8; k++) EXPECT_EQ(I(b, 0, k), expect[k]) << k;
    // Succeeds without scaling a second time, which would turn 256 into 65536.
    EXPECT_EQ(b->ConvertToFixedPoint(), TARROW_OK);               // locked: nothing done
    EXPECT_EQ(b->format, 100);

    // Format 11 keeps its fourth word.
    const float w[4] = { 2.0f, 3.0f, 4.0f, 0.0f };
    uint8_t raw[16];
    memcpy(raw, w, 12);
    // These four bytes are not a float. Scaling them like the position would change them, so they
    // must be copied as they are.
    memcpy(raw + 12, "\x12\x34\x56\x78", 4);
    ASSERT_EQ(b->Create(&fixedDevice, raw, 1, 11), TARROW_OK);
    ASSERT_EQ(b->ConvertToFixedPoint(), TARROW_OK);
    EXPECT_EQ(b->format, 104);
    EXPECT_EQ(I(b, 0, 0), 512);
    EXPECT_EQ(I(b, 0, 2), 1024);
    EXPECT_EQ(memcmp(b->data + 12, "\x12\x34\x56\x78", 4), 0);
}

TEST_F(VertexBufferTest, MorphInterpolatesPositionsAndNormals)
{
    std::vector<float> va = Ramp(7, 3), vb = Ramp(7, 3);
    // The two sources differ by 10 in all components, so a weight of 0.5 must add exactly 5 to the
    // values of a.
    for (float& f : vb) f += 10.0f;
    CTarrow3DVertexBuffer* a = Make();
    CTarrow3DVertexBuffer* b = Make();
    CTarrow3DVertexBuffer* out = Make();
    ASSERT_EQ(a->Create(nullptr, va.data(), 3, 7), TARROW_OK);
    ASSERT_EQ(b->Create(nullptr, vb.data(), 3, 7), TARROW_OK);
    ASSERT_EQ(out->Create(nullptr, nullptr, 3, 7), TARROW_OK);
    out->Morph(a, b, 0.5f);
    EXPECT_EQ(a->lockFlags, 1);
    EXPECT_EQ(b->lockFlags, 1);
    // The sources become read-only, but the output stays writable and can be morphed again.
    EXPECT_EQ(out->lockFlags, 0);
    for (uint32_t i = 0; i < 3; i++) {
        for (int k = 0; k < 6; k++) EXPECT_FLOAT_EQ(F(out, i, k), i * 100 + k + 5.0f);
        EXPECT_EQ(F(out, i, 6), 0.0f);   // uv untouched
        EXPECT_EQ(F(out, i, 7), 0.0f);
    }

    // Different counts: nothing happens.
    CTarrow3DVertexBuffer* other = Make();
    ASSERT_EQ(other->Create(nullptr, nullptr, 2, 7), TARROW_OK);
    other->Morph(a, b, 1.0f);
    EXPECT_EQ(F(other, 0, 0), 0.0f);

    // A source of 12-byte vertices interpolates only the positions, each buffer
    // walked with its own stride.
    std::vector<float> small = Ramp(1, 3);
    CTarrow3DVertexBuffer* s = Make();
    ASSERT_EQ(s->Create(nullptr, small.data(), 3, 1), TARROW_OK);
    // With the same source twice and weight 0, the output takes its positions. Vertex 1 starts at
    // byte 12 in s and at byte 32 in out, so one shared stride would read or write the wrong
    // floats.
    out->Morph(s, s, 0.0f);
    for (uint32_t i = 0; i < 3; i++) {
        for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(F(out, i, k), i * 100 + k);
        // The extra 5 comes from the first Morph above, which shows that this one left the normals
        // alone.
        EXPECT_FLOAT_EQ(F(out, i, 3), i * 100 + 3 + 5.0f);   // normal kept
    }
}

TEST_F(VertexBufferTest, MorphInFixedPoint)
{
    TestDevice device;
    device.flags = TARROW_3D_FIXED_POINT;
    const float p0[8] = { 0, 0, 0, 0, 0, 0, 0, 0 };
    const float p1[8] = { 1, 2, -1, 0, 0, 1, 9, 9 };
    CTarrow3DVertexBuffer* a = Make();
    CTarrow3DVertexBuffer* b = Make();
    CTarrow3DVertexBuffer* out = Make();
    ASSERT_EQ(a->Create(&device, p0, 1, 7), TARROW_OK);
    ASSERT_EQ(b->Create(&device, p1, 1, 7), TARROW_OK);
    ASSERT_EQ(out->Create(&device, p0, 1, 7), TARROW_OK);
    // All three need the same fixed format before Morph. Conversion sets their read-only bit, and
    // Morph still writes to out, unlike Translate, which does nothing on a locked buffer.
    for (CTarrow3DVertexBuffer* x : { a, b, out }) ASSERT_EQ(x->ConvertToFixedPoint(), TARROW_OK);
    out->Morph(a, b, 0.25f);
    // A quarter of 256 is 64 and of 512 is 128. -1.0 was converted to -255, whose quarter, -63.75,
    // is expected as -64. The uv keeps the zeros of out, although b holds 9.
    const int32_t expect[8] = { 64, 128, -64, 0, 0, 64, 0, 0 };
    for (int k = 0; k < 8; k++) EXPECT_EQ(I(out, 0, k), expect[k]) << k;
    EXPECT_EQ(out->lockFlags, 1);
}

TEST_F(VertexBufferTest, TransformsAndFormatConversion)
{
    std::vector<float> v = Ramp(7, 2);
    CTarrow3DVertexBuffer* b = Make();
    ASSERT_EQ(b->Create(nullptr, v.data(), 2, 7), TARROW_OK);
    b->Translate(1, 2, 3);
    // Runs after the translation, so the offset is doubled too: x of vertex 1 is (100 + 1) x 2 =
    // 202, and z is (102 + 3) x 2 = 210.
    b->Scale(2, 2, 2);
    EXPECT_FLOAT_EQ(F(b, 1, 0), 202.0f);
    EXPECT_FLOAT_EQ(F(b, 1, 1), 206.0f);
    EXPECT_FLOAT_EQ(F(b, 1, 2), 210.0f);
    EXPECT_FLOAT_EQ(F(b, 1, 3), 103.0f);   // normal not moved
    b->Lock(1);
    b->Translate(1, 1, 1);                  // read-only: nothing
    EXPECT_FLOAT_EQ(F(b, 1, 0), 202.0f);

    // Converting to the format it already has succeeds. No Unlock came before, so the read-only
    // bit does not prevent a format conversion.
    ASSERT_EQ(b->ConvertFormat(7), TARROW_OK);
    // Bytes are cut or extended per vertex, not sorted by meaning. Going from 32 to 20 bytes keeps
    // words 0 to 4, so the first two normal components now stand where format 3 has its uv.
    ASSERT_EQ(b->ConvertFormat(3), TARROW_OK);
    EXPECT_EQ(b->format, 3);
    EXPECT_EQ(b->stride, 20u);
    EXPECT_FLOAT_EQ(F(b, 1, 0), 202.0f);
    EXPECT_FLOAT_EQ(F(b, 1, 3), 103.0f);   // leading bytes kept
    // Growing from 20 to 40 bytes keeps words 0 to 4 and zeroes 5 to 9. The old third normal
    // component, 105, does not come back.
    ASSERT_EQ(b->ConvertFormat(8), TARROW_OK);
    EXPECT_FLOAT_EQ(F(b, 1, 4), 104.0f);
    EXPECT_EQ(F(b, 1, 5), 0.0f);           // new bytes zero
    EXPECT_EQ(b->ConvertFormat(55), TARROW_ERR_BAD_FORMAT);
    // An unknown format leaves the buffer as it was, whereas Create empties it in that case.
    EXPECT_EQ(b->format, 8);
}


// One index buffer of 16-bit indices with its own data.
struct Indices {
    CTarrow3DIndexData buffer;
    std::vector<uint16_t> values;
    Indices(const char* name, std::vector<uint16_t> v) : values(std::move(v))
    {
        buffer.SetID(CTarrowString(name));
        buffer.indexType = 0;
        buffer.indexCount = (int32_t)values.size();
        buffer.byteSize = (int32_t)values.size() * 2;
        buffer.data = (uint8_t*)values.data();
    }
    // Takes the borrowed pointer away before the members are destroyed, so the index buffer is
    // left with no claim on memory that belongs to the vector.
    ~Indices() { buffer.data = nullptr; }
};

TEST_F(VertexBufferTest, ComputeNormals)
{
    const float p[4][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 5, 5, 5 } };
    // Normals and uv both start at 7, so a normal that was not written is noticed, and so is a uv
    // that was.
    std::vector<float> v(4 * 8, 7.0f);
    for (int i = 0; i < 4; i++) memcpy(&v[i * 8], p[i], 12);
    CTarrow3DVertexBuffer* b = Make();
    ASSERT_EQ(b->Create(nullptr, v.data(), 4, 7), TARROW_OK);

    // One triangle, one that reaches past the vertices, and an incomplete group.
    Indices first("tri", { 0, 1, 2 });
    // Index 60000 lies beyond the 4 vertices, so the triangle 0, 1, 60000 must be skipped. The
    // lone 2 does not make a group of three and is ignored.
    Indices second("bad", { 0, 1, 60000, 2 });
    CTarrowPtrList list;
    list.Add(&first.buffer);
    list.Add(&second.buffer);
    b->ComputeNormals(&list);
    // The edges (1, 0, 0) and (0, 1, 0) of the first triangle have the cross product (0, 0, 1).
    // Vertex 3 is in no valid triangle and is expected to get the same value as a default.
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(F(b, i, 3), 0.0f);
        EXPECT_FLOAT_EQ(F(b, i, 4), 0.0f);
        EXPECT_FLOAT_EQ(F(b, i, 5), 1.0f);
        EXPECT_EQ(F(b, i, 6), 7.0f);   // uv untouched
    }
    ASSERT_NE(b->indexNames, nullptr);
    // A name is recorded with a semicolon after it, in list order, even for the index buffer that
    // added no triangle.
    EXPECT_TRUE(*b->indexNames == CTarrowString("tri;bad;"));

    // 32-bit indices whose count claims more than their bytes hold.
    std::vector<uint32_t> wide = { 2, 1, 0 };
    CTarrow3DIndexData ib;
    ib.indexType = 1;
    // 12 bytes hold three 32-bit indices, so reading must stop there and not at 3000.
    ib.indexCount = 3000;
    ib.byteSize = 12;
    ib.data = (uint8_t*)wide.data();
    CTarrowPtrList one;
    one.Add(&ib);
    b->ComputeNormals(&one);
    EXPECT_FLOAT_EQ(F(b, 0, 5), -1.0f);
    EXPECT_FLOAT_EQ(F(b, 3, 5), 1.0f);   // unused vertex
    // The memory belongs to wide, so the index buffer must not keep it when it is destroyed.
    ib.data = nullptr;
}



// A writable memory stream over a fixed block.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    CTarrowFile file;
    // Mode 3 opens the block for writing; mode 1 below is for reading.
    explicit MemoryFile(size_t size) : bytes(size, 0xEE) { file.OpenMemory(bytes.data(), (int)size, 3); }
    explicit MemoryFile(const std::vector<uint8_t>& content) : bytes(content)
    {
        // An empty vector may have no address, so one byte is added and the stream opens with
        // length 1.
        if (bytes.empty()) bytes.push_back(0);
        file.OpenMemory(bytes.data(), (int)content.size() ? (int)content.size() : 1, 1);
    }
    // The stream position after writing is the record's length; the rest of the block is filler.
    std::vector<uint8_t> Written() { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + file.Tell()); }
};

// Writes the lowest byte first: 96 becomes the bytes 96, 0, 0, 0.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const char* text)
{
    // The extra 1 includes the closing 0, which ends a text field in the file.
    out.insert(out.end(), text, text + strlen(text) + 1);
}

void PutFloats(std::vector<uint8_t>& out, const std::vector<float>& v)
{
    const uint8_t* p = (const uint8_t*)v.data();
    out.insert(out.end(), p, p + v.size() * 4);
}

TEST_F(VertexBufferTest, SaveWritesTheRecordAndLoadReadsItBack)
{
    std::vector<float> v = Ramp(7, 3);
    CTarrow3DVertexBuffer* b = Make();
    b->SetID(CTarrowString("cube"));
    ASSERT_EQ(b->Create(nullptr, v.data(), 3, 7), TARROW_OK);
    b->indexNames = new CTarrowString("faces;");

    MemoryFile out(4096);
    ASSERT_EQ(b->Save(&out.file), TARROW_OK);
    EXPECT_EQ(b->lockFlags, 1);
    // The current record is tag, id, format, byte size, count, index names and vertices. Here that
    // is 4 + 5 + 12 + 7 + 96 = 124 bytes.
    std::vector<uint8_t> expect = { 'V', 'R', 'B', 'X' };
    PutText(expect, "cube");
    PutU32(expect, 7);
    PutU32(expect, 96);
    PutU32(expect, 3);
    PutText(expect, "faces;");
    PutFloats(expect, v);
    EXPECT_EQ(out.Written(), expect);

    TestDevice device;
    CTarrow3DVertexBuffer* c = Make();
    MemoryFile in(expect);
    ASSERT_EQ(c->Load(&device, &in.file), TARROW_OK);
    EXPECT_TRUE(c->GetID() == CTarrowString("cube"));
    EXPECT_EQ(c->owner, &device);
    EXPECT_EQ(c->format, 7);
    EXPECT_EQ(c->count, 3u);
    EXPECT_EQ(c->lockFlags, 0);
    // Load also fills the GL buffer, as Create does, and leaves the loaded buffer writable.
    EXPECT_EQ(GLSize(c), 96);
    ASSERT_NE(c->indexNames, nullptr);
    EXPECT_TRUE(*c->indexNames == CTarrowString("faces;"));

    MemoryFile again(4096);
    ASSERT_EQ(c->Save(&again.file), TARROW_OK);
    // Saving the loaded buffer must give the same bytes, which catches a field that is read but
    // not kept.
    EXPECT_EQ(again.Written(), expect);
}

TEST_F(VertexBufferTest, SaveRoundTripsEveryFormat)
{
    TestDevice device;
    device.flags = TARROW_3D_FIXED_POINT;
    for (int format : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 100, 101, 102, 103, 104 }) {
        SCOPED_TRACE(format);
        uint32_t stride = CTarrow3DVertexBuffer::GetStride(format);
        std::vector<uint8_t> raw(stride * 5);
        // The pattern is compared as bytes, so it does not matter that some groups of four are not
        // meaningful floats. Adding the format makes the data differ between passes.
        for (size_t i = 0; i < raw.size(); i++) raw[i] = (uint8_t)(i * 7 + format);
        CTarrow3DVertexBuffer* b = Make();
        ASSERT_EQ(b->Create(&device, raw.data(), 5, format), TARROW_OK);
        MemoryFile first(4096);
        ASSERT_EQ(b->Save(&first.file), TARROW_OK);
        std::vector<uint8_t> bytes = first.Written();
        // The index names stand directly before the vertices, so their closing 0 is the last byte
        // ahead of the raw data.
        EXPECT_EQ(bytes[bytes.size() - raw.size() - 1], 0);   // no index names: one 0

        CTarrow3DVertexBuffer* c = Make();
        MemoryFile in(bytes);
        ASSERT_EQ(c->Load(&device, &in.file), TARROW_OK);
        EXPECT_EQ(c->indexNames, nullptr);
        // Fixed formats come back read-only because they are not uploaded.
        EXPECT_EQ(c->lockFlags, format >= 100 ? 1 : 0);
        MemoryFile second(4096);
        ASSERT_EQ(c->Save(&second.file), TARROW_OK);
        EXPECT_EQ(second.Written(), bytes);
    }
}

TEST_F(VertexBufferTest, SaveCutsIndexNamesAndReportsFailedWrites)
{
    CTarrow3DVertexBuffer* b = Make();
    MemoryFile out(4096);
    EXPECT_EQ(b->Save(&out.file), TARROW_ERR_EMPTY);
    EXPECT_EQ(out.file.Tell(), 0);

    ASSERT_EQ(b->Create(nullptr, nullptr, 2, 1), TARROW_OK);
    b->SetID(CTarrowString("n"));
    std::string longNames(700, 'x');
    b->indexNames = new CTarrowString(longNames.c_str());
    ASSERT_EQ(b->Save(&out.file), TARROW_OK);
    std::vector<uint8_t> bytes = out.Written();
    // Tag 4, id "n" with its 0, three numbers of 4 bytes, the names cut to 511 characters plus 0,
    // and 2 vertices x 12 bytes: 554 in all.
    ASSERT_EQ(bytes.size(), 4u + 2 + 12 + 512 + 24);
    EXPECT_EQ(bytes[4 + 2 + 12 + 511], 0);

    // An id longer than a reader keeps is written cut to 511 characters, so
    // the record reads back whole.
    b->SetID(CTarrowString(std::string(600, 'k').c_str()));
    MemoryFile longId(4096);
    ASSERT_EQ(b->Save(&longId.file), TARROW_OK);
    // The id now takes 512 bytes in place of 2, giving 1064.
    ASSERT_EQ(longId.Written().size(), 4u + 512 + 12 + 512 + 24);
    CTarrow3DVertexBuffer* c = Make();
    MemoryFile in(longId.Written());
    ASSERT_EQ(c->Load(nullptr, &in.file), TARROW_OK);
    EXPECT_TRUE(c->GetID() == CTarrowString(std::string(511, 'k').c_str()));
    EXPECT_EQ(c->count, 2u);
    ASSERT_NE(c->indexNames, nullptr);
    EXPECT_EQ(c->indexNames->GetLength(), 511);
    // Back to the short id, so the record is again the 554 bytes that the last stream size below
    // is derived from.
    b->SetID(CTarrowString("n"));

    // A stream too short for the record, and one opened for reading only.
    for (size_t room : { (size_t)3, (size_t)30, bytes.size() - 1 }) {
        SCOPED_TRACE(room);
        MemoryFile small(room);
        EXPECT_EQ(b->Save(&small.file), TARROW_ERR_EMPTY);
    }
    std::vector<uint8_t> block(4096);
    CTarrowFile readOnly;
    readOnly.OpenMemory(block.data(), (int)block.size(), 1);
    EXPECT_EQ(b->Save(&readOnly), TARROW_ERR_EMPTY);
}

// Older records have no format or count field: the version character selects the format, and the
// count is byte size / stride. Where dataStored is false the file ends after the size, and the
// vertices are zeroed.
TEST_F(VertexBufferTest, OlderVersionsMapToTheirFormats)
{
    struct Case { char version; int format; bool dataStored; };
    const Case cases[] = {
        { '0', 7, true }, { '1', 8, true }, { '2', 9, true }, { '3', 10, true },
        { '4', 7, false }, { '8', 7, false }, { 'C', 7, false }, { '5', 8, false },
        { '9', 8, false }, { 'D', 8, false }, { '6', 9, false }, { 'A', 9, false },
        { 'E', 9, false }, { '7', 10, false }, { 'B', 10, false }, { 'F', 10, false },
        { 'e', 11, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        uint32_t stride = CTarrow3DVertexBuffer::GetStride(c.format);
        std::vector<float> v = Ramp(c.format, 3);
        std::vector<uint8_t> file = { 'V', 'R', 'B', (uint8_t)c.version };
        PutText(file, "old");
        PutU32(file, 3 * stride);
        if (c.dataStored) PutFloats(file, v);
        CTarrow3DVertexBuffer* b = Make();
        MemoryFile in(file);
        ASSERT_EQ(b->Load(nullptr, &in.file), TARROW_OK);
        EXPECT_EQ(b->format, c.format);
        EXPECT_EQ(b->count, 3u);
        EXPECT_EQ(b->lockFlags, 0);
        EXPECT_TRUE(b->GetID() == CTarrowString("old"));
        if (c.dataStored) EXPECT_EQ(memcmp(b->data, v.data(), 3 * stride), 0);
        else EXPECT_EQ(F(b, 2, 0), 0.0f);
    }

    // Version '5' of byte size 400: ten zeroed format-8 vertices.
    std::vector<uint8_t> file = { 'V', 'R', 'B', '5' };
    PutText(file, "");
    // 400 / 40 = 10, with no vertex bytes following.
    PutU32(file, 400);
    CTarrow3DVertexBuffer* b = Make();
    MemoryFile in(file);
    ASSERT_EQ(b->Load(nullptr, &in.file), TARROW_OK);
    EXPECT_EQ(b->format, 8);
    EXPECT_EQ(b->count, 10u);
}

// Versions 'a' to 'd' map to formats 7 to 10 with one to four uv pairs. The file holds positions
// and uv without normals, so loading has to spread the floats out to the wider layout.
TEST_F(VertexBufferTest, PositionAndUVVersions)
{
    for (char version : { 'a', 'b', 'c', 'd' }) {
        SCOPED_TRACE(version);
        int format = 7 + (version - 'a');
        int sets = version - 'a' + 1;
        uint32_t stride = CTarrow3DVertexBuffer::GetStride(format);
        std::vector<uint8_t> file = { 'V', 'R', 'B', (uint8_t)version };
        PutText(file, "m");
        // The size field counts bytes in memory, not in the file. For 'a' it is 2 x 32 = 64,
        // although the vertices below take only 2 x 20 = 40.
        PutU32(file, 2 * stride);
        PutText(file, "ib;");
        for (int i = 0; i < 2; i++) {
            std::vector<float> vertex;
            for (int k = 0; k < 3 + 2 * sets; k++) vertex.push_back((float)(i * 100 + k + 1));
            PutFloats(file, vertex);
        }
        CTarrow3DVertexBuffer* b = Make();
        MemoryFile in(file);
        ASSERT_EQ(b->Load(nullptr, &in.file), TARROW_OK);
        EXPECT_EQ(b->format, format);
        EXPECT_EQ(b->count, 2u);
        ASSERT_NE(b->indexNames, nullptr);
        EXPECT_TRUE(*b->indexNames == CTarrowString("ib;"));
        for (int i = 0; i < 2; i++) {
            for (int k = 0; k < 3; k++) EXPECT_EQ(F(b, i, k), (float)(i * 100 + k + 1));
            // The normal is not in the file and must be zero; the uv moves from float 3 in the
            // file to float 6 in memory.
            for (int k = 3; k < 6; k++) EXPECT_EQ(F(b, i, k), 0.0f);
            for (int k = 0; k < 2 * sets; k++) EXPECT_EQ(F(b, i, 6 + k), (float)(i * 100 + 3 + k + 1));
        }
        // The stream must stop right after the vertices, which shows that the smaller file size of
        // a vertex was used for reading.
        EXPECT_EQ(in.file.Tell(), (int)file.size());
    }
}

// A name or index-name field of 512 bytes without a 0 holds the first 511
// of them, and the next field starts after the 512.
TEST_F(VertexBufferTest, NameFieldsOf512BytesWithoutAZero)
{
    const std::string id(512, 'n'), names(512, 'i');
    // Appends the text without a closing 0, unlike PutText, so the reader has to stop at its limit
    // of 512.
    auto raw = [](std::vector<uint8_t>& f, const std::string& text) { f.insert(f.end(), text.begin(), text.end()); };
    std::vector<float> v = Ramp(7, 2);
    std::vector<uint8_t> current = { 'V', 'R', 'B', 'X' };
    raw(current, id);
    PutU32(current, 7);
    PutU32(current, 64);
    PutU32(current, 2);
    raw(current, names);
    PutFloats(current, v);
    std::vector<uint8_t> older = { 'V', 'R', 'B', 'a' };
    raw(older, id);
    PutU32(older, 64);
    raw(older, names);
    for (int i = 0; i < 2; i++) {
        std::vector<float> vertex;
        for (int k = 0; k < 5; k++) vertex.push_back((float)(i * 100 + k + 1));
        PutFloats(older, vertex);
    }
    for (const std::vector<uint8_t>* file : { &current, &older }) {
        SCOPED_TRACE((char)(*file)[3]);
        CTarrow3DVertexBuffer* b = Make();
        MemoryFile in(*file);
        ASSERT_EQ(b->Load(nullptr, &in.file), TARROW_OK);
        EXPECT_TRUE(b->GetID() == CTarrowString(std::string(511, 'n').c_str()));
        EXPECT_EQ(b->format, 7);
        EXPECT_EQ(b->count, 2u);
        ASSERT_NE(b->indexNames, nullptr);
        EXPECT_TRUE(*b->indexNames == CTarrowString(std::string(511, 'i').c_str()));
        if ((*file)[3] == 'X') EXPECT_EQ(memcmp(b->data, v.data(), 64), 0);
        else EXPECT_EQ(F(b, 1, 6), 104.0f);
        EXPECT_EQ(in.file.Tell(), (int)file->size());
    }
}

TEST_F(VertexBufferTest, HostileFilesAreRefusedAndLeaveTheBufferAlone)
{
    // The fields are independent of each other and of the data length, so a single one can be made
    // to disagree with the rest.
    auto record = [](uint32_t format, uint32_t size, uint32_t count, size_t dataBytes) {
        std::vector<uint8_t> f = { 'V', 'R', 'B', 'X' };
        PutText(f, "h");
        PutU32(f, format);
        PutU32(f, size);
        PutU32(f, count);
        PutText(f, "");
        f.insert(f.end(), dataBytes, 0x41);
        return f;
    };
    auto old = [](char version, uint32_t size, size_t dataBytes) {
        std::vector<uint8_t> f = { 'V', 'R', 'B', (uint8_t)version };
        PutText(f, "h");
        PutU32(f, size);
        f.insert(f.end(), dataBytes, 0x41);
        return f;
    };
    auto cut = [](std::vector<uint8_t> f, size_t n) {
        f.resize(n);
        return f;
    };
    struct Case { const char* what; std::vector<uint8_t> file; int result; };
    // Several sizes are chosen to look right after 32-bit wrapping: 0x80000000 x 56 wraps to 0,
    // and 0x08000001 x 32 wraps to 32. The two huge sizes fit in 32 bits, so the missing data has
    // to be noticed by comparing with what the stream holds. The unknown version returns 0 but
    // still loads nothing.
    const Case cases[] = {
        { "bad tag", { 'V', 'R', 'C', 'X', 0 }, TARROW_ERR_FORMAT },
        { "short tag", { 'V', 'R' }, TARROW_ERR_FORMAT },
        { "unknown version", old('z', 32, 32), 0 },
        { "unknown format", record(12, 16, 1, 16), TARROW_ERR_BAD_FORMAT },
        { "size not count x stride", record(7, 64, 3, 96), TARROW_ERR_FORMAT },
        { "count x stride wraps", record(10, 0, 0x80000000u, 0), TARROW_ERR_FORMAT },
        { "wrapping count, small size", record(7, 32, 0x08000001u, 32), TARROW_ERR_FORMAT },
        { "data cut short", record(7, 64, 2, 40), TARROW_ERR_FORMAT },
        { "header cut short", cut(record(7, 32, 1, 32), 10), TARROW_ERR_FORMAT },
        { "huge size, no data", record(10, 56u * 76000000u, 76000000u, 0), TARROW_ERR_FORMAT },
        { "old size not a multiple", old('0', 33, 33), TARROW_ERR_FORMAT },
        { "old data cut short", old('0', 64, 63), TARROW_ERR_FORMAT },
        { "old huge zero vertices", old('7', 56u * 70000000u, 0), TARROW_ERR_FORMAT },
        { "uv version cut short", old('a', 64, 40), TARROW_ERR_FORMAT },
    };
    std::vector<float> v = Ramp(3, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTarrow3DVertexBuffer* b = Make();
        // Starts from a filled buffer with an id, so the checks after Load show that a refused
        // record changed neither. The fields must therefore be proven before the old contents are
        // given up.
        b->SetID(CTarrowString("kept"));
        ASSERT_EQ(b->Create(nullptr, v.data(), 2, 3), TARROW_OK);
        MemoryFile in(c.file);
        EXPECT_EQ(b->Load(nullptr, &in.file), c.result);
        EXPECT_EQ(b->format, 3);
        EXPECT_EQ(b->count, 2u);
        ASSERT_NE(b->data, nullptr);
        // 2 vertices x 20 bytes, the full contents that were there before.
        EXPECT_EQ(memcmp(b->data, v.data(), 40), 0);
        EXPECT_TRUE(b->GetID() == CTarrowString("kept"));
    }
}


}  // namespace

#ifndef TARROW_TESTS_SCENE3DTESTSUPPORT_H
#define TARROW_TESTS_SCENE3DTESTSUPPORT_H

// Byte builders for scene-file fixtures and a GL context for the tests that
// create buffers.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

#include "support/TestGLContext.h"

struct SceneBytes {
    std::vector<uint8_t> b;
    SceneBytes& Raw(const void* p, size_t n)
    {
        b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n);
        return *this;
    }
    SceneBytes& Tag(const char* t) { return Raw(t, 4); }
    SceneBytes& Name(const char* s) { return Raw(s, strlen(s) + 1); }
    SceneBytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
        return *this;
    }
    SceneBytes& F(float v)
    {
        uint32_t u;
        memcpy(&u, &v, 4);
        return U32(u);
    }
    SceneBytes& Floats(int n, float v = 0.0f)
    {
        for (int i = 0; i < n; i++) F(v);
        return *this;
    }
    // An identity matrix block: rotation rows then translation.
    SceneBytes& Identity()
    {
        const float m[12] = { 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0 };
        for (float f : m) F(f);
        return *this;
    }
    // An object chunk without meshes (the size field is not read).
    SceneBytes& Object(const char* name, const char* parent)
    {
        return Tag("OBJ0").Name(name).U32(0).Identity().Name(parent).U32(0);
    }
};

// One GL context for every test of the program: buffers upload on creation.
class GLEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(context.Create(64, 64)); }
    void TearDown() override { context.Destroy(); }
    TestGLContext context;
};

#endif

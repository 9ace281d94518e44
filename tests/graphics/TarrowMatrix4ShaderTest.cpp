// The matrix layout checked through a real shader: matrices go up as stored and the
// shader applies them as vec4(p, 1.0) * transMatrix * projMatrix.
#include <gtest/gtest.h>

#include <math.h>
#include <vector>

#include <GLES2/gl2.h>

#include "graphics/TarrowMatrix4.h"
#include "support/TestGLContext.h"

namespace {

// Side of the square target in pixels. The context, the viewport, the readback and the
// clip-to-window arithmetic in the test all use it, so they stay in step.
const int kSize = 64;

// Compile status isn't queried here: a shader that failed to compile makes the link fail, and
// Program then returns 0, which the test asserts against.
GLuint Compile(GLenum type, const char* text)
{
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

GLuint Program(const char* vs)
{
    const char* fs = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    GLuint p = glCreateProgram();
    glAttachShader(p, Compile(GL_VERTEX_SHADER, vs));
    glAttachShader(p, Compile(GL_FRAGMENT_SHADER, fs));
    // A binding takes effect only at the next link, so it comes before glLinkProgram. DrawPoint
    // feeds its vertex through index 0.
    glBindAttribLocation(p, 0, "position");
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
}

// Column-vector product on the CPU: out = M (x, y, z, w).
void Apply(const CTarrowMatrix4& m, const float in[4], float out[4])
{
    // Row r of the matrix is m[4r] to m[4r + 3], which puts the translation in m[3], m[7] and
    // m[11].
    for (int r = 0; r < 4; r++) {
        out[r] = m.m[4 * r] * in[0] + m.m[4 * r + 1] * in[1] + m.m[4 * r + 2] * in[2] + m.m[4 * r + 3] * in[3];
    }
}

// Draws one point and returns the lit pixels as (x, y) pairs, y from the bottom.
std::vector<std::pair<int, int>> DrawPoint(TestGLContext& gl, const float p[3])
{
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // With no buffer bound, the last argument of glVertexAttribPointer is an address in client
    // memory, read at the draw call, so p must stay alive until then.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, p);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_POINTS, 0, 1);
    glFinish();
    std::vector<uint8_t> frame = gl.ReadPixels(0, 0, kSize, kSize);
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < kSize; y++) {
        for (int x = 0; x < kSize; x++) {
            // Tests the red byte: the clear leaves it 0 and the fragment shader writes 255.
            if (frame[(y * kSize + x) * 4] > 128) {
                lit.push_back({ x, y });
            }
        }
    }
    return lit;
}

TEST(TarrowMatrix4Shader, PointProjectsWhereTheCpuSaysIt)
{
    TestGLContext gl;
    ASSERT_TRUE(gl.Create(kSize, kSize));
    GLuint separate = Program("attribute vec3 position;\nuniform mat4 transMatrix;\nuniform mat4 projMatrix;\n"
                              "void main() { gl_PointSize = 1.0;\n"
                              "  gl_Position = vec4(position, 1.0) * transMatrix * projMatrix; }\n");
    GLuint combined = Program("attribute vec3 position;\nuniform mat4 mvp;\n"
                              "void main() { gl_PointSize = 1.0; gl_Position = vec4(position, 1.0) * mvp; }\n");
    ASSERT_NE(separate, 0u);
    ASSERT_NE(combined, 0u);

    CTarrowMatrix4 model, proj, mvp;
    model.SetRotationZ(0.3f);
    model.m[3] = 0.4f;
    model.m[7] = -0.2f;
    model.m[11] = -4.0f;
    proj.SetPerspective(0.9f, 1.0f, 1.0f, 100.0f);
    // Column vectors meet the right-hand factor first, so proj times model matches the shader's
    // transMatrix, then projMatrix.
    mvp.Multiply(proj, model);

    const float p[3] = { 0.7f, 0.5f, 0.3f };
    const float p4[4] = { p[0], p[1], p[2], 1.0f };
    float eye[4], clip[4];
    Apply(model, p4, eye);
    Apply(proj, eye, clip);
    ASSERT_NEAR(clip[3], -eye[2], 1e-5f);   // w' = -z
    // Divides by w, then maps -1..1 to 0..64: 0.5 would land at 48.
    const float wx = (clip[0] / clip[3] * 0.5f + 0.5f) * kSize;
    const float wy = (clip[1] / clip[3] * 0.5f + 0.5f) * kSize;
    // well away from the centre, so a transposed projection would land elsewhere
    ASSERT_GT(fabsf(wx - kSize / 2), 8.0f);
    ASSERT_GT(fabsf(wy - kSize / 2), 8.0f);

    glUseProgram(separate);
    // GL takes the 16 floats column by column, so the row-stored matrix arrives transposed; the
    // shader's row vector on the left undoes that, giving the same product as Apply.
    glUniformMatrix4fv(glGetUniformLocation(separate, "transMatrix"), 1, GL_FALSE, model.m);
    glUniformMatrix4fv(glGetUniformLocation(separate, "projMatrix"), 1, GL_FALSE, proj.m);
    std::vector<std::pair<int, int>> lit = DrawPoint(gl, p);
    ASSERT_EQ(lit.size(), 1u);
    // Pixel i spans i to i + 1, so floor names the one pixel that a point of size 1 lights.
    EXPECT_EQ(lit[0].first, (int)floorf(wx));
    EXPECT_EQ(lit[0].second, (int)floorf(wy));

    glUseProgram(combined);
    glUniformMatrix4fv(glGetUniformLocation(combined, "mvp"), 1, GL_FALSE, mvp.m);
    std::vector<std::pair<int, int>> lit2 = DrawPoint(gl, p);
    ASSERT_EQ(lit2.size(), 1u);
    EXPECT_EQ(lit2[0], lit[0]);
}

}

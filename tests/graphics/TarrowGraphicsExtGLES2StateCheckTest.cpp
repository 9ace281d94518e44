// The renderer's GL state check (TarrowGLES2StateContract.h): a GL user that
// changes the renderer's state without InvalidateState first, or that leaves
// changed what the renderer sets once, ends the program at the renderer's next
// flush with the state named on standard error; one that keeps the contract
// draws on with the check watching.
#include "TarrowGraphicsExtGLES2Fixture.h"

#include <signal.h>
#include <stdlib.h>

#include <ostream>
#include <string>

namespace {

// The frame before the GL user: the clip's scissor, a queued blit drawn by the
// fill that follows it, so that the renderer knows its program, blending,
// depth, texture, buffers and vertex arrays.
const CTarrowRect kClip = { 0, 0, 400, 240 };
const CTarrowRect kFill = { 20, 20, 60, 60 };
const uint32_t kGreen = 0xFF00FF00;
// The check's last line, after the differences.
const char* const kContractLine =
    "GL state check: the state above changed behind the renderer: a GL call without InvalidateState\\(\\) "
    "before it, or state the renderer sets once not put back \\(TarrowGLES2StateContract.h\\)";

struct SGLUser {
    const char* name;
    void (*change)(CTarrowGraphicsExt_GLES2* gl, CTarrowSurface* source);   // behind the renderer's back
    void (*restore)();     // what puts state the renderer set once back; null for cached state
    const char* message;   // on standard error when the check catches it
};

void PrintTo(const SGLUser& user, std::ostream* out) { *out << user.name; }

GLuint NewBuffer()
{
    GLuint b = 0;
    glGenBuffers(1, &b);
    return b;
}

void DisableEveryArray()
{
    GLint count = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &count);
    for (GLint i = 0; i < count; i++) glDisableVertexAttribArray((GLuint)i);
}

// Points the current program's sampler at the texture unit.
void SetSampler(GLint unit)
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glUniform1i(glGetUniformLocation((GLuint)program, "texture01"), unit);
}

// Draws the source as a plain (tinted) blit, InvalidateState after it, and
// points the sampler of the program it was drawn with at another unit.
template <bool tinted, GLint unit>
void MoveSampler(CTarrowGraphicsExt_GLES2* gl, CTarrowSurface* source)
{
    if (tinted) gl->BlitTintedGrey(0, 0, source, nullptr, 128, 0);
    else gl->Blit(0, 0, source, nullptr, 0);
    gl->InvalidateState();
    SetSampler(unit);
}

const SGLUser kUsers[] = {
    // The state the renderer caches: InvalidateState first is all it takes.
    { "Program", [](CTarrowGraphicsExt_GLES2* gl, CTarrowSurface*) { glUseProgram(gl->GetLitMeshProgram()); }, nullptr,
      "the program \\(GL_CURRENT_PROGRAM\\) is [0-9]+, the renderer expects [0-9]+" },
    { "BlendingOff", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glDisable(GL_BLEND); }, nullptr,
      "blending \\(GL_BLEND\\) is off, the renderer expects on" },
    { "BlendFunction", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }, nullptr,
      "the blend function's source \\(GL_BLEND_SRC_RGB\\) is 0x0302, the renderer expects 0x0000" },
    { "TextureUnbound", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glBindTexture(GL_TEXTURE_2D, 0); }, nullptr,
      "the texture of unit 0 \\(GL_TEXTURE_BINDING_2D\\) is 0, the renderer expects [1-9]" },
    { "ActiveUnit", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glActiveTexture(GL_TEXTURE1); }, nullptr,
      "the active texture unit is 0x84C1, the renderer expects 0x84C0" },
    { "ArrayBuffer", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glBindBuffer(GL_ARRAY_BUFFER, NewBuffer()); }, nullptr,
      "the array buffer \\(GL_ARRAY_BUFFER_BINDING\\) is [1-9][0-9]*, the renderer expects 0" },
    { "ElementBuffer", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0); }, nullptr,
      "the element array buffer \\(GL_ELEMENT_ARRAY_BUFFER_BINDING\\) is 0, the renderer expects [1-9]" },
    { "VertexArrays", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { DisableEveryArray(); }, nullptr,
      "vertex array [0-9]+ \\(GL_VERTEX_ATTRIB_ARRAY_ENABLED\\) is off, the renderer expects on" },
    { "DepthTest", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glEnable(GL_DEPTH_TEST); }, nullptr,
      "the depth test \\(GL_DEPTH_TEST\\) is on, the renderer expects off" },
    { "DepthWrites", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glDepthMask(GL_TRUE); }, nullptr,
      "depth writes \\(GL_DEPTH_WRITEMASK\\) is on, the renderer expects off" },
    { "Culling", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glDisable(GL_CULL_FACE); }, nullptr,
      "culling \\(GL_CULL_FACE\\) is off, the renderer expects on" },
    // The state the renderer sets once: the GL user puts it back, InvalidateState or not.
    { "Viewport", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glViewport(0, 0, 10, 10); },
      [] { glViewport(0, 0, 800, 480); },
      "the viewport is \\(0, 0, 10, 10\\), the renderer expects \\(0, 0, 800, 480\\)" },
    { "ScissorOff", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glDisable(GL_SCISSOR_TEST); },
      [] { glEnable(GL_SCISSOR_TEST); },
      "the scissor test \\(GL_SCISSOR_TEST\\) is off, the renderer expects on" },
    { "ScissorBox", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glScissor(0, 0, 1, 1); },
      [] { glScissor(0, 240, 400, 240); },
      "the scissor box is \\(0, 0, 1, 1\\), the renderer expects \\(0, 240, 400, 240\\)" },
    { "FrontFace", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glFrontFace(GL_CW); }, [] { glFrontFace(GL_CCW); },
      "the front face \\(GL_FRONT_FACE\\) is 0x0900, the renderer expects 0x0901" },
    { "CulledFace", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glCullFace(GL_FRONT); }, [] { glCullFace(GL_BACK); },
      "the culled face \\(GL_CULL_FACE_MODE\\) is 0x0404, the renderer expects 0x0405" },
    { "BlendEquation", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glBlendEquation(GL_FUNC_SUBTRACT); },
      [] { glBlendEquation(GL_FUNC_ADD); },
      "the blend equation \\(GL_BLEND_EQUATION_RGB\\) is 0x800A, the renderer expects 0x8006" },
    { "ColourWrites", [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); },
      [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); },
      "colour writes \\(GL_COLOR_WRITEMASK\\) is off, the renderer expects on" },
    { "Framebuffer",
      [](CTarrowGraphicsExt_GLES2*, CTarrowSurface*) {
          GLuint f = 0;
          glGenFramebuffers(1, &f);
          glBindFramebuffer(GL_FRAMEBUFFER, f);
      },
      [] { glBindFramebuffer(GL_FRAMEBUFFER, 0); },
      "the framebuffer \\(GL_FRAMEBUFFER_BINDING\\) is [1-9][0-9]*, the renderer expects 0" },
    { "QuadSampler", MoveSampler<false, 1>, [] { SetSampler(0); },
      "the sampler unit of the textured-quad program \\(texture01\\) is 1, the renderer expects 0" },
    { "TintSampler", MoveSampler<true, 3>, [] { SetSampler(0); },
      "the sampler unit of the tinted-quad program \\(texture01\\) is 3, the renderer expects 0" },
};

class GLES2StateCheck : public GLES2Fixture, public ::testing::WithParamInterface<SGLUser> {
protected:
    CTarrowSurface* source = nullptr;

    void SetUp() override
    {
        // A death test's child starts afresh from main (the check is linked in).
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        GLES2Fixture::SetUp();
        if (HasFatalFailure()) return;
        source = MakeSurface(16, 16, [](int, int) { return 0xFFFF0000u; });
    }

    void DrawFrame()
    {
        gl->Clear(0xFF000000, nullptr);
        gl->SetClip(&kClip);
        ASSERT_EQ(gl->Blit(100, 100, source, nullptr, 0), 1);
        ASSERT_EQ(gl->FillGrey(&kFill, 128), 1);
    }

    // The renderer's next operation, which flushes first.
    void DrawNext() { gl->FillGradient(kGreen, kGreen, kGreen, kGreen, &kFill); }
};

TEST_P(GLES2StateCheck, AbortsWhenAGLUserBreaksTheContract)
{
    const SGLUser& user = GetParam();
    EXPECT_EXIT(
        {
            DrawFrame();
            if (user.restore) gl->InvalidateState();   // not enough for state set once
            user.change(gl, source);
            DrawNext();
            fprintf(stderr, "the renderer drew on\n");
            exit(0);
        },
        ::testing::KilledBySignal(SIGABRT), std::string(user.message) + ".*" + kContractLine);
}

TEST_P(GLES2StateCheck, RunsOnWhenTheGLUserKeepsTheContract)
{
    const SGLUser& user = GetParam();
    DrawFrame();
    EXPECT_EQ(RgbDistance(ReadPixel(110, 110), 0xFFFF0000u), 0);   // the blit, drawn
    gl->InvalidateState();
    user.change(gl, source);
    if (user.restore) user.restore();
    DrawNext();
    EXPECT_EQ(RgbDistance(ReadPixel(40, 40), kGreen), 0);
    EXPECT_EQ(RgbDistance(ReadPixel(70, 70), 0xFF000000u), 0);   // outside the fill
}

INSTANTIATE_TEST_SUITE_P(GLUsers, GLES2StateCheck, ::testing::ValuesIn(kUsers),
                         [](const ::testing::TestParamInfo<SGLUser>& info) { return std::string(info.param.name); });

}

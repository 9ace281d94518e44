// EGL bring-up, viewport, clip scissor, built-in programs, BuildProgram and
// context restore of the OpenGL ES 2.0 renderer.

#include "TarrowGraphicsExtGLES2Fixture.h"

#include <EGL/egl.h>

#include <math.h>
#include <string.h>

namespace {

// Narrows each character to char, so the engine's strings can be compared, searched and streamed
// as std::string; only text that fits in a char comes through unchanged.
std::string Text(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out += (char)s[i];
    return out;
}

// Makes a fresh context of the current one's configuration current on the
// same surface and destroys the old one, as when the context is lost.
void ReplaceCurrentContext()
{
    // Everything needed is taken from what is current on the calling thread, so a renderer must
    // have made its context current first. The asserts leave only this function, which is why
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLContext old = eglGetCurrentContext();
    EGLint configId = 0, count = 0;
    // The new context must be compatible with the existing window surface. Asking for the old
    // context's config by its ID gives exactly that config, since eglChooseConfig ignores other
    // attributes once EGL_CONFIG_ID is given.
    eglQueryContext(display, old, EGL_CONFIG_ID, &configId);
    const EGLint pick[] = { EGL_CONFIG_ID, configId, EGL_NONE };
    EGLConfig config;
    ASSERT_TRUE(eglChooseConfig(display, pick, &config, 1, &count));
    const EGLint attributes[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
    // EGL_NO_CONTEXT as the share context means that no texture, program or buffer of the old
    // context exists in the new one, which is what a real loss looks like.
    EGLContext fresh = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    ASSERT_NE(fresh, EGL_NO_CONTEXT);
    // The switch comes before the destroy because EGL only marks a current context for deletion.
    // The surface stays the same, so what was already drawn into its back buffer is still there.
    ASSERT_TRUE(eglMakeCurrent(display, surface, surface, fresh));
    eglDestroyContext(display, old);
}

// Adds nothing to the fixture but a suite name of its own; each test starts with an initialised
// renderer and an 800 x 480 viewport.
class GLES2Renderer : public GLES2Fixture {};

TEST_F(GLES2Renderer, InitReportsRendererAndFramebuffer)
{
    EXPECT_EQ(Text(gl->GetID()), "TarrowEngine OpenGL ES 2.0 Extension");
    EXPECT_EQ(gl->GetRendererType(), 1);
    EXPECT_EQ(gl->GetPixelFormat(), 0);
    EXPECT_EQ(gl->GetColorBits(0), 8);
    EXPECT_EQ(gl->GetColorBits(1), 8);
    EXPECT_EQ(gl->GetColorBits(2), 8);
    EXPECT_EQ(gl->Present(), 1);
    // Between operations depth test is off until the first draw; culling is on.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint v = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &v);
    EXPECT_EQ(v, 1);
    glGetIntegerv(GL_PACK_ALIGNMENT, &v);
    EXPECT_EQ(v, 1);
    const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
    // Checked fatally because strstr below must not be given null.
    ASSERT_NE(extensions, nullptr);
    EXPECT_EQ(gl->HasTextureMaxLevel(), strstr(extensions, "GL_APPLE_texture_max_level") ? 1 : 0);
}

TEST_F(GLES2Renderer, LitMeshProgramsCarryTheirUniformsAndAttributes)
{
    // The textured program comes first, because the check after the loop looks for the sampler in
    // programs[0] alone.
    const uint32_t programs[2] = { gl->GetLitTexturedMeshProgram(), gl->GetLitMeshProgram() };
    const char* uniforms[] = { "transMatrix", "projMatrix", "lightDirection", "materialColor" };
    for (uint32_t p : programs) {
        ASSERT_NE(p, 0u);
        // GL answers -1 for a name that is absent or was optimised away, so 0 or more proves that
        // the linked program really uses the uniform.
        for (const char* u : uniforms) EXPECT_GE(glGetUniformLocation(p, u), 0) << u;
        EXPECT_GE(glGetAttribLocation(p, "position"), 0);
        EXPECT_GE(glGetAttribLocation(p, "normal"), 0);
    }
    EXPECT_GE(glGetUniformLocation(programs[0], "texture01"), 0);
    EXPECT_NE(gl->GetParticleProgram(), 0u);
}

TEST_F(GLES2Renderer, ViewportSetsSizeConversionsAndWholeClip)
{
    EXPECT_EQ(gl->GetWidth(), 800);
    EXPECT_EQ(gl->GetHeight(), 480);
    EXPECT_EQ(gl->ToPixelX(0.5f), 400);
    // -0.001 * 800 is -0.8, which has to come out as 0: a small negative position must not land on
    // pixel -1, as rounding down would make it.
    EXPECT_EQ(gl->ToPixelX(-0.001f), 0);
    EXPECT_FLOAT_EQ(gl->ToRelativeY(240), 0.5f);
    EXPECT_EQ(gl->clip.left, 0);
    EXPECT_EQ(gl->clip.top, 0);
    EXPECT_EQ(gl->clip.right, 800);
    EXPECT_EQ(gl->clip.bottom, 480);
    // A clip that covers the whole viewport after SetViewport is expressed by switching the
    // scissor test off, not by a full-size box.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 800);
    EXPECT_EQ(vp[3], 480);
}

// Each case pairs the rectangle passed in with the clip the renderer should keep, in top-down
// pixels, and the scissor box GL should hold, as x, y, width and height counted from the bottom.
TEST_F(GLES2Renderer, SetClipClampsAndSetsTheScissor)
{
    struct Case {
        CTarrowRect in;
        CTarrowRect clip;
        GLint box[4];
    };
    // In the first case the box's y is 480 - 150 = 330 and its size 200 x 100. An inverted edge is
    // pulled to its opposite, so right 100 with left 300 becomes 300 and width 0, and bottom 300
    // with top 400 becomes 400, giving y = 480 - 400 = 80 and height 0. Oversized rectangles are
    // cut to the viewport.
    const Case cases[] = {
        { { 100, 50, 300, 150 }, { 100, 50, 300, 150 }, { 100, 330, 200, 100 } },
        { { 300, 50, 100, 150 }, { 300, 50, 300, 150 }, { 300, 330, 0, 100 } },
        { { -10, -10, 10000, 10000 }, { 0, 0, 800, 480 }, { 0, 0, 800, 480 } },
        { { 50, 400, 60, 300 }, { 50, 400, 60, 400 }, { 50, 80, 10, 0 } },
    };
    for (const Case& c : cases) {
        gl->SetClip(&c.in);
        EXPECT_EQ(gl->clip.left, c.clip.left);
        EXPECT_EQ(gl->clip.top, c.clip.top);
        EXPECT_EQ(gl->clip.right, c.clip.right);
        EXPECT_EQ(gl->clip.bottom, c.clip.bottom);
        // Holds for the third case too: a clip passed explicitly keeps the scissor on even when it
        // ends up as large as the viewport.
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        GLint box[4];
        glGetIntegerv(GL_SCISSOR_BOX, box);
        for (int i = 0; i < 4; i++) EXPECT_EQ(box[i], c.box[i]) << "edge " << i;
    }
    gl->SetClip(nullptr);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(gl->clip.right, 800);
    EXPECT_EQ(gl->clip.bottom, 480);
}

// A cleared rectangle ignores the clip (as on surfaces), but the clip still
// holds for the drawing that follows it.
TEST_F(GLES2Renderer, ClearWithRectangleKeepsTheClipForLaterDrawing)
{
    gl->Clear(0xFF000000, nullptr);
    const CTarrowRect widget = { 100, 100, 200, 200 };
    gl->SetClip(&widget);
    CTarrowRect band = { 0, 0, 800, 50 };
    gl->Clear(0xFF00FF00, &band);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    // Without a rectangle the clear does stay inside the clip: the green band and the black
    // outside must survive it, and the blue gradient then covers the red within the clip.
    gl->Clear(0xFFFF0000, nullptr);
    gl->FillGradient(0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, nullptr);
    EXPECT_EQ(ReadPixel(10, 10) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(ReadPixel(150, 150) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(ReadPixel(250, 250) & 0xFFFFFF, 0x000000u);
    // One pixel left of the clip's edge at x = 100, so a scissor that is off by one shows here.
    EXPECT_EQ(ReadPixel(99, 150) & 0xFFFFFF, 0x000000u);
}

TEST_F(GLES2Renderer, ClearOfAnEmptyRectangleDrawsNothing)
{
    gl->Clear(0xFF102030, nullptr);
    // Zero width, bottom above top, and right before left. All of them count as empty, and the
    // call still reports success.
    CTarrowRect empties[] = { { 10, 10, 10, 20 }, { 10, 20, 30, 10 }, { 500, 0, 100, 480 } };
    for (CTarrowRect& r : empties) EXPECT_EQ(gl->Clear(0xFFFFFFFF, &r), 1);
    std::vector<uint32_t> frame = ReadFrame();
    for (uint32_t p : frame) ASSERT_EQ(p & 0xFFFFFF, 0x102030u);
}

TEST_F(GLES2Renderer, BuildProgramReportsCompileFailureWithItsLog)
{
    // Starting at 7 shows that BuildProgram itself writes the zeros checked below; names left
    // untouched would still be 7.
    uint32_t vs = 7, fs = 7, prog = 7;
    CTarrowGraphicsExt_GLES2::SBuildLog log;
    EXPECT_EQ(gl->BuildProgram("void main() { gl_Position = undeclared; }", "void main() {}", &vs, &fs, &prog, &log),
              2);
    EXPECT_EQ(vs, 0u);
    EXPECT_EQ(fs, 0u);
    EXPECT_EQ(prog, 0u);
    EXPECT_NE(Text(log.vertex).find("undeclared"), std::string::npos) << Text(log.vertex);
    // Only the stage that failed leaves text: the fragment shader is valid and linking is never
    // reached, so those two logs stay empty.
    EXPECT_TRUE(log.fragment.IsEmpty());
    EXPECT_TRUE(log.program.IsEmpty());
}

TEST_F(GLES2Renderer, BuildProgramClearsAllNamesOnLinkFailure)
{
    // The fragment shader reads a varying that the vertex shader never declares.
    const char* vsText = "attribute vec4 p; void main() { gl_Position = p; }";
    const char* fsText = "varying mediump vec4 missing; void main() { gl_FragColor = missing; }";
    uint32_t vs = 7, fs = 7, prog = 7;
    CTarrowGraphicsExt_GLES2::SBuildLog log;
    // Both shaders compile here, so the failure comes from linking. The result is 2 as for a
    // compile error, and the two shader names are zeroed along with the program, leaving the
    // caller nothing to delete.
    EXPECT_EQ(gl->BuildProgram(vsText, fsText, &vs, &fs, &prog, &log), 2);
    EXPECT_EQ(vs, 0u);
    EXPECT_EQ(fs, 0u);
    EXPECT_EQ(prog, 0u);
    EXPECT_FALSE(log.program.IsEmpty());
}

TEST_F(GLES2Renderer, BuildProgramAndLogsOfAGoodProgram)
{
    const char* vsText = "attribute vec4 p; void main() { gl_Position = p; }";
    const char* fsText = "void main() { gl_FragColor = vec4(1.0); }";
    uint32_t vs = 0, fs = 0, prog = 0;
    // The log argument may be left out. On success the names belong to the caller, who deletes the
    // program and both shaders at the end of the test.
    ASSERT_EQ(gl->BuildProgram(vsText, fsText, &vs, &fs, &prog), 1);
    EXPECT_NE(vs, 0u);
    EXPECT_NE(fs, 0u);
    EXPECT_NE(prog, 0u);
    CTarrowString text;
    EXPECT_EQ(gl->GetShaderLog(vs, text), 1);
    EXPECT_EQ(gl->GetProgramLog(prog, text), 1);
    glDeleteProgram(prog);
    glDeleteShader(vs);
    glDeleteShader(fs);
}

// Multiplying the view matrix by the camera matrix must give the identity, which tests the
// inversion without spelling out the inverse. The rotation and the translation are both needed, as
// an inverse that handled only one of them would fail.
TEST_F(GLES2Renderer, CameraMatrixIsStoredInverted)
{
    CTarrowMatrix4 camera;
    camera.SetRotationZ(0.5f);
    // Elements 3, 7 and 11 hold the translation, the last column of a matrix stored row by row.
    camera.m[3] = 1.0f;
    camera.m[7] = 2.0f;
    camera.m[11] = 3.0f;
    gl->SetCameraMatrix(camera);
    CTarrowMatrix4 product;
    product.Multiply(gl->GetViewMatrix(), camera);
    // Indices 0, 5, 10 and 15 are the diagonal, hence the test for multiples of 5.
    for (int i = 0; i < 16; i++) EXPECT_NEAR(product.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << i;
    CTarrowMatrix4 proj;
    proj.SetScale(2.0f, 3.0f, 4.0f);
    gl->SetProjectionMatrix(proj);
    // The projection is kept as given, not inverted: element 5 is still the y scale of 3.
    EXPECT_EQ(gl->GetProjectionMatrix().m[5], 3.0f);
}

// The same frame before and after a context loss: a new EGL context replaces
// the old one, the textures and the renderer are restored, the frame is redrawn.
TEST_F(GLES2Renderer, RestoreContextRedrawsTheSameFrame)
{
    // The left half is opaque and the right half has alpha 128, so the blits go through blending
    // as well. With x up to 63 and y up to 47 the channels reach at most 252 and 235 and never
    // overflow.
    CTarrowSurface* image = MakeSurface(64, 48, [](int x, int y) {
        return Argb(x < 32 ? 255 : 128, x * 4, y * 5, (x ^ y) & 0xFF);
    });
    // Starts by dropping the clip, because the previous call leaves its own behind and the clear
    // would then miss the border. The operations mix plain, premultiplied, tinted and rotated
    // blits with fills and a line, so that several programs and blend states have to be restored.
    auto drawFrame = [&]() {
        gl->SetClip(nullptr);
        gl->Clear(0xFF203040, nullptr);
        gl->FillGradient(0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, nullptr);
        const CTarrowRect widget = { 50, 40, 700, 400 };
        gl->SetClip(&widget);
        gl->Blit(20, 30, image, nullptr, 0);
        gl->Blit(300, 200, image, nullptr, TARROW_BLIT_PREMULTIPLIED);
        gl->BlitTinted(400, 100, image, nullptr, 255, 128, 64, 0);
        gl->BlitRotated(500, 300, image, 0.7f, 90, TARROW_BLIT_CENTER_X | TARROW_BLIT_CENTER_Y);
        gl->FillGrey(nullptr, 200);
        gl->DrawLine(60, 60, 600, 350, 0xFFFF0000, 0xFF00FF00);
    };
    drawFrame();
    // Read before Present, since the back buffer's content is undefined after a swap.
    const std::vector<uint32_t> before = ReadFrame();
    ASSERT_EQ(gl->Present(), 1);

    ASSERT_NO_FATAL_FAILURE(ReplaceCurrentContext());
    // The renderer still holds its old program name, but the new context does not know it; this
    // proves that the loss really happened.
    EXPECT_FALSE(glIsProgram(gl->GetLitMeshProgram()));

    ASSERT_EQ(gl->RestoreContext(), 1);
    // Textures belong to their surfaces, so the renderer's restore does not cover them and each
    // surface has to restore its own.
    ASSERT_EQ(image->RestoreTexture(), 1);
    drawFrame();
    const std::vector<uint32_t> after = ReadFrame();
    // Counting the differences gives one failure with a total rather than one for each pixel.
    size_t differing = 0;
    for (size_t i = 0; i < before.size(); i++) differing += before[i] != after[i];
    EXPECT_EQ(differing, 0u);
}

// Blits still queued when the context is lost belong to it: after the restore
// only what is drawn anew shows, through state set again in the new context.
TEST_F(GLES2Renderer, RestoreContextDropsTheQueueOfTheLostContext)
{
    CTarrowSurface* image = MakeSurface(64, 48, [](int x, int y) { return Argb(255, x * 4, y * 5, 200); });
    // The black lands in the back buffer of the window surface, which outlives the context, so it
    // is still the expected background after the swap of contexts.
    gl->Clear(0xFF000000, nullptr);
    gl->Blit(20, 30, image, nullptr, 0);   // queued, never drawn

    ASSERT_NO_FATAL_FAILURE(ReplaceCurrentContext());
    ASSERT_EQ(gl->RestoreContext(), 1);
    ASSERT_EQ(image->RestoreTexture(), 1);
    gl->Blit(300, 200, image, nullptr, 0);   // the frame goes on: no clear that would hide a stale blit
    const std::vector<uint32_t> frame = ReadFrame();
    size_t wrong = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            // The 64 x 48 image at (300, 200) covers x 300 to 363 and y 200 to 247. A stale blit
            // at (20, 30) would fall outside and be counted as wrong.
            const bool inside = x >= 300 && x < 364 && y >= 200 && y < 248;
            const uint32_t want = inside ? SourcePixel(image, x - 300, y - 200) : 0xFF000000u;
            wrong += (frame[(size_t)y * kWidth + x] & 0xFFFFFF) != (want & 0xFFFFFF);
        }
    EXPECT_EQ(wrong, 0u);
}

// A fresh context has its own viewport and no scissor; RestoreContext puts
// back the renderer's viewport and clip.
TEST_F(GLES2Renderer, RestoreContextKeepsViewportAndClip)
{
    // Smaller than the window on purpose: a fresh context starts with a viewport of the surface's
    // size, 800 x 480, so values that were not restored stand out.
    ASSERT_EQ(gl->SetViewport(400, 240), 1);
    const CTarrowRect widget = { 100, 50, 300, 150 };
    gl->SetClip(&widget);

    ASSERT_NO_FATAL_FAILURE(ReplaceCurrentContext());
    ASSERT_EQ(gl->RestoreContext(), 1);

    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 400);
    EXPECT_EQ(vp[3], 240);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // The y is counted from the bottom of the 240-pixel viewport: 240 - 150 = 90.
    const GLint want[4] = { 100, 90, 200, 100 };
    for (int i = 0; i < 4; i++) EXPECT_EQ(box[i], want[i]) << "edge " << i;
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

// Without a quad buffer (before Init, after Shutdown) textured quads draw nothing.
TEST_F(GLES2Renderer, RendererWithoutQuadBufferDrawsNothing)
{
    CTarrowSurface* src = MakeSurface(8, 8, [](int, int) { return 0xFFFFFFFFu; });
    gl->Clear(0xFF000000, nullptr);
    // Never initialised, yet its calls run while the fixture's context is current, so anything it
    // drew would reach the frame read below.
    CTarrowGraphicsExt_GLES2 idle;
    // Having nothing to draw with is not an error: the blit returns 1, and the white source must
    // leave pixel (2, 2) black.
    EXPECT_EQ(idle.Blit(0, 0, src, nullptr, 0), 1);
    const float pos[2] = { 0.0f, 0.0f };
    EXPECT_EQ(idle.BlitRotatedRelative(pos, src, 0.0f, 1.0f, 0), 1);
    idle.SetupParticles(4, 4);
    EXPECT_EQ(ReadPixel(2, 2) & 0xFFFFFF, 0u);
}

// Needs no display or context, so it does not use the fixture. The 0 tells a renderer that was
// never started from one that was shut down, which returns 1.
TEST(GLES2RendererLifecycle, ShutdownBeforeInitReturnsZero)
{
    CTarrowGraphicsExt_GLES2 gl;
    EXPECT_EQ(gl.Shutdown(), 0);
    EXPECT_EQ(gl.GetWidth(), 0);
}

TEST(GLES2RendererLifecycle, InitOnAWindowThatIsNoneFailsWithPlatformError)
{
    ASSERT_FALSE(TestDisplay::Start().empty());
    CTarrowGraphicsExt_GLES2 gl;
    EXPECT_EQ(gl.Init(0), 9);
    TestGLContext::PinDriver();
    // Even a failed Init leaves something to shut down, so the result is 1 here and not the 0 of a
    // renderer never initialised.
    EXPECT_EQ(gl.Shutdown(), 1);
}

TEST(GLES2RendererLifecycle, InitAgainAfterShutdown)
{
    ASSERT_FALSE(TestDisplay::Start().empty());
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 200, 100, 0, 0, 0);
    XMapWindow(x, w);
    XSync(x, False);
    CTarrowGraphicsExt_GLES2 gl;
    // The second round uses the same object and window, so state left over from the first would
    // show. Shutdown resets the size to 0, and the viewport is set again after each Init.
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(gl.Init(w), 1);
        TestGLContext::PinDriver();
        EXPECT_EQ(gl.SetViewport(200, 100), 1);
        EXPECT_EQ(gl.Clear(0xFF00FF00, nullptr), 1);
        EXPECT_EQ(gl.Present(), 1);
        EXPECT_EQ(gl.Shutdown(), 1);
        EXPECT_EQ(gl.GetWidth(), 0);
    }
    XDestroyWindow(x, w);
    XCloseDisplay(x);
}

}

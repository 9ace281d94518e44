/*
 * Brings up EGL and an OpenGL ES 2.0 context on a native window, builds the built-in programs and
 * buffers, and keeps viewport, clip, camera and particle drawing. Init makes the context current
 * before any GL object is created; Shutdown deletes those objects before the context goes. Blits
 * may wait in a queue, so code that changes the viewport or scissor, or shows the frame, calls
 * Flush first. Code that sets GL state directly calls InvalidateState before and ForgetState
 * after, so the cached state never describes something GL no longer has.
 */
#include "graphics/TarrowGraphicsExt_GLES2.h"

#include <string.h>

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include "core/TarrowVector3.h"
#include "graphics/TarrowColor.h"
#include "graphics/TarrowGLES2Shaders.h"

namespace {

// Unit square around the origin; texture coordinates cover one cell of a 4 x 4 sheet.
const float kQuadData[20] = {
    -0.5f, 0.5f, 0.0f, 0.0f, 0.0f,
    -0.5f, -0.5f, 0.0f, 0.0f, 0.25f,
    0.5f, -0.5f, 0.0f, 0.25f, 0.25f,
    0.5f, 0.5f, 0.0f, 0.25f, 0.0f,
};

// The info log of a shader or a program, read through the matching GL calls.
void ReadInfoLog(GLuint object, void (*getIv)(GLuint, GLenum, GLint*),
                 void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*), CTarrowString& out)
{
    out.Empty();
    GLint length = 0;
    // The length counts the terminating zero, so 1 means an empty log. It stays 0 if the query
    // fails, and out is then left empty.
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return;
    char* text = new char[length];
    GLsizei written = 0;
    getLog(object, length, &written, text);
    // written leaves out the terminating zero. A log of 5 characters gives length 6 and written 5,
    // so text[5] is the last element and may be written.
    if (written > 0 && written < length) {
        text[written] = 0;
        out = CTarrowString(text);
    }
    delete[] text;
}

void ReadShaderLog(GLuint shader, CTarrowString& out)
{
    ReadInfoLog(shader, glGetShaderiv, glGetShaderInfoLog, out);
}

void ReadProgramLog(GLuint program, CTarrowString& out)
{
    ReadInfoLog(program, glGetProgramiv, glGetProgramInfoLog, out);
}

// Compiles one shader; 0 when it does not compile (the shader is deleted).
GLuint CompileShader(GLenum kind, const char* source, CTarrowString* log)
{
    GLuint shader = glCreateShader(kind);
    if (shader == 0) return 0;
    // A null length array tells GL that the source ends at its terminating zero.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // The log has to be read before the failure branch deletes the shader. It is filled on success
    // too, as a driver may put warnings there.
    if (log) ReadShaderLog(shader, *log);
    if (status != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The renderer whose context Init made current last.
CTarrowGraphicsExt_GLES2* g_current = nullptr;

}

// Init copies this pointer into the renderer, so a value set later reaches only renderers
// initialised after that.
void (CTarrowGraphicsExt_GLES2::*CTarrowGraphicsExt_GLES2::testCheck)() = nullptr;

// Construction

CTarrowGraphicsExt_GLES2::CTarrowGraphicsExt_GLES2()
    : nativeWindow(0), eglDisplay(nullptr), eglSurface(nullptr), eglContext(nullptr), eglConfig(nullptr),
      redBits(0), greenBits(0), blueBits(0), alphaBits(0), eglMajor(0), eglMinor(0),
      viewportWidth(0), viewportHeight(0), textureMaxLevel(0),
      particleProgram(0), litTexturedProgram(0), litProgram(0),
      quadProgram(0), quadPosition(-1), quadUV(-1), flatProgram(0), flatPosition(-1), flatColor(-1),
      tintProgram(0), tintPosition(-1), tintUV(-1), tintColor(-1), scissorOn(0),
      scissorBox{ 0, 0, 0, 0 }, batchQuads(0), runCount(0), batchBuffer(0), indexBuffer(0), leaveBlend(BLEND_OFF),
      dirty(0), stateCheck(nullptr)
{
    // No context exists yet, so nothing may be assumed about GL's state.
    ForgetState();
    SetID(CTarrowString("TarrowEngine OpenGL ES 2.0 Extension"));
    // Gives the particle code defined matrices even if no camera or projection is ever set.
    viewMatrix.SetIdentity();
    projectionMatrix.SetPerspective(0.3f, 1.0f, 1.0f, 100.0f);
    clip = { 0, 0, 0, 0 };
}

CTarrowGraphicsExt_GLES2::~CTarrowGraphicsExt_GLES2()
{
    // Keeps InvalidateCurrentState from calling into a destroyed renderer.
    if (g_current == this) g_current = nullptr;
    // Without Shutdown the vertices are still held; the GL name goes with its context.
    quadBuffer.buffer = 0;
    quadBuffer.Release();
}

// EGL

int CTarrowGraphicsExt_GLES2::Init(unsigned long window)
{
    nativeWindow = window;
    stateCheck = testCheck;
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) return TARROW_ERR_PLATFORM;
    eglDisplay = display;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return TARROW_ERR_PLATFORM;
    eglMajor = major;
    eglMinor = minor;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return TARROW_ERR_PLATFORM;

    // The window and ES 2.0 bits are required and 16 is the least depth size accepted. Colour
    // sizes are not asked for, which is why Init reads them back from GL later.
    const EGLint configAttributes[] = { EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_ES2_BIT, EGL_DEPTH_SIZE, 16, EGL_NONE };
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // eglChooseConfig succeeds even when no config matches, so the count must be tested as well.
    // Room for one config means EGL's first choice in its own sort order is taken.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1)
        return TARROW_ERR_PLATFORM;
    eglConfig = config;

    EGLSurface surface = eglCreateWindowSurface(display, config, (EGLNativeWindowType)window, nullptr);
    if (surface == EGL_NO_SURFACE) return TARROW_ERR_PLATFORM;
    eglSurface = surface;

    // Without this attribute EGL creates a context for OpenGL ES 1.
    const EGLint contextAttributes[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return TARROW_ERR_PLATFORM;
    eglContext = context;
    if (!eglMakeCurrent(display, surface, surface, context)) return TARROW_ERR_PLATFORM;
    // GL calls work from here on. Whatever the cache held belonged to no context or to an earlier
    // one, so it is dropped before the programs are built.
    g_current = this;
    ForgetState();

    int result = CreatePrograms();
    // Programs built before the failure are already in the id lists, so Shutdown can still delete
    // them.
    if (result != TARROW_OK) return result;

    // These describe the window surface just made current, so they cannot be read any earlier.
    GLint bits = 0;
    glGetIntegerv(GL_RED_BITS, &bits);
    redBits = bits;
    glGetIntegerv(GL_GREEN_BITS, &bits);
    greenBits = bits;
    glGetIntegerv(GL_BLUE_BITS, &bits);
    blueBits = bits;
    glGetIntegerv(GL_ALPHA_BITS, &bits);
    alphaBits = bits;

    SetGLState();
    result = CreateQuadBuffer();
    if (result == TARROW_OK) {
        // glGetString returns null on an error, which counts as the extension being absent.
        const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
        textureMaxLevel = extensions && strstr(extensions, "GL_APPLE_texture_max_level") ? 1 : 0;
        // The result of this first swap is ignored, so a failed swap does not make Init fail. The
        // viewport size is still unset here and comes from SetViewport.
        Present();
    }
    return result;
}

int CTarrowGraphicsExt_GLES2::Shutdown()
{
    viewportWidth = 0;
    viewportHeight = 0;
    // Flush and ReleasePrograms issue GL calls, so both must come before the context is released
    // below.
    Flush();
    ReleasePrograms();
    if (g_current == this) g_current = nullptr;
    // Reached with no display when Init never got one or Shutdown has already run; the result is
    // then 0.
    if (!eglDisplay) return 0;
    EGLDisplay display = (EGLDisplay)eglDisplay;
    if (eglSurface) eglSwapBuffers(display, (EGLSurface)eglSurface);
    // EGL puts off destroying a context or surface while it is current, so both are detached
    // first.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (eglContext) eglDestroyContext(display, (EGLContext)eglContext);
    if (eglSurface) eglDestroySurface(display, (EGLSurface)eglSurface);
    // 1 when EGL terminated the display, 0 when it refused. The handles are cleared either way,
    // which lets a second Shutdown return early.
    int result = eglTerminate(display) ? 1 : 0;
    eglDisplay = nullptr;
    eglSurface = nullptr;
    eglContext = nullptr;
    eglConfig = nullptr;
    return result;
}

int CTarrowGraphicsExt_GLES2::Present()
{
    // Blits still in the queue belong to this frame and would otherwise miss the swap.
    Flush();
    return eglSwapBuffers((EGLDisplay)eglDisplay, (EGLSurface)eglSurface) ? 1 : 0;
}

// Makes no EGL calls: the new context must already be current. Viewport size, clip and matrices
// live in this object and survive, so only GL's side is built again.
int CTarrowGraphicsExt_GLES2::RestoreContext()
{
    // The queue, its buffers and every name the renderer knew belong to the lost context.
    batchQuads = runCount = 0;
    batchBuffer = indexBuffer = 0;
    // Must come before any drawing in the new context, or state set in the old one would be taken
    // as still set and skipped.
    ForgetState();
    ReleasePrograms();
    int result = CreatePrograms();
    if (result != TARROW_OK) return result;
    SetGLState();
    // A new context starts with its own viewport and no scissor.
    glViewport(0, 0, viewportWidth, viewportHeight);
    // Puts the clip's box back if SetClip was holding a rectangle, otherwise leaves the test off.
    RestoreScissor();
    return CreateQuadBuffer();
}

void CTarrowGraphicsExt_GLES2::InvalidateCurrentState()
{
    if (g_current) g_current->InvalidateState();
}

void CTarrowGraphicsExt_GLES2::SetGLState()
{
    // Quads and meshes must list their corners counter-clockwise as seen on screen, or culling
    // drops them.
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    // GL's default of 4 expects each pixel row to start on a multiple of four bytes. With 1, rows
    // are tightly packed: three RGB565 pixels take 6 bytes, not 8.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

int CTarrowGraphicsExt_GLES2::CreateQuadBuffer()
{
    // Four vertices of five floats each, x, y, z, u, v, which matches the 20 values of kQuadData.
    const int result = quadBuffer.Create(nullptr, kQuadData, 4, TARROW_VERTEX_XYZ_UV);
    if (result != TARROW_OK) return result;
    return CreateBatchBuffers();
}

int CTarrowGraphicsExt_GLES2::GetColorBits(int channel) const
{
    switch (channel) {
    case 0: return redBits;
    case 1: return greenBits;
    case 2: return blueBits;
    case 3: return alphaBits;
    default: return 0;
    }
}

// Programs

int CTarrowGraphicsExt_GLES2::BuildProgram(const char* vertexSource, const char* fragmentSource,
                                           uint32_t* vertexShader, uint32_t* fragmentShader, uint32_t* program,
                                           SBuildLog* log)
{
    // Logs and names are cleared first, so after a failure the caller finds three zero names and
    // never a half-built set.
    if (log) {
        log->vertex.Empty();
        log->fragment.Empty();
        log->program.Empty();
    }
    *vertexShader = 0;
    *fragmentShader = 0;
    *program = 0;
    GLuint vs = CompileShader(GL_VERTEX_SHADER, vertexSource, log ? &log->vertex : nullptr);
    if (vs == 0) return TARROW_ERR_ARGUMENT;
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragmentSource, log ? &log->fragment : nullptr);
    if (fs == 0) {
        // The vertex shader did compile, and the caller gets no name for it on this path, so it is
        // deleted here.
        glDeleteShader(vs);
        return TARROW_ERR_ARGUMENT;
    }
    GLuint prog = glCreateProgram();
    // Stays GL_FALSE if no program could be created, so that case takes the same clean-up path as
    // a failed link.
    GLint status = GL_FALSE;
    if (prog != 0) {
        glAttachShader(prog, fs);
        glAttachShader(prog, vs);
        glLinkProgram(prog);
        glGetProgramiv(prog, GL_LINK_STATUS, &status);
        if (log) ReadProgramLog(prog, log->program);
    }
    if (status != GL_TRUE) {
        // Deleting the program detaches its shaders, so the two deletes that follow free them at
        // once.
        if (prog != 0) glDeleteProgram(prog);
        glDeleteShader(vs);
        glDeleteShader(fs);
        return TARROW_ERR_ARGUMENT;
    }
    *vertexShader = vs;
    *fragmentShader = fs;
    *program = prog;
    // The caller now owns all three names; the shaders stay attached to the program.
    return TARROW_OK;
}

// The log is filled whether or not the program linked; the return value alone tells which.
int CTarrowGraphicsExt_GLES2::GetProgramLog(uint32_t program, CTarrowString& out)
{
    ReadProgramLog(program, out);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status == GL_TRUE ? TARROW_OK : TARROW_ERR_ARGUMENT;
}

int CTarrowGraphicsExt_GLES2::GetShaderLog(uint32_t shader, CTarrowString& out)
{
    ReadShaderLog(shader, out);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE ? TARROW_OK : TARROW_ERR_ARGUMENT;
}

// Builds a program whose lifetime the renderer manages: the three names go into the id lists that
// ReleasePrograms empties. On failure nothing is added, because BuildProgram has already deleted
// what it made.
int CTarrowGraphicsExt_GLES2::BuildBuiltIn(const char* vertexSource, const char* fragmentSource,
                                           uint32_t* program)
{
    uint32_t vs = 0, fs = 0;
    int result = BuildProgram(vertexSource, fragmentSource, &vs, &fs, program);
    if (result != TARROW_OK) return result;
    shaderIds.Add(vs);
    shaderIds.Add(fs);
    programIds.Add(*program);
    return TARROW_OK;
}

void CTarrowGraphicsExt_GLES2::SetSamplerUnit0(uint32_t program)
{
    // glUniform1i writes to the current program, so the program must be in use first. The value is
    // stored in the program and lasts until it is linked again, so drawing need not repeat it.
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "texture01"), 0);
    glUseProgram(0);
}

// Stops at the first program that fails, leaving the later ones at 0. Attribute locations are
// fetched once for the quad, flat and tint programs. SetSamplerUnit0 switches programs without
// telling the cache, so both callers run ForgetState before this.
int CTarrowGraphicsExt_GLES2::CreatePrograms()
{
    using namespace TarrowGLES2Shaders;
    int result = BuildBuiltIn(litMeshVertex, texturedFragment, &litTexturedProgram);
    if (result != TARROW_OK) return result;
    SetSamplerUnit0(litTexturedProgram);

    result = BuildBuiltIn(litMeshVertex, colorFragment, &litProgram);
    if (result != TARROW_OK) return result;

    result = BuildBuiltIn(particleVertex, texturedFragment, &particleProgram);
    if (result != TARROW_OK) return result;
    SetSamplerUnit0(particleProgram);

    result = BuildBuiltIn(quadVertex, quadFragment, &quadProgram);
    if (result != TARROW_OK) return result;
    quadPosition = glGetAttribLocation(quadProgram, "position");
    quadUV = glGetAttribLocation(quadProgram, "uv");
    SetSamplerUnit0(quadProgram);

    result = BuildBuiltIn(flatVertex, colorFragment, &flatProgram);
    if (result != TARROW_OK) return result;
    // colorFragment has no texture, so there is no sampler to set for this program, nor for
    // litProgram.
    flatPosition = glGetAttribLocation(flatProgram, "position");
    flatColor = glGetAttribLocation(flatProgram, "color");

    result = BuildBuiltIn(tintedVertex, texturedFragment, &tintProgram);
    if (result != TARROW_OK) return result;
    tintPosition = glGetAttribLocation(tintProgram, "position");
    tintUV = glGetAttribLocation(tintProgram, "uv");
    tintColor = glGetAttribLocation(tintProgram, "color");
    SetSamplerUnit0(tintProgram);
    return TARROW_OK;
}

// Deletes the buffers along with the programs, so it needs the context current, and whoever goes
// on drawing must create both again, as RestoreContext does.
void CTarrowGraphicsExt_GLES2::ReleasePrograms()
{
    // A shader still attached to a program is only marked here and disappears when the program is
    // deleted in the next loop.
    for (int i = 0; i < shaderIds.count; i++) glDeleteShader(shaderIds.items[i]);
    for (int i = 0; i < programIds.count; i++) glDeleteProgram(programIds.items[i]);
    // Emptying the lists keeps a second call from deleting names that GL may have handed out
    // again.
    shaderIds.SetSize(0);
    programIds.SetSize(0);
    particleProgram = litTexturedProgram = litProgram = 0;
    quadProgram = flatProgram = tintProgram = 0;
    // -1 is what GL returns for an attribute it cannot find; 0 is a valid location and cannot mean
    // unset.
    quadPosition = quadUV = flatPosition = flatColor = -1;
    tintPosition = tintUV = tintColor = -1;
    quadBuffer.Release();
    ReleaseBatchBuffers();
}

// Viewport, clip and matrices

int CTarrowGraphicsExt_GLES2::SetViewport(int width, int height)
{
    // Queued blits were issued for the old size and must be drawn before the viewport changes.
    Flush();
    viewportWidth = width;
    viewportHeight = height;
    glViewport(0, 0, width, height);
    // A clip made for the old size is dropped: clip becomes the whole new target and the scissor
    // test goes off. A caller that wants a clip sets it again after resizing.
    SetClip(nullptr);
    return TARROW_OK;
}

void CTarrowGraphicsExt_GLES2::SetClip(const CTarrowRect* rect)
{
    const int w = viewportWidth, h = viewportHeight;
    CTarrowRect c = rect ? *rect : CTarrowRect{ 0, 0, w, h };
    // The order matters: left is brought into 0..w first, then right is raised to at least left,
    // then cut to w. With w 640, a rectangle from 700 to 800 becomes 640 to 640, empty but never
    // negative, and glScissor rejects negative sizes. Top and bottom work the same way.
    if (c.left < 0) c.left = 0;
    if (c.left > w) c.left = w;
    if (c.top < 0) c.top = 0;
    if (c.top > h) c.top = h;
    if (c.right < 0) c.right = 0;
    if (c.right < c.left) c.right = c.left;
    if (c.right > w) c.right = w;
    if (c.bottom < 0) c.bottom = 0;
    if (c.bottom < c.top) c.bottom = c.top;
    if (c.bottom > h) c.bottom = h;
    // Queued blits were issued under the previous clip, so they are drawn before the scissor
    // moves.
    Flush();
    clip = c;
    // A null rectangle turns the scissor test off, although clip still records the whole target
    // for readers of that field.
    scissorOn = rect ? 1 : 0;
    RestoreScissor();
}

void CTarrowGraphicsExt_GLES2::RestoreScissor()
{
    if (!scissorOn) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    scissorBox[0] = clip.left;
    // Clip rectangles count y down from the top, GL counts up from the bottom. With a height of
    // 480 and a clip from 10 to 50, the box starts at 430 and is 40 high.
    scissorBox[1] = viewportHeight - clip.bottom;
    scissorBox[2] = clip.right - clip.left;
    scissorBox[3] = clip.bottom - clip.top;
    glEnable(GL_SCISSOR_TEST);
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
}

int CTarrowGraphicsExt_GLES2::ToPixelX(float u) { return (int)((float)viewportWidth * u); }
int CTarrowGraphicsExt_GLES2::ToPixelY(float v) { return (int)((float)viewportHeight * v); }
// Needs a size from SetViewport: while the width is 0 this divides by zero and yields infinity or
// NaN. ToRelativeY depends on the height in the same way.
float CTarrowGraphicsExt_GLES2::ToRelativeX(int x) { return (float)x / (float)viewportWidth; }
float CTarrowGraphicsExt_GLES2::ToRelativeY(int y) { return (float)y / (float)viewportHeight; }

// Reaches the particle program only through SetupParticles; DrawParticle does not upload it again.
void CTarrowGraphicsExt_GLES2::SetProjectionMatrix(const CTarrowMatrix4& matrix)
{
    projectionMatrix.Copy(matrix);
}

// Takes the camera's placement in the world and keeps its inverse, which moves the world in front
// of the camera. An unrotated camera at z 5 gives a view translation of -5. The matrix may hold
// only rotation and translation, as scaling would not be inverted properly.
void CTarrowGraphicsExt_GLES2::SetCameraMatrix(const CTarrowMatrix4& matrix)
{
    viewMatrix.Copy(matrix);
    viewMatrix.InvertRigid();
}

// Particles

void CTarrowGraphicsExt_GLES2::SetupParticles(int xFrames, int yFrames)
{
    // Lock comes first so that an uninitialised renderer returns before any GL call is made.
    float* v = (float*)quadBuffer.Lock(0);
    if (!v) return;   // no quad buffer: not initialised
    InvalidateState();
    // Starts from the default quad each time, so only the four non-zero texture coordinates below
    // need replacing.
    memcpy(v, kQuadData, sizeof(kQuadData));
    // The size of one cell in texture coordinates: 8 by 2 frames give 0.125 and 0.5. Both counts
    // must be above zero.
    const float u1 = 1.0f / (float)xFrames, v1 = 1.0f / (float)yFrames;
    // A vertex is five floats with u at offset 3 and v at offset 4, so vertex 2 has its u at index
    // 13.
    v[2 * 5 + 3] = u1;   // bottom right
    v[3 * 5 + 3] = u1;   // top right
    v[1 * 5 + 4] = v1;   // bottom left
    v[2 * 5 + 4] = v1;   // bottom right
    quadBuffer.Unlock();
    // Stays in use after this method returns, because DrawParticle sets its uniforms without
    // selecting a program. Once another operation has switched programs, SetupParticles must run
    // again before more particles are drawn.
    glUseProgram(particleProgram);
    // OpenGL ES 2.0 accepts only GL_FALSE for the transpose argument, so the matrix goes up as
    // stored.
    glUniformMatrix4fv(glGetUniformLocation(particleProgram, "projectionMatrix"), 1, GL_FALSE,
                       projectionMatrix.m);
    glUniform1i(glGetUniformLocation(particleProgram, "x_frames"), xFrames);
    glUniform1i(glGetUniformLocation(particleProgram, "y_frames"), yFrames);
    // The program was switched behind the cache; without this the next operation could skip its
    // own glUseProgram and draw with the particle program.
    ForgetState();
}

void CTarrowGraphicsExt_GLES2::DrawParticle(const CTarrowVector3& position, const CTarrowColor& color, float size,
                                            int frame)
{
    // Draws any waiting blits first, so they stay behind the particle in call order.
    InvalidateState();
    const GLuint p = particleProgram;
    glUniform1i(glGetUniformLocation(p, "frame"), frame);
    glUniform4f(glGetUniformLocation(p, "color"), color.r, color.g, color.b, color.a);
    glUniform1f(glGetUniformLocation(p, "size"), size);
    // Elements 3, 7 and 11 are the translation, the last column of a matrix stored row by row. The
    // quad's corners are never rotated, so it stays parallel to the view plane.
    glUniform3f(glGetUniformLocation(p, "pos"), position.x + viewMatrix.m[3], position.y + viewMatrix.m[7],
                position.z + viewMatrix.m[11]);
    quadBuffer.Bind();
    quadBuffer.BindAttributes(p);
    // The fan makes two triangles from top left, bottom left, bottom right and top right, the
    // counter-clockwise order that SetGLState declares as front-facing.
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    // Buffer binding and vertex arrays were changed directly, so the renderer has to set its own
    // again.
    ForgetState();
}

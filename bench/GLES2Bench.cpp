// One frame at 800 x 480: 200 textured 64 x 64 blits (four textures in turn,
// premultiplied blending) and 500 glyphs of text in the built-in font (ten
// labels of 50), drawn by the OpenGL ES 2.0 renderer and by a minimal direct
// GLES2 loop with one buffer upload per frame (the floor: one draw per blit,
// one draw for all the text). The same direct loop then takes on designs one
// piece at a time: one buffer upload per blit, text in batches of 32 glyphs
// from client memory (as the font draws), and GL state set again for every
// blit, to show what each of them costs.
//
// GL calls are counted by wrappers below that stand in for the library's entry
// points and forward to them (the executable's definitions win at link time).
// Runs on DISPLAY, or starts its own Xvfb when there is none. On a busy
// machine LP_NUM_THREADS=0 keeps llvmpipe's rasterising on the calling thread,
// so that the CPU column holds the whole frame and stays steady.

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <GLES2/gl2.h>
#include <X11/Xlib.h>

#include "TarrowBenchPair.h"
#include "app/TarrowApplication.h"
#include "core/TarrowString.h"
#include "graphics/TarrowBitmapFont.h"
#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "graphics/TarrowSurface.h"

// Counting wrappers

static long g_glCalls = 0;

#define TARROW_FORWARD(ret, name, params, args)                                   \
    extern "C" ret name params                                                    \
    {                                                                             \
        typedef ret(*Fn) params;                                                  \
        static Fn real = (Fn)dlsym(RTLD_NEXT, #name);                             \
        g_glCalls++;                                                              \
        return real args;                                                         \
    }

TARROW_FORWARD(void, glUseProgram, (GLuint p), (p))
TARROW_FORWARD(void, glEnable, (GLenum c), (c))
TARROW_FORWARD(void, glDisable, (GLenum c), (c))
TARROW_FORWARD(void, glDepthMask, (GLboolean f), (f))
TARROW_FORWARD(void, glBlendFunc, (GLenum s, GLenum d), (s, d))
TARROW_FORWARD(void, glActiveTexture, (GLenum t), (t))
TARROW_FORWARD(void, glBindTexture, (GLenum t, GLuint n), (t, n))
TARROW_FORWARD(void, glBindBuffer, (GLenum t, GLuint b), (t, b))
TARROW_FORWARD(void, glBufferData, (GLenum t, GLsizeiptr s, const void* d, GLenum u), (t, s, d, u))
TARROW_FORWARD(void, glBufferSubData, (GLenum t, GLintptr o, GLsizeiptr s, const void* d), (t, o, s, d))
TARROW_FORWARD(void, glEnableVertexAttribArray, (GLuint i), (i))
TARROW_FORWARD(void, glDisableVertexAttribArray, (GLuint i), (i))
TARROW_FORWARD(void, glVertexAttribPointer,
               (GLuint i, GLint n, GLenum t, GLboolean norm, GLsizei s, const void* p), (i, n, t, norm, s, p))
TARROW_FORWARD(void, glDrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))
TARROW_FORWARD(void, glDrawElements, (GLenum m, GLsizei c, GLenum t, const void* i), (m, c, t, i))
TARROW_FORWARD(void, glClear, (GLbitfield m), (m))
TARROW_FORWARD(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
TARROW_FORWARD(void, glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
TARROW_FORWARD(void, glUniform1i, (GLint l, GLint v), (l, v))
TARROW_FORWARD(void, glUniform2f, (GLint l, GLfloat x, GLfloat y), (l, x, y))
TARROW_FORWARD(void, glUniform4f, (GLint l, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (l, x, y, z, w))

namespace {

const int kWidth = 800, kHeight = 480, kBlits = 200, kSize = 64, kTextures = 4;
const int kLabels = 10, kLabelGlyphs = 50, kGlyphs = kLabels * kLabelGlyphs;
const uint32_t kTextColour = 0xFFF0E0C0;

// What a frame holds.
enum { kPartBlits = 1, kPartText = 2, kPartFrame = 3 };
// Designs taken on by the direct loop.
enum { kUploadPerBlit = 1, kTextBatches = 2 };

// The owner application of the font's page: no window of its own.
class BenchApplication : public ITarrowApplication {
public:
    void OnFrame() override {}
};

// A private Xvfb when DISPLAY does not answer.
pid_t g_xvfb = 0;

void StopXvfb()
{
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
    }
}

// Starts Xvfb and waits until it answers; false when it did not come up.
bool StartXvfb()
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    char fd[16];
    snprintf(fd, sizeof fd, "%d", fds[1]);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", "800x480x24", "-nolisten", "tcp", "-noreset",
               (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    char buf[32] = { 0 };
    size_t got = 0;
    while (got < sizeof buf - 1) {
        const ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
        if (n <= 0) break;
        got += (size_t)n;
        if (memchr(buf, '\n', got)) break;
    }
    close(fds[0]);
    char name[40];
    snprintf(name, sizeof name, ":%d", atoi(buf));
    for (int i = 0; got > 0 && i < 200; i++) {
        if (Display* d = XOpenDisplay(name)) {
            XCloseDisplay(d);
            g_xvfb = pid;
            setenv("DISPLAY", name, 1);
            return true;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

bool EnsureDisplay()
{
    if (Display* d = XOpenDisplay(nullptr)) {
        XCloseDisplay(d);
        return true;
    }
    for (int attempt = 0; attempt < 3; attempt++)
        if (StartXvfb()) {
            atexit(StopXvfb);
            return true;
        }
    return false;
}

struct Scene {
    Display* x = nullptr;
    Window window = 0;
    CTarrowGraphicsExt_GLES2 gl;
    CTarrowSurface textures[kTextures];
    int positions[kBlits][2];
    BenchApplication* app = nullptr;
    CTarrowBitmapFont font;
    CTarrowString labels[kLabels];
    int labelPositions[kLabels][2];
    bool ready = false;

    Scene()
    {
        if (!EnsureDisplay()) {
            fprintf(stderr, "no X display\n");
            return;
        }
        x = XOpenDisplay(nullptr);
        if (!x) {
            fprintf(stderr, "cannot open X display %s\n", getenv("DISPLAY") ? getenv("DISPLAY") : "(none)");
            return;
        }
        window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, kWidth, kHeight, 0, 0, 0);
        XMapWindow(x, window);
        XSync(x, False);
        const int init = gl.Init(window);
        if (init != 1) {
            fprintf(stderr, "renderer Init %d\n", init);
            return;
        }
        gl.SetViewport(kWidth, kHeight);
        for (int t = 0; t < kTextures; t++) {
            CTarrowSurfaceDesc d = { kSize, kSize, 0, TARROW_FORMAT_RGBA8888, 0 };
            textures[t].Create(nullptr, &d);
            for (int y = 0; y < kSize; y++)
                for (int i = 0; i < kSize; i++) {
                    uint8_t* p = textures[t].pixels + y * textures[t].desc.pitch + i * 4;
                    const int a = (i + y) * 2 > 255 ? 255 : (i + y) * 2;
                    p[0] = (uint8_t)(a * (t * 60 + 40) / 255);
                    p[1] = (uint8_t)(a * i * 4 / 255);
                    p[2] = (uint8_t)(a * y * 4 / 255);
                    p[3] = (uint8_t)a;
                }
            textures[t].MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0);
        }
        unsigned seed = 12345;
        for (int i = 0; i < kBlits; i++) {
            seed = seed * 1103515245u + 12345u;
            positions[i][0] = (int)((seed >> 8) % (kWidth - kSize));
            seed = seed * 1103515245u + 12345u;
            positions[i][1] = (int)((seed >> 8) % (kHeight - kSize));
        }
        app = new BenchApplication();
        const int loaded = font.LoadDefault(app);
        if (loaded != 1) {
            fprintf(stderr, "font LoadDefault %d\n", loaded);
            return;
        }
        // Printable characters without spaces: every one is a drawn glyph.
        int code = 33;
        for (int i = 0; i < kLabels; i++) {
            char text[kLabelGlyphs + 1];
            for (int k = 0; k < kLabelGlyphs; k++) {
                text[k] = (char)code;
                code = code == 126 ? 33 : code + 1;
            }
            text[kLabelGlyphs] = 0;
            labels[i] = CTarrowString(text);
            labelPositions[i][0] = 16 + (i % 3) * 100;
            labelPositions[i][1] = 12 + i * 46;
        }
        ready = true;
    }

    ~Scene()
    {
        for (CTarrowSurface& s : textures) s.Release();
        font.Release();
        gl.Shutdown();
        delete app;
        if (x) {
            XDestroyWindow(x, window);
            XCloseDisplay(x);
        }
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void DrawWithRenderer(Scene& s, int parts)
{
    s.gl.Clear(0xFF203040, nullptr);
    if (parts & kPartBlits)
        for (int i = 0; i < kBlits; i++)
            s.gl.Blit(s.positions[i][0], s.positions[i][1], &s.textures[i % kTextures], nullptr,
                      TARROW_BLIT_PREMULTIPLIED);
    if (parts & kPartText)
        for (int i = 0; i < kLabels; i++) {
            const CTarrowRect r = { s.labelPositions[i][0], s.labelPositions[i][1], kWidth, kHeight };
            s.font.DrawText(r, &s.gl, s.labels[i], kTextColour, TARROW_BLIT_PREMULTIPLIED);
        }
    // Hands the context over as a frame's end does: what the renderer queued is drawn.
    s.gl.InvalidateState();
}

// The floor: programs of its own, every quad of the frame in one buffer upload.
// Vertices are x, y, u, v in device units; quads are two triangles.
struct DirectLoop {
    GLuint program = 0, textProgram = 0, buffer = 0;
    GLint position = -1, uv = -1, textPosition = -1, textUV = -1, textColour = -1;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;   // the font's batch indices, 4k, 4k+1, 4k+2, 4k, 4k+2, 4k+3

    void Build(Scene& s)
    {
        const char* vs = "attribute vec2 position; attribute vec2 uv; varying mediump vec2 t;"
                         "void main() { gl_Position = vec4(position, 0.0, 1.0); t = uv; }";
        const char* fs = "uniform sampler2D tex; varying mediump vec2 t;"
                         "void main() { gl_FragColor = texture2D(tex, t); }";
        const char* textFs = "uniform sampler2D tex; uniform mediump vec4 colour; varying mediump vec2 t;"
                             "void main() { gl_FragColor = colour * texture2D(tex, t).a; }";
        uint32_t v, f, p;
        s.gl.BuildProgram(vs, fs, &v, &f, &p);
        program = p;
        position = glGetAttribLocation(program, "position");
        uv = glGetAttribLocation(program, "uv");
        s.gl.BuildProgram(vs, textFs, &v, &f, &p);
        textProgram = p;
        textPosition = glGetAttribLocation(textProgram, "position");
        textUV = glGetAttribLocation(textProgram, "uv");
        textColour = glGetUniformLocation(textProgram, "colour");
        glGenBuffers(1, &buffer);
        vertices.resize((size_t)(kBlits + kGlyphs) * 6 * 4);
        indices.resize(CTarrowBitmapFont::BATCH_GLYPHS * 6);
        for (int k = 0; k < CTarrowBitmapFont::BATCH_GLYPHS; k++) {
            const uint16_t b = (uint16_t)(4 * k);
            const uint16_t q[6] = { b, (uint16_t)(b + 1), (uint16_t)(b + 2), b, (uint16_t)(b + 2),
                                    (uint16_t)(b + 3) };
            memcpy(&indices[(size_t)k * 6], q, sizeof q);
        }
    }

    // Pixel rectangle (px, py, w, h) with texture rectangle (u0, v0)-(u1, v1),
    // as two triangles (six vertices) or as a fan's four corners.
    static float* Quad(float* out, int px, int py, int w, int h, float u0 = 0.0f, float v0 = 0.0f,
                       float u1 = 1.0f, float v1 = 1.0f, bool fan = false)
    {
        const float x0 = 2.0f * px / kWidth - 1.0f, x1 = 2.0f * (px + w) / kWidth - 1.0f;
        const float y0 = 1.0f - 2.0f * py / kHeight, y1 = 1.0f - 2.0f * (py + h) / kHeight;
        if (fan) {
            const float q[4][4] = { { x0, y0, u0, v0 }, { x0, y1, u0, v1 }, { x1, y1, u1, v1 }, { x1, y0, u1, v0 } };
            memcpy(out, q, sizeof q);
            return out + 16;
        }
        const float q[6][4] = { { x0, y0, u0, v0 }, { x0, y1, u0, v1 }, { x1, y1, u1, v1 },
                                { x0, y0, u0, v0 }, { x1, y1, u1, v1 }, { x1, y0, u1, v0 } };
        memcpy(out, q, sizeof q);
        return out + 24;
    }

    static float* BlitQuad(float* out, Scene& s, int i, bool fan = false)
    {
        return Quad(out, s.positions[i][0], s.positions[i][1], kSize, kSize, 0.0f, 0.0f, 1.0f, 1.0f, fan);
    }

    // The glyphs of one label where the font puts them: the cell at the pen
    // plus its offsets; calls out(quad pointer) per glyph.
    template <typename F> static void LabelGlyphs(Scene& s, int label, float* scratch, F out)
    {
        const CTarrowBitmapFont& font = s.font;
        const CTarrowBitmapFont::SPage* page = (const CTarrowBitmapFont::SPage*)font.pages[0];
        const float pw = (float)page->width, ph = (float)page->height;
        const CTarrowString& text = s.labels[label];
        int pen = s.labelPositions[label][0];
        const int top = s.labelPositions[label][1];
        for (int k = 0; k < text.GetLength(); k++) {
            const CTarrowBitmapFont::SGlyph* g = font.FindGlyph(text[k]);
            if (!g) continue;
            Quad(scratch, pen + g->xoffset, top + g->yoffset, g->width, g->height, g->x / pw, g->y / ph,
                 (g->x + g->width) / pw, (g->y + g->height) / ph, true);
            out(scratch);
            pen += g->xadvance;
        }
    }

    static void FanToTriangles(const float* fan, float* out)
    {
        const int order[6] = { 0, 1, 2, 0, 2, 3 };
        for (int i = 0; i < 6; i++) memcpy(out + i * 4, fan + order[i] * 4, 4 * sizeof(float));
    }

    void Begin()
    {
        glClearColor(0.125f, 0.1875f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE0);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableVertexAttribArray(position);
        glEnableVertexAttribArray(uv);
    }

    void End(GLint a, GLint b)
    {
        glDisableVertexAttribArray(a);
        glDisableVertexAttribArray(b);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    static void Point(GLint a, GLint b, const float* base)
    {
        glVertexAttribPointer(a, 2, GL_FLOAT, GL_FALSE, 16, base);
        glVertexAttribPointer(b, 2, GL_FLOAT, GL_FALSE, 16, base + 2);
    }

    // parts: kPart*; design: kUploadPerBlit (each blit uploads its four
    // vertices and draws a fan, as the quad buffer does), kTextBatches (the
    // text drawn from client memory in batches of at most 32 glyphs per label,
    // as the font does). Design 0 is the floor.
    void Draw(Scene& s, int parts = kPartFrame, int design = 0)
    {
        Begin();
        float* out = vertices.data();
        if ((parts & kPartBlits) && !(design & kUploadPerBlit))
            for (int i = 0; i < kBlits; i++) out = BlitQuad(out, s, i);
        const size_t textFirst = (size_t)(out - vertices.data()) / 4;
        if ((parts & kPartText) && !(design & kTextBatches))
            for (int i = 0; i < kLabels; i++) {
                float fan[16];
                LabelGlyphs(s, i, fan, [&](const float* quad) {
                    FanToTriangles(quad, out);
                    out += 24;
                });
            }
        const GLsizei textVertices = (GLsizei)((size_t)(out - vertices.data()) / 4 - textFirst);
        if (out != vertices.data())
            glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)((out - vertices.data()) * sizeof(float)),
                         vertices.data(), GL_STREAM_DRAW);
        Point(position, uv, nullptr);

        if (parts & kPartBlits) {
            for (int i = 0; i < kBlits; i++) {
                if (design & kUploadPerBlit) {
                    float fan[16];
                    BlitQuad(fan, s, i, true);
                    glBufferData(GL_ARRAY_BUFFER, sizeof fan, fan, GL_STATIC_DRAW);
                }
                glBindTexture(GL_TEXTURE_2D, s.textures[i % kTextures].texture);
                if (design & kUploadPerBlit)
                    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
                else
                    glDrawArrays(GL_TRIANGLES, i * 6, 6);
            }
        }
        End(position, uv);

        if (parts & kPartText) {
            const CTarrowBitmapFont::SPage* page = (const CTarrowBitmapFont::SPage*)s.font.pages[0];
            float c[4];
            const float a = (float)(kTextColour >> 24) / 255.0f;
            c[0] = (float)((kTextColour >> 16) & 0xFF) / 255.0f * a;
            c[1] = (float)((kTextColour >> 8) & 0xFF) / 255.0f * a;
            c[2] = (float)(kTextColour & 0xFF) / 255.0f * a;
            c[3] = a;
            glUseProgram(textProgram);
            glUniform4f(textColour, c[0], c[1], c[2], c[3]);
            glEnableVertexAttribArray(textPosition);
            glEnableVertexAttribArray(textUV);
            glBindTexture(GL_TEXTURE_2D, page->texture);
            if (design & kTextBatches) {
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                float batch[CTarrowBitmapFont::BATCH_GLYPHS * 16];
                Point(textPosition, textUV, batch);
                for (int i = 0; i < kLabels; i++) {
                    int n = 0;
                    float fan[16];
                    LabelGlyphs(s, i, fan, [&](const float* quad) {
                        memcpy(batch + n * 16, quad, sizeof fan);
                        if (++n == CTarrowBitmapFont::BATCH_GLYPHS) {
                            glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_SHORT, indices.data());
                            n = 0;
                        }
                    });
                    if (n) glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_SHORT, indices.data());
                }
                glDisableVertexAttribArray(textPosition);
                glDisableVertexAttribArray(textUV);
            } else {
                glBindBuffer(GL_ARRAY_BUFFER, buffer);
                Point(textPosition, textUV, nullptr);
                glDrawArrays(GL_TRIANGLES, (GLint)textFirst, textVertices);
                End(textPosition, textUV);
            }
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }

    // Blits only, one upload per quad, with GL state set again per blit (as
    // a renderer without a state cache does) by frame bits: 1 depth test off
    // and on again, 2 depth writes off and on, 4 blending set again, 8 the
    // texture unbound after the draw, 16 the buffer unbound and bound again
    // around the upload with the attribute arrays switched off and on, 32 the
    // program selected again.
    void DrawUploadPerQuad(Scene& s, int frame = 0)
    {
        Begin();
        for (int i = 0; i < kBlits; i++) {
            if (frame & 1) glDisable(GL_DEPTH_TEST);
            if (frame & 2) glDepthMask(GL_FALSE);
            if (frame & 4) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            }
            BlitQuad(vertices.data(), s, i, true);
            if (frame & 16) glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(float), vertices.data(), GL_STATIC_DRAW);
            if (frame & 16) {
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                glBindBuffer(GL_ARRAY_BUFFER, buffer);
                glEnableVertexAttribArray(position);
                glEnableVertexAttribArray(uv);
            }
            if (frame & 32) glUseProgram(program);
            Point(position, uv, nullptr);
            glBindTexture(GL_TEXTURE_2D, s.textures[i % kTextures].texture);
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
            if (frame & 8) glBindTexture(GL_TEXTURE_2D, 0);
            if (frame & 16) {
                glDisableVertexAttribArray(position);
                glDisableVertexAttribArray(uv);
                glBindBuffer(GL_ARRAY_BUFFER, 0);
            }
            if (frame & 1) glEnable(GL_DEPTH_TEST);
            if (frame & 2) glDepthMask(GL_TRUE);
        }
        End(position, uv);
    }
};

DirectLoop& GetDirect()
{
    static DirectLoop direct;
    if (direct.program == 0 && GetScene().ready) direct.Build(GetScene());
    return direct;
}

std::vector<uint8_t> ReadBack()
{
    std::vector<uint8_t> out((size_t)kWidth * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Pixels where the direct loop's frame differs from the renderer's by more
// than 2 in a channel: the two draw the same scene. The blits agree exactly;
// glyph edges differ by a few levels, as the font reaches its device
// coordinates through its own shader arithmetic (scale and offset).
double PixelsDifferingFromRenderer(Scene& s, int parts, int design)
{
    DrawWithRenderer(s, parts);
    const std::vector<uint8_t> a = ReadBack();
    GetDirect().Draw(s, parts, design);
    const std::vector<uint8_t> b = ReadBack();
    long differing = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 3; c++) d = std::max(d, std::abs((int)a[i + c] - (int)b[i + c]));
        differing += d > 2;
    }
    return (double)differing;
}

template <typename F> void RunFrames(benchmark::State& state, F frame, bool present)
{
    Scene& s = GetScene();
    if (!s.ready) {
        state.SkipWithError("no X display, EGL or font");
        return;
    }
    for (int i = 0; i < 10; i++) {   // shader variants compile on first use
        frame(s);
        glFinish();
    }
    long calls = 0, frames = 0;
    for (auto _ : state) {
        const long before = g_glCalls;
        frame(s);
        calls += g_glCalls - before;
        frames++;
        if (present)
            s.gl.Present();
        else
            glFinish();
    }
    state.counters["gl_calls_per_frame"] = frames ? (double)calls / (double)frames : 0.0;
    state.counters["fps"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}

// The whole frame: 200 blits and 500 glyphs.
void BM_RendererFrame(benchmark::State& state)
{
    RunFrames(state, [](Scene& s) { DrawWithRenderer(s, kPartFrame); }, false);
}

// Arg: design bits taken on by the direct loop; 0 is the floor.
void BM_DirectFrame(benchmark::State& state)
{
    const int design = (int)state.range(0);
    if (GetScene().ready) {
        state.counters["blit_pixels_differing"] = PixelsDifferingFromRenderer(GetScene(), kPartBlits, design);
        state.counters["text_pixels_differing"] = PixelsDifferingFromRenderer(GetScene(), kPartText, design);
    }
    DirectLoop& d = GetDirect();
    RunFrames(state, [&](Scene& s) { d.Draw(s, kPartFrame, design); }, false);
}

// Each half alone.
void BM_RendererPart(benchmark::State& state)
{
    const int parts = (int)state.range(0);
    RunFrames(state, [&](Scene& s) { DrawWithRenderer(s, parts); }, false);
}

void BM_DirectPart(benchmark::State& state)
{
    const int parts = (int)state.range(0), design = (int)state.range(1);
    DirectLoop& d = GetDirect();
    RunFrames(state, [&](Scene& s) { d.Draw(s, parts, design); }, false);
}

// The blits' per-operation state, bit by bit (see DrawUploadPerQuad).
void BM_DirectBlitStateFrame(benchmark::State& state)
{
    DirectLoop& d = GetDirect();
    const int frame = (int)state.range(0);
    RunFrames(state, [&](Scene& s) { d.DrawUploadPerQuad(s, frame); }, false);
}

// With presentation: what a frame costs under this X server.
void BM_RendererFramePresent(benchmark::State& state)
{
    RunFrames(state, [](Scene& s) { DrawWithRenderer(s, kPartFrame); }, true);
}

void BM_PresentOnly(benchmark::State& state)
{
    RunFrames(state, [](Scene& s) { s.gl.Clear(0xFF000000, nullptr); }, true);
}

}

// The renderer's frame against the floor (the direct loop, design 0), paired:
// ratio = renderer / floor. The floor is a bare GL loop with one draw per blit
// and one buffer upload per frame, the least any renderer of this scene does
// (the four textures alternate, so no two blits share a draw). The renderer's
// frame ends by handing the context over (InvalidateState), as before any
// other GL work. The two draw the same pixels (see the counts above); the GL
// calls of one frame of each side: engine_ and peer_gl_calls_per_frame.
void BM_FramePair(benchmark::State& state)
{
    Scene& s = GetScene();
    if (!s.ready) return state.SkipWithError("no X display, EGL or font");
    DirectLoop& d = GetDirect();
    for (int i = 0; i < 10; i++) {   // shader variants compile on first use
        DrawWithRenderer(s, kPartFrame);
        d.Draw(s, kPartFrame, 0);
        glFinish();
    }
    long before = g_glCalls;
    DrawWithRenderer(s, kPartFrame);
    const long rendererCalls = g_glCalls - before;
    before = g_glCalls;
    d.Draw(s, kPartFrame, 0);
    const long floorCalls = g_glCalls - before;
    glFinish();
    bench::Pair(
        state,
        [&] {
            DrawWithRenderer(s, kPartFrame);
            glFinish();
        },
        [&] {
            d.Draw(s, kPartFrame, 0);
            glFinish();
        });
    state.counters["engine_gl_calls_per_frame"] = (double)rendererCalls;
    state.counters["peer_gl_calls_per_frame"] = (double)floorCalls;
}
BENCHMARK(BM_FramePair)->Unit(benchmark::kMillisecond)->UseRealTime();

// MakeTexture of a 256 x 256 premultiplied RGBA surface against the same upload
// done directly (glTexImage2D), with mipmaps (arg 1) against glGenerateMipmap:
// the engine halves each level with its box filter and uploads it, the driver
// makes its levels its own way (llvmpipe filters linearly), so the lower
// levels' bytes may differ by rounding. Level 0 is the same upload, and both
// set the same filters and clamping. Each side ends with glFinish. Paired:
// prints ratio = engine / peer; without mipmaps the peer is the floor (the
// bare upload), which the engine's alignment query and checks add to.
void BM_MakeTexture(benchmark::State& state)
{
    Scene& s = GetScene();
    if (!s.ready) return state.SkipWithError("no renderer");
    const int mip = (int)state.range(0);
    CTarrowSurface& surface = s.textures[0];
    CTarrowSurface copy;
    CTarrowSurfaceDesc d = { 256, 256, 0, TARROW_FORMAT_RGBA8888, 0 };
    copy.Create(nullptr, &d);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++)
            memcpy(copy.pixels + y * copy.desc.pitch + x * 4,
                   surface.pixels + (y % kSize) * surface.desc.pitch + (x % kSize) * 4, 4);
    bench::Pair(
        state,
        [&] {
            copy.MakeTexture(GL_RGBA, GL_UNSIGNED_BYTE, mip);
            glFinish();
            copy.DeleteTexture();
        },
        [&] {
            GLuint name = 0;
            glGenTextures(1, &name);
            glBindTexture(GL_TEXTURE_2D, name);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, copy.pixels);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            if (mip) glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mip ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glFinish();
            glDeleteTextures(1, &name);
        });
    copy.Release();
}
BENCHMARK(BM_MakeTexture)->ArgName("mipmaps")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK(BM_RendererFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectFrame)->Arg(0)->Arg(kUploadPerBlit)->Arg(kTextBatches)->Arg(kUploadPerBlit | kTextBatches)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RendererPart)->Arg(kPartBlits)->Arg(kPartText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectPart)->Args({ kPartBlits, 0 })->Args({ kPartBlits, kUploadPerBlit })
    ->Args({ kPartText, 0 })->Args({ kPartText, kTextBatches })
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectBlitStateFrame)->Arg(0)->Arg(15)->Arg(16)->Arg(32)->Arg(63)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RendererFramePresent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PresentOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// llvmpipe allocates and frees its scene memory every frame. With glibc's
// default trimming the heap top is given back and faulted in again each frame
// (page-fault storms across the rasteriser threads, several times slower),
// until something else happens to pin the heap top: the kept heap of the
// pair main makes the figures steady, its *_default_heap figures show the cost.
TARROW_BENCH_MAIN()

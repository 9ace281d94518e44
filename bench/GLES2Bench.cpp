// One frame of 200 textured 64 x 64 blits at 800 x 480 (four textures in turn,
// premultiplied blending), drawn by the OpenGL ES 2.0 renderer and by a minimal
// direct GLES2 loop with one buffer upload per frame (the floor). Further direct
// loops upload one quad per draw as the renderer does, and add the renderer's
// per-operation state changes bit by bit, to show what each of them costs.
// Text is not part of the scene yet: it joins once the bitmap fonts exist.
//
// GL calls are counted by wrappers below that stand in for the library's entry
// points and forward to them (the executable's definitions win at link time).
// Runs on DISPLAY, or starts its own Xvfb when there is none.

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <GLES2/gl2.h>
#include <X11/Xlib.h>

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

namespace {

const int kWidth = 800, kHeight = 480, kBlits = 200, kSize = 64, kTextures = 4;

// A private Xvfb when DISPLAY does not answer.
pid_t g_xvfb = 0;

void StopXvfb()
{
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
    }
}

bool EnsureDisplay()
{
    if (Display* d = XOpenDisplay(nullptr)) {
        XCloseDisplay(d);
        return true;
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    char fd[16];
    snprintf(fd, sizeof fd, "%d", fds[1]);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", "800x480x24", "-nolisten", "tcp", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    char buf[32] = { 0 };
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (pid < 0 || n <= 0) return false;
    g_xvfb = pid;
    atexit(StopXvfb);
    char name[40];
    snprintf(name, sizeof name, ":%d", atoi(buf));
    setenv("DISPLAY", name, 1);
    return true;
}

struct Scene {
    Display* x = nullptr;
    Window window = 0;
    CTarrowGraphicsExt_GLES2 gl;
    CTarrowSurface textures[kTextures];
    int positions[kBlits][2];
    bool ready = false;

    Scene()
    {
        if (!EnsureDisplay()) return;
        x = XOpenDisplay(nullptr);
        if (!x) return;
        window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, kWidth, kHeight, 0, 0, 0);
        XMapWindow(x, window);
        XSync(x, False);
        if (gl.Init(window) != 1) return;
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
        ready = true;
    }

    ~Scene()
    {
        for (CTarrowSurface& s : textures) s.Release();
        gl.Shutdown();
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

void DrawWithRenderer(Scene& s)
{
    s.gl.Clear(0xFF203040, nullptr);
    for (int i = 0; i < kBlits; i++)
        s.gl.Blit(s.positions[i][0], s.positions[i][1], &s.textures[i % kTextures], nullptr,
                  TARROW_BLIT_PREMULTIPLIED);
}

// The floor: a program of its own, every quad of the frame in one buffer upload.
struct DirectLoop {
    GLuint program = 0, buffer = 0;
    GLint position = -1, uv = -1;
    std::vector<float> vertices;

    void Build(CTarrowGraphicsExt_GLES2& gl)
    {
        const char* vs = "attribute vec2 position; attribute vec2 uv; varying mediump vec2 t;"
                         "void main() { gl_Position = vec4(position, 0.0, 1.0); t = uv; }";
        const char* fs = "uniform sampler2D tex; varying mediump vec2 t;"
                         "void main() { gl_FragColor = texture2D(tex, t); }";
        uint32_t v, f, p;
        gl.BuildProgram(vs, fs, &v, &f, &p);
        program = p;
        position = glGetAttribLocation(program, "position");
        uv = glGetAttribLocation(program, "uv");
        glGenBuffers(1, &buffer);
        vertices.resize((size_t)kBlits * 6 * 4);
    }

    // The two triangles of one quad at out; returns the end.
    static float* Quad(float* out, int px, int py)
    {
        const float x0 = 2.0f * px / kWidth - 1.0f, x1 = 2.0f * (px + kSize) / kWidth - 1.0f;
        const float y0 = 1.0f - 2.0f * py / kHeight, y1 = 1.0f - 2.0f * (py + kSize) / kHeight;
        const float q[6][4] = { { x0, y0, 0, 0 }, { x0, y1, 0, 1 }, { x1, y1, 1, 1 },
                                { x0, y0, 0, 0 }, { x1, y1, 1, 1 }, { x1, y0, 1, 0 } };
        memcpy(out, q, sizeof q);
        return out + 24;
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

    void End()
    {
        glDisableVertexAttribArray(position);
        glDisableVertexAttribArray(uv);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    void Draw(Scene& s)
    {
        Begin();
        float* out = vertices.data();
        for (int i = 0; i < kBlits; i++) out = Quad(out, s.positions[i][0], s.positions[i][1]);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * sizeof(float)), vertices.data(),
                     GL_STREAM_DRAW);
        glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 16, (const void*)0);
        glVertexAttribPointer(uv, 2, GL_FLOAT, GL_FALSE, 16, (const void*)8);
        for (int i = 0; i < kBlits; i++) {
            glBindTexture(GL_TEXTURE_2D, s.textures[i % kTextures].texture);
            glDrawArrays(GL_TRIANGLES, i * 6, 6);
        }
        End();
    }

    // As Draw, but one upload per quad, as the renderer's quad buffer does.
    // frame bits add the renderer's per-operation state: 1 depth test off and
    // on again, 2 depth writes off and on, 4 blending set again, 8 the texture
    // unbound after the draw, 16 the buffer unbound and bound again around the
    // upload with the attribute arrays switched off and on, 32 the program
    // selected again.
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
            Quad(vertices.data(), s.positions[i][0], s.positions[i][1]);
            if (frame & 16) glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glBufferData(GL_ARRAY_BUFFER, 24 * sizeof(float), vertices.data(), GL_STATIC_DRAW);
            if (frame & 16) {
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                glBindBuffer(GL_ARRAY_BUFFER, buffer);
                glEnableVertexAttribArray(position);
                glEnableVertexAttribArray(uv);
            }
            if (frame & 32) glUseProgram(program);
            glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 16, (const void*)0);
            glVertexAttribPointer(uv, 2, GL_FLOAT, GL_FALSE, 16, (const void*)8);
            glBindTexture(GL_TEXTURE_2D, s.textures[i % kTextures].texture);
            glDrawArrays(GL_TRIANGLES, 0, 6);
            if (frame & 8) glBindTexture(GL_TEXTURE_2D, 0);
            if (frame & 16) {
                glDisableVertexAttribArray(position);
                glDisableVertexAttribArray(uv);
                glBindBuffer(GL_ARRAY_BUFFER, 0);
            }
            if (frame & 1) glEnable(GL_DEPTH_TEST);
            if (frame & 2) glDepthMask(GL_TRUE);
        }
        End();
    }
};

DirectLoop& GetDirect()
{
    static DirectLoop direct;
    if (direct.program == 0) direct.Build(GetScene().gl);
    return direct;
}

template <typename F> void RunFrames(benchmark::State& state, F frame, bool present)
{
    Scene& s = GetScene();
    if (!s.ready) {
        state.SkipWithError("no X display or EGL");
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

void BM_Renderer200Blits(benchmark::State& state)
{
    RunFrames(state, DrawWithRenderer, false);
}

void BM_DirectFloor200Blits(benchmark::State& state)
{
    DirectLoop& d = GetDirect();
    RunFrames(state, [&](Scene& s) { d.Draw(s); }, false);
}

void BM_DirectUploadPerQuad200Blits(benchmark::State& state)
{
    DirectLoop& d = GetDirect();
    RunFrames(state, [&](Scene& s) { d.DrawUploadPerQuad(s); }, false);
}

void BM_DirectUploadPerQuadStateFrame(benchmark::State& state)
{
    DirectLoop& d = GetDirect();
    const int frame = (int)state.range(0);
    RunFrames(state, [&](Scene& s) { d.DrawUploadPerQuad(s, frame); }, false);
}

// With presentation: what a frame costs under this X server.
void BM_Renderer200BlitsPresent(benchmark::State& state)
{
    RunFrames(state, DrawWithRenderer, true);
}

void BM_PresentOnly(benchmark::State& state)
{
    RunFrames(state, [](Scene& s) { s.gl.Clear(0xFF000000, nullptr); }, true);
}

}

BENCHMARK(BM_Renderer200Blits)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectFloor200Blits)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectUploadPerQuad200Blits)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectUploadPerQuadStateFrame)->Arg(15)->Arg(16)->Arg(32)->Arg(63)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Renderer200BlitsPresent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PresentOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// llvmpipe allocates and frees its scene memory every frame. With glibc's
// default trimming the heap top is given back and faulted in again each frame
// (page-fault storms across the rasteriser threads, several times slower),
// until something else happens to pin the heap top. Keeping the memory makes
// the figures steady; TARROW_BENCH_MALLOC_DEFAULT=1 measures without it.
int main(int argc, char** argv)
{
    if (!getenv("TARROW_BENCH_MALLOC_DEFAULT")) {
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_TOP_PAD, 64 << 20);
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#ifndef TARROW_TESTS_TESTGLCONTEXT_H
#define TARROW_TESTS_TESTGLCONTEXT_H

#include <stddef.h>
#include <stdint.h>
#include <vector>

#include <EGL/egl.h>

// A real OpenGL ES 2.0 context for tests: EGL on the test's private Xvfb (see
// TestDisplay.h), drawing into a pbuffer of the given size with 8-bit RGBA.
// Link with EGL and GLESv2 (the graphics tests do).
class TestGLContext {
public:
    TestGLContext() {}
    ~TestGLContext() { Destroy(); }
    TestGLContext(const TestGLContext&) = delete;
    TestGLContext& operator=(const TestGLContext&) = delete;

    // Starts Xvfb when needed, creates the context and makes it current.
    bool Create(int width = 64, int height = 64);
    bool MakeCurrent();
    // Releases the context and its surface (the EGL display stays for the next one).
    void Destroy();
    bool IsCreated() const { return context != EGL_NO_CONTEXT; }

    int Width() const { return width; }
    int Height() const { return height; }

    // Pixels of the rectangle at (x, y) in GL window coordinates (origin bottom left)
    // of the current context, 4 bytes r, g, b, a each, rows bottom to top as
    // glReadPixels gives them.
    static std::vector<uint8_t> ReadPixels(int x, int y, int w, int h);
    // How many pixels of two such reads differ in r, g or b.
    static size_t CountDifferentColours(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
    // One pixel as 0xAARRGGBB, with y counted from the TOP of the surface.
    uint32_t ReadPixelTopDown(int x, int y);
    // 1 when the GL extension string names the extension.
    bool HasExtension(const char* name);

    // Keeps the loaded Mesa driver mapped until the program exits. eglTerminate
    // unloads it, and what it set up once for the whole process (reachable only
    // from its own data) would then be reported as leaked, from frames in no
    // module that no suppression can match. Create calls it; tests that bring EGL
    // up another way (the renderer's Init) call it once EGL is initialised, before
    // any eglTerminate.
    static void PinDriver();

    EGLDisplay GetEGLDisplay() const { return display; }
    EGLContext GetEGLContext() const { return context; }
    EGLSurface GetEGLSurface() const { return surface; }

private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0;
    int height = 0;
};

#endif

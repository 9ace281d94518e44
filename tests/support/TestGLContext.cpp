/*
 * Brings up EGL on the test's X server and gives each object its own pbuffer surface and ES 2
 * context, while all objects share one display. Create first drops what the object held, then
 * makes the new context current and sets the viewport; when it fails, the object is left empty.
 * The functions that read pixels or extensions work on whichever context is current, so Create or
 * MakeCurrent has to come before them.
 */
#include "support/TestGLContext.h"

#include <dlfcn.h>
#include <link.h>
#include <string.h>

#include <GLES2/gl2.h>
#include <X11/Xlib.h>

#include "support/TestDisplay.h"

// One X connection and EGL display per test program, kept until it exits: ending
// them unloads the driver, which hides its allocations from the leak checker.
static EGLDisplay SharedDisplay()
{
    // Set only after EGL has initialised, so a failed attempt is repeated by the next call.
    static EGLDisplay display = EGL_NO_DISPLAY;
    if (display != EGL_NO_DISPLAY) {
        return display;
    }
    if (TestDisplay::Start().empty()) {
        return EGL_NO_DISPLAY;
    }
    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        return EGL_NO_DISPLAY;
    }
    EGLDisplay d = eglGetDisplay((EGLNativeDisplayType)x);
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) {
        XCloseDisplay(x);
        return EGL_NO_DISPLAY;
    }
    display = d;
    TestGLContext::PinDriver();
    return display;
}

void TestGLContext::PinDriver()
{
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (strstr(name, "_dri.so") || strstr(name, "libgallium"))) {
                // RTLD_NOLOAD finds only a library that is already mapped, and RTLD_NODELETE then
                // marks it to stay. A driver loaded after this walk is therefore not covered, and
                // the handle is not needed.
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

bool TestGLContext::Create(int w, int h)
{
    Destroy();
    display = SharedDisplay();
    if (display == EGL_NO_DISPLAY) {
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint configAttribs[] = { EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                     EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                     EGL_NONE };
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
        Destroy();
        return false;
    }
    const EGLint surfaceAttribs[] = { EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE };
    surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    const EGLint contextAttribs[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT) {
        Destroy();
        return false;
    }
    width = w;
    height = h;
    if (!MakeCurrent()) {
        Destroy();
        return false;
    }
    glViewport(0, 0, w, h);
    // Catches driver libraries that were first loaded while the context was created or made
    // current.
    PinDriver();
    return true;
}

bool TestGLContext::MakeCurrent()
{
    return context != EGL_NO_CONTEXT && eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
}

void TestGLContext::Destroy()
{
    if (display != EGL_NO_DISPLAY) {
        // EGL puts off destroying a context or surface that is still current, so they are unbound
        // first. This unbinds whatever is current on the thread, even another object's context,
        // which then needs MakeCurrent again.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) {
            eglDestroyContext(display, context);
        }
        if (surface != EGL_NO_SURFACE) {
            eglDestroySurface(display, surface);
        }
    }
    context = EGL_NO_CONTEXT;
    surface = EGL_NO_SURFACE;
    display = EGL_NO_DISPLAY;
    width = height = 0;
}

std::vector<uint8_t> TestGLContext::ReadPixels(int x, int y, int w, int h)
{
    std::vector<uint8_t> out((size_t)w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

size_t TestGLContext::CountDifferentColours(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t differing = 0;
    // Compares three of every four bytes, leaving alpha out. Pixels beyond the end of the shorter
    // read are not counted: 12 and 8 bytes compare two pixels.
    for (size_t i = 0; i + 3 <= a.size() && i + 3 <= b.size(); i += 4) differing += memcmp(&a[i], &b[i], 3) != 0;
    return differing;
}

uint32_t TestGLContext::ReadPixelTopDown(int x, int y)
{
    // GL counts rows from the bottom: with a height of 64, y = 0 reads row 63. Bytes 11 22 33 FF
    // (hex) become 0xFF112233.
    std::vector<uint8_t> p = ReadPixels(x, height - 1 - y, 1, 1);
    return ((uint32_t)p[3] << 24) | ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
}

bool TestGLContext::HasExtension(const char* name)
{
    const char* ext = (const char*)glGetString(GL_EXTENSIONS);
    return ext && strstr(ext, name) != nullptr;
}

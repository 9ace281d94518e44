// The window of the on-screen benchmarks: an X window of the given size on
// DISPLAY (or on the test harness's private Xvfb when there is none) with the
// OpenGL ES 2.0 renderer on it, the driver pinned as the tests pin it.
#ifndef TARROW_BENCH_TARROWBENCHWINDOW_H
#define TARROW_BENCH_TARROWBENCHWINDOW_H

#include <stdio.h>

#include <X11/Xlib.h>

#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "support/TestDisplay.h"
#include "support/TestGLContext.h"

namespace bench {

struct GLWindow {
    Display* x = nullptr;
    Window window = 0;

    // Opens the window and starts gl on it with a viewport of width x height;
    // false (said on stderr) when there is no display or the renderer fails.
    bool Open(CTarrowGraphicsExt_GLES2& gl, int width, int height)
    {
        if (Display* d = XOpenDisplay(nullptr)) XCloseDisplay(d);
        else if (TestDisplay::Start().empty()) {
            fprintf(stderr, "no X display\n");
            return false;
        }
        x = XOpenDisplay(nullptr);
        if (!x) return false;
        window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, width, height, 0, 0, 0);
        XMapWindow(x, window);
        XSync(x, False);
        if (gl.Init(window) != 1) {
            fprintf(stderr, "renderer Init failed\n");
            return false;
        }
        TestGLContext::PinDriver();
        gl.SetViewport(width, height);
        return true;
    }

    // Shuts gl down and closes the window.
    void Close(CTarrowGraphicsExt_GLES2& gl)
    {
        gl.Shutdown();
        if (x) {
            XDestroyWindow(x, window);
            XCloseDisplay(x);
        }
        x = nullptr;
    }
};

}  // namespace bench

#endif

/* Preloaded into the program by the picture measurements: the monotonic
 * time of every presented frame (eglSwapBuffers), in microseconds, is
 * appended as one line to the file that TARROW_FRAME_LOG names. */
#define _GNU_SOURCE
#include <EGL/egl.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface)
{
    typedef EGLBoolean (*Swap)(EGLDisplay, EGLSurface);
    static Swap real;
    static FILE* log;
    static int opened;
    if (!real) real = (Swap)dlsym(RTLD_NEXT, "eglSwapBuffers");
    const EGLBoolean presented = real ? real(display, surface) : EGL_FALSE;
    if (!opened) {
        const char* path = getenv("TARROW_FRAME_LOG");
        opened = 1;
        if (path) log = fopen(path, "a");
    }
    if (log) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        fprintf(log, "%lld\n", (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000);
        fflush(log);
    }
    return presented;
}

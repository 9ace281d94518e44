// tarrow-scene3d-demo [--write <file>] [--frames <n>] [<scene file>]
// Draws a scene file (or the built-in sample scene) on an X window, playing its
// animation at 60 steps a second. --write saves the sample scene and ends.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <X11/Xlib.h>

#include "SampleScene.h"
#include "core/TarrowString.h"
#include "scene3d/Tarrow3DCamera.h"
#include "scene3d/Tarrow3DDevice.h"
#include "scene3d/Tarrow3DScene.h"

int main(int argc, char** argv)
{
    const char* writePath = nullptr;
    const char* scenePath = nullptr;
    // At a step of 1/60 s, 300 frames are 5 s of animation.
    int frames = 300;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--write") && i + 1 < argc) writePath = argv[++i];
        else if (!strcmp(argv[i], "--frames") && i + 1 < argc) frames = atoi(argv[++i]);
        else scenePath = argv[i];
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    const int width = 640, height = 480;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
    XStoreName(display, window, "Tarrow 3D demo");
    XMapWindow(display, window);
    // Waits until the server has handled the requests so far. gl.Init is given the window's id and
    // not this connection, so the window has to exist on the server by then.
    XSync(display, False);
    CTarrowGraphicsExt_GLES2 gl;
    if (gl.Init(window) != TARROW_OK) {
        fprintf(stderr, "cannot bring up OpenGL ES 2.0\n");
        XCloseDisplay(display);
        return 1;
    }
    gl.SetViewport(width, height);
    // Host, device and scene point to one another in this order, and being destroyed in reverse,
    // the scene goes before the device and the device before the host.
    CSampleDeviceHost host(&gl);
    CTarrow3DDevice device;
    device.Init(&host, 0);
    device.SetRenderTarget(&gl);
    CTarrow3DScene scene;
    int result;
    if (scenePath) {
        scene.SetDevice(&device);
        result = scene.LoadFromFile(CTarrowString(scenePath), nullptr);
        // A file may name no active camera; its first one is then used, if it has one.
        if (result == TARROW_OK && !scene.activeCamera && scene.cameras.count > 0)
            scene.SetActiveCamera((CTarrow3DCamera*)scene.cameras.items[0]);
    } else {
        result = TE_BuildSampleScene(scene, &device);
    }
    if (result != TARROW_OK) {
        fprintf(stderr, "cannot load the scene: %d\n", result);
    } else if (writePath) {
        // Saves whichever scene was set up above, so a file given as well is loaded and written
        // out again.
        result = scene.Save(CTarrowString(writePath));
        if (result != TARROW_OK) fprintf(stderr, "cannot save the scene: %d\n", result);
    } else {
        for (int f = 0; f < frames; f++) {
            // A fixed step instead of the clock: the same frame count ends at the same point of
            // the animation on any machine.
            scene.Update(1.0f / 60.0f);
            device.Clear(0xFF203040);
            scene.Render();
            gl.Present();
        }
        printf("%d frames, %u triangles\n", frames, scene.GetTriangleCount());
    }
    // Undoes the setup backwards: the scene is cleared while the renderer is still up, and the
    // window goes only after the renderer that draws in it.
    scene.Clear();
    gl.Shutdown();
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return result == TARROW_OK ? 0 : 1;
}

#ifndef TARROW_APP_TARROWDISPLAYMODE_H
#define TARROW_APP_TARROWDISPLAYMODE_H

#include <stdint.h>

enum {
    TARROW_MODE_RESERVED = 0x20,               // stored only
    TARROW_MODE_HALF_BACKBUFFER = 0x80,        // software back buffer at half width and height
    TARROW_MODE_SHELL_WINDOW = (int32_t)0x80000000u   // CreateWindow made the window
};

// What the application's window is made for.
struct TarrowDisplayMode {
    int32_t width;
    int32_t height;
    int32_t pixelFormat;   // TarrowPixelFormat; 0 means 7
    int32_t reserved;
    int32_t windowed;      // 0: full screen
    int32_t flags;         // TARROW_MODE_*
};

#endif

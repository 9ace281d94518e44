#ifndef TARROW_TOOLS_XSCREENSHOT_H
#define TARROW_TOOLS_XSCREENSHOT_H

#include <stdint.h>

#include <string>
#include <vector>

/*
===============================================================================

    What an X display shows, read back with XGetImage on its root window:
    8-bit RGB, rows top down. Save writes a PNG through gdk-pixbuf.

===============================================================================
*/
struct XScreenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;      // width * height * 3

    // 1 when the display answered and the image was read, else 0.
    int Capture(const char* displayName);
    // 0 when empty or outside.
    uint32_t Pixel(int x, int y) const;   // 0xRRGGBB
    // 1 when written.
    int Save(const std::string& path) const;
};

#endif

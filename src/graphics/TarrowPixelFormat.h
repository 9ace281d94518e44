#ifndef TARROW_GRAPHICS_TARROWPIXELFORMAT_H
#define TARROW_GRAPHICS_TARROWPIXELFORMAT_H

#include <stdint.h>

// Layout of a surface's pixels.
typedef int32_t TarrowPixelFormat;

enum {
    TARROW_FORMAT_DEFAULT = 0,    // the owner application's format (7 under OpenGL ES 2.0)
    TARROW_FORMAT_PAL8 = 1,       // 8-bit index into the application's palette
    TARROW_FORMAT_RGB444 = 2,     // 16-bit, red bits 8-11, green 4-7, blue 0-3
    TARROW_FORMAT_RGB555 = 3,     // 16-bit, red bits 10-14, green 5-9, blue 0-4
    TARROW_FORMAT_RGB565 = 4,     // 16-bit, red bits 11-15, green 5-10, blue 0-4
    TARROW_FORMAT_RGB888 = 5,     // bytes red, green, blue
    TARROW_FORMAT_ARGB8888 = 6,   // 32-bit word 0xAARRGGBB
    TARROW_FORMAT_RGBA8888 = 7,   // bytes red, green, blue, alpha
    TARROW_FORMAT_COUNT = 8
};

// Blit flag bits. Bits not listed are ignored.
typedef int32_t TarrowBlitFlags;

enum {
    TARROW_BLIT_COLORKEY = 0x1,        // software: skip pixels equal to the source's colour key
    TARROW_BLIT_HALF = 0x2,            // software: half-transparent copy; renderer: multiply
    TARROW_BLIT_MIRROR_X = 0x4,        // source read right to left
    TARROW_BLIT_MIRROR_Y = 0x8,        // source read bottom to top
    TARROW_BLIT_NOCLIP = 0x10,         // software: not clipped to the target's clip
    TARROW_BLIT_FILTER = 0x20,         // software stretch: average the covered source pixels
    TARROW_BLIT_PREMULTIPLIED = 0x80,  // blend a premultiplied source
    TARROW_BLIT_CENTER_X = 0x100,      // x ignored, source centred horizontally
    TARROW_BLIT_CENTER_Y = 0x200,      // y ignored, source centred vertically
    TARROW_BLIT_ALPHA_ONLY = 0x400,    // software: copy only the source's alpha
    TARROW_TEXT_RIGHT = 0x20000,       // text: right-aligned lines
    TARROW_TEXT_WRAP = 0x40000,        // text: word wrap to the rectangle
    TARROW_TEXT_MEASURE = 0x80000      // system-font text: measure only
};

// 1 for the formats 1..7, 0 otherwise.
inline int TE_IsPixelFormat(TarrowPixelFormat f) { return f >= 1 && f <= 7 ? 1 : 0; }

// Bytes per pixel; 0 for an unknown format.
inline int TE_PixelFormatBytes(TarrowPixelFormat f)
{
    static const int8_t bytes[TARROW_FORMAT_COUNT] = { 0, 1, 2, 2, 2, 3, 4, 4 };
    return TE_IsPixelFormat(f) ? bytes[f] : 0;
}

// Mask of the half-transparent copy: ((m & s) >> 1) + ((m & d) >> 1). 0 for 8-bit
// (checkerboard) and unknown formats.
inline uint32_t TE_PixelFormatHalfMask(TarrowPixelFormat f)
{
    static const uint32_t masks[TARROW_FORMAT_COUNT] = {
        0, 0, 0x0EEEu, 0x7BDEu, 0xF7DEu, 0xFEFEFEu, 0xFEFEFEFEu, 0xFEFEFEFEu
    };
    return TE_IsPixelFormat(f) ? masks[f] : 0;
}

// 1 when the format carries its own alpha (6 and 7); formats 1..5 use an alpha plane.
inline int TE_PixelFormatHasAlpha(TarrowPixelFormat f) { return f == 6 || f == 7 ? 1 : 0; }

#endif

#ifndef TARROW_GRAPHICS_ITARROWSURFACEOWNER_H
#define TARROW_GRAPHICS_ITARROWSURFACEOWNER_H

#include <stdint.h>
#include "graphics/TarrowPixelFormat.h"

typedef struct _XDisplay Display;

// What surfaces, images, fonts and shader programs ask of the application that
// owns them. The engine application implements it; graphics sees nothing more.
// Owners are never deleted through this interface.
class ITarrowSurfaceOwner {
public:
    // The format that surfaces of format 0 take; 0 counts as 7.
    virtual TarrowPixelFormat GetPixelFormat() = 0;
    // 256 words 0x00RRGGBB, or null before a palette is set.
    virtual const uint32_t* GetPalette() const = 0;
    // 4096 palette indexes by RGB444 colour; builds the default palette on first use.
    virtual const uint8_t* GetInversePalette() = 0;
    // The X display, or null.
    virtual Display* GetDisplay() const = 0;

protected:
    virtual ~ITarrowSurfaceOwner() {}
};

#endif

#ifndef TARROW_GRAPHICS_TARROWSURFACEDESC_H
#define TARROW_GRAPHICS_TARROWSURFACEDESC_H

#include <stdint.h>
#include "graphics/TarrowPixelFormat.h"

enum {
    TARROW_SURFACE_POW2 = 0x2,         // round the size up to powers of two (load: also make a texture)
    TARROW_SURFACE_KEEP_ASPECT = 0x8,  // CreateFromDrawable: keep the drawable's aspect ratio
    TARROW_SURFACE_NO_ALPHA = 0x10,    // load no alpha companion (LoadFromFile: and make no texture)
    TARROW_SURFACE_LOAD_ALPHA = 0x20   // load the "_alpha" companion image
};

// Description of a surface's memory.
class CTarrowSurfaceDesc {
public:
    int32_t width;               // pixels; 0 on load = the image's own size
    int32_t height;
    int32_t pitch;               // bytes per row
    TarrowPixelFormat format;    // 0 = the owner application's format
    int32_t flags;               // TARROW_SURFACE_*; other bits are kept
};

#endif

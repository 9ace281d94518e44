#ifndef TARROW_GRAPHICS_TARROWSURFACEOWNER_H
#define TARROW_GRAPHICS_TARROWSURFACEOWNER_H

#include <stdint.h>
#include "graphics/TarrowPixelFormat.h"

class ITarrowApplication;

// What surfaces read of their owner application. A null owner stands for an
// application with format 7, no palette and no display.
TarrowPixelFormat TE_OwnerPixelFormat(ITarrowApplication* owner);
const uint32_t* TE_OwnerPalette(ITarrowApplication* owner);
const uint8_t* TE_OwnerInversePalette(ITarrowApplication* owner);
void* TE_OwnerDisplay(ITarrowApplication* owner);   // X Display*, or null

#endif

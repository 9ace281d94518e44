#ifndef TARROW_GRAPHICS_TARROWSURFACEOWNER_H
#define TARROW_GRAPHICS_TARROWSURFACEOWNER_H

#include <stdint.h>
#include "graphics/TarrowPixelFormat.h"

class ITarrowSurfaceOwner;

// What surfaces read of their owner (ITarrowSurfaceOwner.h). A null owner stands
// for an application with format 7, no palette and no display.
TarrowPixelFormat TE_OwnerPixelFormat(ITarrowSurfaceOwner* owner);
const uint32_t* TE_OwnerPalette(ITarrowSurfaceOwner* owner);
const uint8_t* TE_OwnerInversePalette(ITarrowSurfaceOwner* owner);
void* TE_OwnerDisplay(ITarrowSurfaceOwner* owner);   // X Display*, or null

#endif

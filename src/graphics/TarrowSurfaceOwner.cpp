/*
 * Reads an owner's format, palettes and display through functions that accept a null owner, so
 * surfaces need no such check. A format of 0 from a real owner also becomes
 * TARROW_FORMAT_RGBA8888, while null palettes are passed on.
 */
#include "graphics/TarrowSurfaceOwner.h"

#include "graphics/ITarrowSurfaceOwner.h"

TarrowPixelFormat TE_OwnerPixelFormat(ITarrowSurfaceOwner* owner)
{
    if (owner) {
        const TarrowPixelFormat f = owner->GetPixelFormat();
        return f ? f : TARROW_FORMAT_RGBA8888;
    }
    return TARROW_FORMAT_RGBA8888;
}

const uint32_t* TE_OwnerPalette(ITarrowSurfaceOwner* owner)
{
    if (owner) {
        return owner->GetPalette();
    }
    return nullptr;
}

const uint8_t* TE_OwnerInversePalette(ITarrowSurfaceOwner* owner)
{
    if (owner) {
        return owner->GetInversePalette();
    }
    return nullptr;
}

void* TE_OwnerDisplay(ITarrowSurfaceOwner* owner)
{
    if (owner) {
        return (void*)owner->GetDisplay();
    }
    return nullptr;
}

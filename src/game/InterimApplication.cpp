/*
 * Opens a titled window in the default display mode and clears it on every frame while the
 * graphics extension handed to the base class is there.
 */
#include "game/InterimApplication.h"

#include "graphics/TarrowGraphicsExt_GLES2.h"

CInterimApplication::CInterimApplication() : ITarrowApplication(new CTarrowGraphicsExt_GLES2())
{
}

CInterimApplication::~CInterimApplication() {}

int CInterimApplication::Init(void* nativeHandle)
{
    SeedRandomFromClock();
    SetTitle(CTarrowString("Tribrawl"));
    TarrowDisplayMode mode;
    GetDefaultDisplayMode(&mode);
    return CreateWindow(nativeHandle, &mode);
}

void CInterimApplication::OnFrame()
{
    if (graphicsExt) graphicsExt->Clear(0xFF000000u, nullptr);
}

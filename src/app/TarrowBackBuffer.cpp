#include "app/TarrowApplication.h"

// Software presentation through an X shared-memory back buffer. Not built yet:
// an application without a graphics extension cannot bring its display up.

int ITarrowApplication::CreateBackBuffer(TarrowPixelFormat format)
{
    (void)format;
    return TARROW_ERR_UNSUPPORTED;
}

void ITarrowApplication::UseSoftwarePresent()
{
    presentCallback = &ITarrowApplication::PresentBackBuffer;
}

void ITarrowApplication::PresentBackBuffer()
{
}

void ITarrowApplication::ReleaseBackBuffer()
{
    backBuffer.Release();
}

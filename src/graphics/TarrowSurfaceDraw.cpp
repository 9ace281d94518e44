// Software drawing operations of the surface.
#include "graphics/TarrowSurface.h"

int CTarrowSurface::Clear(uint32_t color, const CTarrowRect* rect)
{
    (void)color;
    (void)rect;
    return TARROW_ERR_UNSUPPORTED;
}

int CTarrowSurface::Blit(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int flags)
{
    (void)x;
    (void)y;
    (void)src;
    (void)srcRect;
    (void)flags;
    return TARROW_ERR_UNSUPPORTED;
}

int CTarrowSurface::BlitRotated(int x, int y, CTarrowSurface* src, float angle, int size, int flags)
{
    (void)x;
    (void)y;
    (void)src;
    (void)angle;
    (void)size;
    (void)flags;
    return TARROW_ERR_UNSUPPORTED;
}

int CTarrowSurface::BlitRasterOp(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int op, int flags)
{
    (void)x;
    (void)y;
    (void)src;
    (void)srcRect;
    (void)op;
    (void)flags;
    return TARROW_ERR_UNSUPPORTED;
}

int CTarrowSurface::FillGradient(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, const CTarrowRect* rect)
{
    (void)c1;
    (void)c2;
    (void)c3;
    (void)c4;
    (void)rect;
    return TARROW_ERR_UNSUPPORTED;
}

int CTarrowSurface::FillGrey(const CTarrowRect* rect, int grey)
{
    (void)rect;
    (void)grey;
    return TARROW_ERR_UNSUPPORTED;
}

int CTarrowSurface::FillRGB(const CTarrowRect* rect, int r, int g, int b)
{
    (void)rect;
    (void)r;
    (void)g;
    (void)b;
    return TARROW_ERR_UNSUPPORTED;
}

int CTarrowSurface::BlitTintedGrey(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int grey,
                                   int flags)
{
    (void)x;
    (void)y;
    (void)src;
    (void)srcRect;
    (void)grey;
    (void)flags;
    return TARROW_ERR_UNSUPPORTED;
}

int CTarrowSurface::BlitTinted(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int r, int g, int b,
                               int flags)
{
    (void)x;
    (void)y;
    (void)src;
    (void)srcRect;
    (void)r;
    (void)g;
    (void)b;
    (void)flags;
    return TARROW_ERR_UNSUPPORTED;
}

int CTarrowSurface::DrawLine(int x1, int y1, int x2, int y2, uint32_t color1, uint32_t color2)
{
    (void)x1;
    (void)y1;
    (void)x2;
    (void)y2;
    (void)color1;
    (void)color2;
    return TARROW_ERR_UNSUPPORTED;
}

// The surface's relative drawing forms: convert to pixels and call the pixel form.
#include "graphics/TarrowSurface.h"

#include "graphics/TarrowMatrix4.h"

// Each method here turns float rectangles and points into pixel coordinates and returns whatever
// the pixel drawing call returns. Target positions and rectangles are scaled by this surface,
// source rectangles by the source surface, because the two can differ in size. A null rectangle
// stays null through both converters and so reaches the pixel call as null, while a null source or
// point is refused before it is used. The pixel rectangles are locals that live only for the
// duration of the forwarded call.
const CTarrowRect* CTarrowSurface::ToPixelRect(const CTarrowFloatRect* in, CTarrowRect* out)
{
    if (!in) {
        return nullptr;
    }
    *out = { ToPixelX(in->left), ToPixelY(in->top), ToPixelX(in->right), ToPixelY(in->bottom) };
    return out;
}

// A relative source rectangle in pixels of the source.
static const CTarrowRect* SourceRect(CTarrowSurface* src, const CTarrowFloatRect* in, CTarrowRect* out)
{
    // The null test comes before src is touched, so src has to be valid only when a rectangle is
    // given.
    if (!in) {
        return nullptr;
    }
    *out = { src->ToPixelX(in->left), src->ToPixelY(in->top), src->ToPixelX(in->right), src->ToPixelY(in->bottom) };
    return out;
}

static inline int Channel(float c)
{
    // The cast truncates and nothing is clamped: 0.5 gives 127, 1.0 gives 255 and 2.0 gives 510.
    return (int)(c * 255.0f);
}

int CTarrowSurface::ClearRelative(uint32_t color, const CTarrowFloatRect* rect)
{
    CTarrowRect r;
    // With a null rect, r is never filled in, so the call must receive null and not &r.
    return Clear(color, ToPixelRect(rect, &r) ? &r : nullptr);
}

int CTarrowSurface::BlitRelative(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect, int flags)
{
    // Both pointers are dereferenced below, pos for its two floats and src for its scale, so null
    // has to be stopped here.
    if (!src || !pos) {
        return TARROW_ERR_ARGUMENT;
    }
    CTarrowRect s;
    return Blit(ToPixelX(pos[0]), ToPixelY(pos[1]), src, SourceRect(src, srcRect, &s), flags);
}

int CTarrowSurface::StretchBlitRelative(const CTarrowFloatRect* dst, CTarrowSurface* src,
                                        const CTarrowFloatRect* srcRect, int flags)
{
    // Only the source is checked; a null dst passes through ToPixelRect as null.
    if (!src) {
        return TARROW_ERR_ARGUMENT;
    }
    CTarrowRect d, s;
    return StretchBlit(ToPixelRect(dst, &d), src, SourceRect(src, srcRect, &s), flags);
}

int CTarrowSurface::BlitRotatedRelative(const float pos[2], CTarrowSurface* src, float angle, float size, int flags)
{
    if (!src || !pos) {
        return TARROW_ERR_ARGUMENT;
    }
    // The size is a single number and is scaled by ToPixelX alone, so the horizontal scale decides
    // it even on a surface that is not square.
    return BlitRotated(ToPixelX(pos[0]), ToPixelY(pos[1]), src, angle, ToPixelX(size), flags);
}

int CTarrowSurface::BlitRasterOpRelative(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect,
                                         int op, int flags)
{
    if (!src || !pos) {
        return TARROW_ERR_ARGUMENT;
    }
    CTarrowRect s;
    return BlitRasterOp(ToPixelX(pos[0]), ToPixelY(pos[1]), src, SourceRect(src, srcRect, &s), op, flags);
}

int CTarrowSurface::FillGradientRelative(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                         const CTarrowFloatRect* rect)
{
    CTarrowRect r;
    return FillGradient(c1, c2, c3, c4, ToPixelRect(rect, &r));
}

int CTarrowSurface::FillGreyRelative(const CTarrowFloatRect* rect, float grey)
{
    CTarrowRect r;
    // The grey level is truncated by Channel, so 0.25 arrives as 63.
    return FillGrey(ToPixelRect(rect, &r), Channel(grey));
}

int CTarrowSurface::FillRGBRelative(const CTarrowFloatRect* rect, float r, float g, float b)
{
    CTarrowRect pr;
    return FillRGB(ToPixelRect(rect, &pr), Channel(r), Channel(g), Channel(b));
}

int CTarrowSurface::BlitTintedGreyRelative(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect,
                                           float grey, int flags)
{
    if (!src || !pos) {
        return TARROW_ERR_ARGUMENT;
    }
    CTarrowRect s;
    return BlitTintedGrey(ToPixelX(pos[0]), ToPixelY(pos[1]), src, SourceRect(src, srcRect, &s), Channel(grey),
                          flags);
}

int CTarrowSurface::BlitTintedRelative(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect,
                                       float r, float g, float b, int flags)
{
    if (!src || !pos) {
        return TARROW_ERR_ARGUMENT;
    }
    CTarrowRect s;
    return BlitTinted(ToPixelX(pos[0]), ToPixelY(pos[1]), src, SourceRect(src, srcRect, &s), Channel(r), Channel(g),
                      Channel(b), flags);
}

int CTarrowSurface::DrawLineRelative(const float p1[2], const float p2[2], uint32_t color1, uint32_t color2)
{
    if (!p1 || !p2) {
        return TARROW_ERR_ARGUMENT;
    }
    // Both ends go through the same conversion, so lines that share an end point also share its
    // pixel.
    return DrawLine(ToPixelX(p1[0]), ToPixelY(p1[1]), ToPixelX(p2[0]), ToPixelY(p2[1]), color1, color2);
}

int CTarrowSurface::StretchBlitTransformed(const CTarrowFloatRect* dst, const CTarrowMatrix4* transform,
                                           CTarrowSurface* src, const CTarrowFloatRect* srcRect, int flags)
{
    // The result is held by value, so the call below gets a non-null target even where
    // StretchBlitRelative would accept null.
    const CTarrowFloatRect d = TransformedRect(dst, transform);
    return StretchBlitRelative(&d, src, srcRect, flags);
}

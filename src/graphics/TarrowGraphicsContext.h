#ifndef TARROW_GRAPHICS_TARROWGRAPHICSCONTEXT_H
#define TARROW_GRAPHICS_TARROWGRAPHICSCONTEXT_H

#include <stdint.h>
#include "core/TarrowID.h"
#include "core/TarrowTypes.h"
#include "graphics/TarrowFloatRect.h"
#include "graphics/TarrowMatrix4.h"
#include "graphics/TarrowPixelFormat.h"
#include "graphics/TarrowRect.h"

class CTarrowSurface;

// The drawing target everything draws through. Pixel forms take pixels with the
// origin at the top left; relative forms take fractions (0..1) of the target's size,
// and of the source's size for source rectangles. A null rectangle means the whole
// target (or source). Colours are 0xAARRGGBB; relative colour channels are 0..1.
// Every drawing operation returns 1 when it drew or had nothing to draw; blits
// return 2 for a null source.
class ITarrowGraphicsContext : public CTarrowID {
public:
    CTarrowRect clip = { 0, 0, 0, 0 };   // kept inside the target by SetClip

    virtual ~ITarrowGraphicsContext() {}

    virtual int GetRendererType() = 0;            // 0 software surface, 1 OpenGL ES 2.0
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual TarrowPixelFormat GetPixelFormat() { return 0; }

    // The software surface clamps rect to itself in place.
    virtual int Clear(uint32_t color, CTarrowRect* rect) = 0;
    virtual int ClearRelative(uint32_t color, const CTarrowFloatRect* rect) = 0;

    virtual int Blit(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int flags) = 0;
    virtual int BlitRelative(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect,
                             int flags) = 0;

    virtual int StretchBlit(const CTarrowRect* dst, CTarrowSurface* src, const CTarrowRect* srcRect,
                            int flags) = 0;
    virtual int StretchBlitRelative(const CTarrowFloatRect* dst, CTarrowSurface* src,
                                    const CTarrowFloatRect* srcRect, int flags) = 0;

    virtual int BlitRotated(int x, int y, CTarrowSurface* src, float angle, int size, int flags) = 0;
    virtual int BlitRotatedRelative(const float pos[2], CTarrowSurface* src, float angle, float size,
                                    int flags) = 0;

    // op: 0 add (saturating), 1 subtract, 2 xor, 3 and, 4 or.
    virtual int BlitRasterOp(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int op,
                             int flags) = 0;
    virtual int BlitRasterOpRelative(const float pos[2], CTarrowSurface* src,
                                     const CTarrowFloatRect* srcRect, int op, int flags) = 0;

    // Corners: c1 top-left, c2 top-right, c3 bottom-right, c4 bottom-left.
    virtual int FillGradient(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                             const CTarrowRect* rect) = 0;
    virtual int FillGradientRelative(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                     const CTarrowFloatRect* rect) = 0;

    virtual int FillGrey(const CTarrowRect* rect, int grey) = 0;
    virtual int FillGreyRelative(const CTarrowFloatRect* rect, float grey) = 0;

    virtual int FillRGB(const CTarrowRect* rect, int r, int g, int b) = 0;
    virtual int FillRGBRelative(const CTarrowFloatRect* rect, float r, float g, float b) = 0;

    virtual int BlitTintedGrey(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int grey,
                               int flags) = 0;
    virtual int BlitTintedGreyRelative(const float pos[2], CTarrowSurface* src,
                                       const CTarrowFloatRect* srcRect, float grey, int flags) = 0;

    virtual int BlitTinted(int x, int y, CTarrowSurface* src, const CTarrowRect* srcRect, int r, int g,
                           int b, int flags) = 0;
    virtual int BlitTintedRelative(const float pos[2], CTarrowSurface* src, const CTarrowFloatRect* srcRect,
                                   float r, float g, float b, int flags) = 0;

    virtual int DrawLine(int x1, int y1, int x2, int y2, uint32_t color1, uint32_t color2) = 0;
    virtual int DrawLineRelative(const float p1[2], const float p2[2], uint32_t color1,
                                 uint32_t color2) = 0;

    // dst defaults to {0, 0, 1, 1}; the matrix's x and y translation (m[3], m[7]) is
    // added to it, then StretchBlitRelative.
    virtual int StretchBlitTransformed(const CTarrowFloatRect* dst, const CTarrowMatrix4* transform,
                                       CTarrowSurface* src, const CTarrowFloatRect* srcRect,
                                       int flags) = 0;

    virtual int ToPixelX(float u) = 0;     // int(width * u), truncated toward zero
    virtual int ToPixelY(float v) = 0;
    virtual float ToRelativeX(int x) = 0;  // x / width
    virtual float ToRelativeY(int y) = 0;

    // clip = rect (null: the whole target), each edge clamped into the target.
    virtual void SetClip(const CTarrowRect* rect) { (void)rect; }

protected:
    // StretchBlitTransformed's destination: dst (null: {0, 0, 1, 1}) moved by
    // the matrix's x and y translation (null: not moved).
    static CTarrowFloatRect TransformedRect(const CTarrowFloatRect* dst, const CTarrowMatrix4* transform)
    {
        CTarrowFloatRect d = dst ? *dst : CTarrowFloatRect{ 0.0f, 0.0f, 1.0f, 1.0f };
        if (transform) {
            d.left += transform->m[3];
            d.right += transform->m[3];
            d.top += transform->m[7];
            d.bottom += transform->m[7];
        }
        return d;
    }
};

#endif

#ifndef TARROW_GRAPHICS_TARROWRECT_H
#define TARROW_GRAPHICS_TARROWRECT_H

#include <stdint.h>

// Integer rectangle in pixels; right and bottom are exclusive.
// Empty when left >= right or top >= bottom. Built and compared field by field.
class CTarrowRect {
public:
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;

    bool IsEmpty() const { return left >= right || top >= bottom; }
    // The overlap with `other`; empty when they do not meet.
    CTarrowRect Intersect(const CTarrowRect& other) const
    {
        return { left > other.left ? left : other.left, top > other.top ? top : other.top,
                 right < other.right ? right : other.right, bottom < other.bottom ? bottom : other.bottom };
    }

    // Shrinks the rectangle to the width-to-height ratio `aspect`, placing it by
    // `align` (0 start edge, 0.5 centre, 1 end edge). 1 when it changed, 0 otherwise.
    int FitAspect(float aspect, float align);
};

#endif

#ifndef TARROW_GRAPHICS_TARROWFLOATRECT_H
#define TARROW_GRAPHICS_TARROWFLOATRECT_H

// Rectangle in fractions (0..1) of a target's size, or of a source's size for
// source rectangles. Argument of the drawing interface's relative operations.
class CTarrowFloatRect {
public:
    float left;
    float top;
    float right;
    float bottom;
};

#endif

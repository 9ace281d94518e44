#ifndef TARROW_GRAPHICS_TARROWCOLOR_H
#define TARROW_GRAPHICS_TARROWCOLOR_H

#include <stdint.h>

// Float colour, each channel 0..1. Packing truncates c * 255 toward zero and
// neither rounds nor clamps: channels outside 0..1 spill into neighbouring bits.
class CTarrowColor {
public:
    float r;
    float g;
    float b;
    float a;

    CTarrowColor() {}                                   // channels left unset
    CTarrowColor(float r, float g, float b, float a);
    explicit CTarrowColor(uint32_t argb);               // from 0xAARRGGBB
    explicit CTarrowColor(const CTarrowColor* other);   // copy, or all zero for null
    CTarrowColor(const CTarrowColor& other) = default;
    CTarrowColor& operator=(const CTarrowColor& other) = default;

    void Set(float r, float g, float b, float a);
    void CopyFrom(const CTarrowColor& other);

    CTarrowColor operator+(const CTarrowColor& o) const;
    CTarrowColor operator-(const CTarrowColor& o) const;
    CTarrowColor operator*(const CTarrowColor& o) const;   // member-wise
    CTarrowColor Lerp(const CTarrowColor& o, float t) const;
    CTarrowColor Invert() const;                           // 1 - rgb, alpha kept

    uint16_t ToRGB444() const;
    uint16_t ToRGB565() const;
    uint16_t ToRGB555() const;
    uint32_t ToARGB() const;
};

#endif

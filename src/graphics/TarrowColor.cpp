/*
 * Converts colours between packed 0xAARRGGBB and four float channels, does channel arithmetic on
 * them and packs them into 16-bit formats. Sums, differences, products and blends include alpha
 * and are not clamped, so results must be back within 0 to 1 before packing.
 */
#include "graphics/TarrowColor.h"

// Truncates rather than rounds: 0.5 gives 127.5 and so 127. The packers rely on a result of 0 to
// 255.
static inline uint32_t ToByte(float c)
{
    return (uint32_t)(int)(c * 255.0f);
}

CTarrowColor::CTarrowColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

CTarrowColor::CTarrowColor(uint32_t argb)
{
    a = (float)((argb >> 24) & 0xFF) / 255.0f;
    r = (float)((argb >> 16) & 0xFF) / 255.0f;
    g = (float)((argb >> 8) & 0xFF) / 255.0f;
    b = (float)(argb & 0xFF) / 255.0f;
}

CTarrowColor::CTarrowColor(const CTarrowColor* other)
{
    // A null source gives transparent black.
    if (other) {
        *this = *other;
    } else {
        r = g = b = a = 0.0f;
    }
}

void CTarrowColor::Set(float r_, float g_, float b_, float a_)
{
    r = r_;
    g = g_;
    b = b_;
    a = a_;
}

void CTarrowColor::CopyFrom(const CTarrowColor& other)
{
    *this = other;
}

CTarrowColor CTarrowColor::operator+(const CTarrowColor& o) const
{
    return CTarrowColor(r + o.r, g + o.g, b + o.b, a + o.a);
}

CTarrowColor CTarrowColor::operator-(const CTarrowColor& o) const
{
    return CTarrowColor(r - o.r, g - o.g, b - o.b, a - o.a);
}

CTarrowColor CTarrowColor::operator*(const CTarrowColor& o) const
{
    return CTarrowColor(r * o.r, g * o.g, b * o.b, a * o.a);
}

CTarrowColor CTarrowColor::Lerp(const CTarrowColor& o, float t) const
{
    // A t outside 0 to 1 extrapolates past the end colours.
    return CTarrowColor(r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t);
}

CTarrowColor CTarrowColor::Invert() const
{
    // Alpha is kept, so opacity does not change.
    return CTarrowColor(1.0f - r, 1.0f - g, 1.0f - b, a);
}

uint16_t CTarrowColor::ToRGB444() const
{
    // Green's high nibble already sits at bits 4 to 7, so masking replaces shifting.
    return (uint16_t)(((ToByte(r) >> 4) << 8) | (ToByte(g) & 0xF0) | (ToByte(b) >> 4));
}

uint16_t CTarrowColor::ToRGB565() const
{
    // Green keeps six bits: 0.5 in each channel packs 15, 31, 15 as 0x7BEF.
    return (uint16_t)(((ToByte(r) >> 3) << 11) | ((ToByte(g) >> 2) << 5) | (ToByte(b) >> 3));
}

uint16_t CTarrowColor::ToRGB555() const
{
    return (uint16_t)(((ToByte(r) >> 3) << 10) | ((ToByte(g) >> 3) << 5) | (ToByte(b) >> 3));
}

uint32_t CTarrowColor::ToARGB() const
{
    return (ToByte(a) << 24) | (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b);
}

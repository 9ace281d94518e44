#ifndef TARROW_SCENE3D_TARROWFIXEDVECTOR3_H
#define TARROW_SCENE3D_TARROWFIXEDVECTOR3_H

#include <stdint.h>

// 24.8 fixed point: an int32 holding value x 256.
// The product of two 24.8 numbers: the 32-bit product (wrapping) shifted right
// by 8 toward minus infinity.
inline int32_t TE_FixedMul(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a * (uint32_t)b) >> 8;
}
// value x 256 rounded to the nearest step (halves upward), saturated to int32.
int32_t TE_FloatToFixed(float value);

// Vector of three 24.8 numbers. The default constructor leaves it unset.
class CTarrowFixedVector3 {
public:
    int32_t x;
    int32_t y;
    int32_t z;

    CTarrowFixedVector3() {}
    CTarrowFixedVector3(int32_t ax, int32_t ay, int32_t az) : x(ax), y(ay), z(az) {}
    CTarrowFixedVector3(const CTarrowFixedVector3& v) = default;
    CTarrowFixedVector3& operator=(const CTarrowFixedVector3& v) = default;

    int32_t SquaredLength() const;
    int32_t Dot(const CTarrowFixedVector3& other) const;
    // Square root of the squared length, 1/16 resolution. With a component
    // beyond +-32767 the square is taken from the whole parts only.
    int32_t Length() const;
    // Divides each component by the length; a zero vector stays zero.
    void Normalize();
    static CTarrowFixedVector3& Cross(CTarrowFixedVector3& out, const CTarrowFixedVector3& a,
                                      const CTarrowFixedVector3& b);
};

#endif

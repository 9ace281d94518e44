/*
 * Arithmetic on 24.8 vectors, plus the conversion from float. Normalize divides by Length, which
 * gives up the fraction bits for range once a component is large.
 */
#include "scene3d/TarrowFixedVector3.h"

#include <math.h>

#include "core/TarrowMath.h"

int32_t TE_FloatToFixed(float value)
{
    float f = floorf(value * 256.0f + 0.5f);
    // Only NaN differs from itself. It and the limits below must be caught before the cast, which
    // is undefined outside int32.
    if (!(f == f)) return 0;
    if (f >= 2147483520.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return (int32_t)f;
}

int32_t CTarrowFixedVector3::SquaredLength() const
{
    return TE_FixedMul(x, x) + TE_FixedMul(y, y) + TE_FixedMul(z, z);
}

int32_t CTarrowFixedVector3::Dot(const CTarrowFixedVector3& other) const
{
    return TE_FixedMul(other.x, x) + TE_FixedMul(other.y, y) + TE_FixedMul(other.z, z);
}

int32_t CTarrowFixedVector3::Length() const
{
    int32_t s;
    // 32767 squared is 1073676289, which still fits a signed 32-bit product.
    if (x > 32767 || x < -32767 || y > 32767 || y < -32767 || z > 32767 || z < -32767) {
        int32_t wx = x >> 8, wy = y >> 8, wz = z >> 8;
        // For x = 76800 (300.0) wx is 300, and 90000 << 8 is 90000.0 in 24.8.
        s = (int32_t)(((uint32_t)wx * (uint32_t)wx + (uint32_t)wy * (uint32_t)wy + (uint32_t)wz * (uint32_t)wz) << 8);
    } else {
        s = SquaredLength();
    }
    return TE_FixedSqrt(s);
}

void CTarrowFixedVector3::Normalize()
{
    int32_t l = Length();
    x = TE_FixedDiv(x, l);
    y = TE_FixedDiv(y, l);
    z = TE_FixedDiv(z, l);
}

CTarrowFixedVector3& CTarrowFixedVector3::Cross(CTarrowFixedVector3& out, const CTarrowFixedVector3& a,
                                                const CTarrowFixedVector3& b)
{
    // Locals let out be a or b.
    int32_t cx = TE_FixedMul(a.y, b.z) - TE_FixedMul(a.z, b.y);
    int32_t cy = TE_FixedMul(a.z, b.x) - TE_FixedMul(a.x, b.z);
    int32_t cz = TE_FixedMul(a.x, b.y) - TE_FixedMul(a.y, b.x);
    out.x = cx;
    out.y = cy;
    out.z = cz;
    return out;
}

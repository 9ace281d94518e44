/*
 * Implements the three-component vector operations: lengths, scaling, cross product, interpolation
 * and comparisons. Normalize and SetLength share the NearZero guard, so a very short vector is
 * left unscaled.
 */
#include "core/TarrowVector3.h"

#include "core/TarrowMath.h"

namespace {

// Both bounds are exclusive: a length of exactly 0.0001f still gets scaled.
inline bool NearZero(float length)
{
    return length > -0.0001f && length < 0.0001f;
}

}  // namespace

CTarrowVector3::CTarrowVector3(const CTarrowVector3* v)
    : x(v ? v->x : 0.0f), y(v ? v->y : 0.0f), z(v ? v->z : 0.0f)
{
}

CTarrowVector3::CTarrowVector3(const float* xyz)
    : x(xyz ? xyz[0] : 0.0f), y(xyz ? xyz[1] : 0.0f), z(xyz ? xyz[2] : 0.0f)
{
}

CTarrowVector3 CTarrowVector3::Cross(const CTarrowVector3& a, const CTarrowVector3& b)
{
    // Order matters, as swapping a and b negates the result: (1, 0, 0) with (0, 1, 0) gives (0, 0,
    // 1).
    return CTarrowVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float CTarrowVector3::Length() const
{
    return TE_Sqrt(LengthSquared());
}

float CTarrowVector3::Normalize()
{
    float length = Length();
    if (!NearZero(length)) *this *= 1.0f / length;
    return length;
}

float CTarrowVector3::SetLength(float s)
{
    float length = Length();
    // For (3, 4, 0) and s = 10 the factor is 2, giving (6, 8, 0) and returning 5.
    if (!NearZero(length)) *this *= s / length;
    return length;
}

CTarrowVector3 CTarrowVector3::Lerp(const CTarrowVector3& a, const CTarrowVector3& b, float t)
{
    return CTarrowVector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

int CTarrowVector3::IsNear(const CTarrowVector3& v, float tolerance) const
{
    return TE_AbsF(x - v.x) < tolerance && TE_AbsF(y - v.y) < tolerance &&
           TE_AbsF(z - v.z) < tolerance ? 1 : 0;
}

int CTarrowVector3::DominantAxis() const
{
    float ax = TE_AbsF(x), ay = TE_AbsF(y), az = TE_AbsF(z);
    // (2, -2, 1) gives 0 and (1, -3, 3) gives 1.
    if (ax >= ay && ax >= az) return 0;
    return ay >= az ? 1 : 2;
}

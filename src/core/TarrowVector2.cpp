/*
 * Implements the two-component vector operations that need a root, trigonometry or a comparison of
 * magnitudes. Normalize and SetLength change the vector in place but return its former length.
 */
#include "core/TarrowVector2.h"

#include "core/TarrowMath.h"

CTarrowVector2::CTarrowVector2(const CTarrowVector2* v)
    : x(v ? v->x : 0.0f), y(v ? v->y : 0.0f)
{
}

float CTarrowVector2::Length() const
{
    return TE_Sqrt(LengthSquared());
}

float CTarrowVector2::Normalize()
{
    float length = Length();
    if (length != 0.0f) *this *= 1.0f / length;
    return length;
}

float CTarrowVector2::SetLength(float s)
{
    float length = Length();
    if (length != 0.0f) *this *= s / length;
    return length;
}

CTarrowVector2 CTarrowVector2::Lerp(const CTarrowVector2& a, const CTarrowVector2& b, float t)
{
    // t is not clamped, so values outside 0 to 1 extrapolate along the line.
    return CTarrowVector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

int CTarrowVector2::IsNear(const CTarrowVector2& v, float tolerance) const
{
    return TE_AbsF(x - v.x) < tolerance && TE_AbsF(y - v.y) < tolerance ? 1 : 0;
}

int CTarrowVector2::DominantAxis() const
{
    return TE_AbsF(x) > TE_AbsF(y) ? 0 : 1;
}

void CTarrowVector2::Rotate(float angle)
{
    float c = TE_Cos(angle), s = TE_Sin(angle);
    // Both results are computed before either is stored, since ny needs the old x.
    float nx = c * x - s * y;
    float ny = s * x + c * y;
    x = nx;
    y = ny;
}

float CTarrowVector2::GetAngle()
{
    // This changes the vector itself; (1, 0) then gives about -1.5708.
    if (y == 0.0f) y = 0.00001f;
    float a = TE_Atan(x / y);
    return y > 0.0f ? a - 3.1415927f : a;
}

/*
 * Tests, lists the corners of and blends axis-aligned boxes; the minimum and maximum corners are
 * derived from centre and half extents when needed, not stored.
 */
#include "scene3d/TarrowBoundingBox.h"

#include <new>

#include "core/TarrowMath.h"

CTarrowBoundingBox* CTarrowBoundingBox::New()
{
    // Null when memory runs out.
    return new (std::nothrow) CTarrowBoundingBox();
}

void CTarrowBoundingBox::Set(const CTarrowVector3& c, const CTarrowVector3& h)
{
    centre = c;
    half = h;
}

int CTarrowBoundingBox::Contains(const CTarrowVector3& point) const
{
    return TE_AbsF(point.x - centre.x) <= half.x && TE_AbsF(point.y - centre.y) <= half.y &&
           TE_AbsF(point.z - centre.z) <= half.z;
}

void CTarrowBoundingBox::GetCorners(CTarrowVector3 out[8]) const
{
    static const signed char signs[4][2] = { { -1, -1 }, { -1, 1 }, { 1, 1 }, { 1, -1 } };
    // i % 4 picks the x and y signs and i < 4 the z side: i = 5 gives -x, +y at maximum z.
    for (int i = 0; i < 8; i++) {
        float sz = i < 4 ? -1.0f : 1.0f;
        out[i].Set(centre.x + signs[i % 4][0] * half.x, centre.y + signs[i % 4][1] * half.y, centre.z + sz * half.z);
    }
}

void CTarrowBoundingBox::Lerp(const CTarrowBoundingBox& a, const CTarrowBoundingBox& b, float t)
{
    centre = CTarrowVector3::Lerp(a.centre, b.centre, t);
    half = CTarrowVector3::Lerp(a.half, b.half, t);
}

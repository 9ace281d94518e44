#ifndef TARROW_SCENE3D_TARROWBOUNDINGBOX_H
#define TARROW_SCENE3D_TARROWBOUNDINGBOX_H

#include "core/TarrowVector3.h"

// Axis-aligned box: centre and half extents; it spans centre - half to
// centre + half per axis. The default constructor leaves both unset.
class CTarrowBoundingBox {
public:
    CTarrowVector3 centre;
    CTarrowVector3 half;

    CTarrowBoundingBox() {}
    CTarrowBoundingBox(const CTarrowVector3& c, const CTarrowVector3& h) : centre(c), half(h) {}
    CTarrowBoundingBox(const CTarrowBoundingBox& other) = default;
    CTarrowBoundingBox& operator=(const CTarrowBoundingBox& other) = default;
    static CTarrowBoundingBox* New();

    void Set(const CTarrowVector3& c, const CTarrowVector3& h);
    // 1 when the point lies inside or on the box; 0 otherwise (also for NaN).
    int Contains(const CTarrowVector3& point) const;
    // Minimum-z face from the minimum corner through +y, +x, -y; then the same at maximum z.
    void GetCorners(CTarrowVector3 out[8]) const;
    // Centre and half extents each a + (b - a) t; t is not clamped.
    void Lerp(const CTarrowBoundingBox& a, const CTarrowBoundingBox& b, float t);
};

#endif

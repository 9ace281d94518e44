#ifndef TARROW_SCENE3D_TARROWFIXEDMATRIX4_H
#define TARROW_SCENE3D_TARROWFIXEDMATRIX4_H

#include <stdint.h>
#include "scene3d/TarrowFixedVector3.h"

class CTarrowMatrix4;

// 4x4 matrix of 24.8 numbers for row vectors: p' = p M, the rotation rows in
// elements 0-2, 4-6, 8-10 and the translation in 12, 13, 14. Elements 3, 7, 11
// and 15 are carried but unused. The constructor leaves the elements unset.
class CTarrowFixedMatrix4 {
public:
    int32_t m[16];

    CTarrowFixedMatrix4() {}

    void SetIdentity();
    // Element k = float element k in 24.8 (TE_FloatToFixed); nothing transposed.
    void FromFloat(const CTarrowMatrix4& other);
    void Copy(const CTarrowFixedMatrix4& other);

    void TransformPoint(CTarrowFixedVector3& p) const;          // p = p R + t
    void RotateVector(CTarrowFixedVector3& v) const;            // v = v R
    void InverseRotateVector(CTarrowFixedVector3& v) const;     // v = v R^T
    void InverseTransformPoint(CTarrowFixedVector3& p) const;   // p = (p - t) R^T
    // this = a b over all 16 elements; this may be a or b.
    void Multiply(const CTarrowFixedMatrix4& a, const CTarrowFixedMatrix4& b);
    // Rotation elements only; the others keep their values.
    void MultiplyRotation(const CTarrowFixedMatrix4& a, const CTarrowFixedMatrix4& b);
};

#endif

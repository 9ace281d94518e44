/*
 * Moves fixed-point points and directions through a rotation and translation, and composes such
 * matrices. RotateVector does the rotation for TransformPoint, and InverseRotateVector reads the
 * same elements transposed to undo it for InverseTransformPoint. That undoing holds only for a
 * pure rotation, apart from rounding.
 */
#include "scene3d/TarrowFixedMatrix4.h"

#include <string.h>

#include "graphics/TarrowMatrix4.h"

void CTarrowFixedMatrix4::SetIdentity()
{
    memset(m, 0, sizeof(m));
    // 256 is 1.0 in 24.8.
    m[0] = m[5] = m[10] = m[15] = 256;
}

void CTarrowFixedMatrix4::FromFloat(const CTarrowMatrix4& other)
{
    for (int k = 0; k < 16; k++) m[k] = TE_FloatToFixed(other.m[k]);
}

void CTarrowFixedMatrix4::Copy(const CTarrowFixedMatrix4& other)
{
    memcpy(m, other.m, sizeof(m));
}

void CTarrowFixedMatrix4::RotateVector(CTarrowFixedVector3& v) const
{
    // The inputs are saved first, since v is overwritten one component at a time.
    int32_t x = v.x, y = v.y, z = v.z;
    v.x = TE_FixedMul(m[0], x) + TE_FixedMul(m[4], y) + TE_FixedMul(m[8], z);
    v.y = TE_FixedMul(m[1], x) + TE_FixedMul(m[5], y) + TE_FixedMul(m[9], z);
    v.z = TE_FixedMul(m[2], x) + TE_FixedMul(m[6], y) + TE_FixedMul(m[10], z);
}

void CTarrowFixedMatrix4::TransformPoint(CTarrowFixedVector3& p) const
{
    RotateVector(p);
    p.x += m[12];
    p.y += m[13];
    p.z += m[14];
}

void CTarrowFixedMatrix4::InverseRotateVector(CTarrowFixedVector3& v) const
{
    int32_t x = v.x, y = v.y, z = v.z;
    v.x = TE_FixedMul(m[0], x) + TE_FixedMul(m[1], y) + TE_FixedMul(m[2], z);
    v.y = TE_FixedMul(m[4], x) + TE_FixedMul(m[5], y) + TE_FixedMul(m[6], z);
    v.z = TE_FixedMul(m[8], x) + TE_FixedMul(m[9], y) + TE_FixedMul(m[10], z);
}

void CTarrowFixedMatrix4::InverseTransformPoint(CTarrowFixedVector3& p) const
{
    // TransformPoint adds the translation last, so it comes off first here.
    p.x -= m[12];
    p.y -= m[13];
    p.z -= m[14];
    InverseRotateVector(p);
}

void CTarrowFixedMatrix4::Multiply(const CTarrowFixedMatrix4& a, const CTarrowFixedMatrix4& b)
{
    // The local result keeps a and b intact while they are read, even when one is this matrix. For
    // row vectors a acts first, then b.
    int32_t out[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            int32_t s = 0;
            // Each product is rounded down before the sum, so small errors add up.
            for (int k = 0; k < 4; k++) s += TE_FixedMul(a.m[4 * i + k], b.m[4 * k + j]);
            out[4 * i + j] = s;
        }
    memcpy(m, out, sizeof(m));
}

void CTarrowFixedMatrix4::MultiplyRotation(const CTarrowFixedMatrix4& a, const CTarrowFixedMatrix4& b)
{
    int32_t out[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            int32_t s = 0;
            for (int k = 0; k < 3; k++) s += TE_FixedMul(a.m[4 * i + k], b.m[4 * k + j]);
            out[3 * i + j] = s;
        }
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m[4 * i + j] = out[3 * i + j];
}

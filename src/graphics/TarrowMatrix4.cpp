/*
 * Builds rotation, scale, projection and placement matrices, combines them and applies them to
 * points and directions. The setters write all sixteen elements, so they need no prior
 * SetIdentity, whereas MultiplyRotation keeps the translation and bottom row already there.
 * InvertRigid and the inverse transforms use the transpose as the inverse, which holds only while
 * the upper 3x3 is a pure rotation. Angles are in radians.
 */
#include "graphics/TarrowMatrix4.h"

#include <math.h>
#include <string.h>

#include "core/TarrowVector3.h"

void CTarrowMatrix4::SetIdentity()
{
    memset(m, 0, sizeof(m));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void CTarrowMatrix4::Copy(const CTarrowMatrix4& other)
{
    memmove(m, other.m, sizeof(m));
}

void CTarrowMatrix4::SetScale(float x, float y, float z)
{
    memset(m, 0, sizeof(m));
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 1.0f;
}

void CTarrowMatrix4::SetRotationX(float a)
{
    const float c = cosf(a), s = sinf(a);
    SetIdentity();
    m[5] = c;
    m[6] = -s;
    m[9] = s;
    m[10] = c;
}

void CTarrowMatrix4::SetRotationY(float a)
{
    const float c = cosf(a), s = sinf(a);
    SetIdentity();
    m[0] = c;
    m[2] = s;
    m[8] = -s;
    m[10] = c;
}

void CTarrowMatrix4::SetRotationZ(float a)
{
    const float c = cosf(a), s = sinf(a);
    SetIdentity();
    m[0] = c;
    m[1] = -s;
    m[4] = s;
    m[5] = c;
}

// The rightmost factor acts first, so a point is turned about z, then y, then x. The second
// product reads this as its left factor, which works because Multiply gathers its result in a
// local array.
void CTarrowMatrix4::SetRotationEuler(float x, float y, float z)
{
    CTarrowMatrix4 rx, ry, rz;
    rx.SetRotationX(x);
    ry.SetRotationY(y);
    rz.SetRotationZ(z);
    Multiply(rx, ry);
    Multiply(*this, rz);
}

void CTarrowMatrix4::SetFrustum(float l, float r, float b, float t, float n, float f)
{
    memset(m, 0, sizeof(m));
    m[0] = 2.0f * n / (r - l);
    m[2] = (r + l) / (r - l);
    m[5] = 2.0f * n / (t - b);
    m[6] = (t + b) / (t - b);
    // With w' = -z these two terms map z = -n to -1 and z = -f to 1 after the divide. For n = 1
    // and f = 3 they are -2 and -3, so z = -3 gives 3 / 3.
    m[10] = -(f + n) / (f - n);
    m[11] = -2.0f * f * n / (f - n);
    m[14] = -1.0f;
}

void CTarrowMatrix4::SetPerspective(float fovY, float aspect, float n, float f)
{
    const float t = tanf(fovY * 0.5f) * n;
    const float r = t * aspect;
    SetFrustum(-r, r, -t, t, n, f);
    m[0] = n / r;
    m[5] = n / t;
    m[2] = 0.0f;
    m[6] = 0.0f;
}

void CTarrowMatrix4::Multiply(const CTarrowMatrix4& a, const CTarrowMatrix4& b)
{
    float out[16];
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            out[4 * r + c] = a.m[4 * r] * b.m[c] + a.m[4 * r + 1] * b.m[4 + c] + a.m[4 * r + 2] * b.m[8 + c] +
                             a.m[4 * r + 3] * b.m[12 + c];
        }
    }
    memcpy(m, out, sizeof(m));
}

void CTarrowMatrix4::MultiplyRotation(const CTarrowMatrix4& a, const CTarrowMatrix4& b)
{
    float out[9];
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            out[3 * r + c] = a.m[4 * r] * b.m[c] + a.m[4 * r + 1] * b.m[4 + c] + a.m[4 * r + 2] * b.m[8 + c];
        }
    }
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            m[4 * r + c] = out[3 * r + c];
        }
    }
}

void CTarrowMatrix4::InvertRigid()
{
    const float tx = m[3], ty = m[7], tz = m[11];
    float t;
    // The swaps transpose the 3x3, and the new translation is computed from the swapped rows, so
    // it must follow them. A quarter turn about z with translation (1, 0, 0) becomes the reverse
    // turn with (0, 1, 0).
    t = m[1]; m[1] = m[4]; m[4] = t;
    t = m[2]; m[2] = m[8]; m[8] = t;
    t = m[6]; m[6] = m[9]; m[9] = t;
    // rows of the new rotation are the columns of the old one
    m[3] = -(m[0] * tx + m[1] * ty + m[2] * tz);
    m[7] = -(m[4] * tx + m[5] * ty + m[6] * tz);
    m[11] = -(m[8] * tx + m[9] * ty + m[10] * tz);
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

void CTarrowMatrix4::SetRotationAxis(const CTarrowVector3& axis, float a)
{
    const float c = cosf(a), s = sinf(a), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    m[0] = c + t * x * x;
    m[1] = t * x * y - s * z;
    m[2] = t * x * z + s * y;
    m[4] = t * x * y + s * z;
    m[5] = c + t * y * y;
    m[6] = t * y * z - s * x;
    m[8] = t * x * z - s * y;
    m[9] = t * y * z + s * x;
    m[10] = c + t * z * z;
    m[3] = m[7] = m[11] = m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

void CTarrowMatrix4::SetLookAt(const CTarrowVector3& eye, const CTarrowVector3& target)
{
    CTarrowVector3 f(eye, target);
    f.Normalize();
    // Cross product of (0, 1, 0) and f, which keeps side horizontal and the result free of roll.
    CTarrowVector3 side(f.z, 0.0f, -f.x);
    side.Normalize();
    const CTarrowVector3 up = CTarrowVector3::Cross(f, side);
    // The axes fill the columns and eye the translation, so this matrix takes local coordinates to
    // world ones; InvertRigid gives the opposite mapping.
    m[0] = side.x;
    m[4] = side.y;
    m[8] = side.z;
    m[1] = up.x;
    m[5] = up.y;
    m[9] = up.z;
    m[2] = f.x;
    m[6] = f.y;
    m[10] = f.z;
    m[3] = eye.x;
    m[7] = eye.y;
    m[11] = eye.z;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

// Takes w as 1 and ignores the bottom row, so no perspective divide happens here.
void CTarrowMatrix4::TransformPoint(CTarrowVector3& p) const
{
    const float x = p.x, y = p.y, z = p.z;
    p.x = m[0] * x + m[1] * y + m[2] * z + m[3];
    p.y = m[4] * x + m[5] * y + m[6] * z + m[7];
    p.z = m[8] * x + m[9] * y + m[10] * z + m[11];
}

void CTarrowMatrix4::TransformDirection(CTarrowVector3& v) const
{
    const float x = v.x, y = v.y, z = v.z;
    v.x = m[0] * x + m[1] * y + m[2] * z;
    v.y = m[4] * x + m[5] * y + m[6] * z;
    v.z = m[8] * x + m[9] * y + m[10] * z;
}

void CTarrowMatrix4::InverseTransformDirection(CTarrowVector3& v) const
{
    const float x = v.x, y = v.y, z = v.z;
    v.x = m[0] * x + m[4] * y + m[8] * z;
    v.y = m[1] * x + m[5] * y + m[9] * z;
    v.z = m[2] * x + m[6] * y + m[10] * z;
}

void CTarrowMatrix4::InverseTransformPoint(CTarrowVector3& p) const
{
    p.x -= m[3];
    p.y -= m[7];
    p.z -= m[11];
    InverseTransformDirection(p);
}

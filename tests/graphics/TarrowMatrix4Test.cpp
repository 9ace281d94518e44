/*
 * Checks the matrix class against hand-worked numbers and against results reached by a second
 * route, from setters and products to inverses, projections, point transforms and cameras. The
 * tests fix one convention: sixteen floats stored row by row, column vectors on the right,
 * translation in elements 3, 7 and 11. Expected matrices are written in that order and compared
 * within a tolerance. The tests share no objects and can run in any order, but inside a test one
 * result often feeds the next call.
 */
#include <gtest/gtest.h>

#include <math.h>

#include "core/TarrowVector3.h"
#include "graphics/TarrowMatrix4.h"

namespace {

// EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names each wrong
// element. A tolerance of 0 demands equal values.
void ExpectNear(const CTarrowMatrix4& a, const CTarrowMatrix4& b, float eps = 1e-5f)
{
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
    }
}

// The array reference fixes the size: a list of more than sixteen values does not compile, and a
// shorter one is padded with zeros.
CTarrowMatrix4 Of(const float (&e)[16])
{
    CTarrowMatrix4 m;
    for (int i = 0; i < 16; i++) {
        m.m[i] = e[i];
    }
    return m;
}

TEST(TarrowMatrix4, SettersLayout)
{
    CTarrowMatrix4 m;
    m.SetScale(2, 3, 4);
    ExpectNear(m, Of({ 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1 }));
    const float c = cosf(0.5f), s = sinf(0.5f);
    // m still holds the scale and is not reset between setters, so each setter has to write all
    // sixteen elements: the 4 at element 10 must become 1.
    m.SetRotationZ(0.5f);
    ExpectNear(m, Of({ c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }));
    m.SetRotationX(0.5f);
    ExpectNear(m, Of({ 1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1 }));
    m.SetRotationY(0.5f);
    ExpectNear(m, Of({ c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1 }));
    CTarrowMatrix4 copy;
    copy.Copy(m);
    ExpectNear(copy, m, 0.0f);
}

TEST(TarrowMatrix4, EulerIsTheProductOfTheAxisRotations)
{
    CTarrowMatrix4 e, x, y, z, xy, xyz;
    e.SetRotationEuler(0.3f, 0.5f, 0.7f);
    x.SetRotationX(0.3f);
    y.SetRotationY(0.5f);
    z.SetRotationZ(0.7f);
    xy.Multiply(x, y);
    // With column vectors this product turns about z first and x last. Element 2 pins the order:
    // it is sin 0.5 = 0.4794 here, but about 0.5407 in the reverse product.
    xyz.Multiply(xy, z);
    ExpectNear(e, xyz);
    EXPECT_NEAR(e.m[0], 0.6712f, 1e-4f);
    EXPECT_NEAR(e.m[1], -0.5654f, 1e-4f);
    EXPECT_NEAR(e.m[2], 0.4794f, 1e-4f);
}

TEST(TarrowMatrix4, ProductsAndAliasing)
{
    const CTarrowMatrix4 a = Of({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 });
    const CTarrowMatrix4 b = Of({ 2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 0, 1, 0, 2, 1, 0 });
    CTarrowMatrix4 ab;
    ab.Multiply(a, b);
    ExpectNear(ab, Of({ 5, 10, 5, 9, 17, 22, 13, 25, 29, 34, 21, 41, 41, 46, 29, 57 }));
    CTarrowMatrix4 m = a, n = b;
    // The output may be the left operand, the right one or both. Writing sums straight into m
    // would destroy row elements that later sums still need, so products made in separate matrices
    // serve as the reference.
    m.Multiply(m, b);
    ExpectNear(m, ab);
    n.Multiply(a, n);
    ExpectNear(n, ab);
    CTarrowMatrix4 sq = a, third;
    third.Multiply(a, a);
    sq.Multiply(sq, sq);
    ExpectNear(sq, third);

    // MultiplyRotation: only the 3 x 3 part changes
    CTarrowMatrix4 r = a;
    r.MultiplyRotation(r, b);
    ExpectNear(r, Of({ 5, 2, 1, 4, 17, 6, 5, 8, 29, 10, 9, 12, 13, 14, 15, 16 }));
}

TEST(TarrowMatrix4, InvertRigid)
{
    CTarrowMatrix4 m, inv, product, identity;
    m.SetRotationEuler(0.4f, -1.1f, 2.0f);
    m.m[3] = 1.0f;
    m.m[7] = 2.0f;
    m.m[11] = 3.0f;
    inv.Copy(m);
    // Rotation plus translation without scale inverts to the transposed rotation and the
    // translation turned back and negated. Both product orders must give the identity.
    inv.InvertRigid();
    product.Multiply(m, inv);
    identity.SetIdentity();
    ExpectNear(product, identity);
    product.Multiply(inv, m);
    ExpectNear(product, identity);
    EXPECT_EQ(inv.m[15], 1.0f);
    EXPECT_EQ(inv.m[12], 0.0f);
}

TEST(TarrowMatrix4, Projections)
{
    // stored row by row like every other matrix: p' = P p with w' = -z
    CTarrowMatrix4 p;
    p.SetPerspective(0.3f, 1.0f, 1.0f, 100.0f);
    const float f = 1.0f / tanf(0.15f);
    EXPECT_NEAR(p.m[0], f, 1e-4f);
    EXPECT_NEAR(p.m[0], 6.6166f, 1e-4f);
    EXPECT_NEAR(p.m[5], f, 1e-4f);
    EXPECT_NEAR(p.m[10], -101.0f / 99.0f, 1e-6f);
    EXPECT_NEAR(p.m[11], -200.0f / 99.0f, 1e-6f);
    EXPECT_EQ(p.m[14], -1.0f);
    EXPECT_EQ(p.m[15], 0.0f);
    EXPECT_EQ(p.m[2], 0.0f);
    EXPECT_EQ(p.m[6], 0.0f);

    CTarrowMatrix4 fr;
    fr.SetFrustum(-1, 3, -2, 2, 1, 10);
    // Element 0 is 2 * 1 / (3 + 1) = 0.5. The off-centre window adds (3 - 1) / (3 + 1) = 0.5 in
    // element 2; top and bottom are symmetric, so element 6 stays 0.
    ExpectNear(fr, Of({ 0.5f, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0, 0, -11.0f / 9, -20.0f / 9, 0, 0, -1, 0 }));
    // the near plane's corners map to the corners of clip space
    const float corner[4] = { 3, 2, -1, 1 };
    float out[4];
    for (int r = 0; r < 4; r++) {
        // For this corner x is 0.5 * 3 - 0.5 = 1, z is 11/9 - 20/9 = -1 and w is 1.
        out[r] = fr.m[4 * r] * corner[0] + fr.m[4 * r + 1] * corner[1] + fr.m[4 * r + 2] * corner[2] + fr.m[4 * r + 3];
    }
    EXPECT_NEAR(out[0] / out[3], 1.0f, 1e-5f);
    EXPECT_NEAR(out[1] / out[3], 1.0f, 1e-5f);
    EXPECT_NEAR(out[2] / out[3], -1.0f, 1e-5f);
}

void ExpectNear(const CTarrowVector3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST(TarrowMatrix4, PointAndDirectionTransforms)
{
    CTarrowMatrix4 s;
    s.SetScale(2, 3, 4);
    CTarrowVector3 p(1, 1, 1);
    s.TransformPoint(p);
    ExpectNear(p, 2, 3, 4);

    // rotation about z by 0.5 with translation (1, 2, 3), and back
    CTarrowMatrix4 m;
    m.SetRotationZ(0.5f);
    m.m[3] = 1;
    m.m[7] = 2;
    m.m[11] = 3;
    CTarrowVector3 q(1, 0, 0);
    m.TransformPoint(q);
    ExpectNear(q, 1 + cosf(0.5f), 2 + sinf(0.5f), 3);
    CTarrowVector3 back = q;
    m.InverseTransformPoint(back);
    ExpectNear(back, 1, 0, 0);
    CTarrowMatrix4 inv = m;
    inv.InvertRigid();
    inv.TransformPoint(q);
    ExpectNear(q, 1, 0, 0);

    CTarrowVector3 d(0, 1, 0);
    m.TransformDirection(d);   // no translation
    ExpectNear(d, -sinf(0.5f), cosf(0.5f), 0);
    m.InverseTransformDirection(d);
    ExpectNear(d, 0, 1, 0);
}

TEST(TarrowMatrix4, RotationAxisAgreesWithTheAxisRotations)
{
    CTarrowMatrix4 a, z, x;
    a.SetRotationAxis(CTarrowVector3(0, 0, 1), 0.7f);
    z.SetRotationZ(0.7f);
    ExpectNear(a, z);
    a.SetRotationAxis(CTarrowVector3(1, 0, 0), -1.2f);
    x.SetRotationX(-1.2f);
    ExpectNear(a, x);
    // about the diagonal, (1, 0, 0) turns to (0, 1, 0) after a third of a turn
    const float k = 1.0f / sqrtf(3.0f);
    // The axis has unit length and the angle is two thirds of pi.
    a.SetRotationAxis(CTarrowVector3(k, k, k), 2.0943951f);
    CTarrowVector3 v(1, 0, 0);
    a.TransformDirection(v);
    ExpectNear(v, 0, 1, 0);
}

TEST(TarrowMatrix4, LookAt)
{
    CTarrowMatrix4 m;
    m.SetLookAt(CTarrowVector3(1, 2, 3), CTarrowVector3(1, 2, 10));
    // camera axes: x to the side, y up, z forward; origin at the eye
    CTarrowVector3 forward(0, 0, 1);
    m.TransformDirection(forward);
    ExpectNear(forward, 0, 0, 1);
    CTarrowVector3 up(0, 1, 0);
    m.TransformDirection(up);
    ExpectNear(up, 0, 1, 0);
    CTarrowVector3 origin(0, 0, 0);
    m.TransformPoint(origin);
    ExpectNear(origin, 1, 2, 3);
    // the view matrix is its rigid inverse: the target lies straight ahead
    m.InvertRigid();
    CTarrowVector3 t(1, 2, 10);
    m.TransformPoint(t);
    ExpectNear(t, 0, 0, 7);

    // straight up: the side vector is zero
    m.SetLookAt(CTarrowVector3(0, 0, 0), CTarrowVector3(0, 5, 0));
    // Elements 0, 4 and 8 form the side axis; element 6 is the y part of the forward axis.
    EXPECT_EQ(m.m[0], 0.0f);
    EXPECT_EQ(m.m[4], 0.0f);
    EXPECT_EQ(m.m[8], 0.0f);
    EXPECT_NEAR(m.m[6], 1.0f, 1e-6f);
}

}

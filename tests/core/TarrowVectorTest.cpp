/*
 * Checks the two- and three-component float vectors against hand-computed values: construction,
 * arithmetic, normalising, and the axis, nearness and angle queries. Results that are whole
 * numbers or unchanged inputs are mostly compared exactly, while those that pass through division,
 * roots or trigonometry mostly get a tolerance. Several operations change the vector they are
 * called on, so the order of statements within a test matters.
 */
#include "core/TarrowVector2.h"
#include "core/TarrowVector3.h"

#include <gtest/gtest.h>

#include <math.h>

TEST(TarrowVector, Construction)
{
    CTarrowVector2 a(1, 2), b(4, 6);
    // Built from two points, a vector runs from the first to the second: (4 - 1, 6 - 2) = (3, 4).
    CTarrowVector2 ab(a, b);
    EXPECT_EQ(ab.x, 3);
    EXPECT_EQ(ab.y, 4);
    CTarrowVector2 fromNull((const CTarrowVector2*)nullptr);
    EXPECT_EQ(fromNull.x, 0);
    EXPECT_EQ(fromNull.y, 0);
    CTarrowVector2 fromPtr(&b);
    EXPECT_EQ(fromPtr.y, 6);

    CTarrowVector3 p(1, 2, 3), q(0, 0, 0);
    CTarrowVector3 pq(p, q);
    EXPECT_EQ(pq.x, -1);
    EXPECT_EQ(pq.z, -3);
    CTarrowVector3 null3((const CTarrowVector3*)nullptr);
    EXPECT_EQ(null3.z, 0);
    const float xyz[3] = { 7, 8, 9 };
    CTarrowVector3 fromFloats(xyz);
    EXPECT_EQ(fromFloats.x, 7);
    EXPECT_EQ(fromFloats.y, 8);
    EXPECT_EQ(fromFloats.z, 9);
    // The cast picks the overload, since a bare nullptr would fit both the vector and the float
    // pointer.
    CTarrowVector3 nullFloats((const float*)nullptr);
    EXPECT_EQ(nullFloats.x, 0);
    EXPECT_EQ(nullFloats.z, 0);
    CTarrowVector3 s;
    s.Set(p);
    EXPECT_EQ(s.y, 2);
}

TEST(TarrowVector, Arithmetic)
{
    CTarrowVector3 a(1, 2, 3), b(4, 5, 6);
    CTarrowVector3 sum = a + b, diff = b - a, prod = a * b;
    EXPECT_EQ(sum.z, 9);
    EXPECT_EQ(diff.x, 3);
    EXPECT_EQ(prod.y, 10);
    EXPECT_EQ(a.Dot(b), 32);
    CTarrowVector3 c = CTarrowVector3::Cross(CTarrowVector3(1, 0, 0), CTarrowVector3(0, 1, 0));
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.z, 1);
    // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    c = CTarrowVector3::Cross(a, b);
    EXPECT_EQ(c.x, -3);
    EXPECT_EQ(c.y, 6);
    EXPECT_EQ(c.z, -3);

    // In turn a becomes (5, 7, 9), (4, 6, 8), (8, 12, 16) and (2, 3, 4).
    a += b;
    a -= CTarrowVector3(1, 1, 1);
    a *= 2;
    a /= 4;
    EXPECT_FLOAT_EQ(a.x, 2);
    EXPECT_FLOAT_EQ(a.z, 4);

    CTarrowVector2 m = CTarrowVector2::Lerp(CTarrowVector2(0, 10), CTarrowVector2(10, 20), 0.25f);
    EXPECT_FLOAT_EQ(m.x, 2.5f);
    EXPECT_FLOAT_EQ(m.y, 12.5f);
    CTarrowVector3 l = CTarrowVector3::Lerp(a, b, 1.0f);
    EXPECT_FLOAT_EQ(l.z, 6);
}

TEST(TarrowVector, NormalizeGuards)
{
    // This length is below the 3D guard of 1e-4, so both calls report it but leave the vector
    // alone.
    CTarrowVector3 tiny(0, 0, 0.00005f);
    EXPECT_FLOAT_EQ(tiny.Normalize(), 0.00005f);
    EXPECT_EQ(tiny.z, 0.00005f);
    EXPECT_FLOAT_EQ(tiny.SetLength(3), 0.00005f);
    EXPECT_EQ(tiny.z, 0.00005f);

    CTarrowVector3 v(3, 0, 4);
    EXPECT_FLOAT_EQ(v.Normalize(), 5);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    CTarrowVector3 w(0, 3, 4);
    // The return value is the length before scaling, hence 5 and not 10.
    EXPECT_FLOAT_EQ(w.SetLength(10), 5);
    EXPECT_FLOAT_EQ(w.Length(), 10);

    CTarrowVector2 u(3, 4);
    EXPECT_FLOAT_EQ(u.Normalize(), 5);
    EXPECT_FLOAT_EQ(u.x, 0.6f);
    // 2D: no 1e-4 guard, only a zero vector stays as it is.
    CTarrowVector2 small(0, 0.00005f);
    small.Normalize();
    EXPECT_FLOAT_EQ(small.y, 1);
    CTarrowVector2 zero(0, 0);
    EXPECT_EQ(zero.SetLength(2), 0);
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);
    CTarrowVector2 r(0, 2);
    EXPECT_FLOAT_EQ(r.SetLength(5), 2);
    EXPECT_FLOAT_EQ(r.y, 5);
}

TEST(TarrowVector, AxesNearnessAndAngles)
{
    // Magnitudes decide, not signs. A tie goes to y in 2D but to the earlier axis in 3D.
    EXPECT_EQ(CTarrowVector2(1, -1).DominantAxis(), 1);
    EXPECT_EQ(CTarrowVector2(-2, 1).DominantAxis(), 0);
    EXPECT_EQ(CTarrowVector3(2, -2, 1).DominantAxis(), 0);
    EXPECT_EQ(CTarrowVector3(1, 1, -1).DominantAxis(), 0);
    EXPECT_EQ(CTarrowVector3(0, 1, -1).DominantAxis(), 1);
    EXPECT_EQ(CTarrowVector3(0, 1, -3).DominantAxis(), 2);

    // A difference equal to the tolerance is not near: the comparison is strict.
    EXPECT_EQ(CTarrowVector3(1, 1, 1).IsNear(CTarrowVector3(1, 1.5f, 1), 0.5f), 0);
    EXPECT_EQ(CTarrowVector3(1, 1, 1).IsNear(CTarrowVector3(1.4f, 0.6f, 1.2f), 0.5f), 1);
    EXPECT_EQ(CTarrowVector2(1, 1).IsNear(CTarrowVector2(1.5f, 1), 0.5f), 0);
    EXPECT_EQ(CTarrowVector2(1, 1).IsNear(CTarrowVector2(1.25f, 0.75f), 0.5f), 1);

    CTarrowVector2 right(1, 0);
    // GetAngle writes to its vector: a zero y becomes 0.00001, which keeps x / y finite at 100000.
    // The angle comes out close to minus a quarter turn.
    float a = right.GetAngle();
    EXPECT_EQ(right.y, 0.00001f);
    EXPECT_FLOAT_EQ(a, atanf(100000.0f) - 3.1415927f);
    CTarrowVector2 down(0, -1);
    EXPECT_FLOAT_EQ(down.GetAngle(), 0);

    CTarrowVector2 turn(1, 0);
    turn.Rotate(3.1415927f / 2);
    EXPECT_NEAR(turn.x, 0, 1e-6);
    EXPECT_NEAR(turn.y, 1, 1e-6);
}

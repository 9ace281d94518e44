#include <gtest/gtest.h>

#include "graphics/TarrowRect.h"

namespace {

struct FitCase {
    CTarrowRect in;
    float aspect;
    float align;
    int changed;
    CTarrowRect out;
};

TEST(TarrowRect, FitAspect)
{
    const FitCase cases[] = {
        { { 0, 0, 100, 50 }, 1.0f, 0.5f, 1, { 25, 0, 75, 50 } },     // too wide: centred
        { { 0, 0, 100, 100 }, 2.0f, 0.0f, 1, { 0, 0, 100, 50 } },    // too tall: top kept
        { { 0, 0, 100, 100 }, 2.0f, 1.0f, 1, { 0, 50, 100, 100 } },  // too tall: bottom kept
        { { 10, 20, 110, 70 }, 2.0f, 0.5f, 1, { 10, 20, 110, 70 } }, // exact: unchanged but reported
        { { 0, 0, 0, 10 }, 1.5f, 0.5f, 0, { 0, 0, 0, 10 } },         // empty width
        { { 0, 0, 10, 0 }, 1.5f, 0.5f, 0, { 0, 0, 10, 0 } },         // empty height
        { { 0, 0, 10, 10 }, 0.0f, 0.5f, 0, { 0, 0, 10, 10 } },       // no aspect
        { { 0, 0, 10, 10 }, -1.0f, 0.5f, 0, { 0, 0, 10, 10 } },
        { { 5, 5, 16, 10 }, 1.0f, 0.5f, 1, { 8, 5, 13, 10 } },       // w 11 -> 5, offset floor(6*0.5+0.5)=3
        // more than an int wide or high: w - 100 = 2^32 - 512, offset 2^31 - 256
        { { INT32_MIN, 0, INT32_MAX - 411, 100 }, 1.0f, 0.5f, 1, { -256, 0, -156, 100 } },
        { { 0, INT32_MIN, 100, INT32_MAX - 411 }, 1.0f, 0.5f, 1, { 0, -256, 100, -156 } },
        { { INT32_MIN, 0, INT32_MAX, 1 }, 1.0f, 0.0f, 1, { INT32_MIN, 0, INT32_MIN + 1, 1 } },
    };
    for (const FitCase& c : cases) {
        CTarrowRect r = c.in;
        EXPECT_EQ(r.FitAspect(c.aspect, c.align), c.changed);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
}

}

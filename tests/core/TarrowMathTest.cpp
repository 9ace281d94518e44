/*
 * Tests integer helpers, fixed-point arithmetic with 8 fractional bits (256 is 1.0), the float
 * wrappers and a callback-driven quicksort. The sort functions never see the element type: they
 * pass indices to a compare and a swap callback, which reach the values through a data pointer.
 * SSortData, CompareAscending and Swap supply these for vectors of int, and the results are
 * checked against the standard library's sort.
 */
#include "core/TarrowMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits.h>
#include <math.h>
#include <vector>

TEST(TarrowMath, Abs)
{
    EXPECT_EQ(TE_Abs(-5), 5);
    EXPECT_EQ(TE_Abs(5), 5);
    EXPECT_EQ(TE_Abs(0), 0);
    EXPECT_EQ(TE_Abs(INT_MIN), INT_MIN);   // no overflow trap
    EXPECT_EQ(TE_AbsF(-2.5f), 2.5f);
    EXPECT_FALSE(signbit(TE_AbsF(-0.0f)));
    EXPECT_TRUE(isinf(TE_AbsF(-INFINITY)));
}

TEST(TarrowMath, IsPowerOfTwo)
{
    const int no[] = { 0, 6, 3, -2, 1023 };
    // INT_MIN counts as a power of two because its bit pattern has a single bit set; 0 has none
    // and is refused.
    const int yes[] = { 1, 2, 1024, 1 << 30, INT_MIN };
    for (int v : no) EXPECT_EQ(TE_IsPowerOfTwo(v), 0) << v;
    for (int v : yes) EXPECT_EQ(TE_IsPowerOfTwo(v), 1) << v;
}

TEST(TarrowMath, SaturateInt)
{
    const int64_t in[] = { 0, -7, INT_MAX, INT_MIN, (int64_t)INT_MAX + 1, (int64_t)INT_MIN - 1, INT64_MAX, INT64_MIN };
    const int out[] = { 0, -7, INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN };
    for (int i = 0; i < 8; i++) EXPECT_EQ(TE_SaturateInt(in[i]), out[i]) << in[i];
}

TEST(TarrowMath, FixedDiv)
{
    // The result is a * 256 / b: 1000 / 3 gives 256000 / 3 = 85333 after truncation. Division by
    // zero gives 0.
    struct Case {
        int a, b, result;
    };
    const Case cases[] = {
        { 0, 5, 0 },
        { 5, 0, 0 },
        { 300, 256, 300 },
        { 77, 77, 256 },
        { 256, 512, 128 },
        { -256, 512, -128 },
        { -255, 512, -127 },      // truncated toward zero
        { 1000, 3, 85333 },
        { 8388607, 256 * 2, 4194303 },   // largest a whose a x 256 fits 32 bits
        // a x 256 beyond 32 bits: computed wide.
        { 8388608, 512, 4194304 },
        { 100000000, 1000000, 25600 },
        { INT_MAX, INT_MAX - 1, 256 },
        { INT_MIN, -256 * 2, 1073741824 },
        // Quotients beyond int32 saturate.
        { INT_MAX, 1, INT_MAX },
        { INT_MIN, 1, INT_MIN },
        { INT_MIN, -1, INT_MAX },
        { 1 << 24, -1, INT_MIN },
    };
    for (const Case& c : cases) EXPECT_EQ(TE_FixedDiv(c.a, c.b), c.result) << c.a << " / " << c.b;
}

TEST(TarrowMath, FixedSqrtAndPow)
{
    struct Case {
        int x, result;
    };
    // The root is taken of the whole number and then multiplied by 16, the square root of 256, so
    // fractions are lost before scaling: 131072 gives 362 * 16 = 5792, and 2 and 3 both give 16.
    // Zero and negative input give 0.
    const Case cases[] = {
        { 256, 256 }, { 65536, 4096 }, { 131072, 5792 }, { 2, 16 }, { 1, 16 },
        { 0, 0 }, { -5, 0 }, { INT_MIN, 0 }, { 3, 16 }, { 4, 32 }, { INT_MAX, 46340 * 16 },
    };
    for (const Case& c : cases) EXPECT_EQ(TE_FixedSqrt(c.x), c.result) << c.x;

    // 512 is 2.0, and 2.0 squared is 4.0, or 1024.
    EXPECT_EQ(TE_FixedPow(512, 512), 1024);
    EXPECT_EQ(TE_FixedPow(256, 0), 256);
    EXPECT_EQ(TE_FixedPow(1024, 128), 512);    // sqrt (4.0) = 2.0
    EXPECT_EQ(TE_FixedPow(-256, 128), 0);      // not a number
    // The true power is far beyond the int range, so the result saturates.
    EXPECT_EQ(TE_FixedPow(INT_MAX, 1024), INT_MAX);
}

TEST(TarrowMath, ScalarWrappers)
{
    // Exact comparison is intended: each wrapper must return the very value of the float function.
    EXPECT_EQ(TE_Sqrt(2.0f), sqrtf(2.0f));
    EXPECT_EQ(TE_Pow(2.0f, 0.5f), powf(2.0f, 0.5f));
    EXPECT_EQ(TE_Atan(0.3f), atanf(0.3f));
    EXPECT_EQ(TE_Tan(0.3f), tanf(0.3f));
    EXPECT_EQ(TE_Cos(0.3f), cosf(0.3f));
    EXPECT_EQ(TE_Sin(0.3f), sinf(0.3f));
}

namespace {

struct SSortData {
    std::vector<int> values;
    int swaps;
};

// value (j) - value (i): ascending.
int CompareAscending(void* data, int i, int j)
{
    const SSortData* d = (const SSortData*)data;
    // A positive result means that element i belongs before element j. The plain difference does
    // not overflow for the small values sorted here.
    return d->values[j] - d->values[i];
}

// The context pointer is the caller's swap counter, handed through the sort unchanged.
void Swap(void* data, void* context, int i, int j)
{
    SSortData* d = (SSortData*)data;
    std::swap(d->values[i], d->values[j]);
    (*(int*)context)++;
}

}  // namespace

TEST(TarrowMath, QuickSort)
{
    const std::vector<std::vector<int>> inputs = {
        {},
        { 4 },
        { 2, 1 },
        { 1, 2, 3, 4, 5 },
        { 5, 4, 3, 2, 1 },
        { 3, 3, 3, 3 },
        { 9, -2, 7, 0, 7, -2, 100, 5, 5, 1 },
    };
    for (const std::vector<int>& in : inputs) {
        SSortData d{ in, 0 };
        int swaps = 0;
        // The last index is inclusive, so the empty input passes -1 and must be left alone without
        // any access.
        TE_QuickSort(&d, &swaps, 0, (int)in.size() - 1, CompareAscending, Swap);
        std::vector<int> sorted = in;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(d.values, sorted);
    }

    // Pseudo-random values with many repeats.
    SSortData mixed{ std::vector<int>(3000), 0 };
    uint32_t seed = 7;
    for (int& v : mixed.values) {
        seed = seed * 1103515245u + 12345u;
        // Values run from -25 to 24, so 3000 elements share 50 values and equal elements meet
        // often.
        v = (int)(seed >> 16) % 50 - 25;
    }
    int swaps = 0;
    TE_QuickSort(&mixed, &swaps, 0, 2999, CompareAscending, Swap);
    EXPECT_TRUE(std::is_sorted(mixed.values.begin(), mixed.values.end()));

    // Only the given range moves.
    SSortData part{ { 9, 3, 2, 1, 0 }, 0 };
    // Indices 1 to 3 are sorted; the outer 9 and 0 are out of order and must stay where they are.
    TE_QuickSort(&part, &swaps, 1, 3, CompareAscending, Swap);
    EXPECT_EQ(part.values, (std::vector<int>{ 9, 1, 2, 3, 0 }));
}

TEST(TarrowMath, PartitionPlacesPivot)
{
    SSortData d{ { 5, 8, 1, 9, 3, 5, 7 }, 0 };
    int swaps = 0;
    // The pivot is 5 and its duplicate belongs on the left side. Four values (5, 1, 3, 5) are at
    // most 5, so the pivot ends at index 3.
    int p = TE_Partition(&d, &swaps, 0, 6, CompareAscending, Swap);
    EXPECT_EQ(d.values[p], 5);
    for (int i = 0; i < p; i++) EXPECT_LE(d.values[i], 5);
    for (int i = p + 1; i < 7; i++) EXPECT_GT(d.values[i], 5);

    // first >= last: one swap of first with last, last returned.
    swaps = 0;
    // The swap callback runs even though both indices are 2, so the counter reaches 1.
    EXPECT_EQ(TE_Partition(&d, &swaps, 2, 2, CompareAscending, Swap), 2);
    EXPECT_EQ(swaps, 1);
}

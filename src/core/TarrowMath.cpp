/*
 * Does scalar and 8.8 fixed-point arithmetic and sorts collections in place. Fixed-point quotients
 * and powers saturate at the int32 limits instead of wrapping. TE_QuickSort has TE_Partition
 * settle one pivot, then sorts what lies on either side of it; both reach the elements through the
 * compare and swap callbacks alone.
 */
#include "core/TarrowMath.h"

#include <math.h>
#include <string.h>

int TE_Abs(int value)
{
    // Negating as unsigned wraps, where negating INT32_MIN as int would overflow.
    uint32_t u = (uint32_t)value;
    return (int)(value < 0 ? 0u - u : u);
}

float TE_AbsF(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    bits &= 0x7FFFFFFFu;
    memcpy(&value, &bits, 4);
    return value;
}

float TE_Sqrt(float x) { return sqrtf(x); }
float TE_Pow(float x, float y) { return powf(x, y); }
float TE_Atan(float x) { return atanf(x); }
float TE_Tan(float x) { return tanf(x); }
float TE_Cos(float x) { return cosf(x); }
float TE_Sin(float x) { return sinf(x); }

int TE_IsPowerOfTwo(int value)
{
    uint32_t u = (uint32_t)value;
    return u != 0 && (u & (u - 1)) == 0 ? 1 : 0;
}

int TE_SaturateInt(int64_t value)
{
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return (int)value;
}

int TE_FixedDiv(int a, int b)
{
    if (a == 0 || b == 0) return 0;
    if (b == 256) return a;
    if (a == b) return 256;
    return TE_SaturateInt((int64_t)a * 256 / b);
}

int TE_FixedSqrt(int x)
{
    if (x <= 0) return 0;
    uint32_t rest = (uint32_t)x;
    uint32_t root = 0;
    // Finds the root bit by bit, from the largest power of four an int can hold. For x = 512 (2.0)
    // the root is 22, and 22 x 16 = 352 (1.375).
    for (uint32_t bit = 1u << 30; bit != 0; bit >>= 2) {
        uint32_t trial = root + bit;
        root >>= 1;
        if (rest >= trial) {
            rest -= trial;
            root += bit;
        }
    }
    return (int)(root << 4);
}

int TE_FixedPow(int a, int b)
{
    float r = powf((float)a / 256.0f, (float)b / 256.0f) * 256.0f + 0.5f;
    // A negative base with a fractional exponent gives NaN. It must be caught before the cast,
    // which is undefined for NaN and for values out of range.
    if (r != r) return 0;
    if (r >= 2147483648.0f) return INT32_MAX;
    if (r <= -2147483648.0f) return INT32_MIN;
    return (int)r;
}

int TE_Partition(void* data, void* context, int first, int last,
                 TarrowSortCompare compare, TarrowSortSwap swap)
{
    if (first >= last) {
        swap(data, context, first, last);
        return last;
    }
    // The pivot stays at index first while i and j close in, so compare can name it by index; the
    // final swap puts it at j.
    int i = first, j = last;
    for (;;) {
        while (compare(data, i, first) >= 0 && i < last) i++;
        while (compare(data, j, first) < 0 && j > first) j--;
        if (i >= j) break;
        swap(data, context, i, j);
    }
    swap(data, context, first, j);
    return j;
}

void TE_QuickSort(void* data, void* context, int first, int last,
                  TarrowSortCompare compare, TarrowSortSwap swap)
{
    // Recurse into the smaller side and loop over the larger one, so the
    // depth stays logarithmic.
    while (first < last) {
        int p = TE_Partition(data, context, first, last, compare, swap);
        if (p - first < last - p) {
            TE_QuickSort(data, context, first, p - 1, compare, swap);
            first = p + 1;
        } else {
            TE_QuickSort(data, context, p + 1, last, compare, swap);
            last = p - 1;
        }
    }
}

#ifndef TARROW_CORE_TARROWMATH_H
#define TARROW_CORE_TARROWMATH_H

#include "core/TarrowTypes.h"

// Absolute values. TE_Abs of INT32_MIN gives INT32_MIN (two's complement).
int TE_Abs(int value);
float TE_AbsF(float value);   // sign bit cleared

// The C library's single-precision functions; angles in radians.
float TE_Sqrt(float x);
float TE_Pow(float x, float y);
float TE_Atan(float x);
float TE_Tan(float x);
float TE_Cos(float x);
float TE_Sin(float x);

// 1 when value is not 0 and has a single bit set, else 0.
int TE_IsPowerOfTwo(int value);

// The value, or INT32_MIN or INT32_MAX for one beyond the int32 range.
int TE_SaturateInt(int64_t value);

// 8.8 fixed point: value x 256, 256 is 1.0.
// Division, truncated toward zero: 0 when a or b is 0, a when b is 1.0, 1.0
// when a == b. Quotients beyond the int32 range saturate to INT32_MAX or
// INT32_MIN.
int TE_FixedDiv(int a, int b);
// Integer square root of x (rounded down) times 16; 0 for x <= 0.
int TE_FixedSqrt(int x);
// powf (a / 256, b / 256) x 256 + 0.5, truncated toward zero; results beyond
// the int32 range saturate, a result that is not a number gives 0.
int TE_FixedPow(int a, int b);

// Sorting by index over a collection only the callbacks know.
// compare (data, i, j): sign orders element i against element j.
// swap (data, context, i, j): exchanges elements i and j.
typedef int (*TarrowSortCompare)(void* data, int i, int j);
typedef void (*TarrowSortSwap)(void* data, void* context, int i, int j);

// Sorts the inclusive range first .. last. Elements e with compare (e, pivot)
// >= 0 go before the pivot, so compare (i, j) = value (j) - value (i) sorts
// ascending.
void TE_QuickSort(void* data, void* context, int first, int last,
                  TarrowSortCompare compare, TarrowSortSwap swap);
// One partition step with element first as the pivot; returns the pivot's
// final index.
int TE_Partition(void* data, void* context, int first, int last,
                 TarrowSortCompare compare, TarrowSortSwap swap);

#endif

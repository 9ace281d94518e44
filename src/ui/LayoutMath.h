#ifndef TARROW_UI_LAYOUTMATH_H
#define TARROW_UI_LAYOUTMATH_H

#include <math.h>
#include <stdint.h>

// Pixel arithmetic of the layouts: float results become ints saturated to the
// int range (NaN gives 0), sums of pixel values are taken without overflow.
namespace LayoutMath {

inline int Saturate(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return (int)v;
}
inline int Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int)v; }

// floor(v + 0.5): halves round up.
inline int RoundHalfUp(double v) { return Saturate(floor(v + 0.5)); }
// round(v): halves away from zero.
inline int RoundHalfAway(double v) { return Saturate(round(v)); }

inline int Add(int a, int b) { return Saturate((int64_t)a + b); }

}

#endif

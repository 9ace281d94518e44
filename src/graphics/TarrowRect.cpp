#include "graphics/TarrowRect.h"

#include <math.h>

#include "core/TarrowMath.h"

int CTarrowRect::FitAspect(float aspect, float align)
{
    // Sizes in 64 bits (a rectangle of ints spans up to 2^32 - 1); the new edges kept in the int range.
    const int64_t w = (int64_t)right - left;
    const int64_t h = (int64_t)bottom - top;
    if (w < 1 || h < 1 || aspect <= 0.0f) {
        return 0;
    }
    const float ratio = ((float)w / (float)h) / aspect;
    if (ratio > 1.0f) {
        const int64_t nw = llroundf(aspect * (float)h);
        const int64_t at = left + (int64_t)floorf((float)(w - nw) * align + 0.5f);
        left = TE_SaturateInt(at);
        right = TE_SaturateInt(at + nw);
    } else {
        const int64_t nh = llroundf((float)w / aspect);
        const int64_t at = top + (int64_t)floorf((float)(h - nh) * align + 0.5f);
        top = TE_SaturateInt(at);
        bottom = TE_SaturateInt(at + nh);
    }
    return 1;
}

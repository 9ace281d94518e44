#include "graphics/TarrowRect.h"

#include <math.h>

int CTarrowRect::FitAspect(float aspect, float align)
{
    const int32_t w = right - left;
    const int32_t h = bottom - top;
    if (w < 1 || h < 1 || aspect <= 0.0f) {
        return 0;
    }
    const float ratio = ((float)w / (float)h) / aspect;
    if (ratio > 1.0f) {
        const int32_t nw = (int32_t)lroundf(aspect * (float)h);
        left += (int32_t)floorf((float)(w - nw) * align + 0.5f);
        right = left + nw;
    } else {
        const int32_t nh = (int32_t)lroundf((float)w / aspect);
        top += (int32_t)floorf((float)(h - nh) * align + 0.5f);
        bottom = top + nh;
    }
    return 1;
}

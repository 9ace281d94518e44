/*
 * Fits a frame first to the area's width and, if it comes out too tall, to its height, keeping the
 * proportions.
 */
#include "client/VorlAdvertLayout.h"

#include <math.h>

int CVorlAdvertLayout::PlaceImage(const CTarrowRect& area, int imageWidth, int imageHeight, int frames,
                                  CTarrowRect* out)
{
    if (frames < 1) frames = 1;
    const int aw = area.right - area.left;
    const int ah = area.bottom - area.top;
    // At least one row per frame keeps q above 0, as it divides h below.
    if (imageWidth <= 0 || imageHeight < frames || aw <= 0 || ah <= 0) return 0;
    const double q = (double)(imageHeight / frames) / (double)imageWidth;
    const int m = (int)(aw * 0.07);
    const int top = area.top + (int)(ah * 0.2);
    int left = area.left + m;
    int right = area.right - m;
    int bottom = (int)(top + (right - left) * q);
    if (bottom - top > ah * 0.53) {
        // For a 400 x 200 area at the origin and a square image, h and w are 106 and margin is
        // 119, so the image spans 147 to 253.
        bottom = (int)floor(top + ah * 0.53 + 0.5);
        const int h = bottom - top;
        const int w = (int)floor(0.5 + h / q);
        const int margin = (int)floor(0.5 + (aw - 2 * 0.07 * aw - w) * 0.5);
        right = left + margin + w;
        left = left + margin;
    }
    *out = { left, top, right, bottom };
    return 1;
}

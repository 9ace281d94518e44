#ifndef TARROW_CLIENT_VORLADVERTLAYOUT_H
#define TARROW_CLIENT_VORLADVERTLAYOUT_H

#include "graphics/TarrowRect.h"

// Where the advert's image goes inside the popup's "adarea": 86% of the
// area's width from 20% of its height down; an image taller than 53% of
// the area's height is scaled down to that height and centred.
class CVorlAdvertLayout {
public:
    // The rectangle for one frame of a strip of `frames` equal frames of
    // imageWidth x imageHeight; 1, or 0 (out untouched) for an empty image
    // or area.
    static int PlaceImage(const CTarrowRect& area, int imageWidth, int imageHeight, int frames, CTarrowRect* out);
};

#endif

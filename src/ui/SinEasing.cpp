/*
 * Eases by the fifth power of the time left: 0.5 gives 0.96875.
 */
#include "ui/SinEasing.h"

float CSinEasing::Ease(float t)
{
    const float a = 1.0f - t;
    const float a2 = a * a;
    return 1.0f - a * (a2 * a2);
}

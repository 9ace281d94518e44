/*
 * Turns relative positions into pixels inside a centred play area and supplies random numbers.
 * Update must run before ToScreen, which reads the stored base, size and offsets; the random calls
 * do not depend on either.
 */
#include "game/GameView.h"

#include <stdlib.h>

#include "app/TarrowApplication.h"

void CPlayArea::Update(int targetWidth, int targetHeight)
{
    // A 1920 x 1080 target gives base 1080, width 1440 and offsetX 240.
    if (targetHeight < targetWidth) {
        base = targetHeight;
        width = (int)((float)targetHeight * 1.3333334f);
        height = targetHeight;
    } else {
        base = targetWidth;
        width = targetWidth;
        height = (int)((float)targetWidth * 1.3333334f);
    }
    offsetX = (int)((float)(targetWidth - width) * 0.5f);
    offsetY = (int)((float)(targetHeight - height) * 0.5f);
}

CTarrowVector2 CPlayArea::ToScreen(const CTarrowVector2& relative, const CTarrowVector2& size) const
{
    const float half = (float)base * 0.5f;
    return CTarrowVector2((float)offsetX + (float)width * 0.5f + half * relative.x - size.x * 0.5f,
                          (float)offsetY + (float)height * 0.5f + half * relative.y - size.y * 0.5f);
}

float CGameView::RandomFloat(float min, float max)
{
    if (application) return application->RandomFloat(min, max);
    float value = min + (max - min) * (float)((double)rand() * (1.0 / ((double)RAND_MAX + 1.0)));
    // Rounding to float can lift the value to max, which is excluded, so min is returned instead.
    return value < max || max == min ? value : min;
}

int CGameView::RandomInt(int min, int max)
{
    if (application) return application->RandomInt(min, max);
    return max <= min ? min : min + rand() % (max - min + 1);
}

/*
 * Drifts an image upwards while it sways sideways, and puts it back at resetY once it has passed
 * limitY. Init must succeed before Draw shows anything; Update then advances the motion that Draw
 * reads.
 */
#include "game/BGVorl.h"

#include "core/TarrowMath.h"
#include "core/TarrowString.h"
#include "game/GameView.h"
#include "graphics/TarrowGraphicsContext.h"
#include "graphics/TarrowSurface.h"
#include "ui/IWidgetResources.h"

static const float kTwoPi = 6.2831855f;

CBGVorl::CBGVorl()
    : view(nullptr), surface(nullptr), position(0.0f, 0.0f), width(0.0f), height(0.0f), phase(0.0f), sway(0.0f),
      resetY(0.0f), limitY(0.0f)
{
}

int CBGVorl::Init(CGameView* gameView, const CTarrowString& image, float reset, float limit)
{
    view = gameView;
    if (!view || !view->resources) return 0;
    CTarrowSurface* next = view->resources->GetSurface(image, (CTarrowRect*)nullptr);
    if (!next) return 0;
    // The old surface is released only once the new one is held, so a failed lookup keeps the old
    // image and its size.
    if (surface) view->resources->ReleaseSurface(surface);
    surface = next;
    width = (float)surface->GetWidth();
    height = (float)surface->GetHeight();
    resetY = reset;
    limitY = limit;
    phase = view->RandomFloat(0.0f, kTwoPi);
    return 1;
}

void CBGVorl::Unload()
{
    if (surface && view && view->resources) view->resources->ReleaseSurface(surface);
    surface = nullptr;
}

void CBGVorl::Update(float dt)
{
    phase += 0.75f * dt;
    if (phase > kTwoPi) phase -= kTwoPi;
    // With limitY 0 and height 90, y -90.5 truncates to -90 and keeps moving; -91 triggers the
    // jump.
    if ((float)(int)position.y < limitY - (float)(int)height) {
        position.y = resetY;
        return;
    }
    position.y += (height / -3.0f) * dt;
    sway = TE_Sin(phase) * 7.5f;
}

void CBGVorl::Draw()
{
    if (!surface || !view || !view->target) return;
    // Sway shifts only the drawn x, so it never accumulates in position.
    view->target->Blit((int)((float)(int)position.x + sway), (int)position.y, surface, nullptr, 0x80);
}

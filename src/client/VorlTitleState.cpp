/*
 * Shows a timed title screen whose clock is elapsed: Activate loads the pictures and resets it,
 * Update advances it and asks to finish, and Draw derives the fade level from it. Init has to come
 * first, since loading goes through the application it stores. Draw also triggers going online
 * late in the show, and Deactivate catches the case where that did not happen.
 */
#include "client/VorlTitleState.h"

#include <math.h>

#include "client/VorlApplication.h"
#include "graphics/TarrowGraphicsContext.h"
#include "graphics/TarrowSurface.h"

namespace {

const char* const kPack = "title.tpk";
const char* const kLandscape[] = { "background-horizontal.jpg", "background-horizontal.png",
                                   // the name older packs carry
                                   "background-horizonal.jpg", "background-horizonal.png" };
const char* const kPortrait[] = { "background-vertical.jpg", "background-vertical.png" };
const char* const kTitle[] = { "title.jpg", "title.png" };
const float kFadeIn = 0.5f;
const float kOnline = 2.5f;
const float kLength = 3.0f;

int Round(float v)
{
    return (int)floorf(v + 0.5f);
}

}

TarrowResult CVorlTitleState::Init(CVorlApplication* app)
{
    application = app;
    if (application) application->AddMediaPack(CTarrowString(kPack));
    return TARROW_OK;
}

void CVorlTitleState::Exit()
{
    if (!application) return;
    application->ReleaseSurface(background);
    application->ReleaseSurface(title);
    background = nullptr;
    title = nullptr;
    application->RemoveMediaPack(CTarrowString(kPack));
}

CTarrowSurface* CVorlTitleState::Load(const char* const* names, int count)
{
    for (int i = 0; i < count; i++)
        if (CTarrowSurface* s = application->GetSurface(CTarrowString(names[i]))) return s;
    return nullptr;
}

void CVorlTitleState::LoadBackground(int portrait)
{
    application->ReleaseSurface(background);
    // The counts must match the array lengths. If nothing loads, background becomes null, so the
    // released surface is not kept.
    background = portrait ? Load(kPortrait, 2) : Load(kLandscape, 4);
}

int CVorlTitleState::Activate()
{
    if (!application) return 0;
    LoadBackground(!application->IsLandscape());
    // The title does not depend on the orientation, so one loaded earlier is kept.
    if (!title) title = Load(kTitle, 2);
    elapsed = 0.0f;
    return 1;
}

int CVorlTitleState::OnResize(int width, int height)
{
    if (application) LoadBackground(width < height);
    return 1;
}

void CVorlTitleState::StartOnlineOnce()
{
    if (onlineStarted) return;
    // Set before the call, so a nested call does nothing. Activate does not reset it, so showing
    // the title again does not start online again.
    onlineStarted = 1;
    if (application) application->StartOnline();
}

void CVorlTitleState::Deactivate()
{
    StartOnlineOnce();
}

int CVorlTitleState::Update(float step)
{
    if (title || background) {
        elapsed += step;
        if (elapsed >= kLength) RequestFinish();
    } else {
        RequestFinish();
    }
    return 1;
}

// rw and rh are the picture's size as a share of the target. For 100 x 50 in 200 x 200 they are
// 0.5 and 0.25: contain scales by 200 / 100 = 2, giving 200 x 100 at (0, 50); cover scales by 200
// / 50 = 4, giving 400 x 200 at (-100, 0), which hangs over both sides. w and h must not be 0,
// which Draw checks.
CTarrowRect CVorlTitleState::Fit(int W, int H, int w, int h, int contain)
{
    const float rw = (float)w / (float)W;
    const float rh = (float)h / (float)H;
    float scale;
    if (contain) scale = rw > rh ? (float)W / (float)w : (float)H / (float)h;
    else scale = rw >= rh ? (float)H / (float)h : (float)W / (float)w;
    const int dw = Round(scale * (float)w);
    const int dh = Round(scale * (float)h);
    const int x = (int)floorf((float)W * 0.5f - (float)dw * 0.5f + 0.5f);
    const int y = (int)floorf((float)H * 0.5f - (float)dh * 0.5f + 0.5f);
    return CTarrowRect{ x, y, x + dw, y + dh };
}

void CVorlTitleState::Draw()
{
    if (!application) return;
    if (!title && !background) {
        application->DrawSplash();
        return;
    }
    ITarrowGraphicsContext* target = application->GetDrawingTarget();
    if (!target) return;
    const int W = target->GetWidth();
    const int H = target->GetHeight();
    target->Clear(0xFF000000u, nullptr);
    if (background && background->GetWidth() > 0 && background->GetHeight() > 0) {
        const CTarrowRect r = Fit(W, H, background->GetWidth(), background->GetHeight(), 0);
        target->StretchBlit(&r, background, nullptr, 0);
    }
    if (title && title->GetWidth() > 0 && title->GetHeight() > 0) {
        if (title->GetWidth() > W || title->GetHeight() > H) {
            const CTarrowRect r = Fit(W, H, title->GetWidth(), title->GetHeight(), 1);
            target->StretchBlit(&r, title, nullptr, 0x80);
        } else {
            const float origin[2] = { 0.0f, 0.0f };
            target->BlitRelative(origin, title, nullptr, 0x380);
        }
    }
    if (elapsed <= kFadeIn) {
        // Rises from 0 to 255 over the fade; 0.25 s gives 127.
        target->FillGrey(nullptr, (int)(elapsed * 2.0f * 255.0f));
    } else if (elapsed >= kOnline) {
        StartOnlineOnce();
        // Falls from 255 at 2.5 s to 0 at 3 s; 2.75 s gives 127. A long step can carry elapsed
        // past 3 s, where the formula turns negative, hence the clamp.
        float grey = (1.0f - (elapsed - kOnline) * 2.0f) * 255.0f;
        if (grey < 0.0f) grey = 0.0f;
        target->FillGrey(nullptr, (int)grey);
    }
}

/*
 * Plays a timed logo sequence: Activate loads the frames and sound, Update advances the clock, and
 * Draw derives the picture from that clock alone. Drawing therefore changes no state, and a
 * repeated Draw gives the same picture. Deactivate hands the surfaces and the sound back before it
 * removes their pack.
 */
#include "client/VorlIntroState.h"

#include "TarrowSound/ITarrowSoundSource.h"
#include "client/VorlApplication.h"
#include "graphics/TarrowGraphicsContext.h"

namespace {

const char* const kPack = "vorlintro.tpk";
const int kSkippedFrames = 5;
const float kLength = 2.0f;
const float kFadeStart = 1.5f;
const int kCentred = 0x300;

}

CVorlIntroState::CVorlIntroState()
    : application(nullptr), elapsed(0.0f), framesToSkip(kSkippedFrames), welcome(nullptr), soundPlayed(0)
{
    for (int i = 0; i < FRAME_COUNT; i++) frames[i] = nullptr;
}

TarrowResult CVorlIntroState::Init(CVorlApplication* app)
{
    application = app;
    return TARROW_OK;
}

int CVorlIntroState::Activate()
{
    elapsed = 0.0f;
    framesToSkip = kSkippedFrames;
    if (!application) return 0;
    application->AddMediaPack(CTarrowString(kPack));
    for (int i = 0; i < FRAME_COUNT; i++) {
        // A frame still held from an earlier activation that stopped at a missing one is not
        // requested again.
        if (frames[i]) continue;
        CTarrowString name;
        name.Format(L"vorlarcade_logo%d.jpg", i + 1);
        frames[i] = application->GetSurface(name);
        if (!frames[i]) return 0;
    }
    if (!welcome) welcome = application->GetSound(CTarrowString("kl-welcome.wav"));
    return 1;
}

void CVorlIntroState::Deactivate()
{
    if (!application) return;
    for (int i = 0; i < FRAME_COUNT; i++) {
        if (frames[i]) application->ReleaseSurface(frames[i]);
        frames[i] = nullptr;
    }
    application->ReleaseSound(welcome);
    welcome = nullptr;
    application->RemoveMediaPack(CTarrowString(kPack));
}

int CVorlIntroState::Update(float step)
{
    // The clock stays at zero for these updates, so a long first step cannot skip part of the
    // animation; the sound below does not wait for them.
    if (framesToSkip > 0) framesToSkip--;
    else elapsed += step;
    if (!soundPlayed && welcome) {
        welcome->Play(0, 0, 0);
        soundPlayed = 1;
    }
    if (elapsed >= kLength) RequestFinish();
    return 1;
}

// Eleven blends fill the first second: 0.5 gives f = 5.5, so index 5 and fraction 0.5. Past 1 s
// the last frame holds.
void CVorlIntroState::FrameAt(float time, int* index, float* fraction)
{
    const float f = time * (float)(FRAME_COUNT - 1);
    if (f > (float)(FRAME_COUNT - 1)) {
        *index = FRAME_COUNT - 1;
        *fraction = 0.0f;
        return;
    }
    *index = f > 0.0f ? (int)f : 0;
    *fraction = f - (float)*index;
}

void CVorlIntroState::Draw()
{
    ITarrowGraphicsContext* target = application ? application->GetDrawingTarget() : nullptr;
    if (!target) return;
    target->Clear(0xFF000000u, nullptr);
    int index = 0;
    float fraction = 0.0f;
    FrameAt(elapsed, &index, &fraction);
    const float origin[2] = { 0.0f, 0.0f };
    if (frames[index]) target->BlitRelative(origin, frames[index], nullptr, kCentred);
    if (index + 1 < FRAME_COUNT && frames[index + 1])
        target->BlitTintedGreyRelative(origin, frames[index + 1], nullptr, fraction, kCentred);
    if (elapsed >= kFadeStart) {
        // Falls from 1 at 1.5 s to 0 at 2 s (1.75 gives 0.5); the last step may overshoot, hence
        // the clamp.
        float grey = (kLength - elapsed) * 2.0f;
        if (grey < 0.0f) grey = 0.0f;
        target->FillGreyRelative(nullptr, grey);
    }
}

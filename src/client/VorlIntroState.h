#ifndef TARROW_CLIENT_VORLINTROSTATE_H
#define TARROW_CLIENT_VORLINTROSTATE_H

#include <stdint.h>

#include "client/IVorlState.h"

class CTarrowSurface;
class ITarrowSoundSource;

/*
 * The platform's animated logo: twelve frames "vorlarcade_logo1.jpg" to
 * "vorlarcade_logo12.jpg" of "vorlintro.tpk", each cross-faded into the
 * next over 2 s, the welcome sound "kl-welcome.wav" at the start and a fade
 * to black over the last half second; then the screen finishes. The first
 * five updates after activation do not count (loading stalls).
 */
class CVorlIntroState : public IVorlState {
public:
    static const int FRAME_COUNT = 12;

    CVorlIntroState();

    TarrowResult Init(CVorlApplication* app) override;
    void Exit() override {}
    // 0 when a logo frame is missing (the frames after it stay empty).
    int Activate() override;
    void Deactivate() override;
    int Update(float step) override;
    void Draw() override;

    // The frame shown at the elapsed time and the blend of the next one.
    static void FrameAt(float elapsed, int* index, float* fraction);

    CVorlApplication* application;
    float elapsed;
    int32_t framesToSkip;
    ITarrowSoundSource* welcome;
    int32_t soundPlayed;
    CTarrowSurface* frames[FRAME_COUNT];
};

#endif

#ifndef TARROW_CLIENT_VORLTITLESTATE_H
#define TARROW_CLIENT_VORLTITLESTATE_H

#include <stdint.h>

#include "client/IVorlState.h"
#include "graphics/TarrowRect.h"

class CTarrowSurface;

/*
 * The game's title picture ("title.jpg" of "title.tpk") over a background
 * that covers the screen ("background-horizontal.jpg" or
 * "background-vertical.jpg", each also as ".png"), faded in over 0.5 s and
 * out from 2.5 s; at 2.5 s, or when it leaves the front earlier, the client
 * goes online (once). It finishes at 3 s, at once without pictures (the
 * splash is drawn instead).
 */
class CVorlTitleState : public IVorlState {
public:
    CVorlTitleState() : application(nullptr), elapsed(0.0f), background(nullptr), title(nullptr), onlineStarted(0) {}

    TarrowResult Init(CVorlApplication* app) override;
    void Exit() override;
    int Activate() override;
    void Deactivate() override;
    int Update(float step) override;
    void Draw() override;
    int OnResize(int width, int height) override;

    // Where a w x h picture goes to cover (or, with contain, fit in) W x H, centred.
    static CTarrowRect Fit(int W, int H, int w, int h, int contain);

    CVorlApplication* application;
    float elapsed;
    CTarrowSurface* background;
    CTarrowSurface* title;
    int32_t onlineStarted;

private:
    // The first of the names that loads.
    CTarrowSurface* Load(const char* const* names, int count);
    void LoadBackground(int portrait);
    void StartOnlineOnce();
};

#endif

#ifndef TARROW_CLIENT_IVORLLOGINSCREEN_H
#define TARROW_CLIENT_IVORLLOGINSCREEN_H

#include "client/IVorlState.h"

// The login screen as the application drives it.
class IVorlLoginScreen : public IVorlState {
public:
    // With 1 the screen logs in again soon after its activation, then every
    // 15 s until a login succeeds or the player taps the screen.
    virtual void ArmRelogin(int on) = 0;
};

#endif

#ifndef TARROW_CLIENT_IVORLSTATE_H
#define TARROW_CLIENT_IVORLSTATE_H

#include <stdint.h>

#include "core/TarrowTypes.h"

class CVorlApplication;

/*
 * A screen on the application's state stack (and the base of the game).
 * The stack calls Init once when the screen is pushed, Activate when it
 * comes to the front and Deactivate when it leaves it, Exit before it is
 * deleted. Only the front screen is drawn; updates go from the front until
 * one returns non-zero.
 *
 * A screen asks the stack to finish it (remove and delete) or to suspend it
 * (deactivate and move to the back) through the two requests; the stack acts
 * on them at the next frame.
 *
 * Input and event defaults return 1, which counts as handled: a screen that
 * does not override an input operation swallows that input. Pointer
 * positions are window pixels; keys are X keysyms.
 */
class IVorlState {
public:
    IVorlState() : suspendRequested(0), finishRequested(0) {}
    virtual ~IVorlState() {}

    // Anything but 1 makes PushState delete the screen.
    virtual TarrowResult Init(CVorlApplication* application) = 0;
    // Releases everything before the screen is deleted.
    virtual void Exit() = 0;
    virtual int Activate() = 0;
    virtual void Deactivate() = 0;
    // Non-zero keeps the frame from the screens behind.
    virtual int Update(float step) = 0;
    virtual void Draw() = 0;

    virtual void RequestSuspend() { suspendRequested = 1; }
    virtual void ClearSuspendRequest() { suspendRequested = 0; }
    virtual void RequestFinish() { finishRequested = 1; }
    virtual int IsSuspendRequested() { return suspendRequested; }
    virtual int IsFinishRequested() { return finishRequested; }
    // Called whenever the screen comes to the front.
    virtual void ClearFinishRequest() { finishRequested = 0; }

    virtual int OnResize(int, int) { return 1; }
    virtual int OnActiveChanged(int) { return 1; }
    virtual TarrowResult ReloadResources() { return 1; }
    virtual int OnPointerDown(int, int, int) { return 1; }
    virtual int OnPointerMove(int, int, int) { return 1; }
    virtual int OnPointerUp(int, int, int) { return 1; }
    virtual int OnKeyDown(int) { return 1; }
    virtual int OnChar(int) { return 1; }

    int32_t suspendRequested;
    int32_t finishRequested;
};

#endif

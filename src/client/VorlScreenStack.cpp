/*
 * Drives the screens and overlays through each frame and hands input down until something returns
 * non-zero. States and overlays are deleted here, while the activation queue holds bare pointers
 * that RemoveState must purge. A state is pushed at the back, moves to index 0 by activation and
 * returns to the back by suspension. When the front is replaced, the old one gets Deactivate and
 * the new one goes through BringForward.
 */
#include "client/VorlScreenStack.h"

#include "client/IVorlState.h"
#include "client/VorlNotification.h"

IVorlState* CVorlScreenStack::GetState(int index) const
{
    // An index out of range gives null, which is how GetFront reports an empty stack.
    if (index < 0 || index >= states.GetCount()) return nullptr;
    return (IVorlState*)states[index];
}

// Compares addresses without touching the state, so a queued pointer can be checked before it is
// used.
int CVorlScreenStack::IndexOf(const IVorlState* state) const
{
    for (int i = 0; i < states.GetCount(); i++)
        if (states[i] == state) return i;
    return -1;
}

CVorlNotification* CVorlScreenStack::GetModal(int index) const
{
    if (index < 0 || index >= modals.GetCount()) return nullptr;
    return (CVorlNotification*)modals[index];
}

void CVorlScreenStack::BringForward(IVorlState* state)
{
    // Cleared before Activate so that an old request does not remove the state at the next
    // housekeeping, while one made during Activate still counts.
    state->ClearFinishRequest();
    state->Activate();
}

TarrowResult CVorlScreenStack::PushState(IVorlState* state)
{
    if (!state) return TARROW_ERR_ARGUMENT;
    const TarrowResult result = state->Init(application);
    if (result != TARROW_OK) {
        delete state;
        return result;
    }
    states.Add(state);
    // With A in front, pushing B gives A, B and A stays active; B waits until it is activated or
    // the states before it leave.
    if (states.GetCount() == 1) BringForward(state);
    return TARROW_OK;
}

int CVorlScreenStack::RemoveState(IVorlState* state)
{
    const int index = IndexOf(state);
    if (index < 0) return 0;
    // States behind the front are not deactivated here, since they are not the active one.
    if (index == 0) state->Deactivate();
    states.RemoveAt(index);
    // A removed state must not be activated by a request still queued.
    for (int i = activations.GetCount() - 1; i >= 0; i--) {
        if (activations[i] == state) {
            // Closes the gap by shifting the later entries down. Going backwards handles
            // duplicates: removing A from A, B, A drops the last entry, then the first, and leaves
            // B.
            for (int j = i; j + 1 < activations.GetCount(); j++) activations[j] = activations[j + 1];
            activations.SetSize(activations.GetCount() - 1);
        }
    }
    state->Exit();
    delete state;
    // The next state is activated only after the old one has run Exit and been deleted.
    if (index == 0 && states.GetCount() > 0) BringForward(GetFront());
    return 1;
}

int CVorlScreenStack::QueueStateActivation(IVorlState* state)
{
    // Nothing is checked here: when the queue runs, ActivateState ignores a state that is not on
    // the stack, and a repeated request finds it already in front.
    activations.Add(state);
    return 1;
}

int CVorlScreenStack::ActivateState(IVorlState* state)
{
    if (states.GetCount() == 0) return 0;
    // A state already in front is not activated a second time.
    if (GetFront() == state) return 1;
    const int index = IndexOf(state);
    if (index < 0) return 0;
    GetFront()->Deactivate();
    // The others keep their order: activating C in A, B, C gives C, A, B.
    states.RemoveAt(index);
    states.InsertAt(0, state);
    BringForward(state);
    return 1;
}

void CVorlScreenStack::RunActivations()
{
    // An activation may queue another; those run at the next frame.
    const int n = activations.GetCount();
    // The second bound is needed because an activation that removes a state also shortens the
    // queue.
    for (int i = 0; i < n && i < activations.GetCount(); i++) ActivateState(activations[i]);
    // Requests added meanwhile move to the start: with n at 2 and 3 entries now queued, entry 2
    // moves to 0 and the size becomes 1.
    for (int i = n; i < activations.GetCount(); i++) activations[i - n] = activations[i];
    activations.SetSize(activations.GetCount() > n ? activations.GetCount() - n : 0);
}

void CVorlScreenStack::Housekeeping()
{
    // Suspended states wait here until the loop ends, so they land behind all the others and are
    // not visited twice.
    CTarrowPtrList held;
    int frontLeft = 0;
    int index = 0;
    while (index < states.GetCount()) {
        IVorlState* state = GetState(index);
        if (state->IsFinishRequested()) {
            // The index stays put, since the next state has moved into this place. A finish
            // request wins over a suspend request.
            RemoveState(state);
        } else if (state->IsSuspendRequested()) {
            state->Deactivate();
            state->ClearSuspendRequest();
            states.RemoveAt(index);
            held.Add(state);
            if (index == 0) {
                // If A and B both suspend, B comes forward when A leaves and is then suspended
                // too. The stack is now empty, so A is brought forward after both are put back.
                if (states.GetCount() > 0) BringForward(GetFront());
                else frontLeft = 1;
            }
        } else {
            index++;
        }
    }
    for (int i = 0; i < held.GetCount(); i++) states.Add(held[i]);
    held.RemoveAll();
    // Every state went to the back: the one now in front was deactivated
    // and nothing else would bring it forward again.
    if (frontLeft && states.GetCount() > 0) BringForward(GetFront());
}

void CVorlScreenStack::UpdateStates(float step)
{
    // A front state that returns non-zero pauses everything behind it for this frame.
    for (int i = 0; i < states.GetCount(); i++)
        if (GetState(i)->Update(step)) break;
}

void CVorlScreenStack::DrawFront()
{
    if (IVorlState* front = GetFront()) front->Draw();
}

void CVorlScreenStack::DeleteOverlay(CVorlNotification* overlay)
{
    // Null is accepted, so the setters can pass an empty slot.
    if (!overlay) return;
    overlay->Release();
    delete overlay;
}

void CVorlScreenStack::AddModal(CVorlNotification* notification)
{
    if (notification) modals.Add(notification);
}

void CVorlScreenStack::SetToast(CVorlNotification* overlay)
{
    // Setting the same toast again must do nothing, or it would be deleted and then kept as a
    // dangling pointer. Null just removes the current one.
    if (overlay == toast) return;
    DeleteOverlay(toast);
    toast = overlay;
}

void CVorlScreenStack::SetAdvert(CVorlNotification* overlay)
{
    if (overlay == advert) return;
    DeleteOverlay(advert);
    advert = overlay;
}

void CVorlScreenStack::DropAdvert()
{
    DeleteOverlay(advert);
    advert = nullptr;
}

void CVorlScreenStack::UpdateOverlays(float step)
{
    if (advert) {
        advert->Update(step);
        if (advert->IsClosed()) DropAdvert();
    }
    if (CVorlNotification* first = GetModal(0)) {
        first->Update(step);
        if (first->IsClosed()) {
            // Index 0 is still this box, because AddModal only appends. The next box is drawn in
            // this same frame and gets its first update in the next one.
            modals.RemoveAt(0);
            DeleteOverlay(first);
        }
    }
    if (toast) toast->Update(step);
}

void CVorlScreenStack::DrawOverlays()
{
    // Later ones cover earlier ones, so the toast ends up on top. RouteToOverlays asks in the
    // reverse order, topmost first.
    if (advert) advert->Draw();
    if (CVorlNotification* first = GetModal(0)) first->Draw();
    if (toast) toast->Draw();
}

void CVorlScreenStack::RunFrame(float step)
{
    UpdateOverlays(step);
    // Activations come before the housekeeping, so a state brought forward has its finish request
    // cleared before it could be removed. Drawing comes last and shows the front chosen in this
    // frame.
    RunActivations();
    Housekeeping();
    UpdateStates(step);
    DrawFront();
    DrawOverlays();
}

int CVorlScreenStack::RouteToOverlays(int up, int button, int x, int y)
{
    int r;
    if (toast && toast->CapturesInput()) {
        r = up ? toast->OnPointerUp(button, x, y) : toast->OnPointerDown(button, x, y);
        if (r) return r;
    }
    if (CVorlNotification* first = GetModal(0)) {
        // A box that returns 0 does not block the press, which goes on to the advert and the
        // states.
        r = up ? first->OnPointerUp(button, x, y) : first->OnPointerDown(button, x, y);
        if (r) return r;
    }
    if (advert && advert->IsPopupShown()) {
        r = up ? advert->OnPointerUp(button, x, y) : advert->OnPointerDown(button, x, y);
        if (r) return r;
    }
    return 0;
}

int CVorlScreenStack::OnPointerDown(int button, int x, int y)
{
    int r = RouteToOverlays(0, button, x, y);
    // A non-zero result from an overlay keeps the loop from starting, so the states do not see
    // that press.
    for (int i = 0; !r && i < states.GetCount(); i++) r = GetState(i)->OnPointerDown(button, x, y);
    return r;
}

int CVorlScreenStack::OnPointerUp(int button, int x, int y)
{
    int r = RouteToOverlays(1, button, x, y);
    for (int i = 0; !r && i < states.GetCount(); i++) r = GetState(i)->OnPointerUp(button, x, y);
    return r;
}

int CVorlScreenStack::OnPointerMove(int button, int x, int y)
{
    int r = 0;
    for (int i = 0; !r && i < states.GetCount(); i++) r = GetState(i)->OnPointerMove(button, x, y);
    return r;
}

int CVorlScreenStack::OnKeyDown(int keysym)
{
    int r = 0;
    for (int i = 0; !r && i < states.GetCount(); i++) r = GetState(i)->OnKeyDown(keysym);
    return r;
}

int CVorlScreenStack::OnChar(int code)
{
    int r = 0;
    for (int i = 0; !r && i < states.GetCount(); i++) r = GetState(i)->OnChar(code);
    return r;
}

void CVorlScreenStack::OnResize(int width, int height)
{
    if (CVorlNotification* first = GetModal(0)) first->OnResize(width, height);
    if (toast) toast->OnResize(width, height);
    if (advert) advert->OnResize(width, height);
    // States behind the front are told too, as they may come forward later without another resize.
    for (int i = 0; i < states.GetCount(); i++) GetState(i)->OnResize(width, height);
}

int CVorlScreenStack::OnActiveChanged(int active)
{
    int r = 0;
    for (int i = 0; !r && i < states.GetCount(); i++) r = GetState(i)->OnActiveChanged(active);
    return r;
}

TarrowResult CVorlScreenStack::ReloadStates()
{
    for (int i = 0; i < states.GetCount(); i++) {
        const TarrowResult r = GetState(i)->ReloadResources();
        if (r != TARROW_OK) return r;
    }
    return TARROW_OK;
}

void CVorlScreenStack::Clear()
{
    while (modals.GetCount() > 0) {
        CVorlNotification* n = GetModal(0);
        // Taken off the list before it is deleted, so the list does not hold a freed box.
        modals.RemoveAt(0);
        DeleteOverlay(n);
    }
    SetToast(nullptr);
    DropAdvert();
    if (IVorlState* front = GetFront()) front->Deactivate();
    while (states.GetCount() > 0) {
        IVorlState* state = GetState(0);
        // Unlike RemoveState this brings no next state forward, so none is activated just to be
        // deleted.
        states.RemoveAt(0);
        state->Exit();
        delete state;
    }
    // The queued pointers now refer to deleted states and must not be run.
    activations.SetSize(0);
}

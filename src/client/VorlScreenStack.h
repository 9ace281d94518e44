#ifndef TARROW_CLIENT_VORLSCREENSTACK_H
#define TARROW_CLIENT_VORLSCREENSTACK_H

#include "core/TarrowArray.h"
#include "core/TarrowPtrList.h"
#include "core/TarrowTypes.h"

class CVorlApplication;
class CVorlNotification;
class IVorlState;

/*
 * The application's screens and overlays: the state stack (index 0 is the
 * front state, active, drawn and first to get input; owned), the queue of
 * activation requests (not owned), the modal notification queue (owned,
 * only the first is live), the toast and the advert (owned).
 *
 * One frame (RunFrame): the advert, the first modal box and the toast are
 * updated (a closed advert or modal box is released and deleted), queued
 * activations run, the housekeeping removes finishing states and moves
 * suspending ones to the back, states are updated from the front until one
 * returns non-zero, the front state is drawn, then the advert, the first
 * modal box and the toast.
 *
 * Pointer presses and releases go to the toast (while it captures input),
 * the first modal box, the advert (while its popup is shown), then the
 * states from the front until one returns non-zero; moves, keys and
 * characters go to the states only. Main thread only.
 */
class CVorlScreenStack {
public:
    CVorlScreenStack() : application(nullptr), toast(nullptr), advert(nullptr) {}
    // Frees the lists only; the owner calls Clear first.
    ~CVorlScreenStack() {}

    CVorlScreenStack(const CVorlScreenStack&) = delete;
    CVorlScreenStack& operator=(const CVorlScreenStack&) = delete;

    // The application handed to the states' Init.
    void SetApplication(CVorlApplication* app) { application = app; }

    // Init, then the back of the stack; a first state is also activated. On
    // a failing Init the state is deleted and the result returned.
    TarrowResult PushState(IVorlState* state);
    // 1 when the state was on the stack and is now deleted, else 0.
    int RemoveState(IVorlState* state);
    // Brings the state to the front at the next frame; 1.
    int QueueStateActivation(IVorlState* state);
    // 1 when the state is (now) in front, 0 when it is not on the stack.
    int ActivateState(IVorlState* state);
    // The queued activations, in order; the queue is emptied.
    void RunActivations();
    // Finishing states are removed, suspending ones go to the back in their
    // order. When every state went to the back, the new front is activated.
    void Housekeeping();
    // From the front until one returns non-zero.
    void UpdateStates(float step);
    void DrawFront();

    // Takes ownership; only the first of the queue is live.
    void AddModal(CVorlNotification* notification);
    // Takes ownership of the toast (the old one is released and deleted).
    void SetToast(CVorlNotification* overlay);
    void SetAdvert(CVorlNotification* overlay);
    // Releases and deletes the advert, if any.
    void DropAdvert();
    void UpdateOverlays(float step);
    void DrawOverlays();

    // Overlay updates, activations, housekeeping, state update, drawing.
    void RunFrame(float step);

    int OnPointerDown(int button, int x, int y);
    int OnPointerUp(int button, int x, int y);
    int OnPointerMove(int button, int x, int y);
    int OnKeyDown(int keysym);
    int OnChar(int code);
    // The first modal box, the toast, the advert, then every state.
    void OnResize(int width, int height);
    // The states from the front until one returns non-zero.
    int OnActiveChanged(int active);
    // Every state front to back; the first result other than 1.
    TarrowResult ReloadStates();

    // Every overlay released and deleted, the front state deactivated, then
    // every state Exit and deleted; the lists emptied.
    void Clear();

    int GetStateCount() const { return states.GetCount(); }
    IVorlState* GetState(int index) const;
    IVorlState* GetFront() const { return GetState(0); }
    // The index of the state, or -1.
    int IndexOf(const IVorlState* state) const;
    int GetModalCount() const { return modals.GetCount(); }
    CVorlNotification* GetModal(int index) const;
    CVorlNotification* GetToast() const { return toast; }
    CVorlNotification* GetAdvert() const { return advert; }

private:
    static void DeleteOverlay(CVorlNotification* overlay);
    // The front state comes forward: ClearFinishRequest, Activate.
    static void BringForward(IVorlState* state);
    // Presses and releases: the toast, the first modal box, the advert.
    int RouteToOverlays(int up, int button, int x, int y);

    CVorlApplication* application;
    CTarrowPtrList states;                 // IVorlState*, owned; 0 is the front
    CTarrowArray<IVorlState*> activations; // not owned
    CTarrowPtrList modals;                 // CVorlNotification*, owned
    CVorlNotification* toast;
    CVorlNotification* advert;
};

#endif

#ifndef TARROW_CLIENT_VORLNOTIFICATION_H
#define TARROW_CLIENT_VORLNOTIFICATION_H

#include <stdint.h>

#include "core/TarrowTypes.h"

class CActionSequenceList;
class CTarrowString;
class CVorlApplication;
class CWidget;
class ITarrowGraphicsContext;
class IWidgetHost;

/*
 * An overlay drawn above the screens: a modal message box, the toast, a
 * connecting box or the advert. The application owns it, updates and draws
 * it after the screens and offers it pointer presses before them; a
 * non-zero pointer result means the press was taken. Its owner calls
 * Release before deleting it. Main thread only.
 */
class CVorlNotification {
public:
    CVorlNotification() : application(nullptr), closed(0) {}
    virtual ~CVorlNotification() {}

    // Keeps the application; 1.
    virtual TarrowResult Init(CVorlApplication* app);
    // Frees what the overlay built (the base has nothing).
    virtual void Release() {}
    virtual int OnResize(int, int) { return 1; }
    virtual int OnPointerDown(int, int, int) { return 1; }
    virtual int OnPointerUp(int, int, int) { return 1; }
    virtual void Close() { closed = 1; }
    virtual int IsClosed() { return closed; }
    virtual void Draw() {}
    virtual void Update(float) {}

    // Routing queries of the application: the toast is offered presses only
    // while it captures input, the advert only while its popup is shown.
    virtual int CapturesInput() { return 0; }
    virtual int IsPopupShown() { return 0; }

    // Where the overlay builds and draws: the application's toolkit view,
    // its drawing target and that target's size.
    virtual IWidgetHost* GetHost();
    virtual ITarrowGraphicsContext* GetTarget();
    virtual void GetScreenSize(int* width, int* height);

    CVorlApplication* application;
    int32_t closed;

protected:
    // Builds the layout file's variant for the size with a registry bound
    // to `actions`; with `backTarget` the action "back" closes it. The root
    // (or null) and the load's result in *result.
    CWidget* BuildFromFile(const char* file, CActionSequenceList* actions, CVorlNotification* backTarget, int width,
                           int height, TarrowResult* result);
    // Releases and deletes the tree and the action list; both become null.
    static void FreeLayout(CWidget** root, CActionSequenceList** actions);
};

#endif

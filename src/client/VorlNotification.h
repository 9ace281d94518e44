#ifndef TARROW_CLIENT_VORLNOTIFICATION_H
#define TARROW_CLIENT_VORLNOTIFICATION_H

#include <stdint.h>

#include "core/TarrowTypes.h"

class CVorlApplication;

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

    CVorlApplication* application;
    int32_t closed;
};

#endif

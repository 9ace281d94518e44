#ifndef TARROW_CLIENT_VORLTOASTNOTIFICATION_H
#define TARROW_CLIENT_VORLTOASTNOTIFICATION_H

#include <stdint.h>

#include "client/VorlNotification.h"
#include "client/VorlToastEntry.h"
#include "core/TarrowPtrList.h"

class CImageWidget;

/*
 * The toast: a box ("toast-box" of "toast-notification.xml") that slides up
 * from the bottom edge in 0.5 s, stays, and slides out in the last 0.5 s of
 * its duration (3 s unless the message gives one), showing queued messages
 * one after another. A tap on the box starts the slide-out. While a message
 * shows the toast captures pointer presses on its box.
 *
 * The widgets used: "toast-box", "toast-icon-default", "toast-icon-custom"
 * (images) and "toast-text". A rebuild (resize) shows the current message
 * again in the new widgets.
 */
class CVorlToastNotification : public CVorlNotification {
public:
    CVorlToastNotification();
    ~CVorlToastNotification() override;

    // Keeps the application and builds for the screen; 1.
    TarrowResult Init(CVorlApplication* app) override;
    // Deletes the queue, the action list and the tree.
    void Release() override;
    int OnResize(int width, int height) override;
    // 0 while idle or outside the box, else 1.
    int OnPointerDown(int button, int x, int y) override;
    // As OnPointerDown; a tap inside starts the slide-out once.
    int OnPointerUp(int button, int x, int y) override;
    void Draw() override;
    void Update(float dt) override;
    int CapturesInput() override { return capturesInput; }

    // The load's result.
    virtual TarrowResult BuildLayout(int width, int height);
    virtual void SetCapturesInput(int on) { capturesInput = on ? 1 : 0; }

    // Queues a message (shown at once when idle); 1.
    int Enqueue(CTarrowSurface* icon, const CTarrowString& text, float seconds);
    // 1 when shown, 0 when the layout lacks the icon widgets.
    int Show(const CVorlToastEntry* entry);
    // The slide-out starts now.
    void Dismiss();

    int IsIdle() const { return elapsed < 0.0f; }
    CImageWidget* FindImage(const char* name);

    CWidget* root;
    CActionSequenceList* actions;
    float elapsed;          // -1 while idle
    float duration;
    int32_t dismissed;
    int32_t capturesInput;
    CTarrowPtrList queue;   // CVorlToastEntry*, owned, first in first out
    CVorlToastEntry shown;  // the message on screen, for a rebuild

private:
    // Places the box for the elapsed time; idle puts it below the screen.
    void PlaceBox(int width, int height, int slide);
    int InBox(int x, int y);
    void DeleteQueue();
    // Fills the widgets with the message; 0 without the icon widgets.
    int Present(const CVorlToastEntry* entry);
};

#endif

#ifndef TARROW_CLIENT_VORLSIMPLENOTIFICATION_H
#define TARROW_CLIENT_VORLSIMPLENOTIFICATION_H

#include "client/VorlLayoutNotification.h"
#include "core/TarrowString.h"

/*
 * A modal message box ("simple-notification.xml", the text in its widget
 * "text"). It takes every press while it is the live box, and closes itself
 * after 10 s or on the action "back". Create, Setup, then hand it to the
 * application's ShowModalNotification, which owns it from then on.
 */
class CVorlSimpleNotification : public CVorlLayoutNotification {
public:
    CVorlSimpleNotification() : CVorlLayoutNotification("simple-notification.xml"), remaining(0.0f) {}

    void Update(float dt) override;

    // Keeps both, 10 s to live, builds for the screen; 1.
    virtual TarrowResult Setup(CVorlApplication* app, const CTarrowString& message);
    // The load's result; the root stays null when it failed.
    TarrowResult BuildLayout(int width, int height) override;

    CTarrowString text;
    float remaining;
};

#endif

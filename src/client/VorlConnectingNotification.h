#ifndef TARROW_CLIENT_VORLCONNECTINGNOTIFICATION_H
#define TARROW_CLIENT_VORLCONNECTINGNOTIFICATION_H

#include "client/VorlLayoutNotification.h"

// A connecting overlay with a back button ("vorl-connecting-notification.xml",
// the action "back" closes it). No time-out: it ends on "back" or when its
// owner closes it.
class CVorlConnectingNotification : public CVorlLayoutNotification {
public:
    CVorlConnectingNotification() : CVorlLayoutNotification("vorl-connecting-notification.xml") {}

    // Keeps the application and builds for the screen; the load's result.
    TarrowResult Init(CVorlApplication* app) override;
};

#endif

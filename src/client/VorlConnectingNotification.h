#ifndef TARROW_CLIENT_VORLCONNECTINGNOTIFICATION_H
#define TARROW_CLIENT_VORLCONNECTINGNOTIFICATION_H

#include "client/VorlNotification.h"

// A connecting overlay with a back button ("vorl-connecting-notification.xml",
// the action "back" closes it). No time-out: it ends on "back" or when its
// owner closes it.
class CVorlConnectingNotification : public CVorlNotification {
public:
    CVorlConnectingNotification() : root(nullptr), actions(nullptr) {}
    ~CVorlConnectingNotification() override;

    // Keeps the application and builds for the screen; the load's result.
    TarrowResult Init(CVorlApplication* app) override;
    void Release() override { Teardown(); }
    int OnResize(int width, int height) override;
    int OnPointerDown(int button, int x, int y) override;
    int OnPointerUp(int button, int x, int y) override;
    void Draw() override;
    void Update(float dt) override;

    virtual TarrowResult BuildLayout(int width, int height);
    virtual void Teardown();

    CWidget* root;
    CActionSequenceList* actions;
};

#endif

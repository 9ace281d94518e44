#ifndef TARROW_CLIENT_VORLLAYOUTNOTIFICATION_H
#define TARROW_CLIENT_VORLLAYOUTNOTIFICATION_H

#include "client/VorlNotification.h"

// An overlay built from one layout file, the action "back" closing it: the
// tree takes every press, is drawn and updated, and is built again for a new
// screen size.
class CVorlLayoutNotification : public CVorlNotification {
public:
    explicit CVorlLayoutNotification(const char* file) : root(nullptr), actions(nullptr), layoutFile(file) {}
    ~CVorlLayoutNotification() override;

    void Release() override { Teardown(); }
    int OnResize(int width, int height) override;
    int OnPointerDown(int button, int x, int y) override;
    int OnPointerUp(int button, int x, int y) override;
    void Draw() override;
    void Update(float dt) override;

    // The load's result; the root stays null when it failed.
    virtual TarrowResult BuildLayout(int width, int height);
    virtual void Teardown();

    CWidget* root;
    CActionSequenceList* actions;

protected:
    const char* layoutFile;
};

#endif

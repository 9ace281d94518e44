#include "client/VorlConnectingNotification.h"

#include <new>

#include "ui/ActionSequenceList.h"
#include "ui/Widget.h"

CVorlConnectingNotification::~CVorlConnectingNotification()
{
    Teardown();
}

TarrowResult CVorlConnectingNotification::Init(CVorlApplication* app)
{
    application = app;
    root = nullptr;
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    return BuildLayout(w, h);
}

int CVorlConnectingNotification::OnResize(int width, int height)
{
    Teardown();
    BuildLayout(width, height);
    return 1;
}

int CVorlConnectingNotification::OnPointerDown(int button, int x, int y)
{
    if (root) root->RoutePointerDown(button, x, y);
    return 1;
}

int CVorlConnectingNotification::OnPointerUp(int button, int x, int y)
{
    if (root) root->RoutePointerUp(button, x, y);
    return 1;
}

void CVorlConnectingNotification::Draw()
{
    ITarrowGraphicsContext* target = GetTarget();
    if (root && target) root->DrawRoot(target);
}

void CVorlConnectingNotification::Update(float dt)
{
    if (root) root->Update(dt);
}

TarrowResult CVorlConnectingNotification::BuildLayout(int width, int height)
{
    actions = new (std::nothrow) CActionSequenceList();
    if (!actions) return TARROW_ERR_MEMORY;
    TarrowResult result = TARROW_OK;
    root = BuildFromFile("vorl-connecting-notification.xml", actions, this, width, height, &result);
    return result;
}

void CVorlConnectingNotification::Teardown()
{
    FreeLayout(&root, &actions);
}

/*
 * Hosts a widget tree built from a layout file, passing input, updates and drawing to its root.
 * The tree and its action list are built and freed together; without a root, the handlers do
 * nothing, yet pointer events still return 1.
 */
#include "client/VorlLayoutNotification.h"

#include <new>

#include "ui/ActionSequenceList.h"
#include "ui/Widget.h"

CVorlLayoutNotification::~CVorlLayoutNotification()
{
    FreeLayout(&root, &actions);
}

int CVorlLayoutNotification::OnResize(int width, int height)
{
    // BuildLayout overwrites both pointers, so the old layout must be freed first or it would
    // leak.
    Teardown();
    BuildLayout(width, height);
    return 1;
}

int CVorlLayoutNotification::OnPointerDown(int button, int x, int y)
{
    if (root) root->RoutePointerDown(button, x, y);
    return 1;
}

int CVorlLayoutNotification::OnPointerUp(int button, int x, int y)
{
    if (root) root->RoutePointerUp(button, x, y);
    return 1;
}

void CVorlLayoutNotification::Draw()
{
    ITarrowGraphicsContext* target = GetTarget();
    if (root && target) root->DrawRoot(target);
}

void CVorlLayoutNotification::Update(float dt)
{
    if (root) root->Update(dt);
}

TarrowResult CVorlLayoutNotification::BuildLayout(int width, int height)
{
    actions = new (std::nothrow) CActionSequenceList();
    if (!actions) return TARROW_ERR_MEMORY;
    TarrowResult result = TARROW_OK;
    root = BuildFromFile(layoutFile, actions, this, width, height, &result);
    return result;
}

void CVorlLayoutNotification::Teardown()
{
    FreeLayout(&root, &actions);
}

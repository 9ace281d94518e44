#include "client/VorlSimpleNotification.h"

#include <new>

#include "ui/ActionSequenceList.h"
#include "ui/TextWidget.h"
#include "ui/Widget.h"

CVorlSimpleNotification::~CVorlSimpleNotification()
{
    Teardown();
}

int CVorlSimpleNotification::OnResize(int width, int height)
{
    Teardown();
    BuildLayout(width, height);
    return 1;
}

int CVorlSimpleNotification::OnPointerDown(int button, int x, int y)
{
    if (root) root->RoutePointerDown(button, x, y);
    return 1;
}

int CVorlSimpleNotification::OnPointerUp(int button, int x, int y)
{
    if (root) root->RoutePointerUp(button, x, y);
    return 1;
}

void CVorlSimpleNotification::Draw()
{
    ITarrowGraphicsContext* target = GetTarget();
    if (root && target) root->DrawRoot(target);
}

void CVorlSimpleNotification::Update(float dt)
{
    remaining -= dt;
    if (remaining <= 0.0f) Close();
    if (root) root->Update(dt);
}

TarrowResult CVorlSimpleNotification::Setup(CVorlApplication* app, const CTarrowString& message)
{
    application = app;
    text = message;
    remaining = 10.0f;
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    BuildLayout(w, h);
    return TARROW_OK;
}

TarrowResult CVorlSimpleNotification::BuildLayout(int width, int height)
{
    actions = new (std::nothrow) CActionSequenceList();
    if (!actions) return TARROW_ERR_MEMORY;
    TarrowResult result = TARROW_OK;
    root = BuildFromFile("simple-notification.xml", actions, this, width, height, &result);
    if (root) {
        CWidget* field = root->FindChild(CTarrowString("text"), -1);
        if (field && field->IsKindOf(CTextWidget::GetClassType())) ((CTextWidget*)field)->SetText(text);
    }
    return result;
}

void CVorlSimpleNotification::Teardown()
{
    FreeLayout(&root, &actions);
}

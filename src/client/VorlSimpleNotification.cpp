/*
 * Counts a message box down and closes it, and writes its text into the widgets on each layout
 * build, so a rebuild at another size shows the message again.
 */
#include "client/VorlSimpleNotification.h"

#include "ui/TextWidget.h"
#include "ui/Widget.h"

void CVorlSimpleNotification::Update(float dt)
{
    remaining -= dt;
    if (remaining <= 0.0f) Close();
    CVorlLayoutNotification::Update(dt);
}

TarrowResult CVorlSimpleNotification::Setup(CVorlApplication* app, const CTarrowString& message)
{
    application = app;
    // BuildLayout below reads text, so it has to be stored first.
    text = message;
    remaining = 10.0f;
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    BuildLayout(w, h);
    return TARROW_OK;
}

TarrowResult CVorlSimpleNotification::BuildLayout(int width, int height)
{
    const TarrowResult result = CVorlLayoutNotification::BuildLayout(width, height);
    if (root) {
        CWidget* field = root->FindChild(CTarrowString("text"), -1);
        // A missing widget or one of another type is skipped; the result still reports only the
        // load.
        if (field && field->IsKindOf(CTextWidget::GetClassType())) ((CTextWidget*)field)->SetText(text);
    }
    return result;
}

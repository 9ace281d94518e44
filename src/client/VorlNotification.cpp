/*
 * Gives overlays their common plumbing: Init stores the application that the host, drawing target
 * and size come from, and BuildFromFile turns a layout file into a widget tree through a registry
 * that lives only for the call. FreeLayout takes such a tree down together with its action list.
 */
#include "client/VorlNotification.h"

#include "client/VorlApplication.h"
#include "ui/ActionRegistry.h"
#include "ui/ActionSequenceList.h"
#include "ui/LayoutDocument.h"
#include "ui/Widget.h"

namespace {

// The context must have become a void pointer from a CVorlNotification pointer, as BuildFromFile's
// parameter ensures; Close is virtual, so the derived overlay's version runs.
int CloseAction(CWidget*, void* context)
{
    ((CVorlNotification*)context)->Close();
    return 1;
}

}

TarrowResult CVorlNotification::Init(CVorlApplication* app)
{
    application = app;
    return 1;
}

IWidgetHost* CVorlNotification::GetHost()
{
    return application;
}

ITarrowGraphicsContext* CVorlNotification::GetTarget()
{
    return application ? application->GetDrawingTarget() : nullptr;
}

void CVorlNotification::GetScreenSize(int* width, int* height)
{
    // Before Init the target is null, and the size reads 0 by 0.
    ITarrowGraphicsContext* target = GetTarget();
    *width = target ? target->GetWidth() : 0;
    *height = target ? target->GetHeight() : 0;
}

CWidget* CVorlNotification::BuildFromFile(const char* file, CActionSequenceList* actions,
                                          CVorlNotification* backTarget, int width, int height,
                                          TarrowResult* result)
{
    CActionRegistry registry;
    registry.SetSequenceList(actions);
    if (backTarget) registry.Register(CTarrowString("back"), CActionCallback(CloseAction, backTarget), 1);
    CLayoutDocument document;
    document.Init(GetHost(), &registry, nullptr);
    *result = document.Load(CTarrowString(file));
    CWidget* root = *result == TARROW_OK ? document.Build(width, height) : nullptr;
    document.Unload();
    return root;
}

void CVorlNotification::FreeLayout(CWidget** root, CActionSequenceList** actions)
{
    // The tree goes before the actions; nulling both makes a second call harmless.
    if (*root) {
        (*root)->Release();
        delete *root;
        *root = nullptr;
    }
    if (*actions) {
        (*actions)->DeleteAll();
        delete *actions;
        *actions = nullptr;
    }
}

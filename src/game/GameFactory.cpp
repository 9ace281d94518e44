// Interim application factory: starts the shell with an empty window until the
// game supplies its own GetGameFlags and CreateApplication.
#include "app/TarrowGameEntry.h"
#include "game/InterimApplication.h"

int GetGameFlags()
{
    return 2;
}

ITarrowApplication* CreateApplication(void* nativeHandle)
{
    CInterimApplication* application = new CInterimApplication();
    if (application->Init(nativeHandle) != TARROW_OK) {
        delete application;
        return nullptr;
    }
    return application;
}

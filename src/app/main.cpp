#include "app/TarrowApplication.h"
#include "app/TarrowGameEntry.h"
#include "app/TarrowInstanceLock.h"
#include "core/TarrowDebug.h"

int main(int, char**)
{
    if (TE_AcquireSingleInstanceLock() == 1) return 0;
    TE_SetEngineFlags(GetGameFlags() | 1);
    ITarrowApplication* application = CreateApplication(nullptr);
    // The factory has said why on standard error.
    if (!application) return 1;
    const int result = application->Run();
    delete application;
    TE_OnExit();
    return result;
}

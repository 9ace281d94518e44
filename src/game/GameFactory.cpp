// The application factory: the platform application hosting the game.
#include "app/TarrowGameEntry.h"
#include "client/VorlArcadeApplication.h"
#include "game/PlaceholderGameState.h"

int GetGameFlags()
{
    return 2;
}

ITarrowApplication* CreateApplication(void* nativeHandle)
{
    CVorlArcadeApplication* application = new CVorlArcadeApplication();
    IVorlGameState* game = new CPlaceholderGameState();
    if (application->Init(nativeHandle, 480, 800, game) != TARROW_OK) {
        // Init keeps the game; the application's teardown deletes it.
        delete application;
        return nullptr;
    }
    return application;
}

// The application factory: the platform application hosting the game, Tribrawl.
#include <stdio.h>
#include <stdlib.h>

#include "app/TarrowGameEntry.h"
#include "client/VorlArcadeApplication.h"
#include "game/GameState.h"

int GetGameFlags()
{
    return 2;
}

ITarrowApplication* CreateApplication(void* nativeHandle)
{
    CVorlArcadeApplication* application = new CVorlArcadeApplication();
    IVorlGameState* game = new CGameState();
    const TarrowResult result = application->Init(nativeHandle, 480, 800, game);
    if (result != TARROW_OK) {
        const char* name = getenv("DISPLAY");
        if (!application->GetDisplay()) {
            fprintf(stderr, "Tribrawl cannot start: the X display \"%s\" could not be opened\n", name ? name : "");
        } else {
            fprintf(stderr, "Tribrawl cannot start: its window could not be made (%d)\n", (int)result);
        }
        // Init keeps the game; the application's teardown deletes it.
        delete application;
        return nullptr;
    }
    return application;
}

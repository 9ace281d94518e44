#ifndef TARROW_GAME_INTERIMAPPLICATION_H
#define TARROW_GAME_INTERIMAPPLICATION_H

#include "app/TarrowApplication.h"

// Stands in for the game's application until the game exists: an empty
// full-screen window that runs the main loop until it is closed.
class CInterimApplication : public ITarrowApplication {
public:
    CInterimApplication();
    ~CInterimApplication() override;

    // 1 when the window, the renderer and OnCreate are up; otherwise the result that failed.
    int Init(void* nativeHandle);

    void OnFrame() override;
};

#endif

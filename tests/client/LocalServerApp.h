#ifndef TARROW_TESTS_CLIENT_LOCALSERVERAPP_H
#define TARROW_TESTS_CLIENT_LOCALSERVERAPP_H

#include "client/VorlArcadeApplication.h"
#include "client/VorlLoginState.h"
#include "core/TarrowRunnable.h"
#include "net/VorlNetConnection.h"

// The program's application with its login screen aimed at the local
// platform server on `port`, on the shipped packs (TARROW_RESOURCE_DIR), for
// tests that drive its frames themselves.
class LocalServerApp : public CVorlArcadeApplication {
public:
    // Aims the login screen and the network probe at the server's port and
    // creates the window with the game (Init); Init's result.
    TarrowResult Open(int serverPort, IVorlGameState* gameState)
    {
        port = serverPort;
        SetResourceFolder(CTarrowString(TARROW_RESOURCE_DIR "/"));
        CVorlNetConnection* probe = new CVorlNetConnection();
        probe->SetProbe(CTarrowString("127.0.0.1"), serverPort);
        connection = probe;
        return Init(nullptr, 480, 800, gameState);
    }
    IVorlLoginScreen* CreateLoginScreen() override
    {
        login = new CVorlLoginState();
        login->SetServer(CTarrowString("127.0.0.1"), port);
        return login;
    }
    // One frame of the step: the per-frame runnables (the socket engines), then the frame.
    void Frame(float step)
    {
        frameStep = step;
        for (int i = 0; i < runnables.GetCount(); i++)
            if (ITarrowRunnable* r = (ITarrowRunnable*)runnables[i]) r->Update(step);
        OnFrame();
    }
    int port = 0;
    CVorlLoginState* login = nullptr;
};

#endif

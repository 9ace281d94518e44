#ifndef TARROW_TESTS_CLIENT_SHIPPEDPLATFORM_H
#define TARROW_TESTS_CLIENT_SHIPPEDPLATFORM_H

// The program's application on the packs the build ships (TARROW_RESOURCE_DIR),
// never online for real, brought up to its first screens; and pack entries
// read as they are.

#include <unistd.h>

#include <string>

#include "TestGameState.h"
#include "client/VorlArcadeApplication.h"
#include "client/VorlMenuState.h"
#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "net/VorlNetConnection.h"
#include "support/TestDisplay.h"
#include "support/TestGLContext.h"

inline std::string ShippedChars(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

// An entry of a shipped pack, or empty.
inline std::string ShippedEntry(const char* pack, const char* name)
{
    std::string bytes;
    CTarrowMediaPack p;
    if (p.Open(CTarrowString((std::string(TARROW_RESOURCE_DIR "/") + pack).c_str()), CTarrowString()) != 1)
        return bytes;
    const int size = p.Find(CTarrowString(name), 0);
    if (size > 0) {
        bytes.resize((size_t)size);
        if (p.GetStream()->Read(&bytes[0], size) != size) bytes.clear();
    }
    p.Close();
    return bytes;
}

class ShippedApp : public CVorlArcadeApplication {
public:
    void Frame(float step)
    {
        frameStep = step;
        OnFrame();
    }
    IVorlMenuScreen* CreateMenuScreen() override { return withMenu ? new CVorlMenuState() : nullptr; }
    bool withMenu = false;

    // Without a network: the window and the platform's second frame. True
    // when up. The display (TestDisplay::Start) must be up before the
    // application is made.
    bool Start(TestGameState* game)
    {
        SetResourceFolder(CTarrowString(TARROW_RESOURCE_DIR "/"));
        CVorlNetConnection* c = new CVorlNetConnection();
        c->ForceFailure(1);
        connection = c;
        if (Init(nullptr, 480, 800, game) != 1) return false;
        TestGLContext::PinDriver();
        Frame(0.016f);
        Frame(0.016f);
        return true;
    }
    // Closes and deletes the application and its settings file.
    static void Finish(ShippedApp* app)
    {
        if (!app) return;
        CTarrowString path;
        app->GetUserDataPath(path, CTarrowString("stats.dat"));
        app->Close();
        delete app;
        unlink(ShippedChars(path).c_str());
    }
};

#endif

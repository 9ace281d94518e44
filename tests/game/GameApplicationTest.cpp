// The game state inside the real platform application on the test's Xvfb,
// with the packs the build makes: Init adds the packs of an 800 x 480 screen
// once the achievement station is up, refuses without it, and every
// activation after the first adds "data2.tpk" no more.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "client/VorlArcadeApplication.h"
#include "client/VorlSettings.h"
#include "game/GameState.h"
#include "game/GameSubStates.h"
#include "net/VorlNetConnection.h"
#include "support/TestDisplay.h"
#include "support/TestGLContext.h"

namespace {

std::string Chars(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

// The game under a name of its own, so the test's user-data folder is its own.
class NamedGame : public CGameState {
public:
    CTarrowString GetName() override { return CTarrowString(name.c_str()); }
    std::string name;
};

class TestArcade : public CVorlArcadeApplication {
public:
    void EndWithMessage(const CTarrowString&) override { Quit(); }
    void Frame(float step)
    {
        frameStep = step;
        OnFrame();
    }
};

class GameApplicationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(TestDisplay::Start().empty());
        game = new NamedGame();
        game->name = "TribrawlGameTest" + std::to_string(getpid());
        game->sleepWhenIdle = 0;
        app = new TestArcade();
        app->SetResourceFolder(CTarrowString(TARROW_RESOURCE_DIR "/"));
        CVorlNetConnection* connection = new CVorlNetConnection();
        connection->ForceFailure(1);
        app->connection = connection;
        ASSERT_EQ(1, app->Init(nullptr, 480, 800, game));
        TestGLContext::PinDriver();
        CTarrowString path;
        app->GetUserDataPath(path, CTarrowString("stats.dat"));
        folder = Chars(path).substr(0, Chars(path).rfind('/'));
    }
    void TearDown() override
    {
        app->Close();
        delete app;   // deletes the game it was given
        unlink((folder + "/stats.dat").c_str());
        unlink((folder + "/ach.dat").c_str());
        rmdir(folder.c_str());
    }

    TestArcade* app = nullptr;
    NamedGame* game = nullptr;
    std::string folder;
};

TEST_F(GameApplicationTest, InitNeedsTheStationThenAddsThePacksOnce)
{
    EXPECT_EQ(0, game->Init(app));   // the first frames have not made the station yet
    app->Frame(0.016f);
    app->Frame(0.016f);
    ASSERT_NE(nullptr, app->GetAchievementStation());
    const int before = app->GetPackCount();
    ASSERT_EQ(1, game->Init(app));
    EXPECT_EQ(before + 3, app->GetPackCount());   // data1, data3, data4
    EXPECT_NE(nullptr, app->GetSettings()->FindEntry(CTarrowString("WinsInARow")));
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(1, game->Activate()) << round;
        EXPECT_EQ(before + 4, app->GetPackCount()) << round;   // data2 once
        EXPECT_EQ(game->menu, game->GetFront());
        game->Update(0.016f);
        game->Draw();
        game->Deactivate();
    }
}

}

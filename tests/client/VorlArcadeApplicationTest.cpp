/*
 * Runs a real application object frame by frame with a chosen time step and checks the screen
 * stack, drawn pixels, stored settings, session events and shutdown. The fixture writes small
 * resource packs once, starts a display, and hands the application a logging game state and a
 * connection that is forced to fail. Stub login and menu screens and the game state append lines
 * to one shared log, so a test can compare the exact order of calls. The first two frames matter
 * to nearly everything here: one draws the splash, the next builds the platform and the first
 * screens.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "TarrowPackWriter.h"
#include "TestGameState.h"
#include "graphics/TarrowGraphicsExt_GLES2.h"
#include "graphics/TarrowSurface.h"
#include "client/IVorlGameState.h"
#include "client/IVorlLoginScreen.h"
#include "client/IVorlMenuScreen.h"
#include "client/VorlAchievementStation.h"
#include "client/VorlArcadeApplication.h"
#include "client/VorlIntroState.h"
#include "client/VorlTitleState.h"
#include "TarrowSound/TarrowSoundEngine.h"
#include "client/VorlSettings.h"
#include "client/VorlSimpleNotification.h"
#include "client/VorlToastNotification.h"
#include "net/VorlNetConnection.h"
#include "support/TestDirs.h"
#include "support/TestDisplay.h"
#include "support/TestGLContext.h"
#include "ui/ImageWidget.h"
#include "ui/TextWidget.h"

namespace {

const char* const kNetworkError =
    "Network error, could not connect to server. Please check your internet connection settings.";

// Cuts each unit of the toolkit string to its low byte, which is enough for the ASCII texts
// compared here.
std::string Chars(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

// An image file of one colour (0xRRGGBB), "png" or "jpeg".
std::vector<uint8_t> Image(int w, int h, uint32_t rgb, const char* type)
{
    // The buffer has an alpha channel, so the fill value is 0xRRGGBBAA: the colour moves up eight
    // bits and 0xFF makes it opaque, for instance 0x00FF00 becomes 0x00FF00FF.
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    gdk_pixbuf_fill(pb, rgb << 8 | 0xFF);
    gchar* buffer = nullptr;
    gsize size = 0;
    // The library allocates the output buffer, so it is copied into the vector and then released
    // with g_free. The first null ends the empty option list.
    gdk_pixbuf_save_to_buffer(pb, &buffer, &size, type, nullptr, nullptr);
    std::vector<uint8_t> out((uint8_t*)buffer, (uint8_t*)buffer + size);
    g_free(buffer);
    g_object_unref(pb);
    return out;
}

std::vector<uint8_t> Text(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Widens each byte to a little-endian 16-bit unit after the byte order mark FF FE, so "a" becomes
// 61 00. It suits ASCII input; multi-byte UTF-8 would come out as separate characters.
std::vector<uint8_t> Utf16(const std::string& s)
{
    std::vector<uint8_t> out = { 0xFF, 0xFE };
    for (unsigned char c : s) {
        out.push_back(c);
        out.push_back(0);
    }
    return out;
}

// Entry names get a leading slash here, so callers list them without one. A failed assertion
// leaves just this helper; the calling function carries on with the failure recorded.
void Pack(const std::string& name, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    CTarrowPackWriter writer;
    for (const auto& e : entries) ASSERT_EQ(writer.AddEntry("/" + e.first, e.second.data(), e.second.size()), 1);
    ASSERT_EQ(writer.Write(TestDirs::Path(name)), 1);
}

// The icons and the text are children of the box. At a screen height of 480 the box is 0.2 * 480 =
// 96 pixels high, the number the resize test relies on.
const char* const kToastLayout =
    "<layout><area width=\"800\" height=\"480\">"
    "<element name=\"toast-box\" type=\"image\"><position x=\"0.25\"/><size w=\"0.5\" h=\"0.2\"/>"
    "<image path=\"box.png\"/>"
    "<element name=\"toast-icon-default\" type=\"image\"><size w=\"0.05\" h=\"0.05\"/><image path=\"icon.png\"/></element>"
    "<element name=\"toast-icon-custom\" type=\"image\"><size w=\"0.05\" h=\"0.05\"/></element>"
    "<element name=\"toast-text\" type=\"text\"><text value=\"\" color=\"ffffff\"/></element>"
    "</element></area></layout>";

// The panel spans 0.25 to 0.75 in both directions, that is x 200 to 600 and y 120 to 360 on an 800
// x 480 screen. It therefore covers the centre pixel that the first test samples.
const char* const kMessageLayout =
    "<layout><area width=\"800\" height=\"480\">"
    "<element name=\"panel\" type=\"image\"><position x=\"0.25\" y=\"0.25\"/><size w=\"0.5\" h=\"0.5\"/>"
    "<image path=\"panel.png\"/></element>"
    "<element name=\"text\" type=\"text\"><text value=\"\" color=\"ffff00\"/></element>"
    "<element name=\"close\" type=\"button\"><size w=\"0.1\" h=\"0.1\"/><events><onclick action=\"back\"/></events>"
    "</element></area></layout>";

void MakePacks()
{
    // The packs are written once per process; later calls return at once and the tests share the
    // same files.
    static bool made = false;
    if (made) return;
    made = true;
    Pack("vorlfonts_480.tpk", { { "fonts.txt", Text("none") } });
    Pack("vorlnotifications_480.tpk", { { "toast-notification.xml", Text(kToastLayout) },
                                        { "simple-notification.xml", Text(kMessageLayout) },
                                        { "box.png", Image(16, 16, 0x00FFFF, "png") },
                                        { "icon.png", Image(8, 8, 0xFFFFFF, "png") },
                                        { "panel.png", Image(16, 16, 0xFF00FF, "png") } });
    // The logo pictures are told apart by their red level, so a pixel reveals which frame is
    // showing and how far the next one is blended in. JPEG is lossy, hence the tolerances where
    // these pixels are compared.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> intro;
    // Frames 1..12 grow brighter in red: 20, 40, ..., 240.
    for (int i = 1; i <= 12; i++)
        intro.push_back({ "vorlarcade_logo" + std::to_string(i) + ".jpg", Image(200, 100, (uint32_t)(20 * i) << 16, "jpeg") });
    Pack("vorlintro.tpk", intro);
    Pack("title.tpk", { { "background-horizontal.jpg", Image(800, 480, 0x0000FF, "jpeg") },
                        { "title.png", Image(100, 100, 0x00FF00, "png") } });
    // Achievements 1 and 2 are the ones defined, so another id such as 7 is unknown to the
    // station.
    Pack("achievements.tpk", { { "ach_EN.txt", Utf16("achievement 1 { name \"First\" } achievement 2 { name \"Second\" }") } });
}

// Points at the running test's log. While it is null, Log drops its text, so a late call between
// tests does no harm.
std::vector<std::string>* gLog = nullptr;
void Log(const std::string& s)
{
    if (gLog) gLog->push_back(s);
}

// Login screen that draws nothing and records activation and re-login requests. A value other than
// 1 in initResult makes its Init report failure.
class TestLogin : public IVorlLoginScreen {
public:
    TarrowResult Init(CVorlApplication*) override { return initResult; }
    void Exit() override {}
    int Activate() override { Log("login activate"); return 1; }
    void Deactivate() override {}
    int Update(float) override { return 1; }
    void Draw() override {}
    void ArmRelogin(int on) override { Log("login relogin " + std::to_string(on)); }
    TarrowResult initResult = 1;
};

// Menu screen that turns the application's calls into log lines. It holds the game state it was
// created with and deletes it in Exit, so once this screen has left the stack the test's own game
// pointer must not be used.
class TestMenu : public IVorlMenuScreen {
public:
    explicit TestMenu(IVorlGameState* g) : game(g) {}
    TarrowResult Init(CVorlApplication*) override { return initResult; }
    // Once pushed, the screen owns the game.
    void Exit() override { delete game; }
    int Activate() override { return 1; }
    void Deactivate() override {}
    int Update(float) override { return 1; }
    void Draw() override {}
    void OnLobbyStatus(int s) override { Log("menu lobby " + std::to_string(s)); }
    void OnGameStatus(int s) override { Log("menu game " + std::to_string(s)); }
    void OnFindOpponentReply(int v, int id, int st) override
    {
        Log("menu find " + std::to_string(v) + " " + std::to_string(id) + " " + std::to_string(st));
    }
    void ShowRelation(int, int, int, const CTarrowString&, const CTarrowString&) override {}
    void ShowHistoryEntry(int, const CVorlHistoryEntry*) override {}
    void OnChallengeReceived(int, const CTarrowString&, const CTarrowString&) override {}
    void OnChallengeAnswer(int, const CTarrowString&, const CTarrowString&, int) override {}
    void SetLobbyOpen(int open) override
    {
        Log("menu lobby open " + std::to_string(open));
        // Closing the lobby is passed on to the game, which is why "game lobby hidden" follows
        // "menu lobby open 0" in the expected log.
        if (!open) game->OnLobbyHidden();
    }
    void HideDialogs() override { Log("menu hide dialogs"); }
    void EndWaitForMatch() override { Log("menu end wait"); }
    void RefreshProfileList() override { Log("menu refresh"); }
    IVorlGameState* game;
    TarrowResult initResult = 1;
};

// Application with stub screens and a step set by the test. The init results are copied into a
// screen when it is created, so they must be set before the application goes online.
class TestArcade : public CVorlArcadeApplication {
public:
    // Keeps the text for the test to inspect and asks the application to quit, in place of showing
    // anything.
    void EndWithMessage(const CTarrowString& text) override
    {
        messages.push_back(Chars(text));
        Quit();
    }
    IVorlLoginScreen* CreateLoginScreen() override
    {
        // Returning null stands for a program that has no such screen.
        if (!withScreens) return nullptr;
        TestLogin* s = new TestLogin();
        s->initResult = loginInit;
        return s;
    }
    IVorlMenuScreen* CreateMenuScreen() override
    {
        if (!withScreens) return nullptr;
        TestMenu* s = new TestMenu(game);
        s->initResult = menuInit;
        return s;
    }
    // Runs one frame of the given step.
    void Frame(float step)
    {
        // The step must be set before OnFrame runs, so that elapsed times depend on the test's
        // numbers and not on the clock.
        frameStep = step;
        OnFrame();
    }
    std::vector<std::string> messages;
    bool withScreens = true;
    TarrowResult loginInit = 1;
    TarrowResult menuInit = 1;
};

// Owns the application and the log. The game pointer is borrowed: the menu screen may delete the
// game while the test is still running.
class ArcadeApplicationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MakePacks(); }
    void SetUp() override
    {
        ASSERT_FALSE(TestDisplay::Start().empty());
        gLog = &log;
        game = new TestGameState();
        // The process id in the name gives this run its own user data folder, so test processes
        // running at the same time do not share saved files.
        game->name = "TarrowPlatformTest" + std::to_string(getpid());
        game->log = &log;
        app = new TestArcade();
        app->SetResourceFolder(CTarrowString((TestDirs::Scratch() + "/").c_str()));
        // Never online for real: the connectivity request reports no network.
        CVorlNetConnection* connection = new CVorlNetConnection();
        connection->ForceFailure(1);
        // The connection has to be in place before Init and before anything goes online.
        app->connection = connection;
        ASSERT_EQ(app->Init(nullptr, 480, 800, game), 1);
        TestGLContext::PinDriver();
        CTarrowString path;
        app->GetUserDataPath(path, CTarrowString("stats.dat"));
        // Cuts the file name off the path at the last slash; what is left is the folder that
        // TearDown empties and removes.
        userFolder = Chars(path).substr(0, Chars(path).rfind('/'));
        // Files left behind by an earlier process with the same id would change the launch count
        // and the unlocked achievements, so they go before the first frame.
        unlink((userFolder + "/stats.dat").c_str());
        unlink((userFolder + "/ach.dat").c_str());
    }
    void TearDown() override
    {
        if (app) {
            // Closing comes first because screens may still write to the log while they shut down;
            // gLog is cleared last for the same reason.
            app->Close();
            delete app;
        }
        unlink((userFolder + "/stats.dat").c_str());
        unlink((userFolder + "/ach.dat").c_str());
        // rmdir removes only an empty directory, so both files are unlinked before it.
        rmdir(userFolder.c_str());
        gLog = nullptr;
    }
    // 0xRRGGBB of the frame being drawn, y from the top.
    uint32_t Pixel(int x, int y)
    {
        uint8_t p[4] = { 0, 0, 0, 0 };
        CTarrowGraphicsExt_GLES2::InvalidateCurrentState();   // draws the renderer's queue
        // OpenGL counts rows from the bottom, so y is flipped for a height of 480: y = 10 reads
        // row 469. The queued drawing has to be flushed first, or the pixel would show an earlier
        // state.
        glReadPixels(x, 480 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    }
    static int Red(uint32_t c) { return (int)(c >> 16 & 0xFF); }
    // Frames up to the platform and its first screens.
    void StartPlatform()
    {
        app->Frame(0.016f);
        app->Frame(0.016f);
        ASSERT_EQ(app->GetScreens().GetStateCount(), 2);
    }
    // Frames of the step until the predicate holds (at most `limit`).
    int RunUntil(float step, const std::function<bool()>& done, int limit = 200)
    {
        for (int i = 0; i < limit; i++) {
            if (done()) return i;
            app->Frame(step);
        }
        return -1;
    }

    TestArcade* app = nullptr;
    TestGameState* game = nullptr;
    std::string userFolder;
    std::vector<std::string> log;
};

// Follows one start from the splash to the login screen. The steps build on each other, because
// the times below depend on the frames run before them.
TEST_F(ArcadeApplicationTest, SplashIntroTitleThenTheNetworkErrorMessage)
{
    // Frame 1: black with the logo in the bottom-right corner, and no state yet.
    app->Frame(0.016f);
    EXPECT_EQ(app->GetScreens().GetStateCount(), 0);
    EXPECT_EQ(Pixel(10, 10), 0x000000u);
    // Both samples lie in the corner logo, 14 pixels apart vertically, and hit two different
    // colours of it, so a plain block of one colour would not pass.
    EXPECT_EQ(Pixel(800 - 28, 480 - 28), 0xE89A20u);
    EXPECT_EQ(Pixel(800 - 28, 480 - 28 - 14), 0x202028u);

    // Frame 2: the platform, the toast, the intro in front of the title.
    app->Frame(0.016f);
    ASSERT_EQ(app->GetScreens().GetStateCount(), 2);
    EXPECT_NE(app->GetScreens().GetToast(), nullptr);
    EXPECT_NE(app->GetDevice(), nullptr);
    ASSERT_NE(app->GetAchievementStation(), nullptr);

    // The intro: the first frame (red 20) centred, black around it.
    app->Frame(0.25f);
    EXPECT_NEAR(Red(Pixel(400, 240)), 20, 6);
    EXPECT_EQ(Pixel(10, 10), 0x000000u);
    // Five frames do not count; then at 0.5 s frame index 5 (red 120) shows
    // with index 6 (red 140) half faded in.
    for (int i = 0; i < 4 + 2; i++) app->Frame(0.25f);
    // Halfway between red 120 and red 140 is 130; the tolerance takes up JPEG loss.
    EXPECT_NEAR(Red(Pixel(400, 240)), 130, 8);
    // Thirteen updates in all finish it: the title comes to the front.
    const int more = RunUntil(0.25f, [&] { return app->GetScreens().GetStateCount() == 1; });
    // Seven means that the state count had dropped to one after the seventh further frame and not
    // earlier.
    EXPECT_EQ(more, 7);

    // The title: faded in by 0.5 s; blue background, green title picture in the middle.
    app->Frame(0.25f);
    app->Frame(0.25f);
    app->Frame(0.25f);
    // The title picture is a PNG, so its green must match exactly, while the JPEG background is
    // compared with a tolerance.
    EXPECT_EQ(Pixel(400, 240), 0x00FF00u);
    EXPECT_NEAR((int)(Pixel(10, 10) & 0xFF), 255, 12);
    EXPECT_EQ(app->GetSession(), nullptr);

    // At 2.5 s it goes online: with no network the message box appears.
    RunUntil(0.25f, [&] { return app->GetSession() != nullptr; });
    ASSERT_NE(app->GetSession(), nullptr);
    ASSERT_EQ(app->GetScreens().GetModalCount(), 1);
    CVorlSimpleNotification* box = (CVorlSimpleNotification*)app->GetScreens().GetModal(0);
    ASSERT_NE(box->root, nullptr);
    EXPECT_EQ(Chars(((CTextWidget*)box->root->FindChild(CTarrowString("text"), -1))->GetText()), kNetworkError);
    // The title gives way to the login screen while the message box stays up.
    RunUntil(0.25f, [&] { return app->GetScreens().GetFront() == (IVorlState*)app->GetLoginScreen(); });
    app->Frame(0.016f);
    // The stub login screen draws nothing, so the magenta at the centre comes from the message
    // panel lying over it.
    EXPECT_EQ(Pixel(400, 240), 0xFF00FFu);
    // The title is gone; login and menu remain.
    EXPECT_EQ(app->GetScreens().GetStateCount(), 2);
}

TEST_F(ArcadeApplicationTest, WithoutPlatformPacksTheSecondFrameQuits)
{
    // The folder is changed after Init but before the first frame. The splash still runs, and the
    // second frame finds no packs: it builds neither device nor screens and stops the program.
    app->SetResourceFolder(CTarrowString((TestDirs::Scratch() + "/nothing-here/").c_str()));
    app->Frame(0.016f);
    app->Frame(0.016f);
    EXPECT_EQ(app->GetScreens().GetStateCount(), 0);
    EXPECT_EQ(app->running, 0);
    EXPECT_EQ(app->GetDevice(), nullptr);
}

TEST_F(ArcadeApplicationTest, PreferencesGetDefaultsAndClamping)
{
    StartPlatform();
    CVorlSettings* s = app->GetSettings();
    ASSERT_NE(s, nullptr);
    // The fallbacks passed to the getters differ from the expected values, so a missing entry
    // cannot pass for a right one. The fallback 1 is also outside the volume range of -10000 to 0.
    EXPECT_EQ(s->GetInt(CTarrowString("__Vorl_Sounds_Volume"), 1), -2000);
    EXPECT_EQ(s->GetInt(CTarrowString("__Vorl_Music_Volume"), 1), -2000);
    EXPECT_EQ(s->GetBool(CTarrowString("__Vorl_Vibrations"), 0), 1);
    EXPECT_EQ(s->GetBool(CTarrowString("__Vorl_Sounds_Mute"), 1), 0);
    EXPECT_EQ(s->GetInt(CTarrowString("__Vorl_TimesLaunched"), 0), 1);

    // Volumes are clamped to -10000 to 0: 5 is stored as 0, -10001 as -10000, and values inside
    // the range stay as they are.
    const struct {
        int given, stored;
    } rows[] = { { 5, 0 }, { 0, 0 }, { -1, -1 }, { -10000, -10000 }, { -10001, -10000 }, { -99999999, -10000 } };
    for (const auto& r : rows) {
        app->SetSoundVolume(r.given);
        app->SetMusicVolume(r.given);
        EXPECT_EQ(s->GetInt(CTarrowString("__Vorl_Sounds_Volume"), 1), r.stored) << r.given;
        EXPECT_EQ(app->GetMusicVolume(), r.stored) << r.given;
        // The sound getter is checked just when there is an engine, as a machine may have no
        // audio; the stored setting is checked either way.
        if (app->GetSoundEngine()) EXPECT_EQ(app->GetSoundVolume(), r.stored) << r.given;
    }
    app->SetAllMuted(1);
    EXPECT_EQ(app->AreSoundsMuted(), 1);
    EXPECT_EQ(app->IsMusicMuted(), 1);
    // A missing entry is not created by a setter.
    s->RemoveEntry(CTarrowString("__Vorl_Music_Volume"));
    app->SetMusicVolume(-5);
    EXPECT_EQ(s->FindEntry(CTarrowString("__Vorl_Music_Volume")), nullptr);
    // With the entry gone the getter falls back to 0, not to the -5 that was passed in.
    EXPECT_EQ(app->GetMusicVolume(), 0);
}

TEST_F(ArcadeApplicationTest, LaunchesAreCountedAcrossRuns)
{
    StartPlatform();
    // The 4 must survive Close and reach the next application through the user data folder; that
    // start then adds one and gives 5.
    app->GetSettings()->FindEntry(CTarrowString("__Vorl_TimesLaunched"))->SetInt(4);
    app->Close();
    delete app;
    // Reassigning app lets TearDown close the second application. It gets no failing connection,
    // which is fine because two short frames end long before the title goes online.
    app = new TestArcade();
    app->SetResourceFolder(CTarrowString((TestDirs::Scratch() + "/").c_str()));
    game = new TestGameState();
    // The same name as in SetUp leads to the same user data folder, without which the count would
    // start again.
    game->name = "TarrowPlatformTest" + std::to_string(getpid());
    ASSERT_EQ(app->Init(nullptr, 480, 800, game), 1);
    StartPlatform();
    EXPECT_EQ(app->GetSettings()->GetInt(CTarrowString("__Vorl_TimesLaunched"), 0), 5);
}

// Runs no frame, so this is what the application and the game state answer before the platform
// exists.
TEST_F(ArcadeApplicationTest, IdentityWithoutASession)
{
    EXPECT_EQ(app->GetResellerId(), CTarrowString("Ovi"));
    game->reseller = "Store";
    EXPECT_EQ(app->GetResellerId(), CTarrowString("Store"));
    EXPECT_EQ(app->GetReleaseId(), 0);
    EXPECT_EQ(app->GetApplicationToken().GetLength(), 0);
    EXPECT_EQ(app->GetApplicationCheck().GetLength(), 0);
    EXPECT_EQ(app->HasNetworkSession(), 0);
    EXPECT_EQ(game->GetOwnPlayerId(), -1);
    EXPECT_EQ(game->GetPlayerCount(), 0);
    EXPECT_EQ(game->GetPlayer(0), nullptr);
    EXPECT_EQ(game->GetLinkQuery().GetLength(), 0);
    game->SetApplication(app);
    TestArcade other;
    game->SetApplication(&other);
    // The first application set is kept; a later call with another one changes nothing.
    EXPECT_EQ(game->GetApplication(), app);
    game->ReportResult(CTarrowArray<int>(), CTarrowArray<int>());
    // Reporting a result raises the flag and ending the game lowers it, ready for the next game.
    EXPECT_EQ(game->IsResultReported(), 1);
    game->EndGame(0);
    EXPECT_EQ(game->IsResultReported(), 0);
}

TEST_F(ArcadeApplicationTest, UnlocksWriteTheStationsFile)
{
    StartPlatform();
    game->SetApplication(app);
    // The pack defines achievements 1 and 2, so 7 is refused and 2 is accepted.
    EXPECT_EQ(game->UnlockAchievement(7), 0);
    EXPECT_EQ(game->UnlockAchievement(2), 1);
    EXPECT_EQ(game->IsAchievementUnlocked(2), 1);
    EXPECT_EQ(game->IsAchievementUnlocked(1), 0);
    // The file is opened while the application is still running, which shows that an unlock is
    // saved at once and not at shutdown. Seeking to the end makes ftell return the file size.
    FILE* f = fopen((userFolder + "/ach.dat").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fseek(f, 0, SEEK_END);
    EXPECT_EQ(ftell(f), 24);
    fclose(f);
}

// Going online with screens that cannot be pushed: the program ends with a
// message and keeps no pointer to the deleted screen.
TEST_F(ArcadeApplicationTest, FailedLobbyPushEndsWithAMessage)
{
    StartPlatform();
    // Any result but 1 counts as failure; 11 is chosen so that the same number can be recognised
    // when StartOnline returns it.
    app->menuInit = 11;
    EXPECT_EQ(app->StartOnline(), 11);
    EXPECT_EQ(app->GetMenuScreen(), nullptr);
    // The login screen had been pushed successfully and stays, unlike the menu.
    EXPECT_NE(app->GetLoginScreen(), nullptr);
    ASSERT_EQ(app->messages.size(), 1u);
    EXPECT_EQ(app->IsQuitRequested(), 1);
    // A lobby event now reaches no screen.
    app->OnLobbyStatus(app->GetSession(), 0);
    // These calls have no expectation: they pass by returning without touching the deleted menu
    // screen.
    app->OnFindOpponentReply(app->GetSession(), 1, 60, 0);
}

TEST_F(ArcadeApplicationTest, SessionEventsReachTheMenuAndTheGame)
{
    StartPlatform();
    ASSERT_EQ(app->StartOnline(), 1);
    ASSERT_NE(app->GetMenuScreen(), nullptr);
    CVorlNetworkSession* s = app->GetSession();
    log.clear();
    // Behind the title, the menu screen gets no status; the flags still change.
    app->OnLobbyStatus(s, 1);
    EXPECT_EQ(app->lobbyConnected, 1);
    EXPECT_TRUE(log.empty());
    // Status events go to the menu only while it is the front screen, so it is brought forward
    // before the next calls.
    app->ActivateState(app->GetMenuScreen());
    app->OnLobbyStatus(s, 0);
    // 0x100 is logged in decimal, as "menu game 256".
    app->OnGameStatus(s, 0x100);
    EXPECT_EQ(app->gameLinkUp, 1);
    game->ReportResult(CTarrowArray<int>(), CTarrowArray<int>());
    app->OnGameStatus(s, 0);
    // The game-id filter: only replies for this game.
    app->OnFindOpponentReply(s, 3, 61, 0);
    app->OnFindOpponentReply(s, 3, 60, 1);
    app->OnGameReady(s, 5, 1);
    app->OnPlayerLeft(s, 9);
    // The player's own departure is not passed to the game; the expected log has a line for player
    // 9 alone.
    app->OnPlayerLeft(s, game->GetOwnPlayerId());
    app->OnGameData(s, "\x01\x02", 2);
    // The order is part of the check: the game hears of a lost lobby or link before the menu does,
    // and the menu is closed down before the game starts.
    EXPECT_EQ(log, (std::vector<std::string>{ "game lobby lost 0", "menu lobby 0", "menu game 256",
                                               "game link lost 1", "menu game 0", "menu find 3 60 1",
                                               "menu lobby open 0", "game lobby hidden", "menu hide dialogs",
                                               "menu end wait", "game started 1", "game player left 9", "game data 2" }));
}

TEST_F(ArcadeApplicationTest, AdvertsAreGated)
{
    EXPECT_EQ(app->AcceptsAdverts(), 1);
    app->gameLinkUp = 1;
    EXPECT_EQ(app->AcceptsAdverts(), 0);
    // The link flag is lowered again so that the full version alone has to stop the adverts.
    app->gameLinkUp = 0;
    game->fullVersion = 1;
    EXPECT_EQ(app->AcceptsAdverts(), 0);
}

// Once started, a freed 2048 x 2048 pixel buffer does not raise the
// allocator's mapping threshold: the next buffer of a megabyte is still
// mapped on its own and goes back to the system when freed.
TEST_F(ArcadeApplicationTest, PixelBuffersStayMappedAfterLargerOnesWereFreed)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator has no mapping threshold";
#endif
    // 2048 * 2048 * 4 is 16 MB. By default glibc raises its mapping threshold when such a mapped
    // block is freed, after which a megabyte would come from the heap.
    free(malloc((size_t)TARROW_PICTURE_MAX_PIXELS * 4));
    // hblks counts the blocks mapped on their own, so exactly one more after the next malloc shows
    // that the 512 * 512 * 4 bytes were mapped. The baseline must be taken after the large block
    // is freed.
    const size_t before = mallinfo2().hblks;
    void* pixels = malloc(512 * 512 * 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(mallinfo2().hblks - before, 1u) << "a megabyte of pixels stayed on the heap";
    free(pixels);
}

TEST_F(ArcadeApplicationTest, ToastRebuiltOnResizeKeepsItsMessage)
{
    StartPlatform();
    app->ShowToast(nullptr, CTarrowString("Welcome back"), 6.0f);
    CVorlToastNotification* toast = (CVorlToastNotification*)app->GetScreens().GetToast();
    ASSERT_NE(toast->root, nullptr);
    toast->Update(1.0f);
    // Resizing rebuilds the widgets, so the text widget has to be looked up again afterwards. The
    // message and the time already shown must carry over.
    toast->OnResize(800, 480);
    CWidget* text = toast->root->FindChild(CTarrowString("toast-text"), -1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Chars(((CTextWidget*)text)->GetText()), "Welcome back");
    EXPECT_EQ(toast->CapturesInput(), 1);
    // The box is 0.2 * 480 = 96 pixels high, so the expected top is 384.
    EXPECT_EQ(toast->FindImage("toast-box")->GetRect()->top, 480 - 96);
}

}  // namespace

namespace {

// Records its release and its deletion separately, so a test can check that Release comes first.
class LogAdvert : public CVorlNotification {
public:
    ~LogAdvert() override { Log("advert deleted"); }
    void Release() override { Log("advert release"); }
};

TEST_F(ArcadeApplicationTest, FrameCounterWrapsWithoutRepeatingStartUp)
{
    StartPlatform();
    // Puts the counter just past 0x0FFFFFFF. It must go on at 100 and not near 0, because the
    // first frames do the start-up work and would build the screens a second time.
    app->frameCounter = 0x0FFFFFFFu + 1;
    app->Frame(0.016f);
    EXPECT_EQ(app->GetFrameCount(), 100u);
    EXPECT_EQ(app->GetScreens().GetStateCount(), 2);
    app->Frame(0.016f);
    EXPECT_EQ(app->GetFrameCount(), 101u);
    EXPECT_EQ(app->GetScreens().GetStateCount(), 2);
}

TEST_F(ArcadeApplicationTest, RestoredContextDrawsTheSplashThenReloadsThenRunsOn)
{
    StartPlatform();
    // Eight steps of 0.25 s are 2 s at most, not enough to finish the intro, so the casts of the
    // front state below are valid.
    for (int i = 0; i < 8; i++) app->Frame(0.25f);   // into the intro
    ASSERT_EQ(app->RestoreContext(), 1);
    app->Frame(0.25f);
    EXPECT_EQ(Pixel(800 - 28, 480 - 28), 0xE89A20u);
    EXPECT_EQ(Pixel(400, 240), 0x000000u);
    // Read after the splash frame, so the next comparison covers the reload frame alone.
    const float before = ((CVorlIntroState*)app->GetScreens().GetFront())->elapsed;
    app->Frame(0.25f);   // reload only: the intro does not advance
    EXPECT_FLOAT_EQ(((CVorlIntroState*)app->GetScreens().GetFront())->elapsed, before);
    app->Frame(0.25f);
    EXPECT_FLOAT_EQ(((CVorlIntroState*)app->GetScreens().GetFront())->elapsed, before + 0.25f);
}

TEST_F(ArcadeApplicationTest, LosingFocusDropsTheAdvertAndPausesSound)
{
    StartPlatform();
    app->GetScreens().SetAdvert(new LogAdvert());
    // Cleared after start-up so that only the lines caused by losing focus remain.
    log.clear();
    app->SetActive(0);
    EXPECT_EQ(log, (std::vector<std::string>{ "advert release", "advert deleted" }));
    EXPECT_EQ(app->GetScreens().GetAdvert(), nullptr);
    if (app->GetSoundEngine()) EXPECT_EQ(app->GetSoundEngine()->IsPaused(), 1);
    app->SetActive(1);
    if (app->GetSoundEngine()) EXPECT_EQ(app->GetSoundEngine()->IsPaused(), 0);
}

TEST_F(ArcadeApplicationTest, ReloginMakesANewSessionAndBringsTheLoginForward)
{
    StartPlatform();
    ASSERT_EQ(app->StartOnline(), 1);
    app->ActivateState(app->GetMenuScreen());
    // The menu is in front at this point. What follows must be the re-login request to the login
    // screen and then its activation, in that order.
    log.clear();
    app->Relogin();
    EXPECT_NE(app->GetSession(), nullptr);
    EXPECT_EQ(app->loggingOut, 0);
    app->Frame(0.016f);
    EXPECT_EQ(app->GetScreens().GetFront(), (IVorlState*)app->GetLoginScreen());
    EXPECT_EQ(log, (std::vector<std::string>{ "login relogin 1", "login activate" }));
}

TEST_F(ArcadeApplicationTest, WithoutLoginAndLobbyScreensTheProgramEndsAfterTheTitle)
{
    app->withScreens = false;
    StartPlatform();
    // The title goes online, finishes, and the empty stack ends the program.
    EXPECT_GT(RunUntil(0.25f, [&] { return app->GetScreens().GetStateCount() == 0; }, 100), 0);
    EXPECT_EQ(app->IsQuitRequested(), 1);
    // The application has already shut itself down here, yet TearDown still calls Close, so
    // closing again must be harmless.
    EXPECT_EQ(app->GetSession(), nullptr);   // torn down
    EXPECT_EQ(app->GetSettings(), nullptr);
}

}  // namespace

namespace {

TEST_F(ArcadeApplicationTest, TitleResizeFindsTheLandscapeBackgroundByItsName)
{
    StartPlatform();
    // Index 0 is the front state, so index 1 is the title behind the intro.
    CVorlTitleState* title = (CVorlTitleState*)app->GetScreens().GetState(1);
    app->ActivateState(title);
    ASSERT_NE(title->background, nullptr);
    title->OnResize(800, 480);
    EXPECT_NE(title->background, nullptr);
    // A square screen takes the landscape picture too; only a height greater than the width asks
    // for the portrait one.
    title->OnResize(800, 800);
    EXPECT_NE(title->background, nullptr);
    // The pack has no portrait background.
    title->OnResize(480, 800);
    EXPECT_EQ(title->background, nullptr);
    // Deactivated early, the title goes online once.
    app->ActivateState(app->GetScreens().GetState(1));
    CVorlNetworkSession* session = app->GetSession();
    ASSERT_NE(session, nullptr);
    app->ActivateState(title);
    title->Draw();
    app->ActivateState(app->GetScreens().GetState(1));
    // The same session pointer after a second deactivation shows that onlineStarted kept the title
    // from starting again.
    EXPECT_EQ(app->GetSession(), session);
    EXPECT_EQ(title->onlineStarted, 1);
}

}  // namespace

namespace {

// Screens leaving the stack by themselves are forgotten: later events reach
// neither them nor the game that the lobby menu screen deleted.
TEST_F(ArcadeApplicationTest, FinishedLoginAndLobbyScreensAreForgotten)
{
    StartPlatform();
    ASSERT_EQ(app->StartOnline(), 1);
    app->GetLoginScreen()->RequestFinish();
    app->GetMenuScreen()->RequestFinish();
    // One frame is enough to remove both finished screens, although neither has to be in front.
    // The menu's Exit deletes the game here, so the fixture's game pointer is dead from now on.
    app->Frame(0.016f);
    EXPECT_EQ(app->GetLoginScreen(), nullptr);
    EXPECT_EQ(app->GetMenuScreen(), nullptr);
    EXPECT_EQ(app->GetGameState(), nullptr);
    CVorlNetworkSession* s = app->GetSession();
    log.clear();
    app->OnLobbyStatus(s, 0);
    app->OnGameData(s, "\x01\x02", 2);
    app->OnGameReady(s, 1, 1);
    app->OnFindOpponentReply(s, 1, 60, 1);
    // With no login screen left, a re-login has nobody to arm, and the log stays empty.
    app->Relogin();
    EXPECT_TRUE(log.empty());
}

}  // namespace

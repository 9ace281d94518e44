// The login screen on the shipped packs under Xvfb against the local platform
// server: registration to page 10 and the login that follows, the lobby
// coming to the front, the sealed remembered login and the automatic login
// of the next start, failures with their texts, the Back key, the about
// menu, resizes keeping the typed texts, and the "*****" stand-in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "LocalServerApp.h"
#include "TestGameState.h"
#include "VorlServerFixture.h"
#include "client/IVorlMenuScreen.h"
#include "client/VorlArcadeApplication.h"
#include "client/VorlLoginState.h"
#include "client/VorlSecretSeal.h"
#include "client/VorlSettings.h"
#include "client/VorlSimpleNotification.h"
#include "core/TarrowRunnable.h"
#include "net/VorlNetConnection.h"
#include "support/TestAlsa.h"
#include "support/TestDeviceBus.h"
#include "support/TestDisplay.h"
#include "support/TestGLContext.h"
#include "support/TestWait.h"
#include "ui/TextWidget.h"
#include "ui/WebButton.h"

#include <X11/keysym.h>

namespace {

std::string Chars(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

class LobbyStandIn : public IVorlMenuScreen {
public:
    explicit LobbyStandIn(IVorlGameState* g) : game(g) {}
    TarrowResult Init(CVorlApplication*) override { return 1; }
    void Exit() override { delete game; }
    int Activate() override { activations++; return 1; }
    void Deactivate() override {}
    int Update(float) override { return 1; }
    void Draw() override {}
    void OnLobbyStatus(int) override {}
    void OnGameStatus(int) override {}
    void OnFindOpponentReply(int, int, int) override {}
    void ShowRelation(int, int, int, const CTarrowString&, const CTarrowString&) override {}
    void ShowHistoryEntry(int, const CVorlHistoryEntry*) override {}
    void OnChallengeReceived(int, const CTarrowString&, const CTarrowString&) override {}
    void OnChallengeAnswer(int, const CTarrowString&, const CTarrowString&, int) override {}
    void SetLobbyOpen(int) override {}
    void HideDialogs() override {}
    void EndWaitForMatch() override {}
    void RefreshProfileList() override {}
    IVorlGameState* game;
    int activations = 0;
};

class LoginApp : public LocalServerApp {
public:
    IVorlMenuScreen* CreateMenuScreen() override { return lobby = new LobbyStandIn(game); }
    LobbyStandIn* lobby = nullptr;
};

class LoginScreen : public VorlServerFixture {
protected:
    void SetUp() override
    {
        VorlServerFixture::SetUp();
        Start();
        ASSERT_FALSE(TestDisplay::Start().empty());
        TestAlsa::UseNull();
        // The device's bus connection is made once per process: the stand-in runs for every test.
        static const bool bus = TestDeviceBus::StartService();
        ASSERT_TRUE(bus) << "no private bus or stand-in service";
        title = "TarrowLoginTest" + std::to_string(getpid());
        Launch();
        CTarrowString path;
        app->GetUserDataPath(path, CTarrowString("stats.dat"));
        statsPath = Chars(path);
        userFolder = statsPath.substr(0, statsPath.rfind('/'));
    }
    void TearDown() override
    {
        Close();
        unlink(statsPath.c_str());
        unlink((userFolder + "/ach.dat").c_str());
        unlink((userFolder + "/login.key").c_str());
        rmdir(userFolder.c_str());
        VorlServerFixture::TearDown();
    }
    // A new run of the program, up to the login screen in front.
    void Launch()
    {
        TestGameState* game = new TestGameState();
        game->name = title;
        app = new LoginApp();
        ASSERT_EQ(app->Open(server->GetLobbyPort(), game), 1);
        TestGLContext::PinDriver();
        ASSERT_GE(RunFrames([&] { return app->login && Front() == app->login; }, 0.25f, 100), 0)
            << "the login screen never came to the front";
        login = app->login;
    }
    void Close()
    {
        if (!app) return;
        app->Close();
        delete app;
        app = nullptr;
        login = nullptr;
    }
    IVorlState* Front() { return app->GetScreens().GetFront(); }
    // Frames of the step until done() holds, at most limit of them: for what
    // the client's own frame time decides. The number of frames, or -1.
    int RunFrames(const std::function<bool()>& done, float step, int limit)
    {
        for (int i = 0; i < limit; i++) {
            if (done()) return i;
            app->Frame(step);
            // Whatever the server still sends comes over loopback between frames.
            usleep(2000);
        }
        return -1;
    }
    // Frames until done() holds, for what the server's replies decide: against
    // a real-time deadline, in frames that move no frame time, so that the
    // client's time-outs and relogin timer see only the time the test gives
    // them however long the replies take.
    bool RunUntil(const std::function<bool()>& done)
    {
        return TestWait::Until(done, [&] {
            app->Frame(0.0f);
            usleep(1000);
        });
    }
    // Ends the test client's link and waits until the server has taken in
    // that it left, so that the account is free for the next login.
    void Leave(std::unique_ptr<VorlTestClient>& client)
    {
        const std::string address = client->GetLocalAddress();
        client.reset();
        ASSERT_TRUE(server->WaitForLog(" " + address + " closed: ")) << address;
    }
    CWidget* Find(const char* name)
    {
        CWidget* page = login->GetCurrentPage();
        return page ? page->FindChild(CTarrowString(name), -1) : nullptr;
    }
    // A tap on the middle of the widget of the current page, through the application.
    void Tap(const char* name)
    {
        CWidget* w = Find(name);
        ASSERT_NE(w, nullptr) << name;
        CWidget* root = login->GetCurrentPage();
        int x = 0, y = 0;
        root->ConvertFrom(w, &x, &y);
        x += root->GetRect()->left + w->GetWidth() / 2;
        y += root->GetRect()->top + w->GetHeight() / 2;
        app->OnPointerMove(0, x, y);
        app->OnPointerDown(0, x, y);
        app->OnPointerUp(0, x, y);
        app->Frame(0.016f);
    }
    void Type(const char* field, const std::string& text)
    {
        Tap(field);
        for (unsigned char c : text) app->OnChar(c);
        app->Frame(0.016f);
    }
    std::string FieldText(const char* name)
    {
        CWidget* w = Find(name);
        return w ? Chars(((CTextWidget*)w)->GetText()) : "(missing)";
    }
    std::string Modal()
    {
        if (app->GetScreens().GetModalCount() == 0) return "";
        CVorlSimpleNotification* box = (CVorlSimpleNotification*)app->GetScreens().GetModal(0);
        return Chars(box->text);
    }
    void DismissModals()
    {
        while (app->GetScreens().GetModalCount() > 0) {
            app->GetScreens().GetModal(0)->Close();
            app->Frame(0.016f);
        }
    }
    int Page() { return login->GetPageIndex(); }
    // Page 0 to page 10 through the three registration pages.
    void RegisterAccount(const std::string& name, const std::string& password)
    {
        ASSERT_EQ(Page(), CVorlLoginState::PAGE_START);
        Tap("create-account");
        ASSERT_EQ(Page(), CVorlLoginState::PAGE_EMAIL);
        Type("email-textbox", name + "@example.com");
        Tap("register");
        EXPECT_EQ(Modal(), "You have to agree to the Vorl Arcade Terms of Use.");
        DismissModals();
        Tap("agree");
        Tap("register");
        ASSERT_TRUE(RunUntil([&] { return Page() == CVorlLoginState::PAGE_ACCOUNT; })) << Modal();
        Type("username-textbox", name);
        Type("password-textbox", "abc");
        Tap("finish");
        EXPECT_EQ(Modal(), "The username and password can only consist of the following (4-15) characters: "
                           "a-z, A-Z, 0-9, _ -");
        DismissModals();
        ((CTextWidget*)Find("password-textbox"))->SetText(CTarrowString());
        Type("password-textbox", password);
        ASSERT_EQ(FieldText("password-textbox"), password);
        Tap("finish");
        ASSERT_TRUE(RunUntil([&] { return Page() == CVorlLoginState::PAGE_DONE; })) << Modal();
    }

    std::string title, statsPath, userFolder;
    LoginApp* app = nullptr;
    CVorlLoginState* login = nullptr;
};

TEST_F(LoginScreen, RegistrationThenLoginBringsTheLobbyAndTheNextStartLogsInWithTheSealedDigest)
{
    RegisterAccount("newplayer1", "secret-pw1");
    Tap("finish");
    ASSERT_EQ(Page(), CVorlLoginState::PAGE_LOGIN);
    EXPECT_EQ(FieldText("username-textbox"), "newplayer1");
    EXPECT_EQ(FieldText("password-textbox"), "secret-pw1");
    Tap("remember");
    ASSERT_TRUE(login->rememberTick->IsVisible());
    Tap("login");
    EXPECT_EQ(Page(), CVorlLoginState::PAGE_LOGGING_IN);
    ASSERT_TRUE(RunUntil([&] { return Front() == (IVorlState*)app->lobby; })) << Modal();
    EXPECT_EQ(app->lobby->activations, 1);
    EXPECT_EQ(Chars(app->GetSession()->GetOwnName()), "newplayer1");

    // The store holds the name and the sealed digest only.
    CVorlSettings* settings = app->GetSettings();
    const CTarrowString stored = settings->GetString(CTarrowString("__Vorl_Password"), CTarrowString());
    EXPECT_TRUE(CVorlSecretSeal::IsSealed(stored)) << Chars(stored);
    EXPECT_EQ(settings->GetInt(CTarrowString("__Vorl_TimesLoggedIn"), 0), 1);
    const std::string file = VorlTestReadFile(statsPath);
    std::string narrow;
    for (char c : file)
        if (c) narrow.push_back(c);
    EXPECT_EQ(narrow.find(Chars(login->digest)), std::string::npos) << "the digest is in stats.dat in the clear";
    EXPECT_NE(narrow.find("vs1:"), std::string::npos);

    // The next start: page 2 at once, the login on the second update, the lobby.
    Close();
    Launch();
    EXPECT_EQ(Page(), CVorlLoginState::PAGE_LOGGING_IN);
    EXPECT_EQ(Chars(login->passwordField->GetText()), "*****");
    ASSERT_TRUE(RunUntil([&] { return Front() == (IVorlState*)app->lobby; })) << Modal();
    EXPECT_EQ(Chars(app->GetSession()->GetOwnName()), "newplayer1");
    EXPECT_EQ(app->GetSettings()->GetInt(CTarrowString("__Vorl_TimesLoggedIn"), 0), 2);
}

TEST_F(LoginScreen, FailuresShowTheirTextsAndTheStandInIsNotAnotherUsersPassword)
{
    RegisterAccount("alice01", "alicepass");
    Tap("finish");
    Tap("remember");
    Tap("login");
    ASSERT_TRUE(RunUntil([&] { return Front() == (IVorlState*)app->lobby; })) << Modal();
    Close();

    // The next start logs alice in by itself; Back stops it on page 0.
    Launch();
    ASSERT_EQ(Page(), CVorlLoginState::PAGE_LOGGING_IN);
    app->OnKeyDown(XK_Escape);
    app->Frame(0.016f);
    RunFrames([&] { return false; }, 0.05f, 10);
    EXPECT_EQ(Page(), CVorlLoginState::PAGE_START);
    EXPECT_NE(Front(), (IVorlState*)app->lobby);

    // Another user behind alice's "*****": her digest is not sent for him.
    const std::string aliceDigest = Chars(login->digest);
    ASSERT_EQ(aliceDigest.size(), 32u);
    Player("bobby02").reset();
    Tap("login-vorl");
    ASSERT_EQ(Page(), CVorlLoginState::PAGE_LOGIN);
    ASSERT_EQ(FieldText("password-textbox"), "*****");
    login->usernameField->SetText(CTarrowString("bobby02"));
    Tap("login");
    ASSERT_TRUE(RunUntil([&] { return Page() == CVorlLoginState::PAGE_FAILED; }));
    EXPECT_EQ(Chars(((CTextWidget*)Find("error-text"))->GetDisplayText()),
              "Please check your player name and password.");
    EXPECT_NE(Front(), (IVorlState*)app->lobby);
    EXPECT_EQ(Chars(login->digestUser), "bobby02");
    EXPECT_NE(Chars(login->digest), aliceDigest) << "alice's password equivalent was sent as bobby02";
    EXPECT_EQ(Chars(login->digest).size(), 32u);
    // A player that does not exist (empty salt) and a wrong password for alice.
    const char* const failing[][2] = { { "mallory1", "whatever" }, { "alice01", "wrongpass" } };
    for (const auto& attempt : failing) {
        Tap("back");
        ASSERT_EQ(Page(), CVorlLoginState::PAGE_LOGIN);
        login->usernameField->SetText(CTarrowString(attempt[0]));
        login->passwordField->SetText(CTarrowString(attempt[1]));
        Tap("login");
        ASSERT_TRUE(RunUntil([&] { return Page() == CVorlLoginState::PAGE_FAILED; })) << attempt[0];
        EXPECT_EQ(Chars(((CTextWidget*)Find("error-text"))->GetDisplayText()),
                  "Please check your player name and password.") << attempt[0];
    }

    // The stand-in over alice's own name still logs her in.
    Tap("back");
    login->usernameField->SetText(CTarrowString("alice01"));
    login->passwordField->SetText(CTarrowString("*****"));
    login->digest = CTarrowString();
    CVorlSettings* settings = app->GetSettings();
    CTarrowString name;
    CVorlRememberedLogin reader;
    CTarrowString key;
    app->GetUserDataPath(key, CTarrowString("login.key"));
    reader.SetKeyFile(key);
    reader.Read(settings, name, login->digest);
    login->digestUser = name;
    ASSERT_EQ(Chars(name), "alice01");
    Tap("login");
    ASSERT_TRUE(RunUntil([&] { return Front() == (IVorlState*)app->lobby; })) << Modal();
}

TEST_F(LoginScreen, LocalChecksRefusedTextCancelAboutMenuAndResize)
{
    Tap("login-vorl");
    ASSERT_EQ(Page(), CVorlLoginState::PAGE_LOGIN);
    Type("username-textbox", "abc");
    Type("password-textbox", "pw");
    Tap("login");
    EXPECT_EQ(Modal(), "Invalid username or password.");
    DismissModals();
    EXPECT_EQ(Page(), CVorlLoginState::PAGE_LOGIN);

    // A character above U+00FF is refused where it is typed, with a message.
    Tap("username-textbox");
    app->OnChar(0x20AC);
    app->Frame(0.016f);
    EXPECT_EQ(FieldText("username-textbox"), "abc");
    EXPECT_NE(Modal(), "");
    DismissModals();

    // A cancelled login is neither remembered nor welcomed, even when the
    // reply was already on its way.
    Type("username-textbox", "d");
    Tap("remember");
    login->OnLoggedIn(app->GetSession(), 5, CTarrowString("abcd"), CTarrowString(), CTarrowString(),
                      CTarrowString(), 0);
    EXPECT_EQ(login->loggedIn, 1);
    login->loggedIn = 0;
    login->rememberedUser = CTarrowString();
    login->loginCancelled = 1;
    app->GetSettings()->GetOrAddEntry(CTarrowString("__Vorl_Username"))->SetString(CTarrowString());
    const int times = app->GetSettings()->GetInt(CTarrowString("__Vorl_TimesLoggedIn"), 0);
    login->OnLoggedIn(app->GetSession(), 5, CTarrowString("abcd"), CTarrowString(), CTarrowString(),
                      CTarrowString(), 0);
    EXPECT_EQ(login->loggedIn, 0);
    EXPECT_EQ(Chars(app->GetSettings()->GetString(CTarrowString("__Vorl_Username"), CTarrowString())), "");
    EXPECT_EQ(app->GetSettings()->GetInt(CTarrowString("__Vorl_TimesLoggedIn"), 0), times);
    login->loginCancelled = 0;

    // About from the login form and from the about page returns to the form.
    Tap("about-button");
    ASSERT_EQ(Page(), CVorlLoginState::PAGE_ABOUT_MENU);
    Tap("aboutbox");
    ASSERT_EQ(Page(), CVorlLoginState::PAGE_ABOUT);
    EXPECT_EQ(FieldText("app-info"), title + " 1.16");
    Tap("about-button");
    Tap("close");
    EXPECT_EQ(Page(), CVorlLoginState::PAGE_LOGIN);
    // The menu bar sits on the bottom edge.
    CWidget* menu = Find("kl-button-menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetRect()->bottom, 480);

    // A resize keeps the page and the typed texts; an empty password stays empty.
    login->passwordField->SetText(CTarrowString());
    app->OnResize(480, 800);
    EXPECT_EQ(Page(), CVorlLoginState::PAGE_LOGIN);
    EXPECT_EQ(FieldText("username-textbox"), "abcd");
    EXPECT_EQ(FieldText("password-textbox"), "");
    app->OnResize(800, 480);
    ASSERT_NE(login->background, nullptr);

    // Registration, page 9: both fields survive a resize.
    app->OnKeyDown(XK_Escape);
    ASSERT_EQ(Page(), CVorlLoginState::PAGE_START);
    login->SetPageByIndex(CVorlLoginState::PAGE_ACCOUNT);
    Type("username-textbox", "someone");
    Type("password-textbox", "secret1");
    app->OnResize(800, 480);
    EXPECT_EQ(Page(), CVorlLoginState::PAGE_ACCOUNT);
    EXPECT_EQ(FieldText("username-textbox"), "someone");
    EXPECT_EQ(FieldText("password-textbox"), "secret1");

    // Back on page 0 quits.
    login->SetPageByIndex(CVorlLoginState::PAGE_START);
    app->OnKeyDown(XK_Escape);
    EXPECT_TRUE(app->IsQuitRequested());
}

TEST_F(LoginScreen, RegistrationStaysAliveAfterAFailedConnectionAndRefusesAReservedAddress)
{
    RegisterAccount("bobby01", "bobbypass");
    Tap("finish");
    app->OnKeyDown(XK_Escape);
    ASSERT_EQ(Page(), CVorlLoginState::PAGE_START);

    // No server: the check gives the network message and can be asked again.
    const int port = app->port;
    login->SetServer(CTarrowString("127.0.0.1"), 1);
    Tap("create-account");
    Type("email-textbox", "bobby01@example.com");
    Tap("agree");
    Tap("register");
    EXPECT_EQ(Modal(), "Network error, could not connect to server. Please check your internet connection settings.");
    DismissModals();
    EXPECT_EQ(login->emailCheckPending, 0);
    login->SetServer(CTarrowString("127.0.0.1"), port);
    Tap("register");
    ASSERT_TRUE(RunUntil([&] { return Modal() != ""; }));
    EXPECT_EQ(Modal(), "This e-mail is already reserved");
    EXPECT_EQ(Page(), CVorlLoginState::PAGE_EMAIL);
    EXPECT_TRUE(Find("email-textbox")->IsEnabled());
}

// A server that takes the hello and never answers the e-mail check, or the
// registration: the ask ends after the 40 s of frames a login waits, with the
// network message, and can be made again; before, "register" or "finish" did
// nothing until the screen was shown anew.
struct UnansweredAsk {
    const char* what;
    const char* script;
    int unanswered;   // the message number that gets no reply
};

void PrintTo(const UnansweredAsk& a, std::ostream* os) { *os << a.what; }

class LoginScreenUnanswered : public LoginScreen, public ::testing::WithParamInterface<UnansweredAsk> {};

TEST_P(LoginScreenUnanswered, TheAskEndsAfterTheLoginsWaitAndCanBeMadeAgain)
{
    const UnansweredAsk& c = GetParam();
    const std::string scripted = folder + "/scripted";
    mkdir(scripted.c_str(), 0700);
    FILE* f = fopen((scripted + "/script.txt").c_str(), "w");
    ASSERT_TRUE(f);
    fputs(c.script, f);
    fclose(f);
    VorlTestServer silent(scripted);
    ASSERT_TRUE(silent.Start({ "--script", scripted + "/script.txt", "--script-timeout", "600", "--no-computer" })) << silent.ReadLog();
    login->SetServer(CTarrowString("127.0.0.1"), silent.GetLobbyPort());
    Tap("create-account");
    Type("email-textbox", "quiet01@example.com");
    Tap("agree");
    Tap("register");
    const bool registration = c.unanswered == 3;
    if (registration) {
        ASSERT_TRUE(RunUntil([&] { return Page() == CVorlLoginState::PAGE_ACCOUNT; })) << Modal();
        Type("username-textbox", "quiet01");
        Type("password-textbox", "quietpass");
        Tap("finish");
    }
    const std::string got = "got message " + std::to_string(c.unanswered);
    ASSERT_TRUE(RunUntil([&] { return silent.ReadLog().find(got) != std::string::npos; })) << silent.ReadLog();
    // Well within the wait the ask still holds: asking again does nothing.
    EXPECT_LT(RunFrames([&] { return Modal() != ""; }, 0.5f, 60), 0);
    Tap(registration ? "finish" : "register");
    const int frames = RunFrames([&] { return Modal() != ""; }, 0.5f, 40);
    ASSERT_GE(frames, 0) << "the ask waits for good";
    EXPECT_GE(frames, 15);   // 40 s in all
    EXPECT_EQ(Modal(), "Network error, could not connect to server. Please check your internet connection settings.");
    DismissModals();
    EXPECT_EQ(login->emailCheckPending, 0);
    EXPECT_EQ(login->registrationPending, 0);
    EXPECT_EQ(Page(), registration ? CVorlLoginState::PAGE_ACCOUNT : CVorlLoginState::PAGE_EMAIL);
    for (const char* field : { "email-textbox", "username-textbox", "password-textbox" }) {
        if (CWidget* w = Find(field)) {
            EXPECT_TRUE(w->IsEnabled()) << field;
        }
    }
    // Asked again, it is sent again.
    Tap(registration ? "finish" : "register");
    ASSERT_TRUE(RunUntil([&] { return silent.ReadLog().find(got) != silent.ReadLog().rfind(got); }))
        << silent.ReadLog();
}

INSTANTIATE_TEST_SUITE_P(
    Asks, LoginScreenUnanswered,
    ::testing::Values(
        UnansweredAsk{ "emailcheck", "expect 0\nsend 2 s0=\"silent\" i1=0 s2=\"\" i3=0\nexpect 82\n", 82 },
        UnansweredAsk{ "registration",
                       "expect 0\nsend 2 s0=\"silent\" i1=0 s2=\"\" i3=0\nexpect 82\nsend 83 i0=1 s1=\"salt\"\n"
                       "expect 3\nexpect 3\n",
                       3 }),
    [](const ::testing::TestParamInfo<UnansweredAsk>& info) { return std::string(info.param.what); });

}

namespace {

TEST_F(LoginScreen, AlreadyLoggedInTheLoggingInTextAndReloginEvery15Seconds)
{
    // The logging-in text, one change every 0.5 s, starting with "Logging in".
    login->SetPageByIndex(CVorlLoginState::PAGE_LOGGING_IN);
    std::vector<std::string> shown;
    for (int i = 0; i < 10; i++) {
        app->Frame(0.25f);
        const std::string t = FieldText("Logging in ...");
        if (shown.empty() || shown.back() != t) shown.push_back(t);
    }
    const std::vector<std::string> expected = { "", "Logging in", "Logging in .", "Logging in ..",
                                                "Logging in ...", "Logging in" };
    EXPECT_EQ(shown, expected);
    login->SetPageByIndex(CVorlLoginState::PAGE_START);

    // A player logged in elsewhere gets the server's -7 text.
    std::unique_ptr<VorlTestClient> other = Player("dave01");
    Tap("login-vorl");
    Type("username-textbox", "dave01");
    Type("password-textbox", "pw-dave01");
    Tap("login");
    ASSERT_TRUE(RunUntil([&] { return Page() == CVorlLoginState::PAGE_FAILED; }));
    EXPECT_EQ(Chars(((CTextWidget*)Find("error-text"))->GetDisplayText()), "You are already logged in.");
    Leave(other);
    Tap("back");
    Tap("login");
    ASSERT_TRUE(RunUntil([&] { return Front() == (IVorlState*)app->lobby; })) << Modal();

    // A re-login while the other client holds the account fails, then comes
    // again every 15 s and succeeds once the account is free.
    app->Relogin();
    other = Player("dave01", false);
    ASSERT_TRUE(RunUntil([&] { return Front() == (IVorlState*)login && Page() == CVorlLoginState::PAGE_FAILED; }));
    EXPECT_EQ(login->IsReloginArmed(), 1);
    int frames = RunFrames([&] { return Page() == CVorlLoginState::PAGE_LOGGING_IN; }, 0.5f, 40);
    EXPECT_GE(frames, 25);   // about 15 s of 0.5 s frames
    ASSERT_GE(frames, 0);
    ASSERT_TRUE(RunUntil([&] { return Page() == CVorlLoginState::PAGE_FAILED; }));
    Leave(other);
    frames = RunFrames([&] { return Page() == CVorlLoginState::PAGE_LOGGING_IN; }, 0.5f, 40);
    EXPECT_GE(frames, 25);   // the next one 15 s later
    ASSERT_GE(frames, 0);
    ASSERT_TRUE(RunUntil([&] { return Front() == (IVorlState*)app->lobby; })) << Modal();
    EXPECT_EQ(login->IsReloginArmed(), 0);

    // A tap anywhere stops the repetition.
    app->Relogin();
    other = Player("dave01", false);
    ASSERT_TRUE(RunUntil([&] { return Front() == (IVorlState*)login && Page() == CVorlLoginState::PAGE_FAILED; }));
    app->OnPointerDown(0, 5, 5);
    app->OnPointerUp(0, 5, 5);
    Leave(other);
    EXPECT_LT(RunFrames([&] { return Page() != CVorlLoginState::PAGE_FAILED; }, 0.5f, 40), 0);
    EXPECT_EQ(login->IsReloginArmed(), 0);
}

TEST_F(LoginScreen, ALinkLostDuringTheLoginFailsItAndTheNextLoginGoesThrough)
{
    Player("erin01").reset();
    // The server ends the link right after its hello reply, after its salt
    // reply, or inside its login reply; once per run.
    const char* const cuts[][2] = { { "--cut-after", "1" }, { "--cut-after", "2" }, { "--cut-inside", "3" } };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(std::string(cut[0]) + " " + cut[1]);
        Close();
        server->Stop();
        ASSERT_TRUE(server->Start({ cut[0], cut[1] })) << server->ReadLog();
        Launch();
        Tap("login-vorl");
        Type("username-textbox", "erin01");
        Type("password-textbox", "pw-erin01");
        Tap("login");
        // The link's end fails it: no frame time passes, so the 40 s time-out
        // of a sent login cannot.
        ASSERT_TRUE(RunUntil([&] { return Page() == CVorlLoginState::PAGE_FAILED; })) << server->ReadLog();
        EXPECT_EQ(Chars(((CTextWidget*)Find("error-text"))->GetDisplayText()), "Could not log in.");
        EXPECT_NE(Front(), (IVorlState*)app->lobby);
        EXPECT_NE(server->ReadLog().find("(fault option)"), std::string::npos);
        // A request sent into the closing link may also have shown the network error.
        const std::string modal = Modal();
        EXPECT_TRUE(modal.empty() || modal.find("Network error") == 0) << modal;
        DismissModals();
        Tap("back");
        ASSERT_EQ(Page(), CVorlLoginState::PAGE_LOGIN);
        Tap("login");
        ASSERT_TRUE(RunUntil([&] { return Front() == (IVorlState*)app->lobby; })) << Modal();
    }

    // The link ends in the frame after the login reply, when the screen has
    // already asked to hand over to the lobby: the login fails all the same
    // and the lobby does not come up on a dead link.
    app->Relogin();
    ASSERT_TRUE(RunUntil([&] { return Front() == (IVorlState*)login; }));
    login->ArmRelogin(0);
    login->SetPageByIndex(CVorlLoginState::PAGE_LOGIN);
    Tap("login");
    ASSERT_TRUE(RunUntil([&] { return login->loggedIn != 0; })) << Modal();
    ASSERT_EQ(login->IsSuspendRequested(), 1);
    login->OnLobbyStatus(app->GetSession(), 0);
    app->Frame(0.016f);
    EXPECT_EQ(Front(), (IVorlState*)login);
    EXPECT_EQ(Page(), CVorlLoginState::PAGE_FAILED);
}

}

namespace {

TEST_F(LoginScreen, LinksOpenOnThePlatformWebHostWithTheQueryEncoded)
{
    TestDeviceBus::ClearCalls();
    const std::string host = std::string("http://") + CWebButton::GetPlatformWebHost();

    // The forgotten-password link: two ampersands after "forgot", the session's query.
    login->SetPageByIndex(CVorlLoginState::PAGE_FAILED);
    Tap("forgot");
    login->SetPageByIndex(CVorlLoginState::PAGE_EMAIL);
    Tap("terms");
    // An update link from the server opens as it came.
    login->OnUpdateRequired(app->GetSession(), CTarrowString("http://updates.example.org/tribrawl"));
    ASSERT_EQ(Page(), CVorlLoginState::PAGE_UPDATE);
    Tap("update");

    // The stand-in records the calls as it gets them.
    std::vector<std::string> urls;
    TestWait::Until(
        [&] {
            urls.clear();
            for (const TestDeviceBus::Call& c : TestDeviceBus::Calls("load_url"))
                if (!c.args.empty()) urls.push_back(c.args[0]);
            return urls.size() >= 3;
        },
        [] { usleep(10000); });
    ASSERT_EQ(urls.size(), 3u);
    EXPECT_EQ(urls[0], host + "/api/forward.php?link=forgot&" + Chars(app->GetSession()->GetLinkQuery()));
    EXPECT_EQ(urls[0].find("forgot&&game=60&"), host.size() + std::string("/api/forward.php?link=").size());
    EXPECT_EQ(urls[1], host + "/info/terms");
    EXPECT_EQ(urls[2], "http://updates.example.org/tribrawl");
}

}

// The whole program with the local platform server: an account registered
// beforehand, then logged in by typing on the login screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "E2EChecks.h"
#include "support/TestProgramRun.h"
#include "tools/support/VorlTestClient.h"
#include "tools/support/VorlTestServer.h"

namespace {

const int kLimitMs = 40000;

using e2e::B;
using e2e::Count;
using e2e::ExpectCleanExit;
using e2e::G;
using e2e::IsLoginStart;
using e2e::Light;
using e2e::Orange;
using e2e::R;

bool Red(uint32_t c) { return R(c) > 0xa0 && G(c) < 0x70 && B(c) < 0x70; }

// The game's menu: its orange name across the middle, the red Exit button.
bool IsGameMenu(const XScreenshot& s)
{
    return Count(s, 150, 150, 650, 230, Orange) > 2000 && Count(s, 440, 290, 520, 370, Red) > 300;
}

// Light text in the toast, below the menu's buttons.
int ToastText(const XScreenshot& s) { return Count(s, 250, 425, 630, 480, Light); }


class Shots {
public:
    explicit Shots(const std::string& name) : dir(std::string(TARROW_BINARY_DIR) + "/e2e-screens")
    {
        mkdir(dir.c_str(), 0755);
        dir += "/" + name;
        mkdir(dir.c_str(), 0755);
    }
    // A new picture when the display changed; true then.
    bool Take(const TestProgramRun& run, const std::string& tag)
    {
        XScreenshot shot;
        if (!run.Screenshot(shot) || (!all.empty() && all.back().rgb == shot.rgb)) return false;
        shot.Save(dir + "/" + std::to_string(all.size()) + "-" + tag + ".png");
        all.push_back(shot);
        return true;
    }
    std::vector<XScreenshot> all;
    std::string dir;
};

// Polls every 100 ms until done() holds or ms passed.
template <typename F> bool Until(TestProgramRun& run, Shots& shots, const std::string& tag, int ms, F done)
{
    for (int waited = 0; waited < ms; waited += 100) {
        if (shots.Take(run, tag) && done(shots.all.back())) return true;
        if (run.WaitProgram(100) != -1) return false;
    }
    return false;
}


void Type(const TestProgramRun& run, const std::string& text)
{
    for (char c : text) run.Key(std::string(1, c).c_str());
}

}

TEST(ProgramLogin, TypedLoginReachesTheLobbyWithTheWelcome)
{
    // The account, registered beforehand on a server of the test's own.
    const std::string base = std::string(TARROW_BINARY_DIR) + "/e2e-login";
    mkdir(base.c_str(), 0755);
    unlink((base + "/server.db").c_str());
    {
        VorlTestServer server(base);
        ASSERT_TRUE(server.Start());
        VorlTestClient client;
        ASSERT_TRUE(client.Enter(server.GetLobbyPort(), "tester", "secret12", true)) << server.ReadLog();
        client.SendLogout();
        client.Close();
        ASSERT_EQ(0, server.Stop());
    }

    TestProgramRun::Options options;
    options.networkNamespace = true;
    options.server = true;
    options.serverPath = VORL_SERVER_PATH;
    options.serverArgs = {"--db", base + "/server.db"};
    TestProgramRun run(options);
    const std::string why = run.Start();
    if (!why.empty()) GTEST_SKIP() << why;

    Shots shots("login");
    ASSERT_TRUE(Until(run, shots, "start", kLimitMs, IsLoginStart)) << "no login screen\n" << run.ProgramLog();
    run.Click(400, 135);                          // "Log in"
    ASSERT_TRUE(Until(run, shots, "form", 5000, [](const XScreenshot& s) { return !IsLoginStart(s); }));
    run.Click(400, 134);                          // player name
    Type(run, "tester");
    run.Click(400, 216);                          // password
    Type(run, "secret12");
    Until(run, shots, "typed", 500, [](const XScreenshot&) { return false; });
    run.Click(516, 348);                          // "Log in" of the form
    ASSERT_TRUE(Until(run, shots, "lobby", 15000, IsGameMenu)) << "no game menu after the login\n" << run.ProgramLog();
    // The welcome toast slides in over the menu and goes again.
    Until(run, shots, "toast", 10000, [](const XScreenshot& s) { return IsGameMenu(s) && ToastText(s) > 40; });
    Until(run, shots, "lobby", 10000, [](const XScreenshot& s) { return IsGameMenu(s) && ToastText(s) == 0; });
    Until(run, shots, "lobby", 1500, [](const XScreenshot&) { return false; });   // the toast slid out
    int toast = -1, after = -1;
    for (size_t i = 0; i < shots.all.size(); i++) {
        if (!IsGameMenu(shots.all[i])) continue;
        const int text = ToastText(shots.all[i]);
        if (text > 40 && (toast < 0 || text > ToastText(shots.all[(size_t)toast]))) toast = (int)i;
        if (text == 0 && toast >= 0) after = (int)i;
    }
    ASSERT_NE(-1, toast) << "no welcome toast over the game menu";
    EXPECT_NE(-1, after) << "the toast did not go";
    shots.all[(size_t)toast].Save(shots.dir + "/welcome-toast.png");
    if (after >= 0) shots.all[(size_t)after].Save(shots.dir + "/after-login.png");

    // The menu's Exit leaves the lobby for the login screen, whose Quit ends the program.
    run.Click(478, 328);
    ASSERT_TRUE(Until(run, shots, "exit", 10000, IsLoginStart)) << "no login screen after Exit";
    run.Click(95, 438);
    const int status = run.WaitProgram(10000);
    ASSERT_NE(-1, status) << "the program did not end after Quit";
    ExpectCleanExit(status, run.ProgramLog());
    // The server saw the player's session end with the program.
    std::string log;
    for (int waited = 0; waited < 3000; waited += 100) {
        log = run.ServerLog();
        if (log.find("player tester (") != std::string::npos) break;
        usleep(100000);
    }
    EXPECT_NE(std::string::npos, log.find("player tester (")) << log;
}

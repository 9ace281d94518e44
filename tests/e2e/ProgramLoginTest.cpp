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

namespace {

const int kLimitMs = 40000;

using e2e::ExpectCleanExit;
using e2e::IsGameMenu;
using e2e::kWaitMs;
using e2e::LogIn;
using e2e::IsLoginStart;
using e2e::PrepareDatabase;
using e2e::Shots;
using e2e::ToastText;
using e2e::Until;
using e2e::UntilServerLog;



}

TEST(ProgramLogin, TypedLoginReachesTheLobbyWithTheWelcome)
{
    // The account, registered beforehand on a server of the test's own.
    const std::string base = std::string(TARROW_BINARY_DIR) + "/e2e-login";
    std::string failed;
    ASSERT_TRUE(PrepareDatabase(base, {"tester"}, "secret12", 0, failed)) << failed;

    TestProgramRun run(e2e::ServerRun(base));
    const std::string why = run.Start();
    if (!why.empty()) GTEST_SKIP() << why;

    Shots shots("login");
    ASSERT_TRUE(Until(run, shots, "start", kLimitMs, IsLoginStart)) << "no login screen\n" << run.ProgramLog();
    LogIn(run, shots, "tester", "secret12");
    ASSERT_TRUE(Until(run, shots, "lobby", kWaitMs, IsGameMenu)) << "no game menu after the login\n" << run.ProgramLog();
    // The welcome toast slides in over the menu and goes again.
    Until(run, shots, "toast", kWaitMs, [](const XScreenshot& s) { return IsGameMenu(s) && ToastText(s) > 40; });
    Until(run, shots, "lobby", kWaitMs, [](const XScreenshot& s) { return IsGameMenu(s) && ToastText(s) == 0; });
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
    ASSERT_TRUE(Until(run, shots, "exit", kWaitMs, IsLoginStart)) << "no login screen after Exit";
    run.Click(95, 438);
    const int status = run.WaitProgram(kWaitMs);
    ASSERT_NE(-1, status) << "the program did not end after Quit";
    ExpectCleanExit(status, run.ProgramLog());
    // The server saw the player's session end with the program.
    EXPECT_TRUE(UntilServerLog(run, "player tester (")) << run.ServerLog();
}

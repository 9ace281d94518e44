// The scripted match of tools/run.sh: tarrow-drive plays the whole program
// against the server's computer opponent, registering its account through
// the registration pages, and ends it through Exit and Quit.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "E2EChecks.h"
#include "support/TestProgramRun.h"

namespace {

#ifdef __SANITIZE_ADDRESS__
const char* const kSlow = "2";
#else
const char* const kSlow = "1";
#endif

// Runs a command; its output, and its exit status in status.
std::string Output(const std::string& command, int& status)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) { status = -1; return out; }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    status = pclose(p);
    return out;
}

}

TEST(ProgramDrive, ScriptedMatchAgainstTheComputer)
{
    const std::string base = std::string(TARROW_BINARY_DIR) + "/e2e-drive";
    mkdir(base.c_str(), 0755);
    unlink((base + "/server.db").c_str());
    // A quick computer opponent; its seed gives a short match against the driver's hands (five rounds
    // when written), and any other match is as good, only longer.
    std::vector<std::string> arguments = e2e::kQuickComputer;
    arguments.insert(arguments.end(), {"--seed", "3"});
    TestProgramRun run(e2e::ServerRun(base, arguments));
    const std::string why = run.Start();
    if (!why.empty()) GTEST_SKIP() << why;

    e2e::Shots shots("drive");
    ASSERT_EQ(0, system(("rm -f " + shots.dir + "/*.png").c_str()));   // the pictures of this run only
    const std::string command = std::string(TARROW_DRIVE_PATH) + " --display " + run.DisplayName() + " --shots " +
                                shots.dir + " --name driver --password secret12 --timeout 240 --slow " + kSlow + " 2>&1";
    int status = 0;
    const std::string out = Output(command, status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out << run.ProgramLog();

    // A line per step, the account registered on the form, a whole match.
    for (const char* line : {"login screen\n", "account registered\n", "logged in: the game menu\n",
                             "lobby overlay opened\n", "match found\n", "round 1: ", "winner page: you ",
                             "logged out: the login screen\n", "the program closed\n", "screenshots in "})
        EXPECT_NE(std::string::npos, out.find(line)) << line << " missing in\n" << out;
    // A picture of every screen.
    for (const char* tag : {"-login.png", "-registration-email.png", "-registration-account.png",
                            "-registration-done.png", "-login-form.png", "-game-menu.png", "-lobby.png",
                            "-round1-get-ready.png", "-round1-choose.png", "-round1-showdown.png", "-winner.png",
                            "-game-menu-after-match.png", "-logged-out.png"}) {
        const std::string command = "ls " + shots.dir + " | grep -q -- '" + tag + "'";
        EXPECT_EQ(0, system(command.c_str())) << "no picture *" << tag;
    }

    // The program ended by itself after Quit.
    const int exitStatus = run.WaitProgram(e2e::kWaitMs);
    ASSERT_NE(-1, exitStatus) << "the program still runs after the driver's Quit";
    e2e::ExpectCleanExit(exitStatus, run.ProgramLog());

    // The server saw the registration and recorded the result the driver read off the screen.
    e2e::UntilServerLog(run, "places ");
    const std::string log = run.ServerLog();
    EXPECT_NE(std::string::npos, log.find("registered driver")) << log;
    const bool won = out.find("winner page: you won") != std::string::npos;
    const size_t match = log.find(": driver (");
    ASSERT_NE(std::string::npos, match) << log;
    EXPECT_NE(std::string::npos, log.find(won ? "places 1 and 2" : "places 2 and 1", match)) << out << log;
}

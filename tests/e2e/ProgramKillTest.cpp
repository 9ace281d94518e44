// The whole program against a server killed mid-match and started again, and
// itself killed while it writes its saved files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "E2EChecks.h"
#include "E2EFaults.h"
#include "support/TestProgramRun.h"

namespace {

using namespace e2e;

const int kStartMs = 40000;

bool Recorded(const TestProgramRun& run)
{
    const std::regex match("match [0-9a-f]+ game 60: tester \\([0-9]+\\) vs Computer \\([0-9]+\\): places [12] and "
                           "[12] [^\n]*recorded");
    for (int waited = 0; waited < 5000; waited += 100) {
        if (std::regex_search(run.ServerLog(), match)) return true;
        usleep(100000);
    }
    return false;
}

double Now()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

// One run with its account and server, started up to the login screen.
class ProgramKill : public ::testing::Test {
protected:
    void Begin(const std::string& name)
    {
        const std::string base = std::string(TARROW_BINARY_DIR) + "/e2e-" + name;
        std::string failed;
        ASSERT_TRUE(PrepareDatabase(base, {"tester"}, "secret12", 0, failed)) << failed;
        program.reset(new TestProgramRun(ServerRun(base, kQuickComputer)));
        ClearShots(name);
        pictures.reset(new Shots(name));
        const std::string why = program->Start();
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(Until(*program, *pictures, "start", kStartMs, IsLoginStart)) << program->ProgramLog();
    }
    bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }
    std::unique_ptr<TestProgramRun> program;
    std::unique_ptr<Shots> pictures;
};

}  // namespace

TEST_F(ProgramKill, ServerKilledMidMatchAndStartedAgain)
{
    Begin("server-kill");
    if (!Ready()) return;
    TestProgramRun& run = *program;
    Shots& shots = *pictures;
    LogIn(run, shots, "tester", "secret12");
    ASSERT_TRUE(Until(run, shots, "menu", 20000, IsGameMenu)) << run.ServerLog();
    // Mid-match: the first choose page.
    PlayMatch(run, shots, 30000, IsChoose);
    ASSERT_TRUE(IsChoose(shots.all.back())) << run.ServerLog();

    run.StopServer(SIGKILL);
    // Both links are gone: "DISCONNECT", then the game logs in again, which
    // fails while the server is down (the network error).
    EXPECT_TRUE(Until(run, shots, "killed", 15000, IsDisconnect)) << "no DISCONNECT";
    EXPECT_TRUE(Until(run, shots, "down", 20000, IsNetworkErrorBox)) << "no network error while the server is down";
    ASSERT_EQ("", run.StartServer());
    // The repeated login (every 15 s) gets through once the server is back;
    // the box is closed on the way.
    ASSERT_TRUE(UntilSettledMenu(run, shots, "again", 40000, [&](const XScreenshot& s) {
        if (IsMessageBox(s)) run.Click(400, 327);
    })) << run.ServerLog();
    EXPECT_TRUE(PlayMatch(run, shots, 90000, [](const XScreenshot&) { return false; }));
    EXPECT_TRUE(Recorded(run)) << run.ServerLog();
    EXPECT_TRUE(run.ProgramRunning()) << run.ProgramLog();
    EXPECT_EQ("", CheckSavedFiles(run));
}

TEST_F(ProgramKill, KilledWhileSavingKeepsTheFilesWhole)
{
    Begin("save-kill");
    if (!Ready()) return;
    TestProgramRun& run = *program;
    Shots& shots = *pictures;
    // A remembered login: every start logs in by itself and saves "stats.dat" on the way.
    run.Click(400, 135);
    Until(run, shots, "form", 5000, [](const XScreenshot& s) { return !IsLoginStart(s); });
    run.Click(224, 273);
    LogIn(run, shots, "tester", "secret12");  // its first tap lands on the name field
    ASSERT_TRUE(Until(run, shots, "menu", 20000, IsGameMenu)) << run.ServerLog();

    const std::string stats = run.PrivateHome() + "/.Tribrawl/stats.dat";
    const std::string temp = stats + ".tmp";
    std::vector<std::pair<std::string, int>> values;
    ASSERT_EQ("", CheckStats(VorlTestReadFile(stats), &values));
    // Killed as soon as a save's temporary file shows, and a little later,
    // on each start: the file is always the old one or the new one.
    const int delaysUs[] = {0, 0, 200, 500, 1000, 2000, 5000};
    int midSave = 0;
    for (int delay : delaysUs) {
        SCOPED_TRACE("killed " + std::to_string(delay) + " us after the save began");
        run.StopProgram(SIGKILL);
        unlink(temp.c_str());
        ASSERT_EQ("", run.StartProgram());
        struct stat st;
        bool seen = false;
        for (const double end = Now() + 30; !seen && Now() < end && run.ProgramRunning();) {
            seen = stat(temp.c_str(), &st) == 0;
            if (!seen) usleep(100);
        }
        ASSERT_TRUE(seen) << "no save within 30 s\n" << run.ProgramLog();
        if (delay) usleep((useconds_t)delay);
        run.StopProgram(SIGKILL);
        midSave += stat(temp.c_str(), &st) == 0;
        std::vector<std::pair<std::string, int>> now;
        EXPECT_EQ("", CheckStats(VorlTestReadFile(stats), &now));
        // Nothing lost: the same entries (their values may have moved on).
        ASSERT_EQ(values.size(), now.size());
        for (size_t i = 0; i < now.size(); i++) EXPECT_EQ(values[i].first, now[i].first);
        EXPECT_EQ("", CheckSavedFiles(run));
    }
    printf("killed mid-save (the temporary still there) %d of %zu times\n", midSave,
           sizeof delaysUs / sizeof delaysUs[0]);
    // The next start reads the store: the remembered login takes it to the game menu.
    ASSERT_EQ("", run.StartProgram());
    EXPECT_TRUE(Until(run, shots, "after", kStartMs, IsGameMenu)) << run.ProgramLog();
    EXPECT_EQ("", CheckSavedFiles(run));
}

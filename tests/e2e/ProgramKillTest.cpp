// The whole program against a server killed mid-match and started again, and
// itself killed while it writes its saved files.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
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
    return TestWait::Until([&] { return std::regex_search(run.ServerLog(), match); }, [] { usleep(100000); });
}

// Creations of a file in a folder, told by the kernel: none is missed
// however short the file's life and however late the test looks.
class Creations {
public:
    Creations(const std::string& folder, const std::string& name) : name(name)
    {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0 && inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
            close(fd);
            fd = -1;
        }
    }
    ~Creations()
    {
        if (fd >= 0) close(fd);
    }
    bool Watching() const { return fd >= 0; }
    // Waits until the file was made (since the last wait), while alive()
    // holds, within the wait's deadline.
    template <typename F> bool Await(F alive)
    {
        bool made = false;
        TestWait::Until([&] { return made || !alive(); },
                        [&] {
                            struct pollfd p = {fd, POLLIN, 0};
                            if (poll(&p, 1, 10) <= 0) return;
                            alignas(struct inotify_event) char events[4096];
                            const ssize_t n = read(fd, events, sizeof events);
                            for (ssize_t at = 0; at < n;) {
                                const struct inotify_event* e = (const struct inotify_event*)(events + at);
                                made = made || (e->len > 0 && name == e->name);
                                at += (ssize_t)(sizeof(struct inotify_event) + e->len);
                            }
                        });
        return made;
    }

private:
    std::string name;
    int fd = -1;
};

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
    ASSERT_TRUE(Until(run, shots, "menu", kWaitMs, IsGameMenu)) << run.ServerLog();
    // Mid-match: the first choose page.
    PlayMatch(run, shots, 30000, IsChoose);
    ASSERT_TRUE(IsChoose(shots.all.back())) << run.ServerLog();

    run.StopServer(SIGKILL);
    // Both links are gone: "DISCONNECT", then the game logs in again, which
    // fails while the server is down (the network error).
    EXPECT_TRUE(Until(run, shots, "killed", kWaitMs, IsDisconnect)) << "no DISCONNECT";
    EXPECT_TRUE(Until(run, shots, "down", kWaitMs, IsNetworkErrorBox)) << "no network error while the server is down";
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
    ASSERT_TRUE(Await(run, shots, "form", kWaitMs, [](const XScreenshot& s) { return !IsLoginStart(s); }));
    run.Click(224, 273);
    LogIn(run, shots, "tester", "secret12");  // its first tap lands on the name field
    ASSERT_TRUE(Until(run, shots, "menu", kWaitMs, IsGameMenu)) << run.ServerLog();

    const std::string stats = run.PrivateHome() + "/.Tribrawl/stats.dat";
    const std::string temp = stats + ".tmp";
    std::vector<std::pair<std::string, int>> values;
    ASSERT_EQ("", CheckStats(VorlTestReadFile(stats), &values));
    // Killed as soon as a save's temporary file shows, and a little later,
    // on each start: the file is always the old one or the new one. (On a
    // busy machine the kill may come after the save: the files are whole
    // all the same.)
    const int delaysUs[] = {0, 0, 200, 500, 1000, 2000, 5000};
    int midSave = 0;
    for (int delay : delaysUs) {
        SCOPED_TRACE("killed " + std::to_string(delay) + " us after the save began");
        run.StopProgram(SIGKILL);
        unlink(temp.c_str());
        Creations saves(run.PrivateHome() + "/.Tribrawl", "stats.dat.tmp");
        ASSERT_TRUE(saves.Watching());
        ASSERT_EQ("", run.StartProgram());
        struct stat st;
        ASSERT_TRUE(saves.Await([&] { return run.ProgramRunning(); })) << "no save\n" << run.ProgramLog();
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

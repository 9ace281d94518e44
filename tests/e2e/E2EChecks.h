// Checks and steps shared by the end-to-end tests: the exit check, the
// accounts made beforehand, the game's saved files, pictures of a run and
// the login. The screens by pixel probes are in E2EScreens.h.
#ifndef TARROW_TESTS_E2ECHECKS_H
#define TARROW_TESTS_E2ECHECKS_H

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "E2EScreens.h"
#include "XScreenshot.h"
#include "support/TestProgramRun.h"
#include "support/TestWait.h"
#include "tools/support/VorlTestClient.h"
#include "tools/support/VorlTestMatch.h"
#include "tools/support/VorlTestServer.h"

namespace e2e {

// The program ended by itself with status 0, its renderer checking the GL
// state at every flush (TestProgramRun starts tribrawl-checked; a difference would
// have aborted it). A LeakSanitizer report (exit
// code 23, or an abort with abort_on_error) is let pass only when it is the
// one error and none of its stacks reach this source tree: system libraries
// unloaded before the check show up without a name.
inline void ExpectCleanExit(int status, const std::string& log)
{
    EXPECT_NE(std::string::npos, log.find("GL state check on")) << "the run's renderer did not check its GL state\n"
                                                                 << log;
    const bool leakReport = log.find("ERROR: LeakSanitizer") != std::string::npos &&
                            log.find("ERROR: AddressSanitizer") == std::string::npos &&
                            log.find("runtime error") == std::string::npos;
    if (leakReport && ((WIFEXITED(status) && WEXITSTATUS(status) == 23) ||
                       (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT))) {
        EXPECT_EQ(std::string::npos, log.find(std::string(TARROW_SOURCE_DIR) + "/src/")) << log;
        return;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << log;
    EXPECT_EQ(0, WEXITSTATUS(status)) << log;
}

// The deadline of a wait for a screen, a log line or an exit that is to come:
// reached only when it never comes, however busy the machine is.
const int kWaitMs = (int)(TestWait::kSeconds * 1000);

// The run's server log holds text, within the wait's deadline.
inline bool UntilServerLog(const TestProgramRun& run, const std::string& text)
{
    return TestWait::Until([&] { return run.ServerLog().find(text) != std::string::npos; },
                           [] { usleep(100000); });
}

// --- accounts made before a run ---

// Registers the players (all with the password) on a new database in folder
// (server.db), then plays `matches` quick matches between the first two,
// the first winning every other one; false with the reason when a step
// failed.
inline bool PrepareDatabase(const std::string& folder, const std::vector<std::string>& names,
                            const std::string& password, int matches, std::string& why)
{
    mkdir(folder.c_str(), 0755);
    VorlTestClearFolder(folder);
    VorlTestServer server(folder);
    if (!server.Start({"--no-computer"})) {
        why = "the server did not start";
        return false;
    }
    std::vector<VorlTestClient*> clients;
    bool ok = true;
    for (const std::string& name : names) {
        clients.push_back(new VorlTestClient());
        if (!clients.back()->Enter(server.GetLobbyPort(), name, password, true)) {
            why = "cannot register " + name + "\n" + server.ReadLog();
            ok = false;
            break;
        }
    }
    for (int i = 0; ok && i < matches && clients.size() >= 2; ++i) {
        VorlTestSide a, b;
        a.lobby = clients[0];
        b.lobby = clients[1];
        VorlTestClient::Bytes m;
        ok = clients[0]->SendFindOpponent(0) && clients[0]->Expect(8, m) && clients[1]->SendFindOpponent(0) &&
             a.AwaitGameServer() && b.AwaitGameServer() && a.Join() && b.Join() && a.AwaitStart() &&
             b.AwaitStart();
        // The server records its own count: three rounds of paper against rock.
        const bool firstWins = i % 2 == 0;
        const int moveA = firstWins ? 2 : 1, moveB = firstWins ? 1 : 2;
        for (int round = 0; ok && round < 3; ++round)
            ok = a.Move(moveA) && b.Move(moveB) && a.OpponentMove() == moveB && b.OpponentMove() == moveA;
        a.wins = b.losses = firstWins ? 3 : 0;
        a.losses = b.wins = firstWins ? 0 : 3;
        ok = ok && a.ReportAndLeave() && b.ReportAndLeave() && a.game.ClosedByServer() && b.game.ClosedByServer();
        if (!ok) why = "match " + std::to_string(i + 1) + " failed\n" + server.ReadLog();
    }
    for (VorlTestClient* c : clients) {
        if (c->IsConnected()) c->SendLogout();
        delete c;
    }
    if (server.Stop() != 0 && ok) {
        why = "the server did not stop cleanly";
        ok = false;
    }
    return ok;
}

// Registers the players (all with the password) one after the other on a new
// database in folder (server.db), each logged out again, so that any number
// of them fit; false with the reason when one failed.
inline bool PrepareManyPlayers(const std::string& folder, const std::vector<std::string>& names,
                               const std::string& password, std::string& why)
{
    mkdir(folder.c_str(), 0755);
    VorlTestClearFolder(folder);
    VorlTestServer server(folder);
    if (!server.Start({"--no-computer", "--registrations-per-minute", "1000000", "--registrations-total-per-minute",
                       "1000000", "--logins-per-minute", "1000000", "--checks-per-minute", "1000000",
                       "--password-cost", "1"})) {
        why = "the server did not start";
        return false;
    }
    for (const std::string& name : names) {
        VorlTestClient client;
        if (!client.Enter(server.GetLobbyPort(), name, password, true) || !client.SendLogout()) {
            why = "cannot register " + name + "\n" + server.ReadLog();
            return false;
        }
    }
    if (server.Stop() != 0) {
        why = "the server did not stop cleanly";
        return false;
    }
    return true;
}

// A memory figure of the program from /proc ("VmHWM" peak, "VmRSS" now) in
// MiB; -1 when it cannot be read.
inline long ProgramMemoryMiB(const TestProgramRun& run, const char* field)
{
    const long kib = VorlTestProcStatusKiB(run.ProgramPid(), field);
    return kib < 0 ? -1 : kib / 1024;
}

// A run with a network of its own and the platform server in it, on the
// database in folder (server.db); the arguments go to the server after it.
inline TestProgramRun::Options ServerRun(const std::string& folder, const std::vector<std::string>& arguments = {})
{
    TestProgramRun::Options options;
    options.networkNamespace = true;
    options.server = true;
    options.serverPath = VORL_SERVER_PATH;
    options.serverArgs = {"--db", folder + "/server.db"};
    options.serverArgs.insert(options.serverArgs.end(), arguments.begin(), arguments.end());
    return options;
}
// The server's computer opponent, quick to join and to choose.
const std::vector<std::string> kQuickComputer = {"--computer-wait", "1", "--think", "0.2-0.5"};

// --- the game's saved files ---

inline uint32_t U32(const std::string& d, size_t at)
{
    return (uint32_t)(uint8_t)d[at] | (uint32_t)(uint8_t)d[at + 1] << 8 | (uint32_t)(uint8_t)d[at + 2] << 16 |
           (uint32_t)(uint8_t)d[at + 3] << 24;
}

// "stats.dat" read on its own: u32 version 1, u32 count, per entry u32 name
// length L, L UTF-16 units, u16 type (0 int, 1 bool, 2 string, 3 float)
// and the value (i32, or u32 M and M units for a string), nothing after the
// last. "" when whole, else why not; the int and bool entries go to ints
// when given.
inline std::string CheckStats(const std::string& d, std::vector<std::pair<std::string, int>>* ints = nullptr)
{
    if (d.size() < 8) return "shorter than its header (" + std::to_string(d.size()) + " bytes)";
    if (U32(d, 0) != 1) return "version " + std::to_string(U32(d, 0));
    const uint32_t count = U32(d, 4);
    size_t at = 8;
    for (uint32_t i = 0; i < count; i++) {
        if (at + 4 > d.size()) return "entry " + std::to_string(i) + " cut off";
        const uint32_t len = U32(d, at);
        at += 4;
        if (len > 1024 || at + 2 * (size_t)len + 2 > d.size()) return "name of entry " + std::to_string(i) + " cut off";
        std::string name;
        for (uint32_t k = 0; k < len; k++) name += (char)d[at + 2 * k];
        at += 2 * (size_t)len;
        const int type = (uint8_t)d[at] | (uint8_t)d[at + 1] << 8;
        at += 2;
        if (at + 4 > d.size()) return "value of " + name + " cut off";
        const uint32_t value = U32(d, at);
        at += 4;
        if (type > 3) return "type " + std::to_string(type) + " of " + name;
        if (type == 2) {  // a string: its length and units
            if (value > 65536 || at + 2 * (size_t)value > d.size()) return "text of " + name + " cut off";
            at += 2 * (size_t)value;
        } else if (ints && type != 3) {
            ints->push_back({name, (int)value});
        }
    }
    if (at != d.size()) return std::to_string(d.size() - at) + " bytes after the last entry";
    return "";
}

// The int and bool entries of a "stats.dat" by name; empty when the file is
// missing or damaged.
inline std::map<std::string, int> ReadStats(const std::string& path)
{
    std::vector<std::pair<std::string, int>> ints;
    if (!CheckStats(VorlTestReadFile(path), &ints).empty()) return {};
    return std::map<std::string, int>(ints.begin(), ints.end());
}

// "ach.dat" when present: u32 version 1, u32 count, 16 bytes per unlock.
inline std::string CheckUnlocks(const std::string& d)
{
    if (d.size() < 8) return "shorter than its header";
    if (U32(d, 0) != 1) return "version " + std::to_string(U32(d, 0));
    if ((uint64_t)U32(d, 4) * 16 != d.size() - 8) return "count does not match the size";
    return "";
}

// The ids in an "ach.dat", in order; empty when missing or damaged.
inline std::vector<int> ReadUnlocks(const std::string& path)
{
    const std::string d = VorlTestReadFile(path);
    if (!CheckUnlocks(d).empty()) return {};
    std::vector<int> ids;
    for (size_t at = 8; at < d.size(); at += 16) ids.push_back((int)U32(d, at));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Both saved files of a run's private home; "" when whole (or absent).
inline std::string CheckSavedFiles(const TestProgramRun& run)
{
    const std::string dir = run.PrivateHome() + "/.Tribrawl/";
    struct stat st;
    std::string why;
    if (stat((dir + "stats.dat").c_str(), &st) == 0) {
        why = CheckStats(VorlTestReadFile(dir + "stats.dat"));
        if (!why.empty()) return "stats.dat: " + why;
    }
    if (stat((dir + "ach.dat").c_str(), &st) == 0) {
        why = CheckUnlocks(VorlTestReadFile(dir + "ach.dat"));
        if (!why.empty()) return "ach.dat: " + why;
    }
    return "";
}

// Pictures of one run under <build>/e2e-screens/<name>/, each kept when the
// display changed (numbered, with the tag of the step) and written as PNG by
// a thread of its own, so that a look at the display costs no more than the
// reading. Every look is timed: the longest time the display went unwatched
// tells whether a screen of a known length can have come and gone unseen.
class Shots {
public:
    explicit Shots(const std::string& name) : dir(std::string(TARROW_BINARY_DIR) + "/e2e-screens")
    {
        looks.push_back(TestWait::Now());   // the watch begins
        mkdir(dir.c_str(), 0755);
        dir += "/" + name;
        mkdir(dir.c_str(), 0755);
    }
    // Writes what still waits.
    ~Shots()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ending = true;
        }
        wake.notify_one();
        if (writer.joinable()) writer.join();
    }
    Shots(const Shots&) = delete;
    Shots& operator=(const Shots&) = delete;

    // A new picture when the display changed; true then.
    bool Take(const TestProgramRun& run, const std::string& tag)
    {
        XScreenshot shot;
        if (!run.Screenshot(shot)) return false;
        looks.push_back(TestWait::Now());
        if (!all.empty() && all.back().rgb == shot.rgb) return false;
        Save(shot, std::to_string(all.size()) + "-" + tag + ".png");
        all.push_back(std::move(shot));
        firstLook.push_back(looks.size() - 1);
        return true;
    }
    // Writes a copy of the picture as file in the folder.
    void Save(const XScreenshot& picture, const std::string& file)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.emplace_back(dir + "/" + file, picture);
            if (!writer.joinable()) writer = std::thread([this] { Write(); });
        }
        wake.notify_one();
    }
    // The longest time in seconds between two looks from the first sighting of
    // picture `from` on; with -1, from the start of the watch.
    double Unwatched(int from = -1) const
    {
        double longest = 0;
        for (size_t i = First(from) + 1; i < looks.size(); i++) longest = std::max(longest, looks[i] - looks[i - 1]);
        return longest;
    }
    // The first and the last look at picture i.
    std::pair<double, double> Seen(size_t i) const
    {
        const size_t last = i + 1 < firstLook.size() ? firstLook[i + 1] - 1 : looks.size() - 1;
        return {looks[firstLook[i]], looks[last]};
    }

    // How many screens of at least `seconds` each can have come and gone
    // between two looks, from the look before picture `from`'s first on.
    int Missable(size_t from, double seconds) const
    {
        int n = 0;
        for (size_t i = std::max<size_t>(First((int)from), 1); i < looks.size(); i++)
            n += (int)((looks[i] - looks[i - 1]) / seconds);
        return n;
    }

    std::vector<XScreenshot> all;
    std::string dir;

private:
    // The look at which picture `from` was first seen (-1: the start).
    size_t First(int from) const
    {
        if (from < 0) return 0;
        return (size_t)from < firstLook.size() ? firstLook[(size_t)from] : looks.size();
    }
    void Write()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return ending || !queue.empty(); });
            if (queue.empty()) return;
            const std::pair<std::string, XScreenshot> next = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            next.second.Save(next.first);
            lock.lock();
        }
    }

    std::vector<double> looks;       // the start of the watch, then the time of every look
    std::vector<size_t> firstLook;   // per picture, its first look in looks
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<std::string, XScreenshot>> queue;   // to be written
    bool ending = false;
    std::thread writer;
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

// Polls every 100 ms until done() holds for what the display shows (also
// when it did not change since the last picture) or ms passed.
template <typename F> bool Await(TestProgramRun& run, Shots& shots, const std::string& tag, int ms, F done)
{
    for (int waited = 0; waited < ms; waited += 100) {
        shots.Take(run, tag);
        if (!shots.all.empty() && done(shots.all.back())) return true;
        if (run.WaitProgram(100) != -1) return false;
    }
    return false;
}

// Letters and digits, one key each.
inline void Type(const TestProgramRun& run, const std::string& text)
{
    for (char c : text) run.Key(std::string(1, c).c_str());
}

// From the login screen's first page: "Log in", the name, the password and
// the form's "Log in". The caller waits for what follows (the game menu).
inline void LogIn(TestProgramRun& run, Shots& shots, const std::string& name, const std::string& password)
{
    run.Click(400, 135);
    EXPECT_TRUE(Await(run, shots, "form", kWaitMs, [](const XScreenshot& s) { return !IsLoginStart(s); }))
        << "no login form";
    run.Click(400, 134);
    Type(run, name);
    run.Click(400, 216);
    Type(run, password);
    Until(run, shots, "typed", 500, [](const XScreenshot&) { return false; });
    run.Click(516, 348);
}

}

#endif

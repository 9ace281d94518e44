// The whole program with damaged or odd saved files in its home, and with
// packs it cannot start without missing or unreadable beside it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "E2EChecks.h"
#include "support/TestProgramRun.h"
#include "support/TestSaveImage.h"

namespace {

using e2e::CheckSavedFiles;
using e2e::ExpectCleanExit;
using e2e::ReadStats;
using e2e::ReadUnlocks;
using e2e::Shots;
using e2e::Until;

const int kStartMs = 90000;
const int kEndMs = 30000;
const int kPackEndMs = 60000;

typedef std::vector<uint8_t> Bytes;

void Write(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

Bytes Read(const std::string& path)
{
    const std::string s = VorlTestReadFile(path);
    return Bytes(s.begin(), s.end());
}

// A run without a network: the title, the network error, then the login
// screen, whose Quit button ends it. The exit status, or -1.
int StartToLoginAndQuit(TestProgramRun& run, const std::string& name)
{
    Shots shots(name);
    const double started = TestWait::Now();
    if (!Until(run, shots, "login", kStartMs, e2e::IsLoginStart)) return -1;
    const long ms = (long)((TestWait::Now() - started) * 1000);
    ::testing::Test::RecordProperty(name + "_login_ms", (int)ms);
    printf("%s: the login screen %ld ms after the start\n", name.c_str(), ms);
    run.Click(95, 438);
    return run.WaitProgram(kEndMs);
}

// A started run to the login screen and its Quit: a clean end.
void QuitAtLogin(TestProgramRun& run, const std::string& name)
{
    const int status = StartToLoginAndQuit(run, name);
    ASSERT_NE(-1, status) << "no login screen, or no end after Quit\n" << run.ProgramLog();
    ExpectCleanExit(status, run.ProgramLog());
}

// The same, and both saved files whole afterwards.
void QuitAtLoginWithSavesWhole(TestProgramRun& run, const std::string& name)
{
    ASSERT_NO_FATAL_FAILURE(QuitAtLogin(run, name));
    EXPECT_EQ("", CheckSavedFiles(run));
}

// A "stats.dat" of three entries cut in the last (the two before it read
// whole) and an "ach.dat" of three unlocks cut in the third, written in the
// folder; their bytes.
void WriteDamagedSaves(const std::string& dir, const TestSaveImage& entries, TestSaveImage& stats,
                       TestSaveImage& unlocks)
{
    stats.U32(1).U32(3).bytes.insert(stats.bytes.end(), entries.bytes.begin(), entries.bytes.end());
    stats.bytes.resize(stats.bytes.size() - 2);
    unlocks.U32(1).U32(3).Unlock(1).Unlock(2).Unlock(3);
    unlocks.bytes.resize(unlocks.bytes.size() - 5);
    Write(dir + "stats.dat", stats.bytes);
    Write(dir + "ach.dat", unlocks.bytes);
}

TestProgramRun::Options NoNetwork()
{
    TestProgramRun::Options options;
    options.networkNamespace = true;
    options.loopbackUp = false;
    return options;
}

}

// A "stats.dat" cut in its last entry and an "ach.dat" with a cut third
// unlock: the program starts with what read whole, keeps each file beside
// it as it was, and says so once for each.
TEST(ProgramSavedFiles, DamagedSavesKeepWhatReadWholeAndTheFilesAsTheyWere)
{
    TestProgramRun run(NoNetwork());
    const std::string dir = run.PrivateHome() + "/.Tribrawl/";
    mkdir(dir.c_str(), 0700);
    TestSaveImage entries;
    entries.Text("__Vorl_Username").U16(2).Text("alice").Text("Wins").U16(0).U32(42);
    entries.Text("__Vorl_TimesLaunched").U16(0).U32(5);
    TestSaveImage stats, unlocks;
    WriteDamagedSaves(dir, entries, stats, unlocks);
    const std::string why = run.Start();
    if (!why.empty()) GTEST_SKIP() << why;

    ASSERT_NO_FATAL_FAILURE(QuitAtLoginWithSavesWhole(run, "damaged-saves"));
    // The entries before the damage, and a count started anew for the cut one.
    const std::map<std::string, int> ints = ReadStats(dir + "stats.dat");
    EXPECT_EQ(42, ints.count("Wins") ? ints.at("Wins") : -1);
    EXPECT_EQ(1, ints.count("__Vorl_TimesLaunched") ? ints.at("__Vorl_TimesLaunched") : -1);
    const std::string saved = VorlTestReadFile(dir + "stats.dat");
    EXPECT_NE(std::string::npos, saved.find(std::string("a\0l\0i\0c\0e\0", 10))) << "the remembered name is gone";
    EXPECT_EQ(std::vector<int>({ 1, 2 }), ReadUnlocks(dir + "ach.dat"));
    // The files as they were, beside them.
    EXPECT_EQ(stats.bytes, Read(dir + "stats.dat.damaged"));
    EXPECT_EQ(unlocks.bytes, Read(dir + "ach.dat.damaged"));
    const std::string log = run.ProgramLog();
    EXPECT_EQ(1, VorlTestOccurrences(log, "stats.dat could not be read whole")) << log;
    EXPECT_EQ(1, VorlTestOccurrences(log, "ach.dat could not be read whole")) << log;
    // the folder as the program sees it
    EXPECT_EQ(1, VorlTestOccurrences(log, run.RealHome() + "/.Tribrawl/stats.dat.damaged")) << log;
    EXPECT_EQ(1, VorlTestOccurrences(log, run.RealHome() + "/.Tribrawl/ach.dat.damaged")) << log;
}

// Saved files that are FIFOs do not stop the start: the program runs as
// without them and saves regular files in their place.
TEST(ProgramSavedFiles, FifosInPlaceOfTheSavesStartAsWithoutThem)
{
    TestProgramRun run(NoNetwork());
    const std::string dir = run.PrivateHome() + "/.Tribrawl/";
    mkdir(dir.c_str(), 0700);
    ASSERT_EQ(0, mkfifo((dir + "stats.dat").c_str(), 0600));
    ASSERT_EQ(0, mkfifo((dir + "ach.dat").c_str(), 0600));
    const std::string why = run.Start();
    if (!why.empty()) GTEST_SKIP() << why;

    ASSERT_NO_FATAL_FAILURE(QuitAtLogin(run, "fifo-saves"));
    struct stat st;
    for (const char* name : { "stats.dat", "ach.dat" }) {
        ASSERT_EQ(0, lstat((dir + name).c_str(), &st)) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    }
    EXPECT_EQ("", CheckSavedFiles(run));
    const std::map<std::string, int> ints = ReadStats(dir + "stats.dat");
    EXPECT_EQ(1, ints.count("__Vorl_TimesLaunched") ? ints.at("__Vorl_TimesLaunched") : -1);
    EXPECT_EQ(std::string::npos, run.ProgramLog().find("could not be read whole")) << run.ProgramLog();
}

// Without a readable font or notification pack in any screen size the
// program ends at once with a non-zero status, naming the pack and the
// folder it looked in. The program runs from a folder of its own, beside
// links to the build's packs, with the packs of the case spoiled.
TEST(ProgramSavedFiles, PacksItCannotStartWithoutEndItWithAMessage)
{
    const std::string build = std::string(TARROW_BINARY_DIR) + "/src/";
    std::vector<std::string> packs;
    for (const auto& entry : std::filesystem::directory_iterator(build))
        if (entry.path().extension() == ".tpk") packs.push_back(entry.path().filename().string());
    ASSERT_FALSE(packs.empty());
    enum Spoil { kMissing, kNotAPack, kFifo, kFolder };
    const struct {
        const char* what;
        const char* pack;
        Spoil spoil;
    } cases[] = {
        { "font packs missing", "vorlfonts", kMissing },
        { "font packs not packs", "vorlfonts", kNotAPack },
        { "font packs are FIFOs", "vorlfonts", kFifo },
        { "notification packs missing", "vorlnotifications", kMissing },
        { "notification packs are folders", "vorlnotifications", kFolder },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = std::string(TARROW_BINARY_DIR) + "/e2e-packs/" + std::to_string(n++) + "/";
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder);
        if (link(TestProgramRun::CheckedProgram().c_str(), (folder + "tribrawl").c_str()) != 0)
            std::filesystem::copy_file(TestProgramRun::CheckedProgram(), folder + "tribrawl");
        int spoiled = 0;
        for (const std::string& pack : packs) {
            const std::string to = folder + pack;
            if (pack.compare(0, strlen(c.pack) + 1, std::string(c.pack) + "_") != 0) {
                ASSERT_EQ(0, symlink((build + pack).c_str(), to.c_str()));
                continue;
            }
            spoiled++;
            if (c.spoil == kNotAPack) Write(to, Bytes{ 'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'c', 'k' });
            if (c.spoil == kFifo) ASSERT_EQ(0, mkfifo(to.c_str(), 0600));
            if (c.spoil == kFolder) ASSERT_EQ(0, mkdir(to.c_str(), 0700));
        }
        ASSERT_GT(spoiled, 0);

        TestProgramRun::Options options;
        options.program = folder + "tribrawl";
        TestProgramRun run(options);
        const std::string why = run.Start();
        if (!why.empty()) GTEST_SKIP() << why;
        const int status = run.WaitProgram(kPackEndMs);
        const std::string log = run.ProgramLog();
        ASSERT_NE(-1, status) << "still running\n" << log;
        ASSERT_TRUE(WIFEXITED(status)) << log;
        EXPECT_NE(0, WEXITSTATUS(status)) << log;
        EXPECT_EQ(std::string::npos, log.find("ERROR: AddressSanitizer")) << log;
        const std::string said = std::string("the pack \"") + c.pack + "\"";
        EXPECT_EQ(1, VorlTestOccurrences(log, said)) << log;
        EXPECT_NE(std::string::npos, log.find("in " + folder)) << log;
        std::filesystem::remove_all(folder, ignored);
    }
}

// A "stats.dat" and an "ach.dat" far larger than the program writes: 16 MiB of
// small entries, or an 8 GiB sparse file. The start does not wait on them: the
// program reaches the login screen with what their first bytes hold, puts each
// aside as it is, and saves small files in their place.
TEST(ProgramSavedFiles, SavesFarLargerThanTheProgramWritesDoNotHoldTheStart)
{
    struct Case {
        const char* name;
        uint64_t size;
    };
    const Case cases[] = { { "large-saves-16mib", 16u << 20 }, { "large-saves-8gib-sparse", 8ull << 30 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestProgramRun run(NoNetwork());
        const std::string dir = run.PrivateHome() + "/.Tribrawl/";
        mkdir(dir.c_str(), 0700);
        // A count of 0xFFFFFFFF, a named entry, then zero bytes: entries of an empty name.
        TestSaveImage stats;
        stats.U32(1).U32(0xFFFFFFFFu).Text("Wins").U16(0).U32(42);
        TestSaveImage unlocks;
        unlocks.U32(1).U32(0xFFFFFFFFu).Unlock(1);
        Write(dir + "stats.dat", stats.bytes);
        Write(dir + "ach.dat", unlocks.bytes);
        for (const char* name : { "stats.dat", "ach.dat" })
            ASSERT_EQ(0, truncate((dir + name).c_str(), (off_t)c.size)) << name;
        const std::string why = run.Start();
        if (!why.empty()) GTEST_SKIP() << why;

        ASSERT_NO_FATAL_FAILURE(QuitAtLoginWithSavesWhole(run, c.name));
        const std::map<std::string, int> ints = ReadStats(dir + "stats.dat");
        EXPECT_EQ(42, ints.count("Wins") ? ints.at("Wins") : -1);
        EXPECT_LT(VorlTestReadFile(dir + "stats.dat").size(), 4096u);
        struct stat st;
        for (const char* name : { "stats.dat.damaged", "ach.dat.damaged" }) {
            ASSERT_EQ(0, stat((dir + name).c_str(), &st)) << name;
            EXPECT_EQ(c.size, (uint64_t)st.st_size) << name;
        }
        const std::string log = run.ProgramLog();
        EXPECT_EQ(1, VorlTestOccurrences(log, "stats.dat could not be read whole")) << log;
        EXPECT_EQ(1, VorlTestOccurrences(log, "ach.dat could not be read whole")) << log;
    }
}

// A whole "stats.dat" just under the 1 MiB a save may write, mostly junk
// entries of 30 bytes beside the player's own: the start-up adds the
// platform's preferences, and its first save leaves out junk, never the
// remembered login or the statistics (the three largest entries, which a save
// once left out), keeps the file as it was beside it and says so once.
TEST(ProgramSavedFiles, AFullStatsDatKeepsThePlayersOwnEntries)
{
    TestProgramRun run(NoNetwork());
    const std::string dir = run.PrivateHome() + "/.Tribrawl/";
    mkdir(dir.c_str(), 0700);
    const size_t limit = 1u << 20;
    // The player's entries (the preferences and the launch count, 282 bytes, are left for the start-up).
    TestSaveImage own;
    own.Text("__Vorl_AutoLogin").U16(1).U32(0).Text("__Vorl_FirstRun").U16(1).U32(0);
    own.Text("__Vorl_Username").U16(2).Text("player1").Text("__Vorl_Password").U16(2).Text(std::string(32, 'd'));
    own.Text("__Vorl_TimesLoggedIn").U16(0).U32(7).Text("ConsecutiveRockWins").U16(0).U32(1);
    own.Text("ConsecutivePaperWins").U16(0).U32(0).Text("ConsecutiveScissorsWins").U16(0).U32(5);
    own.Text("NightOwlTime").U16(3).U32(0x41480000u).Text("Wins").U16(0).U32(42);
    own.Text("WinsInARow").U16(0).U32(2).Text("LossesInARow").U16(0).U32(0);
    const uint32_t ownCount = 12;
    // Junk up to 100 bytes short of the limit: the start-up's 282 bytes overflow it.
    const size_t room = limit - 100 - 8 - own.bytes.size();
    const size_t junk = room / 30 - 1, fill = room - junk * 30;   // a last junk string of `fill` bytes
    TestSaveImage stats;
    stats.U32(1).U32(ownCount + (uint32_t)junk + 1);
    char name[32];
    for (size_t i = 0; i < junk / 2; i++) {
        snprintf(name, sizeof name, "junk%06zu", i);
        stats.Text(name).U16(0).U32((uint32_t)i);
    }
    stats.bytes.insert(stats.bytes.end(), own.bytes.begin(), own.bytes.end());
    for (size_t i = junk / 2; i < junk; i++) {
        snprintf(name, sizeof name, "junk%06zu", i);
        stats.Text(name).U16(0).U32((uint32_t)i);
    }
    stats.Text("fill").U16(2).Text(std::string((fill - 18) / 2, 'f'));
    ASSERT_EQ(limit - 100, stats.bytes.size());
    Write(dir + "stats.dat", stats.bytes);
    const std::string why = run.Start();
    if (!why.empty()) GTEST_SKIP() << why;

    ASSERT_NO_FATAL_FAILURE(QuitAtLoginWithSavesWhole(run, "full-stats"));
    const std::map<std::string, int> ints = ReadStats(dir + "stats.dat");
    EXPECT_EQ(5, ints.count("ConsecutiveScissorsWins") ? ints.at("ConsecutiveScissorsWins") : -1);
    EXPECT_EQ(42, ints.count("Wins") ? ints.at("Wins") : -1);
    EXPECT_EQ(7, ints.count("__Vorl_TimesLoggedIn") ? ints.at("__Vorl_TimesLoggedIn") : -1);
    EXPECT_EQ(-2000, ints.count("__Vorl_Sounds_Volume") ? ints.at("__Vorl_Sounds_Volume") : -1);
    const std::string saved = VorlTestReadFile(dir + "stats.dat");
    EXPECT_LE(saved.size(), limit);
    EXPECT_NE(std::string::npos, saved.find(std::string("p\0l\0a\0y\0e\0r\0001\0", 14))) << "the name is gone";
    const std::string password = "_\0P\0a\0s\0s\0w\0o\0r\0d\0";
    EXPECT_NE(std::string::npos, saved.find(password)) << "the password is gone";
    EXPECT_EQ(stats.bytes, Read(dir + "stats.dat.damaged"));
    const std::string log = run.ProgramLog();
    EXPECT_EQ(1, VorlTestOccurrences(log, "(0 of them the program's own) are left out")) << log;
    EXPECT_EQ(1, VorlTestOccurrences(log, "the file as it was is in " + run.RealHome() + "/.Tribrawl/stats.dat.damaged"))
        << log;
}

// A stale "stats.dat.tmp" that is a FIFO or a link to a file elsewhere is
// removed, not followed: the settings are saved, and the file the link named
// stays as it was.
TEST(ProgramSavedFiles, StaleTemporariesThatAreNoFilesDoNotStopTheSaves)
{
    struct Case {
        const char* name;
        bool fifo;
    };
    const Case cases[] = { { "stale-tmp-fifo", true }, { "stale-tmp-link", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestProgramRun run(NoNetwork());
        const std::string dir = run.PrivateHome() + "/.Tribrawl/";
        mkdir(dir.c_str(), 0700);
        TestSaveImage stats;
        stats.U32(1).U32(1).Text("__Vorl_TimesLaunched").U16(0).U32(5);
        Write(dir + "stats.dat", stats.bytes);
        const std::string elsewhere = run.PrivateHome() + "/elsewhere";
        Write(elsewhere, Bytes{ 'k', 'e', 'e', 'p' });
        for (const char* name : { "stats.dat.tmp", "ach.dat.tmp" }) {
            const std::string tmp = dir + name;
            ASSERT_EQ(0, c.fifo ? mkfifo(tmp.c_str(), 0600) : symlink(elsewhere.c_str(), tmp.c_str())) << name;
        }
        const std::string why = run.Start();
        if (!why.empty()) GTEST_SKIP() << why;

        ASSERT_NO_FATAL_FAILURE(QuitAtLoginWithSavesWhole(run, c.name));
        const std::map<std::string, int> ints = ReadStats(dir + "stats.dat");
        EXPECT_EQ(6, ints.count("__Vorl_TimesLaunched") ? ints.at("__Vorl_TimesLaunched") : -1);
        EXPECT_EQ((Bytes{ 'k', 'e', 'e', 'p' }), Read(elsewhere));
        struct stat st;
        EXPECT_NE(0, lstat((dir + "stats.dat.tmp").c_str(), &st)) << "the temporary was left";
        EXPECT_EQ(std::string::npos, run.ProgramLog().find("cannot be saved")) << run.ProgramLog();
    }
}

// A damaged "stats.dat" and "ach.dat" on a file system that refuses hard
// links (EPERM, as FAT, exFAT and some network and FUSE file systems do),
// and one that refuses renames that replace nothing too (EINVAL): each file
// is kept beside it as it was, at the first start, and both starts save the
// player's progress (the launch count goes from 5 to 6 and 7).
TEST(ProgramSavedFiles, SavesGoOnWhereLinksAreRefused)
{
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        std::vector<std::string> refused;   // what the preloaded calls say they refused at the first start
    };
    const Case cases[] = {
        { "no-links", { "TARROW_REFUSE_LINK=EPERM" }, { "refused: link" } },
        { "no-links-nor-noreplace", { "TARROW_REFUSE_LINK=EPERM", "TARROW_REFUSE_NOREPLACE=EINVAL" },
          { "refused: link", "refused: renameat2 (EINVAL)" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestProgramRun::Options options = NoNetwork();
        options.preload = TARROW_REFUSE_LINKS_PATH;
        options.environment = c.environment;
        TestProgramRun run(options);
        const std::string dir = run.PrivateHome() + "/.Tribrawl/";
        mkdir(dir.c_str(), 0700);
        TestSaveImage entries;
        entries.Text("Wins").U16(0).U32(42).Text("__Vorl_TimesLaunched").U16(0).U32(5);
        entries.Text("__Vorl_Username").U16(2).Text("alice");
        TestSaveImage stats, unlocks;
        WriteDamagedSaves(dir, entries, stats, unlocks);
        const std::string why = run.Start();
        if (!why.empty()) GTEST_SKIP() << why;

        for (int start = 1; start <= 2; start++) {
            SCOPED_TRACE("start " + std::to_string(start));
            const size_t logged = run.ProgramLog().size();
            if (start > 1) {
                ASSERT_EQ("", run.StartProgram());
            }
            ASSERT_NO_FATAL_FAILURE(QuitAtLoginWithSavesWhole(run, std::string(c.name) + "-" + std::to_string(start)));
            const std::map<std::string, int> ints = ReadStats(dir + "stats.dat");
            EXPECT_EQ(5 + start, ints.count("__Vorl_TimesLaunched") ? ints.at("__Vorl_TimesLaunched") : -1);
            EXPECT_EQ(42, ints.count("Wins") ? ints.at("Wins") : -1);
            EXPECT_EQ(std::vector<int>({ 1, 2 }), ReadUnlocks(dir + "ach.dat"));
            EXPECT_EQ(stats.bytes, Read(dir + "stats.dat.damaged"));
            EXPECT_EQ(unlocks.bytes, Read(dir + "ach.dat.damaged"));
            // One line for each file at the first start, naming its copy; nothing after.
            const std::string log = run.ProgramLog().substr(logged);
            const int said = start == 1 ? 1 : 0;
            if (start == 1)
                for (const std::string& refused : c.refused) EXPECT_NE(std::string::npos, log.find(refused)) << log;
            EXPECT_EQ(said, VorlTestOccurrences(log, "stats.dat could not be read whole")) << log;
            EXPECT_EQ(said, VorlTestOccurrences(log, "ach.dat could not be read whole")) << log;
            EXPECT_EQ(said, VorlTestOccurrences(log, "the file as it was is in " + run.RealHome() +
                                                         "/.Tribrawl/stats.dat.damaged\n"))
                << log;
            EXPECT_EQ(said, VorlTestOccurrences(log, "the file as it was is in " + run.RealHome() +
                                                         "/.Tribrawl/ach.dat.damaged\n"))
                << log;
            // No other copy, and no temporary left behind.
            for (const std::string& file : run.HomeFiles()) {
                EXPECT_EQ(std::string::npos, file.find(".damaged.")) << file;
                EXPECT_EQ(std::string::npos, file.find(".tmp")) << file;
            }
        }
    }
}

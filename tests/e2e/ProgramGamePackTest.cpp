// The whole program from a resource folder whose game pack lacks one of the
// pictures the game's menu loads: after the login the program says what is
// missing, the lobby screen runs on without the game (black in its place),
// and its overlay opens and closes.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "E2EChecks.h"
#include "E2EFaults.h"
#include "E2ELobby.h"
#include "TarrowPackWriter.h"
#include "support/TestProgramRun.h"

namespace {

const int kLimitMs = 40000;

using namespace e2e;

bool NotBlack(uint32_t c) { return R(c) > 0x20 || G(c) > 0x20 || B(c) > 0x20; }

// The program (the build's checked one) and its packs as hard links in folder,
// with `pack` written again without the entry `drop`; "" or why not.
std::string PrepareProgram(const std::string& folder, const std::string& pack, const std::string& drop)
{
    const std::string from = std::string(TARROW_BINARY_DIR) + "/src";
    mkdir(folder.c_str(), 0755);
    DIR* d = opendir(from.c_str());
    if (!d) return "no " + from;
    unlink((folder + "/tribrawl").c_str());
    if (link(TestProgramRun::CheckedProgram().c_str(), (folder + "/tribrawl").c_str()) != 0)
        return "cannot link the program";
    std::vector<std::string> files;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tpk") == 0) files.push_back(name);
    }
    closedir(d);
    for (const std::string& f : files) {
        unlink((folder + "/" + f).c_str());
        if (f == pack) continue;
        if (link((from + "/" + f).c_str(), (folder + "/" + f).c_str()) != 0) return "cannot link " + f;
    }
    std::vector<std::pair<std::string, int>> entries;
    std::string error;
    const std::string parts = folder + "/" + pack + ".parts";
    if (TE_ListPack(from + "/" + pack, entries, error) != 1 || TE_ExtractPack(from + "/" + pack, parts, error) != 1)
        return error;
    CTarrowPackWriter writer;
    bool dropped = false;
    for (const auto& e : entries) {
        if (e.first == drop) {
            dropped = true;
            continue;
        }
        if (writer.AddFile(e.first, parts + e.first) != 1) return writer.GetError();
    }
    if (!dropped) return pack + " has no " + drop;
    if (writer.Write(folder + "/" + pack) != 1) return writer.GetError();
    return "";
}

}  // namespace

TEST(ProgramGamePack, APictureMissingFromTheGamePackLeavesTheLobbyWorking)
{
    const std::string base = std::string(TARROW_BINARY_DIR) + "/e2e-gamepack";
    std::string why;
    ASSERT_TRUE(PrepareDatabase(base, { "tester" }, kLobbyPassword, 0, why)) << why;
    ASSERT_EQ("", PrepareProgram(base + "/program", "data1.tpk", "/button-help.png"));

    TestProgramRun::Options options = ServerRun(base);
    options.program = base + "/program/tribrawl";
    TestProgramRun run(options);
    why = run.Start();
    if (!why.empty()) GTEST_SKIP() << why;
    ClearShots("gamepack");
    Shots shots("gamepack");
    ASSERT_TRUE(Until(run, shots, "start", kLimitMs, IsLoginStart)) << run.ProgramLog();
    LogIn(run, shots, "tester", kLobbyPassword);
    // The lobby screen with its emblem and, in place of the game, black.
    ASSERT_TRUE(Until(run, shots, "lobby", kWaitMs, [](const XScreenshot& s) {
        return Count(s, 20, 20, 60, 60, Orange) > 200 && Count(s, 100, 90, 800, 340, NotBlack) == 0;
    })) << run.ProgramLog();
    EXPECT_NE(std::string::npos, run.ProgramLog().find("\"button-help.png\" could not be loaded")) << run.ProgramLog();
    // Frames and input go on: the overlay opens from the emblem and closes again.
    Until(run, shots, "lobby", 2000, [](const XScreenshot&) { return false; });
    Tap(run, kEmblem);
    ASSERT_TRUE(Until(run, shots, "open", kWaitMs, IsLobbyOpen)) << run.ProgramLog();
    Tap(run, kEmblem);
    ASSERT_TRUE(Until(run, shots, "closed", kWaitMs, [](const XScreenshot& s) { return !IsLobbyOpen(s); }))
        << run.ProgramLog();
    ASSERT_TRUE(run.ProgramRunning()) << run.ProgramLog();
    for (const char* e : { "ERROR: AddressSanitizer", "runtime error" })
        EXPECT_EQ(std::string::npos, run.ProgramLog().find(e)) << run.ProgramLog();
}

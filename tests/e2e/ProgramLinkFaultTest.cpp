// Link faults at every boundary of one login-to-result exchange: the local
// server cuts the client's link right after one message (or inside it), once
// per run; the client shows the message of the state it was in, keeps its
// saved files whole, does not crash or hang, and logs in (and plays) again.
//
// The exchange of a login and a quick match against the computer is, message
// by message: 1 HelloReply, 2 SaltReply, 3 LoginReply, 4 FindOpponentReply,
// 5 GameServer (lobby link), 6 GameServer (game link), 7 and on GameData (the
// computer's moves, game link); with the lobby overlay opened after the
// login, 4 is its PlayerQueryReply. A row per message kind, each a fresh
// program on a fresh server; the rows are test cases of their own, which
// CTest runs side by side.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "E2EChecks.h"
#include "E2EFaults.h"
#include "support/TestProgramRun.h"

namespace {

using namespace e2e;

const int kStartMs = 40000;

// What the client shows for the state the cut came in.
enum Shows {
    LOGIN_FAILED,  // the login page "Could not log in." (maybe under the network error box)
    DISCONNECT,    // "DISCONNECT" on the game's board, then the game menu
    LOST,          // the lobby overlay open: the "Connection lost" box
    EITHER         // right after the login reply: the first while the login screen hands over, else the second
};

struct Row {
    const char* name;
    const char* option;  // --cut-after or --cut-inside
    int n;
    const char* kind;    // of message n, as the server logs it
    Shows shows;
    bool playAgain;      // a whole match after the recovery
    bool overlay;        // the lobby overlay opened after the login
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.option << " " << row.n << " (" << row.kind << ")"; }

// What a picture shows, for the fault table.
std::string Describe(const XScreenshot& s)
{
    if (IsNetworkErrorBox(s)) return "network error box";
    if (IsMessageBox(s)) return "\"Connection lost\" box";
    if (IsLoginFailed(s)) return "\"Could not log in.\"";
    if (IsLoginStart(s)) return "login screen";
    if (IsGameMenu(s)) return "game menu";
    if (IsDisconnect(s)) return "\"DISCONNECT\"";
    if (IsChoose(s)) return "choose page";
    if (IsSearching(s)) return "\"Finding Player\"";
    return "";
}

bool Fired(const TestProgramRun& run)
{
    return run.ServerLog().find(" (fault option)") != std::string::npos;
}

std::string Sanitizer(const std::string& log)
{
    for (const char* e : {"ERROR: AddressSanitizer", "runtime error", "ThreadSanitizer"})
        if (log.find(e) != std::string::npos) return e;
    return "";
}

class ProgramLinkFault : public ::testing::TestWithParam<Row> {};

}  // namespace

TEST_P(ProgramLinkFault, ShowsTheStatesMessageAndRecovers)
{
    const Row row = GetParam();
    const std::string base = std::string(TARROW_BINARY_DIR) + "/e2e-fault-" + row.name;
    std::string unmade;
    ASSERT_TRUE(PrepareDatabase(base, {"tester"}, "secret12", 0, unmade)) << unmade;
    std::vector<std::string> arguments = kQuickComputer;
    arguments.insert(arguments.end(), {row.option, std::to_string(row.n)});
    TestProgramRun run(ServerRun(base, arguments));
    const std::string why = run.Start();
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string name = std::string("fault-") + row.name;
    ClearShots(name);
    Shots shots(name);

    // On through the exchange until the cut.
    ASSERT_TRUE(Until(run, shots, "start", kStartMs, IsLoginStart)) << run.ProgramLog();
    LogIn(run, shots, "tester", "secret12");
    ASSERT_TRUE(Until(run, shots, "login", kWaitMs, [&](const XScreenshot& s) { return Fired(run) || IsGameMenu(s); }))
        << "neither the cut nor the game menu\n" << run.ServerLog();
    if (row.overlay && !Fired(run)) {
        Until(run, shots, "toast", 8000, [&](const XScreenshot&) { return Fired(run); });
        run.Click(40, 40);
        Until(run, shots, "overlay", kWaitMs, [&](const XScreenshot&) { return Fired(run); });
    }
    if (!Fired(run)) PlayMatch(run, shots, 60000, [&](const XScreenshot&) { return Fired(run); });
    ASSERT_TRUE(Fired(run)) << run.ServerLog();
    const std::string log = run.ServerLog();
    const std::string at = "message " + std::to_string(row.n) + " " + row.kind + ", cut";
    EXPECT_NE(std::string::npos, log.find(at)) << log;

    // What the client shows from the cut on: its state's message.
    std::vector<std::string> seen;
    auto note = [&](const XScreenshot& s) {
        const std::string d = Describe(s);
        if (!d.empty() && (seen.empty() || seen.back() != d)) seen.push_back(d);
    };
    for (size_t i = shots.all.size() > 3 ? shots.all.size() - 3 : 0; i < shots.all.size(); i++) note(shots.all[i]);
    auto message = [&](const XScreenshot& s) {
        if (row.shows == LOST) return IsMessageBox(s) && !IsNetworkErrorBox(s);
        return (row.shows != DISCONNECT && IsLoginFailed(s)) || (row.shows != LOGIN_FAILED && IsDisconnect(s));
    };
    const bool failed = message(shots.all.back()) || Until(run, shots, "cut", kWaitMs, [&](const XScreenshot& s) {
        note(s);
        return message(s);
    });
    // Until it settles: the failure page (a box on it closed) or the game menu.
    bool recovered = false;
    if (failed && IsLoginFailed(shots.all.back())) {
        run.Click(256, 330);
        recovered = Until(run, shots, "back", kWaitMs, [&](const XScreenshot& s) { return !IsLoginFailed(s); });
        run.Click(516, 348);
    } else if (failed) {
        // "DISCONNECT" for 2.5 s, then the menu; a lost lobby link logs in again by itself.
        recovered = true;
    } else if (!seen.empty() && seen.back() == "network error box") {
        run.Click(400, 327);
    }
    recovered = UntilSettledMenu(run, shots, "again", 60000, [&](const XScreenshot& s) {
        note(s);
        if (IsMessageBox(s)) run.Click(400, 327);
    }) && recovered;
    std::string shown;
    for (const std::string& d : seen) shown += (shown.empty() ? "" : ", ") + d;
    EXPECT_TRUE(failed) << "no message for the state: " << shown;
    EXPECT_TRUE(recovered) << "not back at the game menu: " << shown << "\n" << run.ServerLog();

    bool playedAgain = false;
    if (row.playAgain && recovered) {
        playedAgain = PlayMatch(run, shots, 90000, [](const XScreenshot&) { return false; });
        EXPECT_TRUE(playedAgain) << run.ServerLog();
        // The server recorded it (by the computer's count or the client's report).
        const std::regex recorded("match [0-9a-f]+ game 60: tester \\([0-9]+\\) vs Computer \\([0-9]+\\): places [12] and "
                                  "[12] [^\n]*recorded");
        EXPECT_TRUE(TestWait::Until([&] { return std::regex_search(run.ServerLog(), recorded); },
                                    [] { usleep(100000); }))
            << run.ServerLog();
    }
    EXPECT_TRUE(run.ProgramRunning()) << run.ProgramLog();
    EXPECT_EQ("", Sanitizer(run.ProgramLog())) << run.ProgramLog();
    EXPECT_EQ("", CheckSavedFiles(run));
    // Logged in on a lobby link that was not cut: the server names the
    // player when the program ends.
    run.StopProgram();
    const std::regex again("connection [0-9]+ lobby [^\n]* closed: (?!cut)[^\n]*player tester \\(");
    const bool loggedInAgain =
        TestWait::Until([&] { return std::regex_search(run.ServerLog(), again); }, [] { usleep(100000); });
    EXPECT_TRUE(loggedInAgain) << run.ServerLog();
    recovered = recovered && loggedInAgain;

    // A line of the fault table.
    const bool gameLink = std::string(row.kind).find("game link") != std::string::npos;
    const std::string dir = std::string(TARROW_BINARY_DIR) + "/e2e-faults";
    mkdir(dir.c_str(), 0755);
    if (FILE* f = fopen((dir + "/" + row.name + ".md").c_str(), "w")) {
        fprintf(f, "| %s %d | %s | %s | %s |\n", row.option + 2, row.n, row.kind, shown.c_str(),
                !recovered ? "no" : std::string(gameLink ? "yes: still logged in" : "yes: logged in again")
                                    .append(playedAgain ? ", played a match" : "")
                                    .c_str());
        fclose(f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, ProgramLinkFault,
    ::testing::Values(Row{"hello", "--cut-after", 1, "HelloReply on the lobby link", LOGIN_FAILED, false, false},
                      Row{"salt", "--cut-after", 2, "SaltReply on the lobby link", LOGIN_FAILED, false, false},
                      Row{"login", "--cut-after", 3, "LoginReply on the lobby link", EITHER, false, false},
                      Row{"inside_login", "--cut-inside", 3, "LoginReply on the lobby link", LOGIN_FAILED, false, false},
                      Row{"find", "--cut-after", 4, "FindOpponentReply on the lobby link", DISCONNECT, true, false},
                      Row{"lobby_game_server", "--cut-after", 5, "GameServer on the lobby link", DISCONNECT, false, false},
                      Row{"game_server", "--cut-after", 6, "GameServer on the game link", DISCONNECT, false, false},
                      Row{"move", "--cut-after", 7, "GameData on the game link", DISCONNECT, true, false},
                      Row{"overlay", "--cut-after", 4, "PlayerQueryReply on the lobby link", LOST, false, true}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Whole matches through the game's play button: two clients against each
// other (then one of them leaves the next match), and one client against the
// server's computer opponent (then its game link is cut).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "E2EChecks.h"
#include "E2EMatch.h"
#include "support/TestProgramRun.h"

namespace {

const int kLimitMs = 40000;
const int kPageMs = e2e::kWaitMs;  // a page of the match shows within this (get ready 1.5 s, showdown 3.5 s)
// Cuts the game links: each seat has a port of its own, so every TCP link
// that is not a lobby link.
const char* const kCutGameLinks = "ss -t -K dport != :5000 and sport != :5000 >/dev/null 2>&1";

using namespace e2e;

std::string DataFolder(const TestProgramRun& run) { return run.PrivateHome() + "/.Tribrawl"; }

// The statistics once the program saved them with the key at the value (within the wait's deadline).
std::map<std::string, int> AwaitStats(const TestProgramRun& run, const std::string& key, int value)
{
    std::map<std::string, int> stats;
    TestWait::Until(
        [&] {
            stats = ReadStats(DataFolder(run) + "/stats.dat");
            return stats.count(key) && stats[key] == value;
        },
        [] { usleep(100000); });
    return stats;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(text.substr(at, end - at));
    return lines;
}

// A line of the text that holds each of the parts.
bool HasLine(const std::string& text, std::initializer_list<const char*> parts)
{
    for (const std::string& line : Lines(text)) {
        bool all = true;
        for (const char* part : parts) all = all && line.find(part) != std::string::npos;
        if (all) return true;
    }
    return false;
}

// A recorded match in a line of the server's log: its two names and places.
bool RecordedMatch(const std::string& line, std::string& first, std::string& second, int& place1, int& place2)
{
    const size_t at = line.find(" match ");
    char one[64], two[64];
    if (at == std::string::npos || line.find("), recorded after") == std::string::npos ||
        sscanf(line.c_str() + at, " match %*x game 60: %63s (%*d) vs %63s (%*d): places %d and %d", one, two, &place1,
               &place2) != 4)
        return false;
    first = one;
    second = two;
    return true;
}

int RecordedMatches(const std::string& log)
{
    int n = 0;
    std::string one, two;
    int p1, p2;
    for (const std::string& line : Lines(log)) n += RecordedMatch(line, one, two, p1, p2);
    return n;
}

// The places of first and second in the server's log line of a recorded
// match of the two (after skipping that many recorded matches), or {0, 0}
// when none is logged within the wait's deadline.
std::pair<int, int> AwaitRecordedPlaces(const TestProgramRun& run, const std::string& first, const std::string& second,
                                        int skip)
{
    std::pair<int, int> places = {0, 0};
    TestWait::Until(
        [&] {
            int seen = 0;
            for (const std::string& line : Lines(run.ServerLog())) {
                std::string one, two;
                int place1 = 0, place2 = 0;
                if (!RecordedMatch(line, one, two, place1, place2) || seen++ < skip) continue;
                if (one == first && two == second) places = {place1, place2};
                else if (one == second && two == first) places = {place2, place1};
                else continue;
                return true;
            }
            return false;
        },
        [] { usleep(100000); });
    return places;
}

// The pictures of a run, in a folder emptied first.
Shots FreshShots(const std::string& name)
{
    std::error_code ignored;
    std::filesystem::remove_all(std::string(TARROW_BINARY_DIR) + "/e2e-screens/" + name, ignored);
    return Shots(name);
}

// Keeps a copy of the page under a name of its own in the run's pictures.
void KeepPage(Shots& shots, const std::string& name) { shots.Save(shots.all.back(), "page-" + name + ".png"); }

std::string Pages(const Shots& shots)
{
    std::string text;
    for (size_t i = 0; i < shots.all.size(); i++) text += std::to_string(i) + ": " + Describe(shots.all[i]) + "\n";
    return text;
}

struct Player {
    TestProgramRun& run;
    Shots& shots;
};

// Waits for the showdown after the player's move until it shows a highlight
// that `wanted` takes (the glow may come a frame after the result text):
// 1 around the own hand, -1 the opponent's, 0 both. *highlight is the last
// one it showed, kNoHighlight when none.
void AwaitShowdown(TestProgramRun& run, Shots& shots, int* highlight, const std::function<bool(int)>& wanted)
{
    bool shown = false;
    *highlight = kNoHighlight;
    const bool found = Await(run, shots, "showdown", kPageMs, [&](const XScreenshot& s) {
        if (!IsShowdown(s)) return false;
        shown = true;
        *highlight = ShowdownWinner(s);
        return wanted(*highlight);
    });
    ASSERT_TRUE(shown) << Pages(shots);
    EXPECT_TRUE(found) << "highlight " << *highlight << "\n" << Pages(shots);
}

// The showdown with the highlight of the round's result for the player (1
// won, 0 tie, -1 lost).
void AwaitShowdown(Player p, int result)
{
    int highlight = kNoHighlight;
    AwaitShowdown(p.run, p.shots, &highlight, [result](int h) { return h == result; });
}

// Both wait for the choose page; a taps his hand and, once it is sent, is
// paused, so that his showdown waits while b's pages are watched (the two
// programs' pages of a few seconds are never watched at the same time).
// Then b taps his hand. b is left running; a is resumed by the caller.
void Move(Player a, int handA, Player b, int handB, bool keep)
{
    ASSERT_TRUE(Await(a.run, a.shots, "choose", kPageMs, IsChoose)) << Pages(a.shots);
    ASSERT_TRUE(Await(b.run, b.shots, "choose", kPageMs, IsChoose)) << Pages(b.shots);
    if (keep) KeepPage(a.shots, "choose");
    ASSERT_TRUE(TapHand(a.run, handA)) << Pages(a.shots);
    ASSERT_TRUE(Await(a.run, a.shots, "sent", kPageMs, IsMoveSent)) << Pages(a.shots);
    a.run.PauseProgram();
    ASSERT_TRUE(TapHand(b.run, handB)) << Pages(b.shots);
}

// One round: each sees the showdown with its result (for the first player:
// 1 won, 0 tie, -1 lost), b's first while a waits; with the match's last
// round, each also sees the winner's or loser's page and then the menu.
void PlayRound(Player a, int handA, Player b, int handB, int resultA, bool keep, bool last = false)
{
    ASSERT_NO_FATAL_FAILURE(Move(a, handA, b, handB, keep));
    for (int side = 0; side < 2; side++) {
        const Player p = side ? a : b;
        const int result = side ? resultA : -resultA;
        if (side) a.run.ResumeProgram();
        ASSERT_NO_FATAL_FAILURE(AwaitShowdown(p, result));
        if (keep && side) KeepPage(p.shots, "showdown");
        if (!last) continue;
        ASSERT_TRUE(Await(p.run, p.shots, "winner", kPageMs, [&](const XScreenshot& s) { return IsWinnerPage(s, result > 0); }))
            << Pages(p.shots);
        KeepPage(p.shots, result > 0 ? "winner" : "loser");
        ASSERT_TRUE(Await(p.run, p.shots, "menu", kPageMs, IsGameMenu)) << Pages(p.shots);
    }
}

// From the game menu: Exit to the login screen, whose Quit ends the program cleanly.
void QuitFromMenu(TestProgramRun& run, Shots& shots)
{
    run.Click(478, 328);
    ASSERT_TRUE(Until(run, shots, "exit", kWaitMs, IsLoginStart)) << Pages(shots);
    run.Click(95, 438);
    const int status = run.WaitProgram(kWaitMs);
    ASSERT_NE(-1, status) << "the program did not end after Quit";
    ExpectCleanExit(status, run.ProgramLog());
}

void LogInToMenu(TestProgramRun& run, Shots& shots, const char* name)
{
    ASSERT_TRUE(Until(run, shots, "start", kLimitMs, IsLoginStart)) << run.ProgramLog();
    LogIn(run, shots, name, "secret12");
}

}

TEST(ProgramMatch, TwoClientsPlayToThreeWinsThenLoseTheLinkThenOneLeaves)
{
    const std::string base = std::string(TARROW_BINARY_DIR) + "/e2e-match";
    std::string failed;
    ASSERT_TRUE(PrepareDatabase(base, {"alice"}, "secret12", 0, failed)) << failed;   // bobby registers through the program
    TestProgramRun a(ServerRun(base, {"--no-computer"}));
    TestProgramRun::Options second;
    second.joinNetwork = &a;
    TestProgramRun b(second);
    // Statistics from earlier matches: alice's next win is her 25th and her
    // tenth in a row, bobby's next loss his tenth in a row (a new account on
    // a handset that played before).
    mkdir(DataFolder(a).c_str(), 0700);
    mkdir(DataFolder(b).c_str(), 0700);
    ASSERT_TRUE(WriteStats(DataFolder(a) + "/stats.dat", {{"Wins", 24}, {"WinsInARow", 9}, {"LossesInARow", 0}}));
    ASSERT_TRUE(WriteStats(DataFolder(b) + "/stats.dat", {{"Wins", 3}, {"WinsInARow", 0}, {"LossesInARow", 9}}));
    const std::string why = a.Start();
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ("", b.Start());

    Shots shotsA = FreshShots("match-a"), shotsB = FreshShots("match-b");
    LogInToMenu(a, shotsA, "alice");
    ASSERT_TRUE(Until(b, shotsB, "start", kLimitMs, IsLoginStart)) << b.ProgramLog();
    ASSERT_TRUE(Register(b, shotsB, "bobby", "bobby@example.com", "secret12")) << Pages(shotsB) << b.ServerLog();
    ASSERT_TRUE(Until(a, shotsA, "menu", kPageMs, IsGameMenu)) << a.ProgramLog();
    ASSERT_TRUE(Until(b, shotsB, "menu", kPageMs, IsGameMenu)) << b.ProgramLog();
    EXPECT_TRUE(HasLine(a.ServerLog(), {" lobby ", "registered bobby"})) << a.ServerLog();
    // The pictures of the match without the welcome.
    EXPECT_TRUE(DismissToast(a, shotsA)) << Pages(shotsA);
    KeepPage(shotsA, "menu");

    // alice searches first; bobby's search finds her.
    a.Click(kPlay.x, kPlay.y);
    ASSERT_TRUE(Await(a, shotsA, "searching", kPageMs, IsSearching)) << Pages(shotsA);
    KeepPage(shotsA, "searching");
    b.Click(kPlay.x, kPlay.y);
    ASSERT_TRUE(Await(a, shotsA, "ready", kPageMs, IsGetReady)) << Pages(shotsA);
    KeepPage(shotsA, "get-ready");
    ASSERT_TRUE(Await(b, shotsB, "ready", kPageMs, [](const XScreenshot& s) { return IsGetReady(s) || IsChoose(s); }))
        << Pages(shotsB);

    // Rock beats scissors; a tie in between adds a round.
    const Player pa{a, shotsA}, pb{b, shotsB};
    ASSERT_NO_FATAL_FAILURE(PlayRound(pa, kRock, pb, kScissors, 1, true));
    ASSERT_NO_FATAL_FAILURE(PlayRound(pa, kRock, pb, kRock, 0, false));
    ASSERT_NO_FATAL_FAILURE(PlayRound(pa, kRock, pb, kScissors, 1, false));
    ASSERT_NO_FATAL_FAILURE(PlayRound(pa, kRock, pb, kScissors, 1, false, true));

    // Statistics and unlocks in each home: alice's 25th win (7) and tenth in a
    // row (5), three rounds won with rock; bobby's tenth loss in a row (6).
    std::map<std::string, int> stats = AwaitStats(a, "Wins", 25);
    EXPECT_EQ(25, stats["Wins"]);
    EXPECT_EQ(10, stats["WinsInARow"]);
    EXPECT_EQ(0, stats["LossesInARow"]);
    EXPECT_EQ(3, stats["ConsecutiveRockWins"]);
    EXPECT_EQ(0, stats["ConsecutiveScissorsWins"]);
    EXPECT_EQ(std::vector<int>({5, 7}), ReadUnlocks(DataFolder(a) + "/ach.dat"));
    stats = AwaitStats(b, "LossesInARow", 10);
    EXPECT_EQ(10, stats["LossesInARow"]);
    EXPECT_EQ(0, stats["WinsInARow"]);
    EXPECT_EQ(3, stats["Wins"]);
    EXPECT_EQ(0, stats["ConsecutiveScissorsWins"]);
    EXPECT_EQ(0, stats["ConsecutiveRockWins"]);
    EXPECT_EQ(std::vector<int>({6}), ReadUnlocks(DataFolder(b) + "/ach.dat"));
    // The server recorded alice first, bobby second.
    EXPECT_EQ(std::make_pair(1, 2), AwaitRecordedPlaces(a, "alice", "bobby", 0)) << a.ServerLog();

    // The next match loses both game links in its last showdown: both see
    // "DISCONNECT", and the decided match counts all the same.
    a.Click(kPlay.x, kPlay.y);
    ASSERT_TRUE(Await(a, shotsA, "searching", kPageMs, IsSearching)) << Pages(shotsA);
    b.Click(kPlay.x, kPlay.y);
    ASSERT_NO_FATAL_FAILURE(PlayRound(pa, kPaper, pb, kRock, 1, false));
    ASSERT_NO_FATAL_FAILURE(PlayRound(pa, kPaper, pb, kRock, 1, false));
    // Each shows its last showdown, b's paused in it while a's is watched;
    // the links are cut in a's, then a's "DISCONNECT" is watched while b's
    // waits.
    ASSERT_NO_FATAL_FAILURE(Move(pa, kPaper, pb, kRock, false));
    ASSERT_NO_FATAL_FAILURE(AwaitShowdown(pb, -1));
    b.PauseProgram();
    a.ResumeProgram();
    ASSERT_NO_FATAL_FAILURE(AwaitShowdown(pa, 1));
    ASSERT_EQ(0, a.RunInNetwork(kCutGameLinks));
    ASSERT_TRUE(Await(a, shotsA, "disconnect", kPageMs, IsDisconnect)) << Pages(shotsA);
    b.ResumeProgram();
    ASSERT_TRUE(Await(b, shotsB, "disconnect", kPageMs, IsDisconnect)) << Pages(shotsB);
    stats = AwaitStats(a, "Wins", 26);
    EXPECT_EQ(26, stats["Wins"]);
    EXPECT_EQ(11, stats["WinsInARow"]);
    stats = AwaitStats(b, "LossesInARow", 11);
    EXPECT_EQ(11, stats["LossesInARow"]);
    ASSERT_TRUE(Await(a, shotsA, "menu", kPageMs, IsGameMenu)) << Pages(shotsA);
    ASSERT_TRUE(Await(b, shotsB, "menu", kPageMs, IsGameMenu)) << Pages(shotsB);

    // The next match: bobby's program ends during the second round, and the
    // server counts it as his loss.
    const int recorded = RecordedMatches(a.ServerLog());
    a.Click(kPlay.x, kPlay.y);
    ASSERT_TRUE(Await(a, shotsA, "searching", kPageMs, IsSearching)) << Pages(shotsA);
    b.Click(kPlay.x, kPlay.y);
    ASSERT_NO_FATAL_FAILURE(PlayRound(pa, kPaper, pb, kRock, 1, false));
    ASSERT_TRUE(Await(a, shotsA, "choose", kPageMs, IsChoose)) << Pages(shotsA);
    ASSERT_TRUE(Await(b, shotsB, "choose", kPageMs, IsChoose)) << Pages(shotsB);
    // The message shows for 2.5 s: watched while bobby's program ends.
    std::thread stop([&b]() { b.StopProgram(); });
    const bool left = Await(a, shotsA, "left", kPageMs, IsOpponentLeft);
    stop.join();
    ASSERT_TRUE(left) << Pages(shotsA);
    KeepPage(shotsA, "opponent-left");
    ASSERT_TRUE(Await(a, shotsA, "menu", kPageMs, IsGameMenu)) << Pages(shotsA);
    stats = AwaitStats(a, "Wins", 27);
    EXPECT_EQ(27, stats["Wins"]);
    EXPECT_EQ(12, stats["WinsInARow"]);
    EXPECT_EQ(std::make_pair(1, 2), AwaitRecordedPlaces(a, "alice", "bobby", recorded)) << a.ServerLog();
    QuitFromMenu(a, shotsA);
}

TEST(ProgramMatch, AgainstTheComputerThenTheGameLinkIsCut)
{
    const std::string base = std::string(TARROW_BINARY_DIR) + "/e2e-match-computer";
    std::string failed;
    ASSERT_TRUE(PrepareDatabase(base, {"carol"}, "secret12", 0, failed)) << failed;
    TestProgramRun run(ServerRun(base, kQuickComputer));
    const std::string why = run.Start();
    if (!why.empty()) GTEST_SKIP() << why;

    Shots shots = FreshShots("match-computer");
    LogInToMenu(run, shots, "carol");
    ASSERT_TRUE(Until(run, shots, "menu", kPageMs, IsGameMenu)) << run.ProgramLog();
    run.Click(kPlay.x, kPlay.y);
    ASSERT_TRUE(Await(run, shots, "ready", kPageMs, [](const XScreenshot& s) { return IsGetReady(s) || IsChoose(s); }))
        << Pages(shots);

    // Rock every round, whatever the computer plays, until one side has three.
    int own = 0, other = 0;
    for (int round = 0; round < 30 && own < 3 && other < 3; round++) {
        ASSERT_TRUE(Await(run, shots, "choose", kPageMs, IsChoose)) << Pages(shots);
        ASSERT_TRUE(TapHand(run, kRock)) << Pages(shots);
        int result = kNoHighlight;
        ASSERT_NO_FATAL_FAILURE(AwaitShowdown(run, shots, &result, [](int h) { return h != kNoHighlight; }));
        own += result == 1;
        other += result == -1;
    }
    ASSERT_TRUE(own == 3 || other == 3) << own << " : " << other;
    ASSERT_TRUE(Await(run, shots, "winner", kPageMs, [&](const XScreenshot& s) { return IsWinnerPage(s, own == 3); }))
        << Pages(shots);
    ASSERT_TRUE(Await(run, shots, "menu", kPageMs, IsGameMenu)) << Pages(shots);
    EXPECT_EQ(own == 3 ? std::make_pair(1, 2) : std::make_pair(2, 1),
              AwaitRecordedPlaces(run, "carol", "Computer", 0))
        << run.ServerLog();
    std::map<std::string, int> stats = AwaitStats(run, own == 3 ? "WinsInARow" : "LossesInARow", 1);
    EXPECT_EQ(own == 3 ? 1 : 0, stats["Wins"]);
    EXPECT_EQ(own == 3 ? 0 : 1, stats["LossesInARow"]);

    // The next match loses its game link (the lobby link stays): "DISCONNECT",
    // then the menu again.
    run.Click(kPlay.x, kPlay.y);
    ASSERT_TRUE(Await(run, shots, "choose", kPageMs, IsChoose)) << Pages(shots);
    ASSERT_EQ(0, run.RunInNetwork(kCutGameLinks));
    ASSERT_TRUE(Await(run, shots, "disconnect", kPageMs, IsDisconnect)) << Pages(shots);
    KeepPage(shots, "disconnect");
    ASSERT_TRUE(Await(run, shots, "menu", kPageMs, IsGameMenu)) << Pages(shots);
    // Only the game link was lost: the lobby link stays (no log-in again).
    Await(run, shots, "menu", 1500, [](const XScreenshot&) { return false; });
    EXPECT_TRUE(IsGameMenu(shots.all.back())) << Pages(shots);
    const std::string log = run.ServerLog();
    EXPECT_TRUE(HasLine(log, {" game ", " closed: ", "player carol ("})) << log;
    EXPECT_FALSE(HasLine(log, {" lobby ", " closed: ", "player carol ("})) << log;
    QuitFromMenu(run, shots);
}


// A hand selected but not sent while the server's time to choose passes: the
// server closes the game link and records the loss, and the game shows the
// lost link and counts nothing, so no round is scored that the game did not play.
TEST(ProgramMatch, AgainstTheComputerTheTimeToChoosePassesAndTheGameShowsTheLostLink)
{
    const std::string base = std::string(TARROW_BINARY_DIR) + "/e2e-match-late";
    std::string failed;
    ASSERT_TRUE(PrepareDatabase(base, {"dave"}, "secret12", 0, failed)) << failed;
    std::vector<std::string> arguments = kQuickComputer;
    arguments.insert(arguments.end(), {"--move-time", "3"});  // far below the game's 20 s of choosing
    TestProgramRun run(ServerRun(base, arguments));
    const std::string why = run.Start();
    if (!why.empty()) GTEST_SKIP() << why;

    Shots shots = FreshShots("match-late");
    LogInToMenu(run, shots, "dave");
    ASSERT_TRUE(Until(run, shots, "menu", kPageMs, IsGameMenu)) << run.ProgramLog();
    run.Click(kPlay.x, kPlay.y);
    ASSERT_TRUE(Await(run, shots, "choose", kPageMs, IsChoose)) << Pages(shots);
    const Spot rock = HandSpot(kRock);
    run.Click(rock.x, rock.y);  // selected, not sent
    ASSERT_TRUE(Await(run, shots, "disconnect", kPageMs, IsDisconnect)) << Pages(shots) << run.ServerLog();
    KeepPage(shots, "disconnect");
    ASSERT_TRUE(Await(run, shots, "menu", kPageMs, IsGameMenu)) << Pages(shots);
    EXPECT_EQ(std::make_pair(2, 1), AwaitRecordedPlaces(run, "dave", "Computer", 0)) << run.ServerLog();
    EXPECT_TRUE(HasLine(run.ServerLog(), {"dave did not move within the time to choose, 0:0 after 0 rounds"}))
        << run.ServerLog();
    std::map<std::string, int> stats = AwaitStats(run, "Wins", 0);
    EXPECT_EQ(0, stats["Wins"]);
    EXPECT_EQ(0, stats["LossesInARow"]);
    QuitFromMenu(run, shots);
}

// Matches through the local platform server: the lobby finds them, the
// server holds and passes on the moves, plays the rounds and records its
// own count; reports are only checked against it.
#include <sys/stat.h>
#include <time.h>

#include <memory>
#include <thread>

#include "VorlServerGameFixture.h"

namespace {

typedef VorlTestClient::Bytes Bytes;

// Plays rounds until one side has three wins: a's moves against b's.
void PlayToThree(VorlTestSide& a, VorlTestSide& b, const std::vector<int>& movesA, const std::vector<int>& movesB)
{
    for (size_t round = 0; a.wins < 3 && a.losses < 3; ++round) {
        ASSERT_LT(round, movesA.size());
        ASSERT_TRUE(a.Move(movesA[round]));
        ASSERT_TRUE(b.Move(movesB[round]));
        ASSERT_EQ(b.OpponentMove(), movesA[round]);
        ASSERT_EQ(a.OpponentMove(), movesB[round]);
        const int r = VorlTestPlayRound(movesA[round], movesB[round]);
        a.wins += r > 0;
        a.losses += r < 0;
        b.wins += r < 0;
        b.losses += r > 0;
    }
}

// The move that beats move.
int Beat(int move) { return move % 3 + 1; }

const std::vector<std::string> kTwoPlayers = {"--no-computer", "--seat-window", "0.2"};

}  // namespace

class VorlServerGame : public VorlServerGameFixture {};

TEST_F(VorlServerGame, AQuickMatchIsDecidedByTheServersCountAndKept)
{
    Start(kTwoPlayers);
    auto kim = Player("kira");
    auto lou = Player("luke");
    VorlTestSide a, b;
    ASSERT_NO_FATAL_FAILURE(QuickMatch(*kim, *lou, a, b));
    EXPECT_EQ(a.names, (std::vector<std::string>{"kira", "luke"}));

    // Data that is no move packet is not passed on (the next data b sees is a move).
    ASSERT_TRUE(a.game.SendGameData({9, 8, 7}));
    // A tie, a loss and three wins for kim.
    PlayToThree(a, b, {1, 2, 1, 1, 1}, {1, 3, 3, 3, 3});
    EXPECT_EQ(a.wins, 3);
    EXPECT_EQ(b.losses, 3);
    EXPECT_TRUE(a.game.Quiet(13, 0.2)) << "no move after the match ended";
    ASSERT_TRUE(a.ReportAndLeave());
    ASSERT_TRUE(b.ReportAndLeave());
    EXPECT_TRUE(a.game.ClosedByServer());
    EXPECT_TRUE(b.game.ClosedByServer());

    std::vector<HistoryRow> hk = History(*kim), hl = History(*lou);
    ASSERT_EQ(hk.size(), 1u);
    ASSERT_EQ(hl.size(), 1u);
    EXPECT_EQ(hk[0].result, 1);
    EXPECT_EQ(hk[0].opponent, "luke");
    EXPECT_GE(hk[0].year, 2024);
    EXPECT_EQ(hl[0].result, -1);
    EXPECT_EQ(hl[0].opponent, "kira");

    // Results and figures survive a restart.
    EXPECT_EQ(server->Stop(), 0);
    // One log line for the match, one for each link; the reports agreed.
    const std::string log = server->ReadLog();
    EXPECT_EQ(VorlTestOccurrences(log, " vs "), 1);
    EXPECT_NE(log.find("kira (1) vs luke (2): places 1 and 2 (the count 3:1 after 5 rounds), recorded"), std::string::npos)
        << log;
    EXPECT_EQ(log.find(" reported places "), std::string::npos) << log;
    EXPECT_EQ(VorlTestOccurrences(log, "closed: "), 4);
    Start(kTwoPlayers);
    auto again = Player("luke", false);
    hl = History(*again);
    ASSERT_EQ(hl.size(), 1u);
    EXPECT_EQ(hl[0].opponent, "kira");
    ASSERT_TRUE(again->SendPlayerQuery(0, 0, 10, "kira"));
    Bytes m;
    ASSERT_TRUE(again->Expect(20, m));
    CVorlPlayerRecord* slots[10] = {};
    int total = 0, offset = 0, filter = 0;
    ASSERT_EQ(VorlCodec::DecodePlayerQueryReply(m.data(), (int)m.size(), total, offset, filter, slots, 10), 1);
    ASSERT_TRUE(slots[0]);
    EXPECT_EQ(slots[0]->stats.wins, 1);
    EXPECT_EQ(slots[0]->stats.losses, 0);
    EXPECT_EQ(slots[0]->stats.rank, 1);
    for (CVorlPlayerRecord* s : slots) delete s;
}

TEST_F(VorlServerGame, AnOpponentWhoLeavesIsToldAndTheWinIsKept)
{
    Start(kTwoPlayers);
    auto mia = Player("mina");
    auto ned = Player("nils");
    VorlTestSide a, b;
    ASSERT_NO_FATAL_FAILURE(QuickMatch(*mia, *ned, a, b));
    ASSERT_TRUE(a.Move(1));
    ASSERT_TRUE(b.Move(2));
    ASSERT_EQ(b.OpponentMove(), 1);
    ASSERT_EQ(a.OpponentMove(), 2);
    b.game.Close();  // mid-match, without a word
    EXPECT_EQ(LeftPlayer(a), ned->playerId);
    a.wins = 1;  // as the game records it: "Opponent Left, You Win"
    ASSERT_TRUE(a.ReportAndLeave());
    EXPECT_TRUE(a.game.ClosedByServer());
    EXPECT_NE(MatchLine(a.match).find("places 1 and 2 (nils left before the end (peer closed), 0:1 after 1 rounds), "
                                      "recorded"),
              std::string::npos)
        << MatchLine(a.match);
    std::vector<HistoryRow> h = History(*ned);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].result, -1);
    EXPECT_EQ(server->ReadLog().find(" reported places "), std::string::npos) << "mina's report agreed";
    // Both are free for the next match.
    VorlTestSide c, d;
    ASSERT_NO_FATAL_FAILURE(QuickMatch(*mia, *ned, c, d));
    EXPECT_NE(c.match, a.match);
}

// The server's count is the result: a report is only checked against it,
// and a player who goes before the end loses.
TEST_F(VorlServerGame, TheCountDecidesAndReportsAreOnlyChecked)
{
    Start(kTwoPlayers);
    enum Step { TO_THE_END, ONE_ROUND, A_REPORTS_WIN, B_REPORTS_LOSS, B_CLAIMS_WIN, A_LEAVES, B_LEAVES, A_QUITS };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int resultA, resultB;   // history results
        const char* outcome;    // in the match's line; "%s" stands for a's name, "%t" for b's
        const char* checked;    // a log line about b's report, or ""
    } cases[] = {
        {"the loser claims the win after the last round and quits; the winner reports",
         {TO_THE_END, B_CLAIMS_WIN, B_LEAVES, A_REPORTS_WIN, A_LEAVES}, 1, -1,
         "places 1 and 2 (the count 3:0 after 3 rounds), recorded", "reported places 2 and 1, not the result's 1 and 2"},
        {"the loser claims the win and quits; the winner leaves without a report",
         {TO_THE_END, B_CLAIMS_WIN, B_LEAVES, A_LEAVES}, 1, -1, "places 1 and 2 (the count 3:0 after 3 rounds), recorded",
         "reported places 2 and 1, not the result's 1 and 2"},
        {"both report the count", {TO_THE_END, B_REPORTS_LOSS, A_REPORTS_WIN, A_LEAVES, B_LEAVES}, 1, -1,
         "places 1 and 2 (the count 3:0 after 3 rounds), recorded", ""},
        {"the one behind claims the win mid-match and quits", {ONE_ROUND, B_CLAIMS_WIN, B_LEAVES, A_REPORTS_WIN, A_LEAVES},
         1, -1, "places 1 and 2 (%t left before the end (left the game), 1:0 after 1 rounds), recorded",
         "reported places 2 and 1 before the end; not counted"},
        {"a player leaves before any move", {A_LEAVES, B_LEAVES}, -1, 1,
         "places 2 and 1 (%s left before the end (left the game), 0:0 after 0 rounds), recorded", ""},
        {"the link of the one ahead is lost", {ONE_ROUND, A_QUITS, B_LEAVES}, -1, 1,
         "places 2 and 1 (%s left before the end (peer closed), 1:0 after 1 rounds), recorded", ""},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string nameA = "cnt" + std::to_string(row) + "a", nameB = "cnt" + std::to_string(row) + "b";
        ++row;
        auto x = Player(nameA);
        auto y = Player(nameB);
        VorlTestSide a, b;
        ASSERT_NO_FATAL_FAILURE(QuickMatch(*x, *y, a, b));
        for (Step step : k.steps) {
            switch (step) {
            case TO_THE_END: PlayToThree(a, b, {2, 2, 2}, {1, 1, 1}); break;
            case ONE_ROUND:
                ASSERT_TRUE(a.Move(2));
                ASSERT_TRUE(b.Move(1));
                ASSERT_EQ(b.OpponentMove(), 2);
                ASSERT_EQ(a.OpponentMove(), 1);
                break;
            case A_REPORTS_WIN: ASSERT_TRUE(Report(a, true)); break;
            case B_REPORTS_LOSS: ASSERT_TRUE(Report(b, false)); break;
            case B_CLAIMS_WIN: ASSERT_TRUE(Report(b, true)); break;
            case A_LEAVES: ASSERT_TRUE(Leave(a, b)); break;
            case B_LEAVES: ASSERT_TRUE(Leave(b, a)); break;
            case A_QUITS:
                a.game.Close();
                ASSERT_EQ(LeftPlayer(b), x->playerId);
                break;
            }
        }
        std::string outcome = k.outcome;
        for (const auto& name : {std::make_pair(std::string("%s"), nameA), std::make_pair(std::string("%t"), nameB)}) {
            const size_t at = outcome.find(name.first);
            if (at != std::string::npos) outcome.replace(at, 2, name.second);
        }
        const std::string line = MatchLine(a.match);
        EXPECT_NE(line.find(outcome), std::string::npos) << line;
        const std::vector<HistoryRow> ha = History(*x), hb = History(*y);
        ASSERT_EQ(ha.size(), 1u);
        ASSERT_EQ(hb.size(), 1u);
        EXPECT_EQ(ha[0].result, k.resultA);
        EXPECT_EQ(hb[0].result, k.resultB);
        char match[32];
        snprintf(match, sizeof match, "match %016llx: ", (unsigned long long)a.match);
        const std::string about = std::string(match) + nameB + " (" + std::to_string(y->playerId) + ") ";
        const std::string log = server->ReadLog();
        if (*k.checked) {
            EXPECT_NE(log.find(about + k.checked), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find(about), std::string::npos) << log;
        }
        EXPECT_EQ(log.find(std::string(match) + nameA), std::string::npos) << "a's reports agreed\n" << log;
    }
}

// Whoever moves first does not show his move: each side gets the other's
// move of the round only once it has sent its own.
TEST_F(VorlServerGame, NeitherPlayerSeesAMoveBeforeSendingHisOwn)
{
    Start(kTwoPlayers);
    auto x = Player("oleg");
    auto y = Player("petr");
    VorlTestSide a, b;
    ASSERT_NO_FATAL_FAILURE(QuickMatch(*x, *y, a, b));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "b moves first" : "a moves first");
        VorlTestSide& first = round ? b : a;
        VorlTestSide& second = round ? a : b;
        ASSERT_TRUE(first.Move(2));
        ASSERT_TRUE(RoundTrip(first.game));  // the server has the move
        ASSERT_TRUE(RoundTrip(second.game));
        EXPECT_TRUE(second.game.Quiet(13, 0)) << "the first move was shown before the second was sent";
        ASSERT_TRUE(second.Move(3));
        EXPECT_EQ(second.OpponentMove(), 2);
        EXPECT_EQ(first.OpponentMove(), 3);
    }
}

// The computer plays whole matches; its move is waited for, however long it
// thinks: only a human side has a time to choose.
TEST_F(VorlServerGame, TheComputerPlaysAWholeQuickMatch)
{
    struct Case {
        const char* what;
        std::vector<std::string> options;
    } cases[] = {
        {"thinking briefly", {}},
        {"thinking longer than the time to choose, which the player's moves keep within",
         {"--computer-wait", "0.3", "--think", "2-3", "--seed", "7", "--move-time", "1", "--seat-window",
          "0.2"}},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Start(k.options);
        auto rae = Player("rafa" + std::to_string(row++));
        VorlTestSide a;
        ASSERT_NO_FATAL_FAILURE(ComputerMatch(*rae, a));
        // The computer's move of a round comes only after ours.
        int rounds = 0;
        for (int own = 1; a.wins < 3 && a.losses < 3; own = own % 3 + 1) {
            ASSERT_LT(++rounds, 60);
            ASSERT_TRUE(a.Move(own));
            const int other = a.OpponentMove();
            ASSERT_GE(other, 1);
            ASSERT_LE(other, 3);
            const int r = VorlTestPlayRound(own, other);
            a.wins += r > 0;
            a.losses += r < 0;
        }
        EXPECT_TRUE(a.game.Quiet(13, 0.5)) << "no move after the match ended";
        ASSERT_TRUE(a.ReportAndLeave());
        EXPECT_TRUE(a.game.ClosedByServer());
        std::vector<HistoryRow> h = History(*rae);
        ASSERT_EQ(h.size(), 1u);
        EXPECT_EQ(h[0].result, a.wins == 3 ? 1 : -1);
        EXPECT_EQ(h[0].opponent, "Computer");
        const std::string line = MatchLine(a.match);
        EXPECT_NE(line.find(a.wins == 3 ? "places 1 and 2 (the count 3:" : "places 2 and 1 (the count "),
                  std::string::npos)
            << line;
        const std::string log = server->ReadLog();
        EXPECT_EQ(log.find(" reported places "), std::string::npos) << log;
        EXPECT_EQ(log.find("did not move"), std::string::npos) << log;
    }
}

// A bot that waits for the computer's move before choosing never sees it:
// its time to choose passes first, and it loses the match as a lost link.
TEST_F(VorlServerGame, ABotThatWaitsForTheComputersMoveLosesTheMatchAsALostLink)
{
    Start({"--computer-wait", "0.3", "--think", "0.05-0.15", "--seed", "7", "--move-time", "1", "--seat-window", "0.2"});
    auto bot = Player("bott");
    VorlTestSide a;
    ASSERT_NO_FATAL_FAILURE(ComputerMatch(*bot, a));
    EXPECT_EQ(a.OpponentMove(30.0), -1) << "no move reaches it";
    EXPECT_FALSE(a.game.IsConnected()) << "its link was closed";
    EXPECT_NE(MatchLine(a.match).find("places 2 and 1 (bott did not move within the time to choose, 0:0 after 0 rounds), "
                                      "recorded"),
              std::string::npos)
        << MatchLine(a.match);
    const std::vector<HistoryRow> h = History(*bot);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].result, -1);
}

// A side whose time to choose passes loses the match as a lost link, so his
// game, his opponent's game and the server agree: his link is closed (his game
// shows the lost link), the opponent hears that he left (its game records its
// win, and its report agrees), and no move of that round is passed on.
TEST_F(VorlServerGame, ASideWhoseTimeToChoosePassedLosesTheMatchAndBothGamesKnowIt)
{
    struct Case {
        const char* what;
        int rounds;  // played before one side is late
    } cases[] = {{"in the first round", 0}, {"after two rounds", 2}};
    Start({"--no-computer", "--seat-window", "0.2", "--move-time", "5"});
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string late = "la" + std::to_string(row++) + "te";
        auto x = Player("prompt" + std::to_string(row));
        auto y = Player(late);
        VorlTestSide a, b;
        ASSERT_NO_FATAL_FAILURE(QuickMatch(*x, *y, a, b));
        for (int round = 0; round < k.rounds; ++round) {
            ASSERT_TRUE(a.Move(round + 1));
            ASSERT_TRUE(b.Move(round + 2));
            ASSERT_EQ(a.OpponentMove(), round + 2);
            ASSERT_EQ(b.OpponentMove(), round + 1);
        }
        ASSERT_TRUE(a.Move(3));
        EXPECT_EQ(LeftPlayer(a), y->playerId);
        EXPECT_TRUE(b.game.ClosedByServer(20.0));
        EXPECT_EQ(b.game.Backlog(), 0) << "nothing came before the close";
        EXPECT_TRUE(a.game.Quiet(13, 0.2)) << "the late side's move is not made up";
        ASSERT_TRUE(Report(a, true));
        ASSERT_TRUE(Leave(a, b));
        const std::string line = MatchLine(a.match);
        EXPECT_NE(line.find("places 1 and 2 (" + late + " did not move within the time to choose, "), std::string::npos)
            << line;
        EXPECT_NE(line.find("), recorded"), std::string::npos) << line;
        const std::vector<HistoryRow> hx = History(*x), hy = History(*y);
        ASSERT_EQ(hx.size(), 1u);
        ASSERT_EQ(hy.size(), 1u);
        EXPECT_EQ(hx[0].result, 1);
        EXPECT_EQ(hy[0].result, -1);
    }
    EXPECT_TRUE(server->WaitForLogCount("closed: time to choose passed", 2));
    EXPECT_EQ(server->ReadLog().find(" reported places "), std::string::npos) << "the reports agreed";
}

// Game data before the start does not count toward the first round: a link
// that sent its fill before the other side joined still has the round's whole
// budget for its move.
TEST_F(VorlServerGame, GameDataBeforeTheStartLeavesTheFirstRoundItsBudget)
{
    Start(kTwoPlayers);
    auto x = Player("early");
    auto y = Player("later");
    VorlTestSide a, b;
    ASSERT_NO_FATAL_FAILURE(Found(*x, *y, a, b));
    ASSERT_TRUE(a.Join());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(a.game.SendGameData({9}));
    ASSERT_TRUE(RoundTrip(a.game));  // all of it is in before the start
    ASSERT_TRUE(b.Join());
    ASSERT_TRUE(a.AwaitStart());
    ASSERT_TRUE(b.AwaitStart());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(a.game.SendGameData({9}));
    ASSERT_TRUE(a.Move(1));  // the round's fourth message
    ASSERT_TRUE(b.Move(2));
    EXPECT_EQ(b.OpponentMove(), 1);
    EXPECT_EQ(a.OpponentMove(), 2);
    ASSERT_TRUE(Leave(b, a));
    EXPECT_NE(MatchLine(a.match).find("places 1 and 2 (later left before the end (left the game), 0:1 after 1 rounds)"),
              std::string::npos)
        << MatchLine(a.match);
}

TEST_F(VorlServerGame, TheComputerAcceptsAChallengeAndWinsWhenLeftAlone)
{
    Start();
    auto sam = Player("saul");
    ASSERT_TRUE(sam->SendPlayerQuery(0, 0, 10, "Computer"));
    Bytes m;
    ASSERT_TRUE(sam->Expect(20, m));
    CVorlPlayerRecord* slots[10] = {};
    int total = 0, offset = 0, filter = 0;
    ASSERT_EQ(VorlCodec::DecodePlayerQueryReply(m.data(), (int)m.size(), total, offset, filter, slots, 10), 1);
    ASSERT_TRUE(slots[0]);
    const int computer = slots[0]->id;
    EXPECT_EQ(slots[0]->flags & 1, 1) << "the computer is always online";
    for (CVorlPlayerRecord* s : slots) delete s;

    ASSERT_TRUE(sam->SendChallenge(computer));
    ASSERT_TRUE(sam->Expect(40, m, 20.0));
    int outcome = -1, n1 = 0, player = 0, n3 = 0;
    CTarrowString name, text;
    ASSERT_EQ(VorlCodec::DecodeChallengeAnswer(m.data(), (int)m.size(), outcome, n1, player, n3, name, text), 1);
    EXPECT_EQ(outcome, 4);
    EXPECT_EQ(player, sam->playerId);
    VorlTestSide a;
    a.lobby = sam.get();
    ASSERT_TRUE(a.AwaitGameServer());
    ASSERT_TRUE(a.Join());
    ASSERT_TRUE(a.AwaitStart());
    ASSERT_TRUE(a.Move(3));
    ASSERT_GE(a.OpponentMove(), 1);
    ASSERT_TRUE(a.game.SendLeave(a.match, 0));  // gives up
    EXPECT_TRUE(a.game.ClosedByServer());
    std::vector<HistoryRow> h = History(*sam);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].result, -1);
}

TEST_F(VorlServerGame, ACancelledSearchFindsNobody)
{
    Start();
    auto walt = Player("walt");
    auto xena = Player("xena");
    ASSERT_TRUE(walt->SendFindOpponent(0));
    Bytes m;
    ASSERT_TRUE(walt->Expect(8, m));
    ASSERT_TRUE(walt->SendCancelFind());
    ASSERT_TRUE(walt->Expect(10, m));
    ASSERT_TRUE(xena->SendFindOpponent(0));
    ASSERT_TRUE(xena->Expect(8, m));
    // Xena is matched with the computer after its wait, not with Walt.
    VorlTestSide x;
    x.lobby = xena.get();
    ASSERT_TRUE(x.AwaitGameServer());
    EXPECT_EQ(x.names[1], "Computer");
    EXPECT_TRUE(walt->Quiet(12, 0.5));
    // A player with a match running is told so.
    ASSERT_TRUE(xena->SendFindOpponent(0));
    ASSERT_TRUE(xena->Expect(8, m));
    CTarrowPtrList entries;
    int number = 0, game = 0, status = 0;
    ASSERT_EQ(VorlCodec::DecodeFindOpponentReply(m.data(), (int)m.size(), entries, number, game, status), 1);
    VorlDeleteRecords<CVorlPlayerEntry>(entries);
    EXPECT_EQ(status, -1);
}

// Against the computer too only the count decides: a win claimed at once is
// logged and not recorded.
TEST_F(VorlServerGame, TheComputersCountDecidesWhateverThePlayerReports)
{
    Start();
    struct Case {
        const char* what;
        bool plays;   // three rounds without a choice (each lost), else leaves at once
        const char* outcome;
    } cases[] = {
        {"a win claimed at once, then three rounds lost", true, "places 2 and 1 (the count 0:3 after 3 rounds), recorded"},
        {"a win claimed at once, then left", false,
         "places 2 and 1 (cpu1h left before the end (left the game), 0:0 after 0 rounds), recorded"},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string name = "cpu" + std::to_string(row++) + "h";
        auto x = Player(name);
        VorlTestSide a;
        ASSERT_NO_FATAL_FAILURE(ComputerMatch(*x, a));
        ASSERT_TRUE(a.game.SendResult(a.match, a.players, {1, 2}));
        for (int round = 0; k.plays && round < 3; ++round) {
            ASSERT_TRUE(a.Move(0));
            ASSERT_GE(a.OpponentMove(), 1);
        }
        ASSERT_TRUE(a.game.SendLeave(a.match, 0));
        EXPECT_TRUE(a.game.ClosedByServer());
        EXPECT_NE(MatchLine(a.match).find(k.outcome), std::string::npos) << MatchLine(a.match);
        const std::vector<HistoryRow> h = History(*x);
        ASSERT_EQ(h.size(), 1u);
        EXPECT_EQ(h[0].result, -1);
        EXPECT_TRUE(server->WaitForLog(name + " (" + std::to_string(x->playerId) +
                                           ") reported places 1 and 2 before the end; not counted",
                                       20.0));
    }
}

// Game data is bounded to what the game needs: the sender over the budget
// goes first and loses, and the other player's link is never the one blamed.
TEST_F(VorlServerGame, AFlooderLosesWhileTheOtherPlayerIsNeverBlamed)
{
    Start(kTwoPlayers);
    auto hon = Player("honest");
    auto che = Player("cheat");
    VorlTestSide a, b;
    ASSERT_NO_FATAL_FAILURE(QuickMatch(*hon, *che, a, b));
    // The cheater moves, reports a win, then sends 2,048-byte game data as
    // fast as his link takes it, while the honest side reads nothing.
    ASSERT_TRUE(b.Move(1));
    ASSERT_TRUE(Report(b, true));
    const Bytes big(2048, 0x55);
    int sent = 0;
    while (sent < 2000 && b.game.SendGameData(big)) ++sent;
    EXPECT_TRUE(b.game.ClosedByServer(20.0));
    EXPECT_LT(sent, 2000);
    // The honest player hears that the cheater left, and his link stays.
    ASSERT_EQ(LeftPlayer(a), che->playerId);
    ASSERT_TRUE(RoundTrip(a.game));
    EXPECT_TRUE(a.game.Quiet(13, 0)) << "none of it reached him";
    a.wins = 1;
    ASSERT_TRUE(a.ReportAndLeave());
    EXPECT_TRUE(a.game.ClosedByServer());
    const std::string line = MatchLine(a.match);
    EXPECT_NE(line.find("places 1 and 2 (cheat sent more game data than the game needs, 0:0 after 0 rounds), recorded"),
              std::string::npos)
        << line;
    const std::string log = server->ReadLog();
    EXPECT_NE(log.find("closed: flooding game data"), std::string::npos) << log;
    EXPECT_EQ(log.find("peer does not read"), std::string::npos) << log;
    EXPECT_EQ(History(*hon)[0].result, 1);
    EXPECT_EQ(History(*che)[0].result, -1);
}

// The computer's moves come from the system's random source: two servers
// started in the same second play different moves, unless both are given
// the same --seed, which repeats them.
TEST_F(VorlServerGame, TheComputersMovesAreUnforeseeableUnlessSeeded)
{
    const std::vector<std::string> base = {"--computer-wait", "0.3", "--think", "0.5-0.5", "--seat-window", "0.2"};
    std::vector<std::string> seeded = base;
    seeded.insert(seeded.end(), {"--seed", "11"});
    const char* names[] = {"alone1", "alone2", "seeded1", "seeded2"};
    std::unique_ptr<VorlTestServer> servers[4];
    bool sameSecond = false;
    for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
        const time_t before = time(nullptr);
        for (int i = 0; i < 4; ++i) {
            const std::string dir = folder + "/" + names[i];
            mkdir(dir.c_str(), 0700);
            VorlTestClearFolder(dir);
            servers[i].reset(new VorlTestServer(dir));
            ASSERT_TRUE(servers[i]->Start(i < 2 ? base : seeded)) << servers[i]->ReadLog();
        }
        sameSecond = time(nullptr) == before;
    }
    ASSERT_TRUE(sameSecond) << "no two starts within one second";
    // Each plays rock until the computer has made ten moves on it.
    const size_t MOVES = 10;
    std::vector<int> moves[4];
    std::vector<std::thread> players;
    for (int i = 0; i < 4; ++i)
        players.emplace_back([&, i]() {
            VorlTestClient c;
            ASSERT_TRUE(c.Enter(servers[i]->GetLobbyPort(), "dice", "pw-dice", true));
            for (int match = 0; match < 10 && moves[i].size() < MOVES; ++match) {
                VorlTestSide a;
                ASSERT_NO_FATAL_FAILURE(ComputerMatch(c, a));
                while (a.wins < 3 && a.losses < 3) {
                    ASSERT_TRUE(a.Move(1));
                    const int other = a.OpponentMove();
                    ASSERT_GE(other, 1);
                    moves[i].push_back(other);
                    const int r = VorlTestPlayRound(1, other);
                    a.wins += r > 0;
                    a.losses += r < 0;
                }
                ASSERT_TRUE(a.ReportAndLeave());
                EXPECT_TRUE(a.game.ClosedByServer());
            }
        });
    for (std::thread& t : players) t.join();
    for (int i = 0; i < 4; ++i) {
        ASSERT_GE(moves[i].size(), MOVES) << names[i] << "\n" << servers[i]->ReadLog();
        moves[i].resize(MOVES);
    }
    EXPECT_NE(moves[0], moves[1]) << "the same moves from two servers started in the same second";
    EXPECT_EQ(moves[2], moves[3]) << "the seed repeats the moves";
}

// Matches through the local platform server: the lobby finds them, the game
// port relays them, results are stored.
#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"
#include "net/VorlMessages.h"
#include "VorlServerFixture.h"
#include "VorlWireText.h"
#include "VorlTestMatch.h"

namespace {

typedef VorlTestClient::Bytes Bytes;

using VorlWireText::S;

struct HistoryRow {
    int result;
    int points;
    std::string opponent;
    int year;
};

std::vector<HistoryRow> History(VorlTestClient& c)
{
    std::vector<HistoryRow> rows;
    Bytes m;
    EXPECT_TRUE(c.SendHistoryRequest(5));
    EXPECT_TRUE(c.Expect(75, m));
    CTarrowPtrList entries;
    EXPECT_EQ(VorlCodec::DecodeHistoryList(m.data(), (int)m.size(), entries), 1);
    for (int i = 0; i < entries.count; ++i) {
        const CVorlHistoryEntry* e = static_cast<const CVorlHistoryEntry*>(entries.items[i]);
        rows.push_back({e->result, e->points, S(e->opponent), e->playedAt.year});
    }
    VorlDeleteRecords<CVorlHistoryEntry>(entries);
    return rows;
}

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

}  // namespace

class VorlServerGame : public VorlServerFixture {
protected:
    // Two players found each other by quick match; each was named his seat.
    void Found(VorlTestClient& x, VorlTestClient& y, VorlTestSide& a, VorlTestSide& b)
    {
        a.lobby = &x;
        b.lobby = &y;
        ASSERT_TRUE(x.SendFindOpponent(0));
        Bytes m;
        ASSERT_TRUE(x.Expect(8, m));
        CTarrowPtrList entries;
        int number = 0, game = 0, status = 0;
        ASSERT_EQ(VorlCodec::DecodeFindOpponentReply(m.data(), (int)m.size(), entries, number, game, status), 1);
        EXPECT_EQ(game, VorlTestClient::GAME);
        EXPECT_EQ(status, 0);
        VorlDeleteRecords<CVorlPlayerEntry>(entries);
        ASSERT_TRUE(y.SendFindOpponent(1));
        ASSERT_TRUE(a.AwaitGameServer());
        ASSERT_TRUE(b.AwaitGameServer());
        ASSERT_EQ(a.match, b.match);
        ASSERT_NE(a.seatPort, b.seatPort);
        ASSERT_NE(a.seatPort, server->GetGamePort());
    }
    // Found, and both joined through their seats.
    void QuickMatch(VorlTestClient& x, VorlTestClient& y, VorlTestSide& a, VorlTestSide& b)
    {
        ASSERT_NO_FATAL_FAILURE(Found(x, y, a, b));
        ASSERT_TRUE(a.Join());
        ASSERT_TRUE(b.Join());
        ASSERT_TRUE(a.AwaitStart());
        ASSERT_TRUE(b.AwaitStart());
        EXPECT_EQ(a.players, b.players);
    }
    // A search by the game's play button, matched with the computer and joined.
    void ComputerMatch(VorlTestClient& x, VorlTestSide& a)
    {
        a.lobby = &x;
        ASSERT_TRUE(x.SendFindOpponent(1));
        ASSERT_TRUE(a.AwaitGameServer());
        ASSERT_TRUE(a.Join());
        ASSERT_TRUE(a.AwaitStart());
        EXPECT_EQ(a.names[1], "Computer");
    }
    // The log line of the match, once it is written (empty when it is not).
    std::string MatchLine(uint64_t match)
    {
        char id[32];
        snprintf(id, sizeof id, "match %016llx ", (unsigned long long)match);
        if (!server->WaitForLog(id)) return "";
        const std::string log = server->ReadLog();
        const size_t at = log.find(id);
        return log.substr(at, log.find('\n', at) - at);
    }
};

TEST_F(VorlServerGame, QuickMatchRelaysToTheOtherPlayerAndKeepsTheResult)
{
    Start({"--no-computer"});
    auto kim = Player("kira");
    auto lou = Player("luke");
    VorlTestSide a, b;
    QuickMatch(*kim, *lou, a, b);
    EXPECT_EQ(a.names, (std::vector<std::string>{"kira", "luke"}));

    // Data goes to the other player only, unchanged.
    ASSERT_TRUE(a.game.SendGameData({9, 8, 7}));
    Bytes m;
    ASSERT_TRUE(b.game.Expect(13, m));
    uint8_t data[2048];
    int copied = 0;
    ASSERT_EQ(VorlCodec::DecodeGameData(m.data(), (int)m.size(), data, sizeof data, copied), 1);
    EXPECT_EQ(Bytes(data, data + copied), (Bytes{9, 8, 7}));
    EXPECT_TRUE(a.game.Quiet(13, 0.2));

    // A tie, a loss and three wins for kim.
    PlayToThree(a, b, {1, 2, 1, 1, 1}, {1, 3, 3, 3, 3});
    EXPECT_EQ(a.wins, 3);
    EXPECT_EQ(b.losses, 3);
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
    // One log line for the match, one for each link.
    const std::string log = server->ReadLog();
    size_t lines = 0;
    for (size_t at = log.find(" vs "); at != std::string::npos; at = log.find(" vs ", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u);
    EXPECT_NE(log.find("kira (1) vs luke (2): places 1 and 2 (both reported), recorded"), std::string::npos) << log;
    size_t links = 0;
    for (size_t at = log.find("closed: "); at != std::string::npos; at = log.find("closed: ", at + 1)) ++links;
    EXPECT_EQ(links, 4u);
    Start({"--no-computer"});
    auto again = Player("luke", false);
    hl = History(*again);
    ASSERT_EQ(hl.size(), 1u);
    EXPECT_EQ(hl[0].opponent, "kira");
    ASSERT_TRUE(again->SendPlayerQuery(0, 0, 10, "kira"));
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
    Start({"--no-computer"});
    auto mia = Player("mina");
    auto ned = Player("nils");
    VorlTestSide a, b;
    QuickMatch(*mia, *ned, a, b);
    ASSERT_TRUE(a.Move(1));
    ASSERT_EQ(b.OpponentMove(), 1);
    b.game.Close();  // mid-match, without a word
    Bytes m;
    ASSERT_TRUE(a.game.Expect(72, m));
    uint64_t match = 0;
    int player = 0;
    ASSERT_EQ(VorlCodec::DecodePlayerLeft(m.data(), (int)m.size(), match, player), 1);
    EXPECT_EQ(match, a.match);
    EXPECT_EQ(player, ned->playerId);
    a.wins = 1;
    ASSERT_TRUE(a.ReportAndLeave());
    EXPECT_TRUE(a.game.ClosedByServer());
    std::vector<HistoryRow> h = History(*ned);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].result, -1);
    // Both are free for the next match.
    VorlTestSide c, d;
    QuickMatch(*mia, *ned, c, d);
    EXPECT_NE(c.match, a.match);
}

// Each player's seat is a port named only in his own MsgGameServer: it takes
// one link, which must join as him. The game port takes no join at all.
TEST_F(VorlServerGame, ASeatTakesOnlyItsOwnPlayersJoin)
{
    Start({"--no-computer"});
    auto ola = Player("olga");
    auto pia = Player("pino");
    auto quin = Player("quinn");
    enum Who { OWN, OPPONENT, THIRD, NOBODY };
    struct Case {
        const char* what;
        bool ownSeat;     // else the game port
        bool otherMatch;
        Who as;
        const char* refusal;
    } cases[] = {
        {"the opponent's id on the game port", false, false, OPPONENT, "not on a seat's port"},
        {"the own id on the game port", false, false, OWN, "not on a seat's port"},
        {"the opponent's id on the own seat", true, false, OPPONENT, "another player's seat"},
        {"a match the server did not make", true, true, OWN, "another match than the seat's"},
        {"a player the match does not hold", true, false, THIRD, "another player's seat"},
        {"an id that is not logged in", true, false, NOBODY, "another player's seat"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        VorlTestSide a, b;
        ASSERT_NO_FATAL_FAILURE(Found(*ola, *pia, a, b));
        const int ids[] = {ola->playerId, pia->playerId, quin->playerId, 999999};
        VorlTestClient g;
        ASSERT_TRUE(g.Connect(k.ownSeat ? a.seatPort : server->GetGamePort()));
        ASSERT_TRUE(g.SendJoin(k.otherMatch ? a.match ^ 1 : a.match, 2, ids[k.as]));
        EXPECT_TRUE(g.ClosedByServer());
        EXPECT_TRUE(server->WaitForLog(std::string("join refused: ") + k.refusal));
        if (k.ownSeat) {
            // The seat's one link is spent: the match ends, the other seat closes.
            EXPECT_NE(MatchLine(a.match).find("abandoned: a seat's link ended without joining"), std::string::npos);
            EXPECT_FALSE(b.Join());
            continue;
        }
        // The seats are untouched: both join, and each takes no second link.
        ASSERT_TRUE(a.Join());
        ASSERT_TRUE(b.Join());
        ASSERT_TRUE(a.AwaitStart());
        ASSERT_TRUE(b.AwaitStart());
        VorlTestClient again;
        EXPECT_FALSE(again.Connect(a.seatPort));
        EXPECT_FALSE(again.Connect(b.seatPort));
        ASSERT_TRUE(a.Move(2));
        EXPECT_EQ(b.OpponentMove(), 2);
        ASSERT_TRUE(b.Move(3));
        EXPECT_EQ(a.OpponentMove(), 3);
        ASSERT_TRUE(a.game.SendLeave(a.match, 0));
        ASSERT_TRUE(b.game.SendLeave(b.match, 0));
        EXPECT_TRUE(a.game.ClosedByServer());
        EXPECT_TRUE(b.game.ClosedByServer());
        EXPECT_NE(MatchLine(a.match).find("abandoned: no result"), std::string::npos);
    }
    EXPECT_TRUE(History(*ola).empty());
    EXPECT_TRUE(History(*pia).empty());
}

TEST_F(VorlServerGame, TheComputerPlaysAWholeQuickMatch)
{
    Start();
    auto rae = Player("rafa");
    VorlTestSide a;
    ASSERT_NO_FATAL_FAILURE(ComputerMatch(*rae, a));
    // The computer moves once per round; one of its moves may wait for ours.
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
    EXPECT_EQ(server->ReadLog().find("disputed"), std::string::npos);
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
    ASSERT_TRUE(sam->Expect(40, m));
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

// Between two players a result counts when both reports agree, or when one
// reports and the other left after game data passed; otherwise neither.
TEST_F(VorlServerGame, ResultsCountFromAgreeingReportsOrALoneOneAfterPlay)
{
    Start({"--no-computer"});
    enum Step { MOVES, A_WINS, A_LOSES, B_WINS, B_LOSES, A_LEAVES, B_LEAVES };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int resultA, resultB;   // history results; 2: none
        const char* outcome;
    } cases[] = {
        {"both agree after play", {MOVES, A_WINS, B_LOSES}, 1, -1, "(both reported), recorded"},
        {"a win claimed before any game data, the opposite reported", {A_WINS, MOVES, B_WINS}, 2, 2,
         "disputed: the reports differ"},
        {"both claim the win after play", {MOVES, A_WINS, B_WINS}, 2, 2, "disputed: the reports differ"},
        {"a lone report after play, the other left", {MOVES, B_LEAVES, A_WINS}, 1, -1,
         "(reported, the other player left), recorded"},
        {"a reporter who leaves, then the other without a report", {MOVES, A_LOSES, A_LEAVES, B_LEAVES}, -1, 1,
         "(reported, the other player left), recorded"},
        {"a lone win claimed before any game data, the other left after play", {A_WINS, MOVES, B_LEAVES}, 2, 2,
         "abandoned: a lone report before any game data"},
        {"the other left before any game data", {B_LEAVES, A_WINS}, 2, 2,
         "abandoned: the other player left before any game data"},
        {"a concession at once, agreed", {B_LOSES, B_LEAVES, A_WINS}, 1, -1, "(both reported), recorded"},
        {"no report", {MOVES, B_LEAVES, A_LEAVES}, 2, 2, "abandoned: no result"},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto x = Player("res" + std::to_string(row) + "a");
        auto y = Player("res" + std::to_string(row) + "b");
        ++row;
        VorlTestSide a, b;
        ASSERT_NO_FATAL_FAILURE(QuickMatch(*x, *y, a, b));
        auto report = [](VorlTestSide& side, bool won) {
            std::vector<int> places;
            for (int id : side.players) places.push_back((id == side.lobby->playerId) == won ? 1 : 2);
            return side.game.SendResult(side.match, side.players, places);
        };
        auto leave = [](VorlTestSide& side, VorlTestSide& other) {
            Bytes m;
            return side.game.SendLeave(side.match, 0) && side.game.ClosedByServer() &&
                   (!other.game.IsConnected() || other.game.Expect(72, m));
        };
        for (Step step : k.steps) {
            switch (step) {
            case MOVES:
                ASSERT_TRUE(a.Move(1));
                ASSERT_TRUE(b.Move(2));
                ASSERT_EQ(b.OpponentMove(), 1);
                ASSERT_EQ(a.OpponentMove(), 2);
                break;
            case A_WINS: ASSERT_TRUE(report(a, true)); break;
            case A_LOSES: ASSERT_TRUE(report(a, false)); break;
            case B_WINS: ASSERT_TRUE(report(b, true)); break;
            case B_LOSES: ASSERT_TRUE(report(b, false)); break;
            case A_LEAVES: ASSERT_TRUE(leave(a, b)); break;
            case B_LEAVES: ASSERT_TRUE(leave(b, a)); break;
            }
        }
        for (VorlTestSide* side : {&a, &b}) {
            if (side->game.IsConnected()) {
                ASSERT_TRUE(leave(*side, side == &a ? b : a));
            }
        }
        EXPECT_NE(MatchLine(a.match).find(k.outcome), std::string::npos) << MatchLine(a.match);
        const std::vector<HistoryRow> ha = History(*x), hb = History(*y);
        EXPECT_EQ(ha.empty() ? 2 : ha[0].result, k.resultA);
        EXPECT_EQ(hb.empty() ? 2 : hb[0].result, k.resultB);
    }
}

// Against the computer only its own count of the moves decides: a win
// claimed at once is not recorded.
TEST_F(VorlServerGame, TheComputersCountDecidesWhateverThePlayerReports)
{
    Start();
    struct Case {
        const char* what;
        bool plays;   // three rounds without a choice (each lost), else leaves at once
        const char* outcome;
    } cases[] = {
        {"a win claimed at once, then three rounds lost", true, "(the computer's count 0:3 after 3 rounds), recorded"},
        {"a win claimed at once, then left", false, "(the computer's opponent left), recorded"},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto x = Player("cpu" + std::to_string(row++) + "h");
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
    }
}

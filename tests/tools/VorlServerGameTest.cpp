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
    // Two players found each other by quick match and joined the game port.
    void QuickMatch(VorlTestClient& x, VorlTestClient& y, VorlTestSide& a, VorlTestSide& b)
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
        ASSERT_TRUE(a.Join(server->GetGamePort()));
        ASSERT_TRUE(b.Join(server->GetGamePort()));
        ASSERT_TRUE(a.AwaitStart());
        ASSERT_TRUE(b.AwaitStart());
        EXPECT_EQ(a.players, b.players);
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
    EXPECT_NE(log.find("kira (1) vs luke (2): places 1 and 2 (reported), recorded"), std::string::npos) << log;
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

TEST_F(VorlServerGame, OnlyTheTwoNamedPlayersJoin)
{
    Start({"--no-computer"});
    auto ola = Player("olga");
    auto pia = Player("pino");
    auto quin = Player("quinn");
    VorlTestSide a, b;
    a.lobby = ola.get();
    b.lobby = pia.get();
    ASSERT_TRUE(ola->SendFindOpponent(0));
    ASSERT_TRUE(pia->SendFindOpponent(0));
    ASSERT_TRUE(a.AwaitGameServer());
    ASSERT_TRUE(b.AwaitGameServer());

    struct Case {
        const char* what;
        uint64_t match;
        int player;
    } cases[] = {
        {"a match the server did not make", a.match ^ 1, ola->playerId},
        {"a player the match does not hold", a.match, quin->playerId},
        {"a player id that is not logged in", a.match, 999999},
    };
    for (const Case& k : cases) {
        VorlTestClient g;
        ASSERT_TRUE(g.Connect(server->GetGamePort()));
        ASSERT_TRUE(g.SendJoin(k.match, 2, k.player));
        EXPECT_TRUE(g.ClosedByServer()) << k.what;
    }
    ASSERT_TRUE(a.Join(server->GetGamePort()));
    VorlTestClient twice;
    ASSERT_TRUE(twice.Connect(server->GetGamePort()));
    ASSERT_TRUE(twice.SendJoin(a.match, 2, ola->playerId));
    EXPECT_TRUE(twice.ClosedByServer()) << "a second join of a joined player";
    ASSERT_TRUE(b.Join(server->GetGamePort()));
    ASSERT_TRUE(a.AwaitStart());
    ASSERT_TRUE(b.AwaitStart());
    ASSERT_TRUE(a.Move(2));
    EXPECT_EQ(b.OpponentMove(), 2);
}

TEST_F(VorlServerGame, TheComputerPlaysAWholeQuickMatch)
{
    Start();
    auto rae = Player("rafa");
    VorlTestSide a;
    a.lobby = rae.get();
    ASSERT_TRUE(rae->SendFindOpponent(1));
    ASSERT_TRUE(a.AwaitGameServer());
    ASSERT_TRUE(a.Join(server->GetGamePort()));
    ASSERT_TRUE(a.AwaitStart());
    EXPECT_EQ(a.names[1], "Computer");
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
    ASSERT_TRUE(a.Join(server->GetGamePort()));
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

TEST_F(VorlServerGame, TheFirstReportCountsAndADifferentOneIsMarkedDisputed)
{
    Start({"--no-computer"});
    auto abel = Player("abel");
    auto bert = Player("bert");
    VorlTestSide a, b;
    QuickMatch(*abel, *bert, a, b);
    a.wins = 3;
    ASSERT_TRUE(a.ReportAndLeave());
    EXPECT_TRUE(a.game.ClosedByServer());
    b.wins = 3;  // Bert claims the match as well
    ASSERT_TRUE(b.ReportAndLeave());
    EXPECT_TRUE(b.game.ClosedByServer());
    std::vector<HistoryRow> hb = History(*bert);
    ASSERT_EQ(hb.size(), 1u);
    EXPECT_EQ(hb[0].result, -1);
    EXPECT_NE(server->ReadLog().find("disputed"), std::string::npos);
}

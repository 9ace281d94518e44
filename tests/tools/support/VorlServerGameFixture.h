#ifndef TARROW_TESTS_VORLSERVERGAMEFIXTURE_H
#define TARROW_TESTS_VORLSERVERGAMEFIXTURE_H

#include <stdio.h>

#include <string>
#include <vector>

#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"
#include "net/VorlMessages.h"
#include "VorlServerFixture.h"
#include "VorlTestMatch.h"
#include "VorlWireText.h"

// Matches through the local server: players found and seated, the log line
// of a match, history rows, and a round trip that shows what a link was sent.
class VorlServerGameFixture : public VorlServerFixture {
protected:
    typedef VorlTestClient::Bytes Bytes;

    struct HistoryRow {
        int result;
        int points;
        std::string opponent;
        int year;
    };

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
        ASSERT_TRUE(a.AwaitGameServer(20.0));
        ASSERT_TRUE(b.AwaitGameServer(20.0));
        ASSERT_EQ(a.match, b.match);
        ASSERT_NE(a.seatPort, b.seatPort);
        ASSERT_NE(a.seatPort, server->GetGamePort());
    }
    // Both named their seats: both join, and the match starts.
    static void JoinBoth(VorlTestSide& a, VorlTestSide& b)
    {
        ASSERT_TRUE(a.Join());
        ASSERT_TRUE(b.Join());
        ASSERT_TRUE(a.AwaitStart());
        ASSERT_TRUE(b.AwaitStart());
        EXPECT_EQ(a.players, b.players);
    }
    // Found, and both joined through their seats.
    void QuickMatch(VorlTestClient& x, VorlTestClient& y, VorlTestSide& a, VorlTestSide& b)
    {
        ASSERT_NO_FATAL_FAILURE(Found(x, y, a, b));
        ASSERT_NO_FATAL_FAILURE(JoinBoth(a, b));
    }
    // A search by the game's play button, matched with the computer and joined.
    void ComputerMatch(VorlTestClient& x, VorlTestSide& a)
    {
        a.lobby = &x;
        ASSERT_TRUE(x.SendFindOpponent(1));
        ASSERT_TRUE(a.AwaitGameServer(20.0));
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
            rows.push_back({e->result, e->points, VorlWireText::S(e->opponent), e->playedAt.year});
        }
        VorlDeleteRecords<CVorlHistoryEntry>(entries);
        return rows;
    }
    // A keep-alive ping and its answer: whatever the server sent the link
    // before it has arrived by then.
    static bool RoundTrip(VorlTestClient& c)
    {
        Bytes m;
        c.passPings = true;
        const bool ok = c.Send(44, [](CVorlElementWriter& w) { w.IntegerField(0, -3); }) && c.Expect(44, m, 20.0);
        c.passPings = false;
        return ok;
    }
    // The text of the next server notice on the lobby link ("" when none
    // comes within seconds), and its toast flag.
    static std::string Notice(VorlTestClient& lobby, double seconds = 20.0, int* toast = nullptr)
    {
        Bytes m;
        int code = -1, flag = -1;
        CTarrowString text;
        if (toast) *toast = -1;
        if (!lobby.Expect(45, m, seconds) || VorlCodec::DecodeServerNotice(m.data(), (int)m.size(), code, text, flag) != 1)
            return "";
        if (toast) *toast = flag;
        return VorlWireText::S(text);
    }
    // The outcome of the next challenge answer on the lobby link (-100 when
    // none comes within seconds).
    static int ChallengeOutcome(VorlTestClient& c, double seconds = 20.0)
    {
        Bytes m;
        int outcome = -100, game = 0, player = 0, other = 0;
        CTarrowString name, text;
        if (!c.Expect(40, m, seconds) ||
            VorlCodec::DecodeChallengeAnswer(m.data(), (int)m.size(), outcome, game, player, other, name, text) != 1)
            return -100;
        return outcome;
    }
    // The player a MsgPlayerLeft on the link names, or 0 when none comes.
    static int LeftPlayer(VorlTestSide& side)
    {
        Bytes m;
        uint64_t match = 0;
        int player = 0;
        if (!side.game.Expect(72, m, 20.0) || VorlCodec::DecodePlayerLeft(m.data(), (int)m.size(), match, player) != 1 ||
            match != side.match)
            return 0;
        return player;
    }
    // The side's report of its own win or loss.
    static bool Report(VorlTestSide& side, bool won)
    {
        std::vector<int> places;
        for (int id : side.players) places.push_back((id == side.lobby->playerId) == won ? 1 : 2);
        return side.game.SendResult(side.match, side.players, places);
    }
    // Leaves the game link; the other side, while connected, is told.
    static bool Leave(VorlTestSide& side, VorlTestSide& other)
    {
        return side.game.SendLeave(side.match, 0) && side.game.ClosedByServer(20.0) &&
               (!other.game.IsConnected() || LeftPlayer(other) == side.lobby->playerId);
    }
};

#endif

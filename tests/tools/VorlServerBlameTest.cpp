// Who waits after a match that did not start on the local platform server:
// only the player whose own doing ended it, never one whose opponent went
// away or who had joined; and a held ask is answered at once, only its
// taking waits. Links come from several addresses of 127.0.0.0/8.
#include <functional>

#include "VorlServerGameFixture.h"

namespace {

typedef VorlTestClient::Bytes Bytes;

const char* const CALLED_OFF = "The match was called off before it started.";

// The status of the next find-opponent reply (-100 when none comes within seconds).
int SearchReply(VorlTestClient& c, double seconds = 20.0)
{
    Bytes m;
    CTarrowPtrList entries;
    int number = 0, game = 0, status = -100;
    if (!c.Expect(8, m, seconds) ||
        VorlCodec::DecodeFindOpponentReply(m.data(), (int)m.size(), entries, number, game, status) != 1)
        status = -100;
    VorlDeleteRecords<CVorlPlayerEntry>(entries);
    return status;
}

}  // namespace

class VorlServerBlame : public VorlServerGameFixture {
protected:
    // The player's next search is taken at once: answered, and found by
    // the partner's search; then both play and leave.
    void TakenAtOnce(VorlTestClient& player, VorlTestClient& partner)
    {
        ASSERT_TRUE(player.SendFindOpponent(0));
        ASSERT_EQ(SearchReply(player), 0);
        VorlTestSide a, b;
        a.lobby = &player;
        b.lobby = &partner;
        a.game.source = player.source;
        b.game.source = partner.source;
        ASSERT_TRUE(partner.SendFindOpponent(0));
        ASSERT_TRUE(a.AwaitGameServer(20.0)) << "taken, and matched";
        ASSERT_TRUE(b.AwaitGameServer(20.0));
        ASSERT_NO_FATAL_FAILURE(JoinBoth(a, b));
        ASSERT_TRUE(Leave(a, b));
        ASSERT_TRUE(Leave(b, a));
    }
    // The player's next search is answered at once but waits: the partner
    // searching meanwhile is not matched with it. Both searches end.
    void HeldBack(VorlTestClient& player, VorlTestClient& partner)
    {
        ASSERT_TRUE(player.SendFindOpponent(0));
        ASSERT_EQ(SearchReply(player), 0) << "answered within its wait";
        ASSERT_TRUE(partner.SendFindOpponent(0));
        ASSERT_EQ(SearchReply(partner), 0);
        EXPECT_TRUE(player.Quiet(12, 0.5)) << "not taken within its wait";
        Bytes m;
        for (VorlTestClient* c : {&player, &partner}) ASSERT_TRUE(c->SendCancelFind() && c->Expect(10, m));
    }
};

// A match between an honest player and another ended before its start:
// whoever's doing ended it waits before his next search is taken (a long
// wait here), the other is told and asks again at once. A seat claimed
// twice is its player's doing unless his opponent shares his address.
TEST_F(VorlServerBlame, OnlyThePlayerWhoseDoingEndedTheMatchWaits)
{
    Start({"--no-computer", "--refused-wait", "30", "--match-join-time", "3", "--seat-window", "0.2",
           "--registrations-total-per-minute", "6000", "--password-cost", "1"});
    enum Blame { OTHER, BOTH, NEITHER };
    // The other's search finds the honest player's: both are named their seats.
    auto matched = [](VorlTestClient& other, VorlTestSide& h, VorlTestSide& o) {
        EXPECT_TRUE(other.SendFindOpponent(0));
        EXPECT_TRUE(h.AwaitGameServer(20.0));
        EXPECT_TRUE(o.AwaitGameServer(20.0));
    };
    struct Case {
        const char* what;
        // The other's doing once the honest player has searched; true when
        // the other is logged out after it.
        std::function<bool(VorlTestClient& other, VorlTestSide& h, VorlTestSide& o)> act;
        Blame blamed;
        bool told;  // the honest player hears it in the lobby (he has no game link)
        const char* from = nullptr;  // the other's address (one of his own for each row when null)
    } cases[] = {
        {"the other searches and logs out in one write",
         [&](VorlTestClient& other, VorlTestSide& h, VorlTestSide&) {
             Bytes both = VorlTestClient::FindOpponentMessage(0);
             const Bytes logout = VorlTestClient::LogoutMessage();
             both.insert(both.end(), logout.begin(), logout.end());
             EXPECT_TRUE(other.SendBytes(both));
             EXPECT_TRUE(h.AwaitGameServer(20.0));
             return true;
         },
         OTHER, true},
        {"the other's lobby link is cut before he joins",
         [&](VorlTestClient& other, VorlTestSide& h, VorlTestSide& o) {
             matched(other, h, o);
             other.Close();
             return true;
         },
         OTHER, true},
        {"the other joins and leaves before the start",
         [&](VorlTestClient& other, VorlTestSide& h, VorlTestSide& o) {
             matched(other, h, o);
             EXPECT_TRUE(o.Join());
             EXPECT_TRUE(RoundTrip(o.game));
             EXPECT_TRUE(o.game.SendLeave(o.match, 0));
             return false;
         },
         OTHER, true},
        {"the honest player joins, the other never does",
         [&](VorlTestClient& other, VorlTestSide& h, VorlTestSide& o) {
             matched(other, h, o);
             EXPECT_TRUE(h.Join());
             EXPECT_EQ(LeftPlayer(h), other.playerId);
             EXPECT_TRUE(h.game.ClosedByServer(20.0));
             return false;
         },
         OTHER, false},
        {"the other's seat is claimed twice from his address",
         [&](VorlTestClient& other, VorlTestSide& h, VorlTestSide& o) {
             matched(other, h, o);
             EXPECT_TRUE(o.Join());
             EXPECT_TRUE(RoundTrip(o.game));
             VorlTestClient twice;
             twice.source = other.source;
             EXPECT_TRUE(twice.Connect(o.seatPort) && twice.SendJoin(o.match, 2, other.playerId));
             EXPECT_TRUE(twice.ClosedByServer(20.0));
             return false;
         },
         OTHER, true},
        {"on the honest player's own address, the other claims his seat first",
         [&](VorlTestClient& other, VorlTestSide& h, VorlTestSide& o) {
             matched(other, h, o);
             VorlTestClient fake;
             fake.source = other.source;
             EXPECT_TRUE(fake.Connect(h.seatPort) && fake.SendJoin(h.match, 2, h.lobby->playerId));
             EXPECT_TRUE(RoundTrip(fake));
             EXPECT_TRUE(h.Join());
             EXPECT_TRUE(h.game.ClosedByServer(20.0));
             return false;
         },
         NEITHER, false, "127.0.0.80"},
        {"neither joins in time",
         [&](VorlTestClient& other, VorlTestSide& h, VorlTestSide& o) {
             matched(other, h, o);
             EXPECT_EQ(Notice(other), CALLED_OFF);
             return false;
         },
         BOTH, true},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string tag = std::to_string(++row);
        auto honest = PlayerFrom("127.0.0.80", "honest" + tag);
        auto partner = PlayerFrom("127.0.0.81", "partner" + tag);
        // The other has a second account on his address, to come back as;
        // a struck address of a row before would leave him unpaired with
        // the honest player.
        const std::string from = k.from ? k.from : "127.0.1." + tag;
        auto other = PlayerFrom(from, "other" + tag);
        auto second = PlayerFrom(from, "second" + tag);
        VorlTestSide h, o;
        h.lobby = honest.get();
        o.lobby = other.get();
        h.game.source = honest->source;
        o.game.source = other->source;
        ASSERT_TRUE(honest->SendFindOpponent(0));
        ASSERT_EQ(SearchReply(*honest), 0);
        const bool gone = k.act(*other, h, o);
        if (k.told) {
            ASSERT_EQ(Notice(*honest), CALLED_OFF);
        }
        if (k.blamed == BOTH) {
            ASSERT_NO_FATAL_FAILURE(HeldBack(*honest, *partner));
        } else {
            ASSERT_NO_FATAL_FAILURE(TakenAtOnce(*honest, *partner));
        }
        // The other waits when it was his doing, however he comes back.
        if (gone) {
            other = From(from);
            ASSERT_TRUE(other->Enter(server->GetLobbyPort(), "other" + tag, "pw-other" + tag, false));
        }
        if (k.blamed == NEITHER) {
            ASSERT_NO_FATAL_FAILURE(TakenAtOnce(*other, *second));
        } else {
            ASSERT_NO_FATAL_FAILURE(HeldBack(*other, *second));
        }
    }
}

// A player who waits has his search answered at once and a challenge's
// refusals too; a challenge is sent to its target, and a search matched,
// only once the wait has passed; only his last ask is kept, a cancelled
// one is not taken, and a match of his that starts ends his wait.
TEST_F(VorlServerBlame, AHeldAskIsAnsweredAtOnceAndTakenOnceTheWaitHasPassed)
{
    // Two players struck by a match nobody joins.
    VorlTestClient* x = nullptr;
    VorlTestClient* y = nullptr;
    std::vector<std::unique_ptr<VorlTestClient>> players;
    auto strike = [&](const std::string& tag) {
        players.push_back(PlayerFrom("127.0.0.80", "firstx" + tag));
        players.push_back(PlayerFrom("127.0.0.81", "secondy" + tag));
        x = players[players.size() - 2].get();
        y = players.back().get();
        VorlTestSide a, b;
        a.game.source = x->source;
        b.game.source = y->source;
        ASSERT_NO_FATAL_FAILURE(Found(*x, *y, a, b));
        ASSERT_EQ(Notice(*x), CALLED_OFF);
        ASSERT_EQ(Notice(*y), CALLED_OFF);
    };
    const std::vector<std::string> options = {"--no-computer", "--match-join-time", "2", "--seat-window", "0.2",
                                              "--registrations-total-per-minute", "6000", "--password-cost", "1"};
    Bytes m;
    {
        SCOPED_TRACE("a long wait: answered at once, nothing taken");
        std::vector<std::string> longWait = options;
        longWait.insert(longWait.end(), {"--refused-wait", "30"});
        Start(longWait);
        ASSERT_NO_FATAL_FAILURE(strike("1"));
        auto target = PlayerFrom("127.0.0.82", "target1");
        auto offline = PlayerFrom("127.0.0.83", "offline1");
        const int gone = offline->playerId;
        ASSERT_TRUE(offline->SendLogout());
        ASSERT_TRUE(RoundTrip(*offline));
        ASSERT_TRUE(x->SendFindOpponent(0));
        EXPECT_EQ(SearchReply(*x), 0);
        ASSERT_TRUE(x->SendChallenge(gone));
        EXPECT_EQ(ChallengeOutcome(*x), 3) << "offline, answered at once";
        ASSERT_TRUE(x->SendChallenge(target->playerId));
        ASSERT_TRUE(y->SendFindOpponent(0));
        EXPECT_EQ(SearchReply(*y), 0);
        EXPECT_TRUE(target->Quiet(39, 0.5)) << "the challenge waits";
        EXPECT_TRUE(x->Quiet(12, 0) && y->Quiet(12, 0)) << "the searches wait";
        // A match that starts ends the wait: y accepts the target's challenge
        // (an answer is never held), they play, and his next search is
        // taken at once.
        ASSERT_TRUE(target->SendChallenge(y->playerId));
        ASSERT_TRUE(y->Expect(39, m, 20.0));
        ASSERT_TRUE(y->SendChallengeAnswer(1, target->playerId));
        ASSERT_EQ(ChallengeOutcome(*target), 4);
        VorlTestSide a, b;
        a.lobby = target.get();
        b.lobby = y;
        a.game.source = target->source;
        b.game.source = y->source;
        ASSERT_TRUE(a.AwaitGameServer());
        ASSERT_TRUE(b.AwaitGameServer());
        ASSERT_NO_FATAL_FAILURE(JoinBoth(a, b));
        ASSERT_TRUE(Leave(a, b));
        ASSERT_TRUE(Leave(b, a));
        // (His address was struck within the minute: a search of his would
        // be paired only with one struck too, so a challenge shows it.)
        ASSERT_TRUE(y->SendChallenge(target->playerId));
        ASSERT_TRUE(target->Expect(39, m, 20.0)) << "taken at once";
        ASSERT_TRUE(target->SendChallengeAnswer(0, y->playerId));
        EXPECT_EQ(ChallengeOutcome(*y), 0) << "rejected";
    }
    {
        SCOPED_TRACE("a short wait: taken once it has passed");
        std::vector<std::string> shortWait = options;
        shortWait.insert(shortWait.end(), {"--refused-wait", "0.5"});
        Start(shortWait);
        ASSERT_NO_FATAL_FAILURE(strike("2"));
        auto target = PlayerFrom("127.0.0.82", "target2");
        // x searches, then challenges: only the challenge is kept. y
        // searches and cancels: nothing of his is taken.
        ASSERT_TRUE(x->SendFindOpponent(0));
        EXPECT_EQ(SearchReply(*x), 0);
        ASSERT_TRUE(x->SendChallenge(target->playerId));
        ASSERT_TRUE(y->SendFindOpponent(0));
        EXPECT_EQ(SearchReply(*y), 0);
        ASSERT_TRUE(y->SendCancelFind());
        ASSERT_TRUE(y->Expect(10, m));
        ASSERT_TRUE(target->Expect(39, m, 20.0)) << "the challenge, once x's wait has passed";
        ASSERT_TRUE(target->SendChallengeAnswer(0, x->playerId));
        EXPECT_EQ(ChallengeOutcome(*x), 0) << "rejected";
        // y's wait has passed too: a search of the target's finds nobody.
        ASSERT_TRUE(RoundTrip(*y));
        ASSERT_TRUE(target->SendFindOpponent(0));
        EXPECT_EQ(SearchReply(*target), 0);
        EXPECT_TRUE(x->Quiet(12, 0.3) && y->Quiet(12, 0) && target->Quiet(12, 0));
        ASSERT_TRUE(target->SendCancelFind());
        // Struck again, both wait twice as long; their searches, answered at
        // once, find each other once the waits have passed.
        VorlTestSide a, b;
        ASSERT_NO_FATAL_FAILURE(Found(*x, *y, a, b));
        ASSERT_EQ(Notice(*x), CALLED_OFF);
        ASSERT_EQ(Notice(*y), CALLED_OFF);
        a.lobby = x;
        b.lobby = y;
        a.game.source = x->source;
        b.game.source = y->source;
        ASSERT_TRUE(x->SendFindOpponent(0));
        EXPECT_EQ(SearchReply(*x), 0);
        ASSERT_TRUE(y->SendFindOpponent(0));
        EXPECT_EQ(SearchReply(*y), 0);
        ASSERT_TRUE(a.AwaitGameServer(20.0));
        ASSERT_TRUE(b.AwaitGameServer(20.0));
        ASSERT_NO_FATAL_FAILURE(JoinBoth(a, b));
    }
}

// A match one player joined while nobody came to the other's seat ends at
// the seat join time, not the match join time, against the absent one; a
// seat a link came to has the match join time to be joined.
TEST_F(VorlServerBlame, AMatchWhoseOtherSeatNobodyCameToEndsAtTheSeatJoinTime)
{
    Start({"--no-computer", "--refused-wait", "30", "--match-join-time", "4", "--seat-join-time", "1",
           "--seat-window", "0.2", "--registrations-total-per-minute", "6000", "--password-cost", "1"});
    struct Case {
        const char* what;
        bool opens;       // a link of the other's comes to his seat, and does not join
        const char* why;  // of the match's end
    } cases[] = {
        {"nobody comes to the other's seat", false, "did not come to his seat in time"},
        {"a link comes to the other's seat and does not join", true, "not joined in time"},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string tag = std::to_string(++row);
        auto honest = PlayerFrom("127.0.0.80", "honest" + tag);
        auto partner = PlayerFrom("127.0.0.81", "partner" + tag);
        auto other = PlayerFrom("127.0.1." + tag, "other" + tag);
        auto second = PlayerFrom("127.0.1." + tag, "second" + tag);
        VorlTestSide h, o;
        ASSERT_NO_FATAL_FAILURE(Found(*honest, *other, h, o));
        h.game.source = honest->source;
        ASSERT_TRUE(h.Join());
        VorlTestClient link;
        link.source = other->source;
        if (k.opens) ASSERT_TRUE(link.Connect(o.seatPort) && RoundTrip(link));
        EXPECT_EQ(LeftPlayer(h), other->playerId);
        EXPECT_TRUE(h.game.ClosedByServer(20.0));
        EXPECT_NE(MatchLine(h.match).find(std::string("abandoned: ") + (k.opens ? "" : "other" + tag + " ") + k.why),
                  std::string::npos)
            << MatchLine(h.match);
        // Only the absent one waits.
        ASSERT_NO_FATAL_FAILURE(TakenAtOnce(*honest, *partner));
        ASSERT_NO_FATAL_FAILURE(HeldBack(*other, *second));
    }
}

// Searches of a player struck lately, or of any account from his address,
// are paired only with one another's or the computer, never with a search
// of a player in good standing; no wait is added for the address.
TEST_F(VorlServerBlame, SearchesOfPlayersStruckLatelyAreNeverPairedWithPlayersInGoodStanding)
{
    Start({"--computer-wait", "1", "--think", "0.05-0.15", "--seed", "7", "--refused-wait", "30",
           "--match-join-time", "1", "--seat-window", "0.2", "--registrations-total-per-minute", "6000",
           "--password-cost", "1"});
    // Two accounts of one address make a match and never join: both are struck.
    auto first = PlayerFrom("127.0.2.1", "noshow1");
    auto second = PlayerFrom("127.0.2.1", "noshow2");
    {
        VorlTestSide a, b;
        ASSERT_NO_FATAL_FAILURE(Found(*first, *second, a, b));
        ASSERT_EQ(Notice(*first), CALLED_OFF);
        ASSERT_EQ(Notice(*second), CALLED_OFF);
    }
    // Fresh accounts of that address search beside an honest player: they
    // find each other at once, he the computer.
    auto honest = PlayerFrom("127.0.0.80", "honest");
    auto fresh1 = PlayerFrom("127.0.2.1", "fresh1");
    auto fresh2 = PlayerFrom("127.0.2.1", "fresh2");
    VorlTestSide h, f1, f2;
    h.lobby = honest.get();
    f1.lobby = fresh1.get();
    f2.lobby = fresh2.get();
    h.game.source = honest->source;
    ASSERT_TRUE(honest->SendFindOpponent(0));
    ASSERT_EQ(SearchReply(*honest), 0);
    ASSERT_TRUE(fresh1->SendFindOpponent(0));
    ASSERT_EQ(SearchReply(*fresh1), 0);
    ASSERT_TRUE(fresh2->SendFindOpponent(0));
    ASSERT_EQ(SearchReply(*fresh2), 0);
    ASSERT_TRUE(f1.AwaitGameServer(20.0)) << "taken at once";
    ASSERT_TRUE(f2.AwaitGameServer(20.0));
    EXPECT_EQ(f1.match, f2.match);
    ASSERT_TRUE(h.AwaitGameServer(20.0));
    EXPECT_EQ(h.names[1], "Computer");
    ASSERT_TRUE(h.Join());
    ASSERT_TRUE(h.AwaitStart());
    ASSERT_TRUE(h.game.SendLeave(h.match, 0) && h.game.ClosedByServer(20.0));
    // Players in good standing still find each other.
    auto partner = PlayerFrom("127.0.0.81", "partner");
    ASSERT_NO_FATAL_FAILURE(TakenAtOnce(*honest, *partner));
}

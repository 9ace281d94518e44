// Matches on a full local platform server: a match's seats get slots
// wherever a newcomer's login would, and the reserved slots of matches nobody
// joins cannot keep newcomers or other matches out. Links come from several
// addresses of 127.0.0.0/8.
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "VorlServerGameFixture.h"

namespace {

typedef VorlTestClient::Bytes Bytes;

const char* const NOT_STARTED = "The game could not be started. Please try again.";

}  // namespace

class VorlServerFull : public VorlServerGameFixture {
protected:
    // Links from a new address that only say hello (127.0.90.1 on).
    void IdleLinks(int count)
    {
        const std::string source = "127.0.90." + std::to_string(++pairs);
        for (int i = 0; i < count; ++i) {
            idle.push_back(From(source));
            ASSERT_TRUE(idle.back()->Connect(server->GetLobbyPort()) && idle.back()->Hello()) << source;
        }
    }
    // The side's game link comes from its player's address.
    static void Seat(VorlTestSide& side, VorlTestClient& lobby)
    {
        side.lobby = &lobby;
        side.game.source = lobby.source;
    }
    // x challenges y, y accepts, and x hears its start: both are named their seats.
    void Challenged(VorlTestClient& x, VorlTestClient& y, VorlTestSide& a, VorlTestSide& b)
    {
        Seat(a, x);
        Seat(b, y);
        Bytes m;
        ASSERT_TRUE(x.SendChallenge(y.playerId));
        ASSERT_TRUE(y.Expect(39, m, 20.0));
        ASSERT_TRUE(y.SendChallengeAnswer(1, x.playerId));
        ASSERT_TRUE(x.Expect(40, m, 20.0)) << "its start";
        ASSERT_TRUE(a.AwaitGameServer());
        ASSERT_TRUE(b.AwaitGameServer());
    }
    // Both sides join and the match starts; then both leave it.
    void PlayAndLeave(VorlTestSide& a, VorlTestSide& b)
    {
        ASSERT_NO_FATAL_FAILURE(JoinBoth(a, b));
        ASSERT_TRUE(Leave(a, b));
        ASSERT_TRUE(Leave(b, a));
    }

    // Waits until the seats of the matches made so far have had their
    // chance: the seat join time since the last of them was told (its match
    // was made before), on the same clock as the server's.
    void PastTheSeatsChance(double seconds)
    {
        const double since = TestWait::Now();
        ASSERT_TRUE(TestWait::Until([&] { return TestWait::Now() >= since + seconds; }));
    }

    // A 6-slot server (with the options more) whose free slots a quick match
    // of two accounts of 127.0.98.1 took, made just now and joined by
    // nobody yet, besides x and y: a match x and y ask for finds its slots
    // held by reservations within their chance (the seat join time).
    void FullOfFreshReservations(double chance, const std::vector<std::string>& more, const std::string& tag)
    {
        std::vector<std::string> options = {"--max-connections", "6", "--seat-join-time", std::to_string(chance),
                                            "--match-join-time", "120", "--seat-window", "0.2", "--computer-wait",
                                            "1", "--think", "0.05-0.15", "--seed", "7",
                                            "--registrations-total-per-minute", "6000", "--password-cost", "1"};
        options.insert(options.end(), more.begin(), more.end());
        Start(options);
        logged.clear();
        for (const char* text : {"abandoned", "abandoned: a seat's slot given", "no slot for a seat"})
            logged[text] = server->CountInLog(text);
        x = PlayerFrom("127.0.0.80", "honestx" + tag);
        y = PlayerFrom("127.0.0.81", "honesty" + tag);
        crowd.clear();
        for (int i = 0; i < 2; ++i) crowd.push_back(PlayerFrom("127.0.98.1", "crowd" + tag + "x" + std::to_string(i)));
        crowdSides[0].reset(new VorlTestSide());
        crowdSides[1].reset(new VorlTestSide());
        Seat(*crowdSides[0], *crowd[0]);
        Seat(*crowdSides[1], *crowd[1]);
        ASSERT_NO_FATAL_FAILURE(Found(*crowd[0], *crowd[1], *crowdSides[0], *crowdSides[1]));
    }
    // Lines of the log with text since the last FullOfFreshReservations
    // (the log goes on over the servers a test starts).
    int CountSinceStart(const std::string& text) { return server->CountInLog(text) - logged[text]; }
    // Everything sent to the link so far has come, and none of it is a server notice.
    static bool NoNotice(VorlTestClient& c) { return RoundTrip(c) && c.Quiet(45, 0); }

    std::vector<std::unique_ptr<VorlTestClient>> idle;
    int pairs = 0;
    std::unique_ptr<VorlTestClient> x, y;
    std::vector<std::unique_ptr<VorlTestClient>> crowd;
    std::unique_ptr<VorlTestSide> crowdSides[2];
    std::map<std::string, int> logged;
};

// A full server whose closable links are hello'd links two to an address:
// two players logged in before start every kind of match (quick match,
// challenge, the computer), each seat's slot taken from those links, and a
// newcomer still logs in.
TEST_F(VorlServerFull, EveryKindOfMatchStartsWhereANewcomerWouldGetIn)
{
    const int slots = 40;
    Start({"--max-connections", std::to_string(slots), "--computer-wait", "3", "--think", "0.05-0.15", "--seed",
           "7", "--seat-window", "0.2"});
    auto x = PlayerFrom("127.0.0.80", "firstone");
    auto y = PlayerFrom("127.0.0.81", "secondone");
    for (int i = 0; i < (slots - 2) / 2; ++i) ASSERT_NO_FATAL_FAILURE(IdleLinks(2));
    Bytes m;
    int gameLinks = 0;  // closed so far
    struct Case {
        const char* what;
        int links;
        std::function<void()> play;
    } cases[] = {
        {"quick match", 2,
         [&] {
             VorlTestSide a, b;
             Seat(a, *x);
             Seat(b, *y);
             ASSERT_NO_FATAL_FAILURE(Found(*x, *y, a, b));
             ASSERT_NO_FATAL_FAILURE(PlayAndLeave(a, b));
         }},
        {"challenge", 2,
         [&] {
             VorlTestSide a, b;
             ASSERT_NO_FATAL_FAILURE(Challenged(*x, *y, a, b));
             ASSERT_NO_FATAL_FAILURE(PlayAndLeave(a, b));
         }},
        {"the computer", 1,
         [&] {
             VorlTestSide a;
             Seat(a, *x);
             ASSERT_NO_FATAL_FAILURE(ComputerMatch(*x, a));
             ASSERT_TRUE(a.game.SendLeave(a.match, 0));
             EXPECT_TRUE(a.game.ClosedByServer(20.0));
         }},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.what);
            ASSERT_NO_FATAL_FAILURE(k.play());
            // Once the game links have gone, their slots are taken again.
            gameLinks += k.links;
            ASSERT_TRUE(TestWait::Until(
                [&] { return VorlTestCountLines(server->ReadLog(), {"game 127.0.0.8", " closed: "}) >= gameLinks; }));
            ASSERT_NO_FATAL_FAILURE(IdleLinks(k.links));
        }
    }
    auto newcomer = PlayerFrom("127.0.0.82", "newcomer");
    EXPECT_EQ(server->CountInLog("match: no slot for a seat"), 0) << server->ReadLog();
    EXPECT_GE(server->CountInLog("closed: slot given to a seat of a player from an address holding fewer"), 10);
}

// Accounts that pair up in quick matches and never join hold a slot for
// each seat: once the seats have had their chance (the seat join time since
// the matches were made), on a server they fill, a newcomer still logs in
// and two players logged in before start their match, each taking the
// reservation of an unjoined match, which is called off (its players told
// as for a match not made). A player told so has his next search answered
// at once and taken only after a wait.
TEST_F(VorlServerFull, ReservationsOfMatchesNobodyJoinsGiveWayToNewcomersAndMatches)
{
    const int crowd = 20, slots = crowd * 2 + 2;
    const double chance = 0.5;
    Start({"--no-computer", "--max-connections", std::to_string(slots), "--match-join-time", "120",
           "--seat-window", "0.2", "--seat-join-time", std::to_string(chance), "--refused-wait", "30",
           "--registrations-total-per-minute", "6000"});
    auto x = PlayerFrom("127.0.0.80", "honest1");
    auto y = PlayerFrom("127.0.0.81", "honest2");
    // Two accounts to an address; each pair is matched, and nobody joins.
    std::vector<std::unique_ptr<VorlTestClient>> accounts;
    for (int i = 0; i < crowd; ++i)
        accounts.push_back(PlayerFrom("127.0.95." + std::to_string(i / 2 + 1), "crowd" + std::to_string(i)));
    for (int i = 0; i < crowd; i += 2) {
        VorlTestSide a, b;
        ASSERT_NO_FATAL_FAILURE(Found(*accounts[(size_t)i], *accounts[(size_t)i + 1], a, b));
    }
    // The last match was made before its players heard of it.
    ASSERT_NO_FATAL_FAILURE(PastTheSeatsChance(chance));
    // A newcomer logs in.
    auto newcomer = PlayerFrom("127.0.0.82", "newcomer");
    // The honest players' challenge starts its match.
    VorlTestSide a, b;
    ASSERT_NO_FATAL_FAILURE(Challenged(*x, *y, a, b));
    ASSERT_NO_FATAL_FAILURE(JoinBoth(a, b));
    EXPECT_EQ(server->CountInLog("abandoned: a seat's slot given to an address holding fewer"), 2)
        << server->ReadLog();

    // The players of the matches called off were told; they ask again at
    // once, are answered at once, and their searches wait.
    Bytes m;
    std::vector<VorlTestClient*> told;
    for (auto& c : accounts) {
        ASSERT_TRUE(RoundTrip(*c));
        while (c->Expect(8, m, 0)) {
            // the second search's reply of each pair
        }
        if (Notice(*c, 0) == NOT_STARTED) told.push_back(c.get());
    }
    ASSERT_EQ(told.size(), 4u);
    for (VorlTestClient* c : told) ASSERT_TRUE(c->SendFindOpponent(0));
    for (VorlTestClient* c : told) EXPECT_TRUE(c->Expect(8, m, 20.0)) << "answered within its wait";
    for (VorlTestClient* c : told) EXPECT_TRUE(c->Quiet(12, 0.25)) << "not taken within its wait";
    EXPECT_EQ(server->CountInLog("refused from"), 0) << server->ReadLog();
}

// A match just made on a full server keeps its seats' reservations while
// its players open their seats: a newcomer's link that comes meanwhile is
// refused, and the match starts.
TEST_F(VorlServerFull, AMatchJustMadeIsNotCalledOffForANewcomer)
{
    struct Case {
        const char* what;
        int slots;
        int others;  // logged-in players on three addresses besides the two
    } cases[] = {
        {"4 slots, the challenge's two reservations take the last free ones", 4, 0},
        {"40 slots, 36 players on three addresses", 40, 36},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ++row;
        Start({"--no-computer", "--max-connections", std::to_string(k.slots), "--seat-window", "0.2",
               "--registrations-total-per-minute", "6000", "--password-cost", "1"});
        const std::string tag = std::to_string(row);
        auto x = PlayerFrom("127.0.0.80", "honestx" + tag);
        auto y = PlayerFrom("127.0.0.81", "honesty" + tag);
        std::vector<std::unique_ptr<VorlTestClient>> others;
        for (int i = 0; i < k.others; ++i)
            others.push_back(PlayerFrom("127.0.96." + std::to_string(i % 3 + 1), "other" + tag + "x" + std::to_string(i)));
        VorlTestSide a, b;
        ASSERT_NO_FATAL_FAILURE(Challenged(*x, *y, a, b));
        // A newcomer's link says hello before the players open their seats.
        auto newcomer = From("127.0.0.90");
        ASSERT_TRUE(newcomer->Connect(server->GetLobbyPort()));
        EXPECT_TRUE(newcomer->ClosedByServer(20.0));
        EXPECT_TRUE(server->WaitForLog("refused from 127.0.0.90: connection: " + std::to_string(k.slots - 2) +
                                       " connections open, 2 reserved for seats"));
        ASSERT_NO_FATAL_FAILURE(PlayAndLeave(a, b));
        EXPECT_EQ(server->CountInLog("abandoned"), 0) << server->ReadLog();
    }
}

// A link from another address opens every 50 ms and closes 5 ms later
// while two players on a server full but for two slots make matches, asking
// again whenever one is not made, and open their seats 0.3 s after they
// are told: every match they are told of starts.
TEST_F(VorlServerFull, BareLinksComingAllTheTimeCallOffNoMatchOfPlayersWhoJoin)
{
    const int slots = 40;
    Start({"--no-computer", "--max-connections", std::to_string(slots), "--seat-window", "0.2",
           "--registrations-total-per-minute", "6000", "--password-cost", "1"});
    auto x = PlayerFrom("127.0.0.80", "honest1");
    auto y = PlayerFrom("127.0.0.81", "honest2");
    std::vector<std::unique_ptr<VorlTestClient>> others;
    for (int i = 0; i < slots - 4; ++i)
        others.push_back(PlayerFrom("127.0.96." + std::to_string(i % 3 + 1), "other" + std::to_string(i)));
    std::atomic<bool> stop(false);
    std::thread bare([&] {
        const double end = TestWait::Now() + 120.0;
        for (int i = 0; i < 2400 && !stop && TestWait::Now() < end; ++i) {
            VorlTestClient link;
            link.source = "127.0.0.99";
            if (link.Connect(server->GetLobbyPort())) usleep(5000);
            link.Close();
            usleep(45000);
        }
    });
    const int MATCHES = 3;
    int told = 0, started = 0;
    Bytes m;
    for (int tries = 0; started < MATCHES && tries < 40; ++tries) {
        VorlTestSide a, b;
        Seat(a, *x);
        Seat(b, *y);
        ASSERT_TRUE(x->SendFindOpponent(0));
        ASSERT_TRUE(x->Expect(8, m, 20.0));
        ASSERT_TRUE(y->SendFindOpponent(0));
        ASSERT_TRUE(y->Expect(8, m, 20.0));
        // Made (both are named their seats) or not (both are told).
        if (x->Peek({12, 45}, 20.0) != 12) {
            ASSERT_EQ(Notice(*x), NOT_STARTED);
            ASSERT_EQ(Notice(*y), NOT_STARTED);
            continue;
        }
        ++told;
        ASSERT_TRUE(a.AwaitGameServer());
        ASSERT_TRUE(b.AwaitGameServer());
        usleep(300000);  // the players' clients open their seats a while after
        if (a.Join() && b.Join() && a.AwaitStart(20.0) && b.AwaitStart(20.0)) {
            ++started;
            ASSERT_TRUE(Leave(a, b));
            ASSERT_TRUE(Leave(b, a));
        } else {
            ADD_FAILURE() << "a match the players were told of did not start";
            break;
        }
    }
    stop = true;
    bare.join();
    EXPECT_EQ(started, MATCHES) << told << " told";
    EXPECT_EQ(server->CountInLog("abandoned"), 0) << server->ReadLog();
}

// Two matches nobody joins, ranked so that a new match's two seats would
// each take a reservation of one of them: calling the first off frees both
// its seats' slots, enough for the new match, and the other stays.
TEST_F(VorlServerFull, ANewMatchCallsOffNoMoreThanItsSeatsNeed)
{
    const int slots = 40;
    const double chance = 0.5;
    Start({"--no-computer", "--max-connections", std::to_string(slots), "--match-join-time", "120",
           "--seat-window", "0.2", "--seat-join-time", std::to_string(chance),
           "--registrations-total-per-minute", "6000", "--password-cost", "1"});
    auto x = PlayerFrom("127.0.0.80", "honest1");
    auto y = PlayerFrom("127.0.0.81", "honest2");
    // Two unjoined matches of two accounts each on an address of their own:
    // each address holds two lobby links and two reservations.
    std::vector<std::unique_ptr<VorlTestClient>> pairs;
    for (int i = 0; i < 4; ++i)
        pairs.push_back(PlayerFrom("127.0.97." + std::to_string(i / 2 + 1), "pair" + std::to_string(i)));
    for (int i = 0; i < 4; i += 2) {
        VorlTestSide a, b;
        ASSERT_NO_FATAL_FAILURE(Found(*pairs[(size_t)i], *pairs[(size_t)i + 1], a, b));
    }
    // Logged-in players on three addresses fill the rest.
    std::vector<std::unique_ptr<VorlTestClient>> others;
    for (int i = 0; i < slots - 10; ++i)
        others.push_back(PlayerFrom("127.0.96." + std::to_string(i % 3 + 1), "other" + std::to_string(i)));
    ASSERT_NO_FATAL_FAILURE(PastTheSeatsChance(chance));
    VorlTestSide a, b;
    ASSERT_NO_FATAL_FAILURE(Challenged(*x, *y, a, b));
    ASSERT_NO_FATAL_FAILURE(PlayAndLeave(a, b));
    EXPECT_EQ(server->CountInLog("abandoned: a seat's slot given to an address holding fewer"), 1)
        << server->ReadLog();
    int toldPairs = 0;
    for (auto& c : pairs) {
        ASSERT_TRUE(RoundTrip(*c));
        toldPairs += Notice(*c, 0) == NOT_STARTED;
    }
    EXPECT_EQ(toldPairs, 2) << "the players of one match";
}

// On a server full of reservations still within their chance, a match the
// honest players ask for (every kind) is neither refused nor made at once:
// it is made once they have had it, calling an unjoined match off, and the
// players hear nothing else meanwhile.
TEST_F(VorlServerFull, AMatchAskedWhileTheReservationsAreWithinTheirChanceStartsOnceTheyHaveHadIt)
{
    const double chance = 2;
    Bytes m;
    struct Case {
        const char* what;
        std::function<void()> ask;  // x asks for a match (with y or the computer)
        bool computer;
    } cases[] = {
        {"a challenge",
         [&] {
             ASSERT_TRUE(x->SendChallenge(y->playerId));
             ASSERT_TRUE(y->Expect(39, m, 20.0));
             ASSERT_TRUE(y->SendChallengeAnswer(1, x->playerId));
         },
         false},
        {"a quick match",
         [&] {
             ASSERT_TRUE(x->SendFindOpponent(0));
             ASSERT_TRUE(x->Expect(8, m));
             ASSERT_TRUE(y->SendFindOpponent(0));
             ASSERT_TRUE(y->Expect(8, m));
         },
         false},
        // (The computer's account is the server's first.)
        {"a challenge of the computer's", [&] { ASSERT_TRUE(x->SendChallenge(1)); }, true},
        {"a quick match with the computer",
         [&] {
             ASSERT_TRUE(x->SendFindOpponent(1));
             ASSERT_TRUE(x->Expect(8, m));
         },
         true},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_NO_FATAL_FAILURE(FullOfFreshReservations(chance, {}, std::to_string(++row)));
        ASSERT_NO_FATAL_FAILURE(k.ask());
        VorlTestSide a, b;
        Seat(a, *x);
        Seat(b, *y);
        ASSERT_TRUE(a.AwaitGameServer(20.0)) << "made once the reservations have had their chance";
        EXPECT_TRUE(NoNotice(*x));
        if (k.computer) {
            EXPECT_EQ(a.names[1], "Computer");
            ASSERT_TRUE(a.Join());
            ASSERT_TRUE(a.AwaitStart());
        } else {
            ASSERT_TRUE(b.AwaitGameServer(20.0));
            EXPECT_TRUE(NoNotice(*y));
            ASSERT_NO_FATAL_FAILURE(JoinBoth(a, b));
        }
        EXPECT_EQ(CountSinceStart("abandoned: a seat's slot given"), 1) << server->ReadLog();
        for (auto& c : crowd) EXPECT_EQ(Notice(*c), NOT_STARTED);
        EXPECT_EQ(CountSinceStart("no slot for a seat"), 0);
    }
}

// A match asked for while the reservations holding the slots are within
// their chance, whose seats still find no slot once those have had it (their
// players joined meanwhile): refused then, both players told once. The
// refusal was nobody's doing: once there is room, each of them is paired
// with a player in good standing.
TEST_F(VorlServerFull, AMatchThatStillDoesNotFitOnceTheReservationsHaveHadTheirChanceIsRefusedOnce)
{
    const double chance = 3;
    ASSERT_NO_FATAL_FAILURE(FullOfFreshReservations(chance, {"--no-computer"}, "1"));
    Bytes m;
    ASSERT_TRUE(x->SendChallenge(y->playerId));
    ASSERT_TRUE(y->Expect(39, m, 20.0));
    ASSERT_TRUE(y->SendChallengeAnswer(1, x->playerId));
    // The unjoined match's players join: its reservations end, its links keep their slots.
    ASSERT_NO_FATAL_FAILURE(JoinBoth(*crowdSides[0], *crowdSides[1]));
    EXPECT_TRUE(NoNotice(*x) && NoNotice(*y)) << "not refused at once";
    for (VorlTestClient* c : {x.get(), y.get()}) {
        EXPECT_EQ(Notice(*c), NOT_STARTED);
        EXPECT_TRUE(c->Quiet(45, 0.5)) << "told once";
        EXPECT_TRUE(c->Quiet(12, 0)) << "not made";
    }
    EXPECT_TRUE(server->WaitForLog("match: no slot for a seat"));
    EXPECT_EQ(CountSinceStart("abandoned"), 0) << server->ReadLog();
    // The crowd goes; a player in good standing searches beside each of them.
    for (int i = 0; i < 2; ++i) {
        crowdSides[i]->game.Close();
        crowd[(size_t)i]->Close();
    }
    ASSERT_TRUE(RoundTrip(*x) && RoundTrip(*y));
    auto z = PlayerFrom("127.0.0.82", "honestz1");
    int row = 0;
    for (VorlTestClient* refused : {x.get(), y.get()}) {
        SCOPED_TRACE(++row);
        VorlTestSide a, b;
        ASSERT_NO_FATAL_FAILURE(Found(*refused, *z, a, b));
        a.game.source = refused->source;
        b.game.source = z->source;
        ASSERT_NO_FATAL_FAILURE(PlayAndLeave(a, b));
        ASSERT_TRUE(RoundTrip(*z));
    }
}

// A match that waits for its seats' slots ends when one of its players
// goes, withdraws or cancels: the other hears it as for an open challenge,
// or his search stands; once the reservations have had their chance
// nothing is called off and nobody is told a match was not made.
TEST_F(VorlServerFull, AMatchWaitingForSlotsEndsWhenAPlayerGoes)
{
    const double chance = 2;
    Bytes m;
    auto challenged = [&] {
        ASSERT_TRUE(x->SendChallenge(y->playerId));
        ASSERT_TRUE(y->Expect(39, m, 20.0));
        ASSERT_TRUE(y->SendChallengeAnswer(1, x->playerId));
        ASSERT_TRUE(NoNotice(*x) && NoNotice(*y));
    };
    struct Case {
        const char* what;
        std::function<void()> go;
    } cases[] = {
        {"the challenger's lobby link is cut",
         [&] {
             ASSERT_NO_FATAL_FAILURE(challenged());
             x->Close();
             EXPECT_EQ(ChallengeOutcome(*y), 1) << "withdrawn";
         }},
        {"the challenger withdraws",
         [&] {
             ASSERT_NO_FATAL_FAILURE(challenged());
             ASSERT_TRUE(x->SendChallengeAnswer(0, x->playerId));
             EXPECT_EQ(ChallengeOutcome(*y), 1) << "withdrawn";
         }},
        {"the one who accepted logs out",
         [&] {
             ASSERT_NO_FATAL_FAILURE(challenged());
             ASSERT_TRUE(y->SendLogout());
             EXPECT_EQ(ChallengeOutcome(*x), 3) << "offline";
         }},
        {"a searcher cancels: the other's search stands",
         [&] {
             ASSERT_TRUE(x->SendFindOpponent(0));
             ASSERT_TRUE(x->Expect(8, m));
             ASSERT_TRUE(y->SendFindOpponent(0));
             ASSERT_TRUE(y->Expect(8, m));
             ASSERT_TRUE(NoNotice(*x) && NoNotice(*y));
             ASSERT_TRUE(x->SendCancelFind());
             ASSERT_TRUE(x->Expect(10, m));
             ASSERT_TRUE(x->SendChallenge(y->playerId));
             EXPECT_EQ(ChallengeOutcome(*x), 2) << "busy: his search stands";
         }},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_NO_FATAL_FAILURE(FullOfFreshReservations(chance, {"--no-computer"}, std::to_string(++row)));
        ASSERT_NO_FATAL_FAILURE(k.go());
        ASSERT_NO_FATAL_FAILURE(PastTheSeatsChance(chance + 0.5));
        for (auto* c : {x.get(), y.get(), crowd[0].get(), crowd[1].get()}) {
            if (c->IsConnected() && c->playerId) {
                EXPECT_TRUE(NoNotice(*c) && c->Quiet(12, 0));
            }
        }
        EXPECT_EQ(CountSinceStart("abandoned"), 0) << server->ReadLog();
        EXPECT_EQ(CountSinceStart("no slot for a seat"), 0);
    }
}

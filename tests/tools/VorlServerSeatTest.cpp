// The seats of a match on the local platform server: a port of its own for
// each player, which keeps links only from his address, lets each of them
// join within the seat join time, and listens on for the seat window after
// the last join. Links come from several addresses of 127.0.0.0/8.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <functional>
#include <set>
#include <thread>

#include "VorlServerGameFixture.h"

namespace {

typedef VorlTestClient::Bytes Bytes;

// The lowest descriptor number the process has not open: its next socket's.
int LowestFreeDescriptor(pid_t pid)
{
    std::set<int> open;
    DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!d) return -1;
    while (struct dirent* e = readdir(d))
        if (e->d_name[0] != '.') open.insert(atoi(e->d_name));
    closedir(d);
    int n = 0;
    while (open.count(n)) ++n;
    return n;
}

// The player may search again: no match holds him.
bool Free(VorlTestClient& c)
{
    Bytes m;
    CTarrowPtrList entries;
    int number = 0, game = 0, status = -2;
    const bool replied = c.SendFindOpponent(0) && c.Expect(8, m, 20.0) &&
                         VorlCodec::DecodeFindOpponentReply(m.data(), (int)m.size(), entries, number, game, status) == 1;
    VorlDeleteRecords<CVorlPlayerEntry>(entries);
    return replied && status == 0 && c.SendCancelFind() && c.Expect(10, m, 20.0);
}

// A fast computer opponent, with these options added.
std::vector<std::string> WithComputer(std::vector<std::string> more)
{
    std::vector<std::string> options = {"--computer-wait", "0.3", "--think", "0.05-0.15", "--seed", "7"};
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

}  // namespace

class VorlServerSeat : public VorlServerGameFixture {
protected:
    // The player asked for a match by the game's play button and was named
    // his seat against the computer; the side's game link comes from his address.
    static bool Seated(VorlTestClient& player, VorlTestSide& side)
    {
        side.lobby = &player;
        side.game.source = player.source;
        return player.SendFindOpponent(1) && side.AwaitGameServer(20.0);
    }
    // Links from source to port, each kept whether or not the server takes it.
    static std::vector<std::unique_ptr<VorlTestClient>> Links(const std::string& source, int port, int count)
    {
        std::vector<std::unique_ptr<VorlTestClient>> links;
        for (int i = 0; i < count; ++i) {
            links.push_back(From(source));
            EXPECT_TRUE(links.back()->Connect(port)) << i;
        }
        return links;
    }
};

// The join carries no secret, so the server cannot tell a player's link from
// another from his address; two links that claim one seat call the match off.
TEST_F(VorlServerSeat, ASecondLinkJoiningAsASeatsPlayerCallsTheMatchOff)
{
    // A long window: the real player's join surely comes within it.
    Start({"--no-computer", "--seat-window", "30"});
    struct Case {
        const char* what;
        bool cheaterFirst;
    } cases[] = {
        {"the opponent joins first as the player, then the player's own link", true},
        {"the player joins, then the opponent as him", false},
    };
    int row = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string victimName = "vict" + std::to_string(row);
        auto cheater = Player("chea" + std::to_string(row));
        auto victim = Player(victimName);
        ++row;
        VorlTestSide a, b;  // a the cheater, b the victim, from the same address
        ASSERT_NO_FATAL_FAILURE(Found(*cheater, *victim, a, b));
        ASSERT_TRUE(a.Join());
        VorlTestSide fake;
        fake.lobby = cheater.get();
        fake.match = b.match;
        auto joinAsVictim = [&] {
            return fake.game.Connect(b.seatPort) && fake.game.SendJoin(b.match, 2, victim->playerId);
        };
        if (k.cheaterFirst) {
            ASSERT_TRUE(joinAsVictim());
            ASSERT_TRUE(RoundTrip(fake.game));  // his join is in
            ASSERT_TRUE(b.Join()) << "the seat's port still listens";
        } else {
            ASSERT_TRUE(b.Join());
            ASSERT_TRUE(RoundTrip(b.game));
            ASSERT_TRUE(joinAsVictim());
        }
        // Every link is told that the other side left, and closed.
        EXPECT_EQ(LeftPlayer(b), cheater->playerId);
        EXPECT_EQ(LeftPlayer(fake), cheater->playerId);
        EXPECT_EQ(LeftPlayer(a), victim->playerId);
        for (VorlTestSide* side : {&a, &b, &fake}) EXPECT_TRUE(side->game.ClosedByServer(20.0));
        const std::string line = MatchLine(a.match);
        EXPECT_NE(line.find("abandoned: a second link joined as " + victimName + ", counted for neither"),
                  std::string::npos)
            << line;
        EXPECT_TRUE(History(*cheater).empty());
        EXPECT_TRUE(History(*victim).empty());
        EXPECT_TRUE(Free(*cheater));
        EXPECT_TRUE(Free(*victim));
    }
}

// Links that are not the seat player's own are closed, and the seat waits on
// for his: a scanner elsewhere never holds a seat, a silent link from his
// address only for the join time.
TEST_F(VorlServerSeat, SeatsCloseOtherLinksAndListenOnForTheirPlayer)
{
    Start({"--no-computer", "--seat-window", "0.2", "--match-join-time", "120"});
    auto x = Player("yara");
    auto y = Player("zeno");
    VorlTestSide a, b;
    ASSERT_NO_FATAL_FAILURE(Found(*x, *y, a, b));

    // A scanner without an account, on another address, takes both ports first.
    VorlTestClient far[2];
    for (int i = 0; i < 2; ++i) {
        far[i].source = "127.0.0.9";
        ASSERT_TRUE(far[i].Connect(i ? b.seatPort : a.seatPort));
        EXPECT_TRUE(far[i].ClosedByServer(20.0)) << "closed at once";
    }
    EXPECT_TRUE(server->WaitForLog("refused from 127.0.0.9: seat: a link from another address than its player's"));

    // One player joins; a link from the other's own address stays silent
    // and is closed after the seat join time, while its seat listens on.
    ASSERT_TRUE(a.Join());
    VorlTestClient silent;
    ASSERT_TRUE(silent.Connect(b.seatPort));
    EXPECT_TRUE(silent.ClosedByServer(30.0));
    EXPECT_TRUE(server->WaitForLog("closed: no join in time"));

    // Joins that are not the seat's own close their links only.
    struct Wrong {
        const char* what;
        bool otherMatch;
        int as;
        const char* refusal;
    } wrongs[] = {
        {"the opponent's id", false, x->playerId, "another player's seat"},
        {"a match the server did not make", true, y->playerId, "another match than the seat's"},
        {"an id that is not logged in", false, 999999, "another player's seat"},
    };
    for (const Wrong& w : wrongs) {
        SCOPED_TRACE(w.what);
        VorlTestClient g;
        ASSERT_TRUE(g.Connect(b.seatPort));
        ASSERT_TRUE(g.SendJoin(w.otherMatch ? b.match ^ 1 : b.match, 2, w.as));
        EXPECT_TRUE(g.ClosedByServer(20.0));
        EXPECT_TRUE(server->WaitForLog(std::string("join refused: ") + w.refusal));
    }
    // The shared game port takes no join at all.
    VorlTestClient shared;
    ASSERT_TRUE(shared.Connect(server->GetGamePort()));
    ASSERT_TRUE(shared.SendJoin(b.match, 2, y->playerId));
    EXPECT_TRUE(shared.ClosedByServer(20.0));
    EXPECT_TRUE(server->WaitForLog("join refused: not on a seat's port"));

    // The player's own link joins and the match is played.
    ASSERT_TRUE(b.Join());
    ASSERT_TRUE(a.AwaitStart());
    ASSERT_TRUE(b.AwaitStart());
    // Once it started the seats take no link.
    VorlTestClient late;
    EXPECT_FALSE(late.Connect(a.seatPort));
    EXPECT_FALSE(late.Connect(b.seatPort));
    ASSERT_TRUE(a.Move(2));
    ASSERT_TRUE(b.Move(3));
    EXPECT_EQ(b.OpponentMove(), 2);
    EXPECT_EQ(a.OpponentMove(), 3);
    ASSERT_TRUE(Leave(a, b));
    ASSERT_TRUE(Leave(b, a));
    EXPECT_NE(MatchLine(a.match).find("places 2 and 1 (yara left before the end (left the game), 0:1 after 1 rounds)"),
              std::string::npos)
        << MatchLine(a.match);
}

// A player who goes offline before joining calls the match off; the other
// player is told.
TEST_F(VorlServerSeat, APlayerWhoGoesOfflineBeforeJoiningCallsTheMatchOff)
{
    Start({"--no-computer", "--seat-window", "0.2"});
    auto x = Player("anya");
    auto y = Player("boris");
    VorlTestSide a, b;
    ASSERT_NO_FATAL_FAILURE(Found(*x, *y, a, b));
    ASSERT_TRUE(a.Join());
    ASSERT_TRUE(RoundTrip(a.game));  // his join is in
    ASSERT_TRUE(y->SendLogout());
    EXPECT_EQ(LeftPlayer(a), y->playerId);
    EXPECT_TRUE(a.game.ClosedByServer(20.0));
    EXPECT_NE(MatchLine(a.match).find("abandoned: boris left before the start (went offline), counted for neither"),
              std::string::npos)
        << MatchLine(a.match);
    EXPECT_FALSE(b.Join()) << "its seat's port is closed";
    EXPECT_TRUE(History(*x).empty());
    EXPECT_TRUE(Free(*x));
}

// Seats nobody joins within the match's join time: the players hear it in
// the lobby, and nothing counts.
TEST_F(VorlServerSeat, AMatchNobodyJoinsIsCalledOff)
{
    Start({"--no-computer", "--match-join-time", "0.5"});
    auto x = Player("cara");
    auto y = Player("dion");
    VorlTestSide a, b;
    ASSERT_NO_FATAL_FAILURE(Found(*x, *y, a, b));
    for (VorlTestClient* lobby : {x.get(), y.get()}) {
        int toast = -1;
        EXPECT_EQ(Notice(*lobby, 20.0, &toast), "The match was called off before it started.");
        EXPECT_EQ(toast, 1);
    }
    EXPECT_NE(MatchLine(a.match).find("abandoned: not joined in time, counted for neither"), std::string::npos)
        << MatchLine(a.match);
    EXPECT_TRUE(Free(*x));
    EXPECT_TRUE(Free(*y));
}

// A challenge is answered with its start only when its match was made:
// without a port for a seat both players are told that it did not start.
TEST_F(VorlServerSeat, AChallengeWhoseMatchCannotBeMadeIsToldSo)
{
    Start({"--no-computer", "--seat-window", "0.2"});
    auto x = Player("dana");
    auto y = Player("egon");
    const pid_t pid = server->GetPid();
    struct rlimit old = {}, none = {};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &old), 0);
    const int free = LowestFreeDescriptor(pid);
    ASSERT_GT(free, 0);
    none.rlim_cur = (rlim_t)free;
    none.rlim_max = old.rlim_max;
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &none, nullptr), 0);

    Bytes m;
    ASSERT_TRUE(x->SendChallenge(y->playerId));
    ASSERT_TRUE(y->Expect(39, m, 20.0));
    ASSERT_TRUE(y->SendChallengeAnswer(1, x->playerId));
    for (VorlTestClient* lobby : {x.get(), y.get()}) {
        int toast = -1;
        EXPECT_EQ(Notice(*lobby, 20.0, &toast), "The game could not be started. Please try again.");
        EXPECT_EQ(toast, 0);
        EXPECT_FALSE(lobby->Expect(40, m, 0)) << "no start was announced";
        EXPECT_FALSE(lobby->Expect(12, m, 0));
    }
    EXPECT_TRUE(server->WaitForLog("no seat port"));

    // With descriptors again the next challenge starts its match.
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &old, nullptr), 0);
    ASSERT_TRUE(x->SendChallenge(y->playerId));
    ASSERT_TRUE(y->Expect(39, m, 20.0));
    ASSERT_TRUE(y->SendChallengeAnswer(1, x->playerId));
    ASSERT_TRUE(x->Expect(40, m, 20.0));
    int outcome = -1, n1 = 0, player = 0, n3 = 0;
    CTarrowString name, text;
    ASSERT_EQ(VorlCodec::DecodeChallengeAnswer(m.data(), (int)m.size(), outcome, n1, player, n3, name, text), 1);
    EXPECT_EQ(outcome, 4);
    VorlTestSide a, b;
    a.lobby = x.get();
    b.lobby = y.get();
    ASSERT_TRUE(a.AwaitGameServer());
    ASSERT_TRUE(b.AwaitGameServer());
    JoinBoth(a, b);
}

// A seat's links are links like any other: they count against their
// address's share, and a seat holds two at most that have not joined.
TEST_F(VorlServerSeat, SeatLinksCountAgainstTheAddressAndTwoAtMostWaitForTheirJoin)
{
    Start(WithComputer({"--max-links-per-address", "3", "--seat-join-time", "30", "--match-join-time", "120"}));
    auto player = PlayerFrom("127.0.0.50", "seated");
    VorlTestSide side;
    ASSERT_TRUE(Seated(*player, side));

    // Two links to the shared game port fill the address's share with his
    // lobby link: a link to his seat gets no slot.
    {
        auto shared = Links(player->source, server->GetGamePort(), 2);
        for (auto& link : shared) ASSERT_TRUE(RoundTrip(*link)) << "within the share";
        VorlTestClient over;
        over.source = player->source;
        ASSERT_TRUE(over.Connect(side.seatPort));
        EXPECT_TRUE(over.ClosedByServer(20.0));
        EXPECT_TRUE(server->WaitForLog("refused from 127.0.0.50: connection: 3 links open from this address"));
    }
    EXPECT_TRUE(server->WaitForLogCount("closed: peer closed", 2)) << "the shared port's links are gone";

    // Four links to the seat: two wait for their join, the others are closed at once.
    auto seat = Links(player->source, side.seatPort, 4);
    for (int i = 2; i < 4; ++i) EXPECT_TRUE(seat[(size_t)i]->ClosedByServer(20.0)) << i;
    EXPECT_TRUE(server->WaitForLog("refused from 127.0.0.50: seat: 2 links through it have not joined"));
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(RoundTrip(*seat[(size_t)i])) << i;

    // One of them joins as the player, and the match starts on it.
    side.game.Close();
    ASSERT_TRUE(seat[1]->SendJoin(side.match, 2, player->playerId));
    Bytes m;
    EXPECT_TRUE(seat[1]->Expect(12, m)) << "the start";
    EXPECT_EQ(player->CountPlayers(), 2);
}

// When the slots run short, links that have neither joined a seat nor logged
// in give way to newcomers and to the seats of new matches, whatever port
// they came through (a seat's link too); a seat's reservation does not while
// its seat has its chance (the seat join time from the match's making), and
// logged-in lobby links and joined game links keep their slots.
TEST_F(VorlServerSeat, WhenSlotsRunShortLinksThatNeitherJoinedNorLoggedInGiveWay)
{
    Start(WithComputer({"--max-connections", "7", "--seat-join-time", "30", "--match-join-time", "120"}));
    // A player who asked for a match and holds two links to his seat that
    // do not join (the first on the seat's reserved slot); another player;
    // idle links, two from one address: the server is full.
    auto holder = PlayerFrom("127.0.0.60", "holder");
    VorlTestSide held;
    ASSERT_TRUE(Seated(*holder, held));
    auto seat = Links(holder->source, held.seatPort, 2);
    for (auto& link : seat) ASSERT_TRUE(RoundTrip(*link));
    auto resident = PlayerFrom("127.0.0.61", "resident");
    std::vector<std::unique_ptr<VorlTestClient>> idle;
    for (const char* source : {"127.0.0.59", "127.0.0.59", "127.0.0.63"}) {
        idle.push_back(From(source));
        ASSERT_TRUE(idle.back()->Connect(server->GetLobbyPort()));
        ASSERT_TRUE(idle.back()->Hello());
    }

    // The resident's match gets a slot for his seat: the holder's seat link
    // that is not on the reserved slot gives way, and the match starts.
    VorlTestSide game;
    ASSERT_TRUE(Seated(*resident, game));
    EXPECT_TRUE(seat[1]->ClosedByServer(20.0));
    ASSERT_TRUE(game.Join());
    EXPECT_TRUE(game.AwaitStart());
    // A new player from a quiet address gets in: of the addresses holding
    // most (the holder's lobby link and seat, and two idle links), the oldest
    // idle link makes room first.
    auto newcomer = PlayerFrom("127.0.0.64", "newcomer");
    EXPECT_TRUE(idle[0]->ClosedByServer(20.0));
    // Then only the holder's seat, which he has not joined, holds more than
    // a newcomer will; within its chance it does not give way, and every
    // address left with an idle link holds one: a newcomer finds no room.
    auto refused = From("127.0.0.66");
    ASSERT_TRUE(refused->Connect(server->GetLobbyPort()));
    EXPECT_TRUE(refused->ClosedByServer(20.0));
    EXPECT_TRUE(server->WaitForLog("refused from 127.0.0.66: connection: 7 connections open, 1 reserved for seats"));
    ASSERT_TRUE(RoundTrip(*seat[0])) << "the seat's link on its reserved slot stays";

    const std::string log = server->ReadLog();
    EXPECT_EQ(VorlTestCountLines(log, {"closed: slot given to a"}), 2) << log;
    EXPECT_EQ(VorlTestCountLines(log, {"game 127.0.0.60:", "closed: slot given to a seat of a player"}), 1)
        << log;
    EXPECT_EQ(VorlTestCountLines(log, {"lobby 127.0.0.59:", "closed: slot given to a link"}), 1) << log;
    EXPECT_EQ(server->CountInLog("abandoned"), 0) << log;
    for (VorlTestClient* c : {holder.get(), resident.get(), newcomer.get()}) EXPECT_EQ(c->CountPlayers(), 4);
    for (VorlTestClient* c : {idle[1].get(), idle[2].get(), &game.game}) EXPECT_TRUE(RoundTrip(*c));
    // His own link joins, and his match starts.
    ASSERT_TRUE(seat[0]->SendJoin(held.match, 2, holder->playerId));
    Bytes m;
    EXPECT_TRUE(seat[0]->Expect(12, m)) << "the start";
}

// On a server full of logged-in players two players make matches back to
// back: none has slots for its seats, so none is made (both are told, for a
// challenge as for a quick match), and a third address's waiting link is
// never closed. Once two slots are free
// their match is made; a second link to a seat on the full server gets no
// slot, the first uses the seat's own.
TEST_F(VorlServerSeat, MatchesOnAFullServerNeverCloseAnotherAddresssWaitingLink)
{
    // Its refusals come back to back: no wait between them.
    Start({"--no-computer", "--max-connections", "40", "--seat-window", "0.2",
           "--registrations-total-per-minute", "6000", "--refused-wait", "0"});
    auto x = PlayerFrom("127.0.0.80", "colluder1");
    auto y = PlayerFrom("127.0.0.81", "colluder2");
    std::vector<std::unique_ptr<VorlTestClient>> others;
    for (int i = 1; i <= 37; ++i)
        others.push_back(PlayerFrom("127.0.82." + std::to_string(i), "other" + std::to_string(i)));
    auto waiting = From("127.0.0.83");
    ASSERT_TRUE(waiting->Connect(server->GetLobbyPort()));
    ASSERT_TRUE(waiting->Hello());
    ASSERT_EQ(x->CountPlayers(), 39) << "40 links: the server is full";

    Bytes m;
    auto challenge = [&] {
        ASSERT_TRUE(x->SendChallenge(y->playerId));
        ASSERT_TRUE(y->Expect(39, m, 20.0));
        ASSERT_TRUE(y->SendChallengeAnswer(1, x->playerId));
    };
    auto notMade = [&] {
        for (VorlTestClient* lobby : {x.get(), y.get()}) {
            int toast = -1;
            EXPECT_EQ(Notice(*lobby, 20.0, &toast), "The game could not be started. Please try again.");
        }
    };
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(challenge());
        if (x->Peek({12, 45}, 20.0) == 12) {
            // Had the match been made, both would open their seat links at once.
            VorlTestSide a, b;
            for (VorlTestSide* side : {&a, &b}) {
                side->lobby = side == &a ? x.get() : y.get();
                side->game.source = side->lobby->source;
                ASSERT_TRUE(side->AwaitGameServer());
                if (side->game.Connect(side->seatPort)) RoundTrip(side->game);
            }
        } else {
            ASSERT_NO_FATAL_FAILURE(notMade());
        }
        ASSERT_TRUE(RoundTrip(*waiting)) << "the waiting link is served";
    }
    EXPECT_TRUE(server->WaitForLog("refused from 127.0.0.80: match: no slot for a seat"));
    // Two quick searches that find each other are told alike, and search no more.
    ASSERT_TRUE(x->SendFindOpponent(0));
    ASSERT_TRUE(x->Expect(8, m));
    ASSERT_TRUE(y->SendFindOpponent(0));
    ASSERT_NO_FATAL_FAILURE(notMade());
    EXPECT_TRUE(Free(*x));
    EXPECT_TRUE(Free(*y));
    ASSERT_TRUE(RoundTrip(*waiting));

    // One free slot is not enough for two seats.
    others[0].reset();
    EXPECT_TRUE(server->WaitForLog("player other1 (")) << "its link has gone";
    ASSERT_NO_FATAL_FAILURE(challenge());
    ASSERT_NO_FATAL_FAILURE(notMade());
    others[1].reset();
    EXPECT_TRUE(server->WaitForLog("player other2 ("));
    ASSERT_NO_FATAL_FAILURE(challenge());
    ASSERT_TRUE(x->Expect(40, m, 20.0)) << "the match starts";
    VorlTestSide a, b;
    a.lobby = x.get();
    b.lobby = y.get();
    b.game.source = y->source;
    ASSERT_TRUE(a.AwaitGameServer());
    ASSERT_TRUE(b.AwaitGameServer());
    // The server is full again: a second link to a seat is closed, the first
    // is the seat's own and joins.
    auto seat = Links(x->source, a.seatPort, 2);
    EXPECT_TRUE(seat[1]->ClosedByServer(20.0));
    ASSERT_TRUE(seat[0]->SendJoin(a.match, 2, x->playerId));
    ASSERT_TRUE(b.Join());
    EXPECT_TRUE(seat[0]->Expect(12, m)) << "the start";
    ASSERT_TRUE(b.AwaitStart());

    EXPECT_TRUE(RoundTrip(*waiting));
    EXPECT_EQ(server->CountInLog("slot given"), 0) << server->ReadLog();
}

// A seat's reserved slot goes back however its match ends: afterwards every
// slot that no open link holds takes a newcomer (links from addresses of
// their own, so that none gives way to another).
TEST_F(VorlServerSeat, ASeatsReservedSlotGoesBackHoweverItsMatchEnds)
{
    const int slots = 12;
    Start(WithComputer(
        {"--max-connections", std::to_string(slots), "--match-join-time", "2", "--seat-window", "0.2"}));
    auto x = PlayerFrom("127.0.0.84", "first");
    auto y = PlayerFrom("127.0.0.85", "second");
    int probes = 0;
    // Links that the server takes now, until one is refused; closed again
    // once counted, and gone on the server's side.
    auto freeSlots = [&] {
        std::vector<std::unique_ptr<VorlTestClient>> taken;
        for (int i = 0; i <= slots; ++i) {
            taken.push_back(From("127.0.91." + std::to_string(++probes)));
            if (!taken.back()->Connect(server->GetLobbyPort()) || !taken.back()->Hello()) {
                taken.pop_back();
                break;
            }
        }
        const int n = (int)taken.size();
        const int before = VorlTestCountLines(server->ReadLog(), {"lobby 127.0.91.", " closed: "});
        taken.clear();
        auto gone = [&] { return VorlTestCountLines(server->ReadLog(), {"lobby 127.0.91.", " closed: "}); };
        EXPECT_TRUE(TestWait::Until([&] { return gone() >= before + n; }, [] { usleep(10000); }, 30.0));
        return n;
    };
    Bytes m;
    auto challenged = [&](VorlTestSide& a, VorlTestSide& b) {
        a.lobby = x.get();
        b.lobby = y.get();
        a.game.source = x->source;
        b.game.source = y->source;
        ASSERT_TRUE(x->SendChallenge(y->playerId));
        ASSERT_TRUE(y->Expect(39, m, 20.0));
        ASSERT_TRUE(y->SendChallengeAnswer(1, x->playerId));
        ASSERT_TRUE(a.AwaitGameServer());
        ASSERT_TRUE(b.AwaitGameServer());
    };
    // Each player who has not joined hears it in the lobby.
    auto calledOff = [&](std::vector<VorlTestClient*> lobbies) {
        for (VorlTestClient* lobby : lobbies) {
            int toast = -1;
            EXPECT_EQ(Notice(*lobby, 20.0, &toast), "The match was called off before it started.");
        }
    };
    struct Case {
        const char* what;
        std::function<void()> play;
    } cases[] = {
        {"played, then both leave",
         [&] {
             VorlTestSide a, b;
             ASSERT_NO_FATAL_FAILURE(challenged(a, b));
             ASSERT_NO_FATAL_FAILURE(JoinBoth(a, b));
             ASSERT_TRUE(Leave(a, b));
             ASSERT_TRUE(Leave(b, a));
         }},
        {"nobody joins in time",
         [&] {
             VorlTestSide a, b;
             ASSERT_NO_FATAL_FAILURE(challenged(a, b));
             calledOff({x.get(), y.get()});
         }},
        {"a seat's link closes without joining, then the time to join passes",
         [&] {
             VorlTestSide a, b;
             ASSERT_NO_FATAL_FAILURE(challenged(a, b));
             ASSERT_TRUE(a.game.Connect(a.seatPort));
             ASSERT_TRUE(RoundTrip(a.game));
             a.game.Close();
             ASSERT_TRUE(b.Join());
             calledOff({x.get()});
             EXPECT_EQ(LeftPlayer(b), x->playerId);
             EXPECT_TRUE(b.game.ClosedByServer(20.0));
         }},
        {"against the computer, left",
         [&] {
             VorlTestSide a;
             ASSERT_TRUE(Seated(*x, a));
             ASSERT_TRUE(a.Join());
             ASSERT_TRUE(a.AwaitStart());
             ASSERT_TRUE(a.game.SendLeave(a.match, 0));
             EXPECT_TRUE(a.game.ClosedByServer(20.0));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_NO_FATAL_FAILURE(k.play());
        EXPECT_TRUE(Free(*x));
        EXPECT_TRUE(Free(*y));
        EXPECT_EQ(freeSlots(), slots - 2) << "every slot but the players' lobby links";
    }
}

// One logged-in player floods his own seat port for 30 s: new players from
// quiet addresses register and log in, and a player logged in before starts
// his matches, on at least nine tries in ten (the figures are printed).
TEST_F(VorlServerSeat, OnePlayerFloodingHisSeatPortStarvesNoOne)
{
    Start(WithComputer({"--max-connections", "64", "--match-join-time", "60"}));
    auto resident = PlayerFrom("127.0.0.71", "resident");
    auto flooder = PlayerFrom("127.0.0.70", "flooder");
    VorlTestSide flooded;
    ASSERT_TRUE(Seated(*flooder, flooded));

    // The flood: a link to his seat every 3 ms, never joining, the newest 200 kept open.
    const double seconds = 30.0;
    const double end = VorlWireText::Seconds() + seconds;
    std::atomic<int> opened(0);
    std::thread flood([&] {
        std::deque<std::unique_ptr<VorlTestClient>> open;
        for (int i = 0; i < 20000 && VorlWireText::Seconds() < end; ++i) {
            open.push_back(From(flooder->source));
            if (open.back()->Connect(flooded.seatPort)) ++opened;
            if (open.size() > 200) open.pop_front();
            usleep(3000);
        }
    });
    int newTries = 0, newIn = 0, matchTries = 0, started = 0;
    for (int i = 0; VorlWireText::Seconds() < end && i < 200; ++i) {
        // A new player from an address of his own.
        auto newcomer = From("127.0.72." + std::to_string(i + 1));
        ++newTries;
        newIn += newcomer->Enter(server->GetLobbyPort(), "newcomer" + std::to_string(i), "pw", true);
        if (i % 2) continue;
        // A match of the resident's against the computer starts; he leaves it.
        ++matchTries;
        VorlTestSide side;
        if (Seated(*resident, side) && side.Join() && side.AwaitStart(20.0)) {
            ++started;
            side.game.SendLeave(side.match, 0);
            side.game.ClosedByServer(20.0);
        }
    }
    flood.join();
    const int taken = VorlTestCountLines(server->ReadLog(), {"game 127.0.0.70:", " closed: "});
    printf("%.0f s of flooding: %d links opened to the seat, %d taken by the server; new players in on %d of %d tries; "
           "matches started %d of %d\n",
           seconds, opened.load(), taken, newIn, newTries, started, matchTries);
    EXPECT_GE(newIn * 10, newTries * 9) << newIn << " of " << newTries;
    EXPECT_GE(started * 10, matchTries * 9) << started << " of " << matchTries;
    EXPECT_GT(matchTries, 0);
    EXPECT_EQ(flooder->CountPlayers(), 3 + newIn) << "the flooder's own lobby link is served";
}

// The client's own network session against the local platform server: two
// headless sessions (or one and the computer opponent) driven by a frame
// loop, through registration, login, matches, challenges and relations.
#include <unistd.h>

#include <functional>
#include <memory>

#include "net/NetTestHost.h"
#include "net/SessionLog.h"
#include "net/VorlLobby.h"
#include "net/VorlPlayer.h"
#include "net/VorlPlayerRecord.h"
#include "VorlServerFixture.h"
#include "VorlTestMatch.h"

namespace {

typedef std::vector<std::string> Calls;
typedef CVorlNetworkSession S;

const int PLAYERS = 2;
const int FILTER_BUDDIES = 24;
const int FILTER_OWN = 32;

struct QueryResult {
    int total = -1;
    std::vector<std::pair<int, int>> records;   // id, relation flags
};

void OnQuery(void* context, int, int, int total, const CVorlPlayerRecord* record, const void*, int)
{
    QueryResult* q = static_cast<QueryResult*>(context);
    if (!record) q->total = total;
    else q->records.push_back({record->id, record->flags});
}

// Every call of the session, history entries with their result.
struct ClientLog : CSessionLog {
    void OnHistoryEntry(S*, int i, const CVorlHistoryEntry* e) override
    {
        Log("history " + N(i) + " " + Narrow(e->opponent) + " " + N(e->result));
    }
    // Calls that start with prefix, in order.
    Calls With(const std::string& prefix) const
    {
        Calls out;
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    bool Has(const std::string& call) const
    {
        for (const std::string& c : calls)
            if (c == call) return true;
        return false;
    }
    // The opponent moves received so far ("data 01 0m").
    std::vector<int> Moves() const
    {
        std::vector<int> moves;
        for (const std::string& c : With("data 01 ")) moves.push_back(std::stoi(c.substr(8), nullptr, 16));
        return moves;
    }
};

// One player's program: the session with the application's observers, as
// the platform application sets it up, and what the screens ask of it.
struct Client {
    std::string name;
    CTestSessionHost host;
    ClientLog log;
    std::unique_ptr<CVorlNetworkSession> session;

    explicit Client(const std::string& name) : name(name) { Open(); }
    ~Client() { Close(); }
    // A new session, as the application makes one for each login.
    void Open()
    {
        Close();
        session.reset(new CVorlNetworkSession());
        EXPECT_EQ(session->Init(&host, &log), 1);
        session->AddLobbyObserver(&log);
        session->AddGameObserver(&log);
        session->AddAdvertisementObserver(&log);
    }
    void Close()
    {
        if (!session) return;
        session->Shutdown();
        session.reset();
    }
    // One frame of the application: the runnables (the engines), then the session.
    void Frame(float step)
    {
        if (!session) return;
        host.list.Frame(step);
        session->Update(step);
    }
    int Own() const { return session->GetOwnPlayerId(); }
    std::string Password() const { return "pw-" + name; }
};

}  // namespace

class VorlServerSession : public VorlServerFixture {
protected:
    void TearDown() override
    {
        for (auto& c : clients) {
            if (HasFailure()) {
                printf("--- calls of %s ---\n", c->name.c_str());
                for (const std::string& call : c->log.calls) printf("%s\n", call.c_str());
            }
            c->Close();
        }
        VorlServerFixture::TearDown();
    }
    Client& NewClient(const std::string& name)
    {
        clients.emplace_back(new Client(name));
        return *clients.back();
    }
    // Frames of every client, each the time since the last, until done
    // (false after seconds).
    bool Until(const std::function<bool()>& done, double seconds = TestWait::kSeconds)
    {
        double last = TestWait::Now();
        return TestWait::Until(done,
                               [&] {
                                   usleep(1000);
                                   const double now = TestWait::Now();
                                   for (auto& c : clients) c->Frame((float)(now - last));
                                   last = now;
                               },
                               seconds);
    }
    bool Logged(Client& c, const std::string& call) { return Until([&] { return c.log.Has(call); }); }
    // The server's log shows this many matches recorded: the history is read
    // from the store, and the report came over the game link, not the lobby
    // link that asks for the history.
    bool Recorded(int matches)
    {
        return Until([&] { return server->CountInLog(", recorded after") >= matches; });
    }
    // Frames for a while, for calls that must not come.
    void Settle(double seconds = 0.3)
    {
        Until([] { return false; }, seconds);
    }
    bool ConnectLobby(Client& c)
    {
        return c.session->Connect(CTarrowString("127.0.0.1"), server->GetLobbyPort(), &c.log) == 1 &&
               Logged(c, "lobby 3");
    }
    // The registration pages: connect, e-mail check, the salted digest, the
    // account; then the login on a new session: salt, digest, login.
    void RegisterAndLogIn(Client& c)
    {
        ASSERT_TRUE(ConnectLobby(c)) << c.name;
        c.session->CheckEmail(CTarrowString((c.name + "@example.org").c_str()), CTarrowString(), &c.log);
        ASSERT_TRUE(Until([&] { return !c.log.With("email 1 ").empty(); })) << c.name;
        const std::string salt = c.log.With("email 1 ")[0].substr(8);
        CTarrowString digest;
        S::HashPassword(digest, CTarrowString(c.Password().c_str()), CTarrowString(salt.c_str()));
        c.session->Register(CTarrowString(c.name.c_str()), CTarrowString((c.name + "@example.org").c_str()), digest,
                            CTarrowString(), CTarrowString(), 0);
        ASSERT_TRUE(Until([&] { return !c.log.With("registered ").empty(); })) << c.name;
        const int code = std::stoi(c.log.With("registered ")[0].substr(11));
        ASSERT_GT(code, 0) << c.name;
        LogIn(c);
    }
    void LogIn(Client& c)
    {
        c.Open();
        c.log.calls.clear();
        ASSERT_TRUE(ConnectLobby(c)) << c.name;
        ASSERT_EQ(c.session->RequestSalt(CTarrowString(c.name.c_str()), &c.log), 1);
        ASSERT_TRUE(Until([&] { return !c.log.With("salt ").empty(); })) << c.name;
        CTarrowString digest;
        S::HashPassword(digest, CTarrowString(c.Password().c_str()), CTarrowString(c.log.With("salt ")[0].substr(5).c_str()));
        ASSERT_EQ(c.session->Login(CTarrowString(c.name.c_str()), digest, &c.log), 1);
        ASSERT_TRUE(Until([&] { return !c.log.With("loggedIn ").empty(); })) << c.name;
        EXPECT_EQ(c.log.calls, (Calls{"lobby 2", "lobby 1", "lobby 3", "salt " + c.log.With("salt ")[0].substr(5),
                                      "lobby 4", "lobby 5", c.log.With("loggedIn ")[0]}));
        EXPECT_GT(c.Own(), 0);
        EXPECT_EQ(Narrow(c.session->GetOwnName()), c.name);
        EXPECT_EQ(c.session->GetStatus(), S::LOBBY_LOGGED_IN);
        c.log.calls.clear();
    }
    // Both game links are up and the game server's player list came, a
    // (the first to search or the challenger) listed first.
    void AwaitMatch(Client& a, Client& b)
    {
        for (Client* c : {&a, &b}) {
            ASSERT_TRUE(Logged(*c, "ready " + std::to_string(c->Own()) + " 0")) << c->name;
            EXPECT_EQ(c->session->GetStatus(), S::LOBBY_LOGGED_IN | S::STATUS_GAME_UP);
            CVorlLobby* lobby = c->session->GetLobby();
            ASSERT_EQ(lobby->GetPlayerCount(), 2);
            EXPECT_EQ(lobby->GetPlayer(0)->id, a.Own());
            EXPECT_EQ(Narrow(lobby->GetPlayer(0)->name), a.name);
            EXPECT_EQ(lobby->GetPlayer(1)->id, b.Own());
            EXPECT_EQ(Narrow(lobby->GetPlayer(1)->name), b.name);
            EXPECT_EQ(c->session->IsSearchOpen(), 0);
        }
        EXPECT_EQ(a.session->GetCurrentGameId(), b.session->GetCurrentGameId());
        EXPECT_NE(a.session->GetCurrentGameId(), 0u);
    }
    // Both registered and logged in, then matched by the lobby's quick match,
    // a searching first.
    void LogInAndQuickMatch(Client& a, Client& b)
    {
        RegisterAndLogIn(a);
        RegisterAndLogIn(b);
        a.session->FindOpponent(0, PLAYERS);
        ASSERT_TRUE(Logged(a, "find 1 60 0"));
        b.session->FindOpponent(0, PLAYERS);
        AwaitMatch(a, b);
    }
    // The game's move packet for one round.
    static void Move(Client& c, int move)
    {
        const uint8_t packet[2] = {1, (uint8_t)move};
        c.session->SendGameData(packet, 2);
    }
    // The game's end of a match: the places of the lobby's two players from
    // the own result, reported; then the game link is left.
    static void FinishMatch(Client& c, int result)
    {
        CVorlLobby* lobby = c.session->GetLobby();
        CTarrowArray<int> players, places;
        players.Add(lobby->GetPlayer(0)->id);
        players.Add(lobby->GetPlayer(1)->id);
        const bool first = c.Own() == lobby->GetPlayer(0)->id;
        const int own = result > 0 ? 1 : result < 0 ? 2 : 1;
        const int other = result > 0 ? 2 : result < 0 ? 1 : 1;
        places.Add(first ? own : other);
        places.Add(first ? other : own);
        c.session->ReportResult(players, places);
        c.session->LeaveGame(0);
    }
    // Wins, ties and losses of the own profile (the lobby's own-profile query).
    std::vector<int> OwnStats(Client& c)
    {
        struct Own {
            int done = 0;
            CVorlPlayerStats stats;
            static void On(void* context, int, int, int, const CVorlPlayerRecord* record, const void*, int)
            {
                Own* o = static_cast<Own*>(context);
                o->done = 1;
                if (record) o->stats = record->stats;
            }
        } own;
        if (c.session->QueryPlayers(FILTER_OWN, CTarrowString(), 0, 0, 0, 1, Own::On, &own) < 0) return {};
        Until([&] { return own.done != 0; });
        return {own.stats.wins, own.stats.ties, own.stats.losses};
    }
    Calls History(Client& c)
    {
        c.log.calls.clear();
        c.session->RequestHistory(5, -1);
        Until([&] { return !c.log.With("history ").empty(); });
        Settle(0.1);
        return c.log.With("history ");
    }

    // A match against the computer from its start on the game link to the
    // report: a's moves go round rock, paper, scissors. The own win count.
    int PlayTheComputer(Client& a)
    {
        EXPECT_TRUE(Logged(a, "ready " + std::to_string(a.Own()) + " 0"));
        CVorlLobby* lobby = a.session->GetLobby();
        if (lobby->GetPlayerCount() != 2) {
            ADD_FAILURE() << "players " << lobby->GetPlayerCount();
            return -1;
        }
        EXPECT_EQ(lobby->GetPlayer(0)->id, a.Own());
        EXPECT_EQ(Narrow(lobby->GetPlayer(1)->name), "Computer");
        const size_t before = a.log.Moves().size();
        int wins = 0, losses = 0, round = 0;
        for (; wins < 3 && losses < 3; ++round) {
            if (round >= 60) {
                ADD_FAILURE() << "no end after 60 rounds";
                return -1;
            }
            const int own = 1 + round % 3;
            Move(a, own);
            if (!Until([&] { return a.log.Moves().size() > before + round; })) {
                ADD_FAILURE() << "no move in round " << round;
                return -1;
            }
            const int other = a.log.Moves()[before + (size_t)round];
            EXPECT_TRUE(other >= 1 && other <= 3) << other;
            const int r = VorlTestPlayRound(own, other);
            wins += r > 0;
            losses += r < 0;
        }
        // The computer stops once the match is decided.
        Settle(0.5);
        EXPECT_EQ(a.log.Moves().size(), before + round);
        FinishMatch(a, wins == 3 ? 1 : -1);
        EXPECT_EQ(a.session->GetStatus(), S::LOBBY_LOGGED_IN);
        return wins;
    }

    std::vector<std::unique_ptr<Client>> clients;
};

TEST_F(VorlServerSession, TwoSessionsPlayAQuickMatchToThreeWinsAndFindItInBothHistories)
{
    Start({"--no-computer"});
    Client& a = NewClient("anna");
    Client& b = NewClient("bert");
    RegisterAndLogIn(a);
    RegisterAndLogIn(b);
    ASSERT_NE(a.Own(), b.Own());

    // The lobby's quick match on both sides.
    a.session->FindOpponent(0, PLAYERS);
    ASSERT_TRUE(Logged(a, "find 1 60 0"));
    EXPECT_EQ(a.session->IsSearchOpen(), 1);
    b.session->FindOpponent(0, PLAYERS);
    AwaitMatch(a, b);
    for (Client* c : {&a, &b}) EXPECT_EQ(c->log.With("game ").size(), 1u) << c->name;

    // A tie, a round to bert, then three to anna: every move reaches the other side only.
    const int movesA[] = {1, 1, 2, 3, 1};
    const int movesB[] = {1, 2, 1, 2, 3};
    int winsA = 0, winsB = 0;
    for (int round = 0; winsA < 3 && winsB < 3; ++round) {
        ASSERT_LT(round, 5);
        Move(a, movesA[round]);
        Move(b, movesB[round]);
        ASSERT_TRUE(Until([&] { return (int)a.log.Moves().size() > round && (int)b.log.Moves().size() > round; }));
        EXPECT_EQ(a.log.Moves()[(size_t)round], movesB[round]);
        EXPECT_EQ(b.log.Moves()[(size_t)round], movesA[round]);
        const int r = VorlTestPlayRound(movesA[round], movesB[round]);
        winsA += r > 0;
        winsB += r < 0;
    }
    EXPECT_EQ(winsA, 3);
    EXPECT_EQ(winsB, 1);
    EXPECT_EQ(a.log.With("data ").size(), 5u);
    EXPECT_EQ(b.log.With("data ").size(), 5u);

    // Anna reports and leaves first: bert is told; then he reports and leaves.
    FinishMatch(a, 1);
    EXPECT_EQ(a.session->GetStatus(), S::LOBBY_LOGGED_IN);
    EXPECT_EQ(a.session->GetLobby()->GetPlayerCount(), 0);
    ASSERT_TRUE(Logged(b, "left " + std::to_string(a.Own())));
    FinishMatch(b, -1);
    EXPECT_EQ(b.session->GetStatus(), S::LOBBY_LOGGED_IN);
    EXPECT_TRUE(a.log.With("left ").empty());

    ASSERT_TRUE(Recorded(1)) << server->ReadLog();
    EXPECT_EQ(History(a), (Calls{"history 0 bert 1"}));
    EXPECT_EQ(History(b), (Calls{"history 0 anna -1"}));
    EXPECT_EQ(OwnStats(a), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(OwnStats(b), (std::vector<int>{0, 0, 1}));
    for (Client* c : {&a, &b}) {
        EXPECT_EQ(c->session->GetStatus(), S::LOBBY_LOGGED_IN) << c->name;
        EXPECT_TRUE(c->log.With("lobby ").empty()) << c->name;
    }

    // The next match takes a new search: the game's own play button, once
    // cancelled. Bert gives up at once: anna is told and reports her win.
    a.log.calls.clear();
    b.log.calls.clear();
    a.session->FindOpponent(1, PLAYERS);
    a.session->CancelFindOpponent();
    ASSERT_TRUE(Logged(a, "cancelled"));
    EXPECT_EQ(a.session->IsSearchOpen(), 0);
    a.session->FindOpponent(1, PLAYERS);
    ASSERT_TRUE(Until([&] { return a.log.With("find ").size() == 2; }));
    b.session->FindOpponent(1, PLAYERS);
    AwaitMatch(a, b);
    FinishMatch(b, -1);
    ASSERT_TRUE(Logged(a, "left " + std::to_string(b.Own())));
    FinishMatch(a, 1);
    ASSERT_TRUE(Recorded(2)) << server->ReadLog();
    EXPECT_EQ(History(a), (Calls{"history 0 bert 1", "history 1 bert 1"}));
    EXPECT_EQ(History(b), (Calls{"history 0 anna -1", "history 1 anna -1"}));
    EXPECT_EQ(OwnStats(a), (std::vector<int>{2, 0, 0}));
}

TEST_F(VorlServerSession, APlayerWhoVanishesMidMatchLosesItToTheOneWhoStays)
{
    Start({"--no-computer"});
    Client& a = NewClient("jack");
    Client& b = NewClient("kate");
    ASSERT_NO_FATAL_FAILURE(LogInAndQuickMatch(a, b));
    Move(a, 1);
    Move(b, 2);
    ASSERT_TRUE(Until([&] { return a.log.Moves().size() == 1 && b.log.Moves().size() == 1; }));

    // Jack's program ends without a word: kate is told and reports her win.
    const int jack = a.Own();
    a.Close();
    ASSERT_TRUE(Logged(b, "left " + std::to_string(jack)));
    FinishMatch(b, 1);
    ASSERT_TRUE(Recorded(1)) << server->ReadLog();
    EXPECT_EQ(History(b), (Calls{"history 0 jack 1"}));

    // Jack logs in again and finds the loss.
    a.log.calls.clear();
    LogIn(a);
    EXPECT_EQ(History(a), (Calls{"history 0 kate -1"}));
}

TEST_F(VorlServerSession, IdleLinksLiveOnThroughTheServersProbes)
{
    // The server drops a link silent for the time-out and probes after a
    // third of it; the sessions answer every probe on its own link (each
    // answer has two thirds of the time-out to come, however busy the
    // machine). Settled for more than the time-out, every link would have
    // been dropped but for the answers.
    const double idle = 10.0;
    Start({"--no-computer", "--idle-timeout", std::to_string(idle)});
    Client& a = NewClient("hana");
    Client& b = NewClient("ivan");
    ASSERT_NO_FATAL_FAILURE(LogInAndQuickMatch(a, b));
    Settle(1.5 * idle);
    for (Client* c : {&a, &b}) {
        EXPECT_EQ(c->session->GetStatus(), S::LOBBY_LOGGED_IN | S::STATUS_GAME_UP) << c->name;
        EXPECT_TRUE(c->log.With("lobby ").empty()) << c->name;
        EXPECT_EQ(c->log.With("game ").size(), 1u) << c->name;
        EXPECT_TRUE(c->log.With("left ").empty()) << c->name;
    }
    Move(a, 2);
    Move(b, 1);
    ASSERT_TRUE(Until([&] { return b.log.Moves() == std::vector<int>{2} && a.log.Moves() == std::vector<int>{1}; }));
    EXPECT_EQ(server->ReadLog().find("silent"), std::string::npos) << server->ReadLog();
}

TEST_F(VorlServerSession, ChallengesAreRejectedWithdrawnAndAcceptedOnBothSides)
{
    Start({"--no-computer"});
    Client& a = NewClient("cleo");
    Client& b = NewClient("dirk");
    RegisterAndLogIn(a);
    RegisterAndLogIn(b);
    CTarrowArray<int> target;
    target.Add(b.Own());
    const std::string received = "challenge " + std::to_string(a.Own()) + " cleo";

    // Rejected: the challenger hears it with the other player's id and name.
    a.session->Challenge(target, CTarrowString());
    ASSERT_TRUE(Logged(b, received));
    b.session->AnswerChallenge(a.Own(), 0, CTarrowString());
    ASSERT_TRUE(Logged(a, "answer " + std::to_string(b.Own()) + " dirk 0"));
    Settle();
    EXPECT_TRUE(b.log.With("answer ").empty());

    // Withdrawn: the challenge id is the own id; the challenged player's dialog closes.
    a.log.calls.clear();
    b.log.calls.clear();
    a.session->Challenge(target, CTarrowString());
    ASSERT_TRUE(Logged(b, received));
    a.session->AnswerChallenge(a.Own(), 0, CTarrowString());
    ASSERT_TRUE(Until([&] { return !b.log.With("answer " + std::to_string(a.Own()) + " cleo ").empty(); }));
    // An answer to the withdrawn challenge starts nothing.
    b.session->AnswerChallenge(a.Own(), 1, CTarrowString());
    Settle();
    EXPECT_TRUE(a.log.With("answer ").empty());
    EXPECT_TRUE(a.log.With("game ").empty());
    EXPECT_TRUE(b.log.With("game ").empty());

    // Accepted: the challenger's own id with outcome 4, then the match on both sides.
    a.log.calls.clear();
    b.log.calls.clear();
    a.session->Challenge(target, CTarrowString());
    ASSERT_TRUE(Logged(b, received));
    b.session->AnswerChallenge(a.Own(), 1, CTarrowString());
    ASSERT_TRUE(Logged(a, "answer " + std::to_string(a.Own()) + " dirk 4"));
    AwaitMatch(a, b);

    // One leaves at once: the other is told and leaves too.
    a.session->LeaveGame(0);
    ASSERT_TRUE(Logged(b, "left " + std::to_string(a.Own())));
    b.session->LeaveGame(0);
    EXPECT_EQ(b.session->GetStatus(), S::LOBBY_LOGGED_IN);
    Settle();
    EXPECT_TRUE(a.log.With("left ").empty());
}


TEST_F(VorlServerSession, ABuddyRequestAcceptedAndARivalAddedReachBothSides)
{
    Start({"--no-computer"});
    Client& a = NewClient("emil");
    Client& b = NewClient("fran");
    RegisterAndLogIn(a);
    RegisterAndLogIn(b);
    const std::string ida = std::to_string(a.Own()), idb = std::to_string(b.Own());

    // The request: pending for the asker, a request for the other player.
    a.session->SendRelation(b.Own(), 0, 0, CTarrowString());
    ASSERT_TRUE(Logged(a, "relation " + idb + " 2 2 |fran"));
    ASSERT_TRUE(Logged(b, "relation " + ida + " 0 0 |emil"));

    // Accepted: the asker hears it; both now list each other as buddies.
    b.session->SendRelation(a.Own(), 2, 0, CTarrowString());
    ASSERT_TRUE(Logged(a, "relation " + idb + " 2 0 |fran"));
    for (Client* c : {&a, &b}) {
        QueryResult q;
        ASSERT_GE(c->session->QueryPlayers(FILTER_BUDDIES, CTarrowString(), 0, 0, 0, 10, OnQuery, &q), 0);
        ASSERT_TRUE(Until([&] { return q.total >= 0; })) << c->name;
        ASSERT_EQ(q.records.size(), 1u) << c->name;
        EXPECT_EQ(q.records[0].first, (c == &a ? b : a).Own());
        EXPECT_EQ(q.records[0].second & 0xC, 4) << c->name;
    }

    // A rival: confirmed to the one who adds it; rivals are one-sided.
    a.session->SendRelation(b.Own(), 1, 0, CTarrowString());
    ASSERT_TRUE(Logged(a, "relation " + idb + " 3 0 |fran"));
    Settle();
    EXPECT_EQ(a.log.With("relation "),
              (Calls{"relation " + idb + " 2 2 |fran", "relation " + idb + " 2 0 |fran", "relation " + idb + " 3 0 |fran"}));
    EXPECT_EQ(b.log.With("relation "), (Calls{"relation " + ida + " 0 0 |emil"}));
}

TEST_F(VorlServerSession, ASessionPlaysTheComputerOpponentToTheEndOfAMatch)
{
    Start();
    Client& a = NewClient("gina");
    RegisterAndLogIn(a);
    // The game's own play button: no human comes, the computer does.
    a.session->FindOpponent(1, PLAYERS);
    const int wins = PlayTheComputer(a);
    ASSERT_TRUE(Recorded(1)) << server->ReadLog();
    EXPECT_EQ(History(a), (Calls{std::string("history 0 Computer ") + (wins == 3 ? "1" : "-1")}));

    // Found by the lobby's search and challenged, it accepts.
    QueryResult q;
    ASSERT_GE(a.session->QueryPlayers(0, CTarrowString("compu"), 0, 0, 0, 10, OnQuery, &q), 0);
    ASSERT_TRUE(Until([&] { return q.total >= 0; }));
    ASSERT_EQ(q.records.size(), 1u);
    EXPECT_EQ(q.records[0].second & VORL_RELATION_STATUS, VORL_RELATION_STATUS);
    a.log.calls.clear();
    CTarrowArray<int> target;
    target.Add(q.records[0].first);
    a.session->Challenge(target, CTarrowString());
    ASSERT_TRUE(Logged(a, "answer " + std::to_string(a.Own()) + " Computer 4"));
    PlayTheComputer(a);
    ASSERT_TRUE(Recorded(2)) << server->ReadLog();
    EXPECT_EQ(History(a).size(), 2u);

    EXPECT_EQ(server->Stop(), 0);
    const std::string log = server->ReadLog();
    EXPECT_NE(log.find("gina ("), std::string::npos) << log;
    EXPECT_EQ(log.find("disputed"), std::string::npos) << log;
}

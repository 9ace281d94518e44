// The local platform server hashes passwords off its loop, on threads of its
// own: a crowd of addresses sending wrong passwords, or making accounts,
// slows only itself. Checks are taken in turn from each address, at most a
// set number a minute, from a bounded queue; registrations have a bound on
// the whole server. Every link comes from a loopback address (127.0.0.0/8).
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/TarrowString.h"
#include "net/VorlMessages.h"
#include "VorlServerFixture.h"
#include "VorlWireText.h"

namespace {

typedef VorlTestClient::Bytes Bytes;
typedef std::vector<std::unique_ptr<VorlTestClient>> Crowd;

using VorlWireText::Seconds;

// Login replies that have arrived on the link so far (what came within look seconds).
int LoginRepliesSoFar(VorlTestClient& c, double look = 0.05)
{
    c.Quiet(-1, look);  // takes in what is there
    int n = 0;
    Bytes m;
    while (c.Expect(6, m, 0)) ++n;
    return n;
}

}  // namespace

class VorlServerPassword : public VorlServerFixture {};

TEST_F(VorlServerPassword, AFloodOfWrongPasswordsFromManyAddressesSlowsOnlyItself)
{
    // Eight checks a second in all, so that the flood below lasts minutes.
    Start({"--no-computer", "--password-cost", "1", "--checks-per-minute", "480", "--logins-per-minute", "100000"});
    auto resident = From("127.0.20.1");
    ASSERT_TRUE(resident->Enter(server->GetLobbyPort(), "resident", "pw-resident", true));
    {
        auto maker = From("127.0.20.2");
        ASSERT_TRUE(maker->Enter(server->GetLobbyPort(), "honest", "pw-honest", true));
    }

    // Eight addresses, four links each, every link with 30 wrong logins for
    // the resident on their way.
    const int ADDRESSES = 8, LINKS = 4, LOGINS = 30;
    Crowd flood;
    for (int a = 0; a < ADDRESSES; ++a)
        for (int l = 0; l < LINKS; ++l) {
            flood.push_back(From("127.0.21." + std::to_string(a + 1)));
            VorlTestClient& f = *flood.back();
            ASSERT_TRUE(f.Connect(server->GetLobbyPort()));
            ASSERT_TRUE(f.Hello());
            for (int i = 0; i < LOGINS; ++i) ASSERT_TRUE(f.SendWrongLogin("resident"));
        }

    // An honest player from an address of his own logs in, waiting behind
    // at most one check of each flooding address.
    auto honest = From("127.0.22.1");
    ASSERT_TRUE(honest->Connect(server->GetLobbyPort()));
    ASSERT_TRUE(honest->Hello());
    EXPECT_GT(honest->Login("honest", "pw-honest", 60.0), 0);
    // A player logged in before is answered: a keep-alive, a query.
    resident->passPings = true;
    ASSERT_TRUE(resident->SendBytes(KEEP_ALIVE));
    Bytes m;
    EXPECT_TRUE(resident->Expect(44, m, 30.0));
    EXPECT_EQ(resident->CountPlayers(), 2);

    // All that while the flood still waits for most of its answers.
    int answered = 0;
    for (auto& f : flood) answered += LoginRepliesSoFar(*f);
    EXPECT_LT(answered, ADDRESSES * LINKS * LOGINS / 2) << "the flood was served first";
    // What it is answered is the wrong password's code; links that go
    // before their answers leave nothing behind.
    for (size_t i = 1; i < flood.size(); i += 2) flood[i]->Close();
    std::string text;
    EXPECT_EQ(flood[0]->LoginReply(text, 60.0), -2);
    EXPECT_EQ(resident->CountPlayers(), 2);
}

TEST_F(VorlServerPassword, TheQueueOfChecksIsBoundedAndSharedBetweenAddresses)
{
    // One check a minute, three waiting at most.
    Start({"--no-computer", "--console", "--password-cost", "1", "--checks-per-minute", "1", "--hash-queue", "3"});
    Crowd links;
    for (int i = 0; i < 5; ++i) {
        links.push_back(From(i < 4 ? "127.0.23.1" : "127.0.23.2"));
        ASSERT_TRUE(links.back()->Connect(server->GetLobbyPort()));
        ASSERT_TRUE(links.back()->Hello());
    }
    // Registered here, "waiter" takes the minute's one hash.
    ASSERT_EQ(links[0]->Register("waiter", "waiter@example.org", "pw"), 1);
    std::string text;
    // The next three wait for the next minute, queued in this order.
    auto pending = [&](int n) {
        const std::string text = " " + std::to_string(n) + " password checks pending";
        return TestWait::Until([&] { return server->Console("status") && server->WaitForLog(text, 0.2); }, [] {});
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(links[(size_t)i]->SendWrongLogin("waiter"));
        ASSERT_TRUE(pending(i + 1)) << i;
    }
    // A fourth from the same address: no room, and none to take from a
    // smaller holder. Refused with a text the client shows.
    ASSERT_TRUE(links[3]->SendWrongLogin("waiter"));
    EXPECT_EQ(links[3]->LoginReply(text, 30.0), -1);
    EXPECT_EQ(text, "Too many logins at the moment. Please try again in a minute.");
    // One from another address: the newest of the three gives way to it.
    ASSERT_TRUE(links[4]->SendWrongLogin("waiter"));
    EXPECT_EQ(links[2]->LoginReply(text, 30.0), -1);
    EXPECT_EQ(text, "Too many logins at the moment. Please try again in a minute.");
    EXPECT_TRUE(links[4]->Quiet(6, 0.5)) << "it waits for its turn";
    EXPECT_TRUE(server->WaitForLog("refused from 127.0.23.1: password checks: the queue is full"));
    // Other requests are served meanwhile, and the server stops cleanly
    // with checks still waiting.
    auto other = From("127.0.23.3");
    ASSERT_TRUE(other->Connect(server->GetLobbyPort()));
    EXPECT_TRUE(other->Hello());
    links[0]->Close();
    EXPECT_EQ(server->Stop(), 0);
}

TEST_F(VorlServerPassword, RegistrationsHaveABoundOnTheWholeServer)
{
    // One account a second on the whole server, three a minute per address.
    Start({"--no-computer", "--password-cost", "1", "--registrations-per-minute", "3",
           "--registrations-total-per-minute", "60"});
    auto honest = From("127.0.24.1");
    const double start = Seconds();
    ASSERT_TRUE(honest->Enter(server->GetLobbyPort(), "honest", "pw-honest", true));
    // Four addresses ask for three accounts each at once, at their own
    // limit: the server makes them in turn, at most one a second, and
    // refuses what waited too long as the client knows ("failed for unknown
    // reason").
    const int ADDRESSES = 4, EACH = 3;
    Crowd makers;
    for (int a = 0; a < ADDRESSES; ++a)
        for (int i = 0; i < EACH; ++i) {
            makers.push_back(From("127.0.25." + std::to_string(a + 1)));
            VorlTestClient& m = *makers.back();
            const std::string name = "crowd" + std::to_string(a) + "x" + std::to_string(i);
            std::string salt;
            ASSERT_TRUE(m.Connect(server->GetLobbyPort()));
            ASSERT_TRUE(m.Hello());
            ASSERT_EQ(m.CheckEmail(name + "@example.org", salt), 1);
            ASSERT_TRUE(m.SendRegister(name, name + "@example.org", "pw", salt));
        }
    int made = 0, refused = 0;
    std::vector<int> madeBy(ADDRESSES, 0);
    std::string madeName;
    for (size_t k = 0; k < makers.size(); ++k) {
        const int code = makers[k]->RegisterReply();
        if (code > 0) {
            ++made;
            ++madeBy[k / EACH];
            madeName = "crowd" + std::to_string(k / EACH) + "x" + std::to_string(k % EACH);
        } else {
            EXPECT_EQ(code, -2) << k;
            ++refused;
        }
    }
    const double elapsed = Seconds() - start;
    EXPECT_EQ(made + refused, ADDRESSES * EACH);
    EXPECT_LE(made, 1 + (int)elapsed) << elapsed << " s";
    EXPECT_GT(refused, 0);
    // In turn: no address made two before every other made one.
    EXPECT_LE(*std::max_element(madeBy.begin(), madeBy.end()) - *std::min_element(madeBy.begin(), madeBy.end()), 1);
    EXPECT_TRUE(server->WaitForLog("registration: 60 accounts made on this server in a minute"));
    // The honest player is served, and sees the accounts made.
    EXPECT_EQ(honest->CountPlayers(), 1 + made);
    ASSERT_FALSE(madeName.empty());
    auto again = From("127.0.24.2");
    ASSERT_TRUE(again->Connect(server->GetLobbyPort()));
    ASSERT_TRUE(again->Hello());
    EXPECT_GT(again->Login(madeName, "pw"), 0);
}

TEST_F(VorlServerPassword, AddressesWhoseChecksKeepFailingWaitBehindTheOthers)
{
    // Two checks a second in all.
    Start({"--no-computer", "--password-cost", "1", "--checks-per-minute", "120", "--logins-per-minute", "100000"});
    auto maker = From("127.0.27.1");
    ASSERT_TRUE(maker->Connect(server->GetLobbyPort()));
    ASSERT_TRUE(maker->Hello());
    ASSERT_GT(maker->Register("honest", "honest@example.org", "pw-honest"), 0);
    // Twelve addresses guess the honest player's password, a guess waiting on
    // each link at any time; each has been told it guessed wrong.
    const int GUESSERS = 12, GUESSES = 30;
    Crowd guessers;
    std::vector<int> answered(GUESSERS, 0);
    for (int a = 0; a < GUESSERS; ++a) {
        guessers.push_back(From("127.0.28." + std::to_string(a + 1)));
        ASSERT_TRUE(guessers.back()->Connect(server->GetLobbyPort()));
        ASSERT_TRUE(guessers.back()->Hello());
        for (int i = 0; i < GUESSES; ++i) ASSERT_TRUE(guessers.back()->SendWrongLogin("honest"));
    }
    // Replies so far, taken in without waiting.
    auto tally = [&]() {
        int all = 0;
        for (int a = 0; a < GUESSERS; ++a) {
            answered[(size_t)a] += LoginRepliesSoFar(*guessers[(size_t)a], 0.0005);
            all += answered[(size_t)a];
        }
        return all;
    };
    ASSERT_TRUE(TestWait::Until(
        [&] {
            tally();
            return *std::min_element(answered.begin(), answered.end()) > 0;
        },
        [] { usleep(20000); }, 60.0));
    // A login from a new address goes before the guesses still waiting: at
    // most the checks already under way (two threads) and the one whose turn
    // had come are answered first, not one of every guessing address.
    auto honest = From("127.0.29.1");
    ASSERT_TRUE(honest->Connect(server->GetLobbyPort()));
    ASSERT_TRUE(honest->Hello());
    const int before = tally();
    const double start = Seconds();
    EXPECT_GT(honest->Login("honest", "pw-honest", 60.0), 0);
    const double took = Seconds() - start;
    const int between = tally() - before;
    printf("honest login behind %d guessing addresses: %.2f s, %d guesses answered meanwhile\n", GUESSERS, took,
           between);
    EXPECT_LE(between, 4);
    // The guessers share what is left: each is answered again.
    const std::vector<int> then = answered;
    EXPECT_TRUE(TestWait::Until(
        [&] {
            tally();
            for (int a = 0; a < GUESSERS; ++a)
                if (answered[(size_t)a] <= then[(size_t)a]) return false;
            return true;
        },
        [] { usleep(20000); }, 60.0));
}

TEST_F(VorlServerPassword, InAFullQueueAnAddressThatFailedGivesWayToOneThatDidNot)
{
    // One check every three seconds, three waiting at most.
    Start({"--no-computer", "--password-cost", "1", "--checks-per-minute", "20", "--hash-queue", "3"});
    auto maker = From("127.0.26.1");
    ASSERT_TRUE(maker->Connect(server->GetLobbyPort()));
    ASSERT_TRUE(maker->Hello());
    ASSERT_EQ(maker->Register("waiter", "waiter@example.org", "pw"), 1);
    // A guess from 127.0.26.2 fails; then it and two addresses that never
    // failed fill the queue with one check each.
    Crowd links;
    for (const char* source : {"127.0.26.2", "127.0.26.2", "127.0.26.3", "127.0.26.4", "127.0.26.5"}) {
        links.push_back(From(source));
        ASSERT_TRUE(links.back()->Connect(server->GetLobbyPort()));
        ASSERT_TRUE(links.back()->Hello());
    }
    std::string text;
    ASSERT_TRUE(links[0]->SendWrongLogin("waiter"));
    ASSERT_EQ(links[0]->LoginReply(text, 30.0), -2);
    for (size_t i = 1; i <= 3; ++i) ASSERT_TRUE(links[i]->SendWrongLogin("waiter"));
    // A check from an address that never failed: the failed address's
    // gives way, though it holds no more places than the others.
    ASSERT_TRUE(links[4]->SendWrongLogin("waiter"));
    EXPECT_EQ(links[1]->LoginReply(text, 30.0), -1);
    EXPECT_EQ(text, "Too many logins at the moment. Please try again in a minute.");
    EXPECT_EQ(links[4]->LoginReply(text, 30.0), -2) << "checked, not refused: " << text;
}


// The local platform server shares itself out between source addresses:
// open links, registrations and password checks per address, a deadline for
// a started message, each refusal logged once per address and minute. Every
// link comes from its own loopback address (127.0.0.0/8).
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/TarrowString.h"
#include "net/VorlMessages.h"
#include "VorlServerFixture.h"
#include "VorlWireText.h"

namespace {

typedef VorlTestClient::Bytes Bytes;

using VorlWireText::Seconds;

// A wait that only takes in what has come.
const double LOOK = 0.0005;

// Addresses that make accounts at their limit, from a thread of their own:
// each address keeps a registration waiting on each of its links, and a link
// refused pauses a second before it asks again (bounded in time).
class RegistrationFlood {
public:
    RegistrationFlood(int port, const std::string& prefix, int addresses, int links) : port(port)
    {
        for (int a = 0; a < addresses; ++a)
            for (int l = 0; l < links; ++l) {
                Link k;
                k.client.reset(new VorlTestClient());
                k.client->source = prefix + "." + std::to_string(a + 1);
                k.tag = std::to_string(a) + "x" + std::to_string(l) + "x";
                these.push_back(std::move(k));
            }
        thread = std::thread([this]() { Run(); });
    }
    ~RegistrationFlood()
    {
        stop = true;
        thread.join();
    }
    std::atomic<int> made{0}, refused{0};

private:
    struct Link {
        std::unique_ptr<VorlTestClient> client;
        std::string tag;        // unique to the link, for its names
        int count = 0;
        bool waiting = false;
        double next = 0;        // when it asks again
    };
    void Run()
    {
        const double end = Seconds() + 150.0;
        while (!stop && Seconds() < end) {
            for (Link& k : these) {
                VorlTestClient& c = *k.client;
                if (k.waiting) {
                    const int code = c.RegisterReply(LOOK);
                    if (code == -100 && c.IsConnected()) continue;  // not yet
                    (code > 0 ? made : refused)++;
                    k.waiting = false;
                    k.next = Seconds() + (code > 0 ? 0.0 : 1.0);
                }
                if (stop || Seconds() < k.next) continue;
                if (!c.IsConnected() && !(c.Connect(port) && c.Hello())) {
                    k.next = Seconds() + 1.0;
                    continue;
                }
                const std::string name = "fl" + k.tag + std::to_string(k.count++);
                std::string salt;
                if (c.CheckEmail(name + "@example.org", salt, 10.0) != 1 ||
                    !c.SendRegister(name, name + "@example.org", "pw", salt)) {
                    c.Close();
                    continue;
                }
                k.waiting = true;
            }
            usleep(5000);
        }
    }
    int port;
    std::vector<Link> these;
    std::atomic<bool> stop{false};
    std::thread thread;
};

}  // namespace

class VorlServerFairShare : public VorlServerFixture {};

TEST_F(VorlServerFairShare, LinksFromOneAddressAreLimitedAndOthersStillServed)
{
    Start({"--no-computer", "--max-links-per-address", "8"});
    // Twenty links from one address: the first eight are served, the rest closed.
    std::vector<std::unique_ptr<VorlTestClient>> crowd;
    for (int i = 0; i < 20; ++i) {
        crowd.push_back(From("127.0.0.3"));
        ASSERT_TRUE(crowd.back()->Connect(server->GetLobbyPort())) << i;
    }
    for (int i = 0; i < 20; ++i) {
        if (i < 8) {
            EXPECT_TRUE(crowd[(size_t)i]->Hello()) << i;
        } else {
            EXPECT_TRUE(crowd[(size_t)i]->ClosedByServer()) << i;
        }
    }
    // A player from another address logs in and is answered.
    auto other = From("127.0.0.4");
    ASSERT_TRUE(other->Enter(server->GetLobbyPort(), "other", "pw-other", true));
    EXPECT_EQ(other->CountPlayers(), 1);
    // Twelve refusals, one line.
    const std::string line = "refused from 127.0.0.3: connection: 8 links open from this address";
    ASSERT_TRUE(server->WaitForLog(line));
    EXPECT_EQ(server->CountInLog("refused from"), 1) << server->ReadLog();

    // Once links close, the address gets new ones (as soon as the server
    // has taken in the closes).
    crowd.clear();
    auto again = From("127.0.0.3");
    EXPECT_TRUE(TestWait::Until([&] { return again->Connect(server->GetLobbyPort()) && again->Hello(); },
                                [] { usleep(100000); }));
}

TEST_F(VorlServerFairShare, AStartedMessageMustCompleteInTime)
{
    // A salt request cut in two, its halves 0.3 s apart, is served: far
    // within the default deadline of 10 s.
    Start({"--no-computer"});
    VorlTestClient slow;
    ASSERT_TRUE(slow.Connect(server->GetLobbyPort()));
    ASSERT_TRUE(slow.Hello());
    const Bytes salt = {0xBF, 0x39, 0x06, 0x80, 0x04, 'n', 'o', 'n', 'e'};
    ASSERT_TRUE(slow.SendBytes(Bytes(salt.begin(), salt.begin() + 4)));
    EXPECT_TRUE(slow.Quiet(58, 0.3));
    ASSERT_TRUE(slow.SendBytes(Bytes(salt.begin() + 4, salt.end())));
    Bytes m;
    EXPECT_TRUE(slow.Expect(58, m));

    // With a deadline of one second, a large message trickled a byte every
    // 0.2 s: each byte would have kept the link from being idle, but the
    // message does not end in time.
    Start({"--no-computer", "--message-timeout", "1"});
    auto keeper = From("127.0.0.5");
    ASSERT_TRUE(keeper->Enter(server->GetLobbyPort(), "keeper", "pw-keeper", true));
    VorlTestClient trickle;
    ASSERT_TRUE(trickle.Connect(server->GetLobbyPort()));
    ASSERT_TRUE(trickle.Hello());
    const double start = Seconds();
    ASSERT_TRUE(trickle.SendBytes({0xBF, 0x13, 0x82, 0xF0, 0x00}));  // 61,440 bytes announced
    bool closed = false;
    int bytes = 0;
    while (!closed && Seconds() - start < TestWait::kSeconds) {
        bytes += trickle.SendBytes({0x00});
        closed = trickle.ClosedByServer(0.2);
    }
    EXPECT_TRUE(closed);
    // The second runs from the message's first byte: not sooner, and not the
    // default's ten (at least 50 bytes 0.2 s apart; a busy machine sends fewer).
    EXPECT_GE(Seconds() - start, 1.0);
    EXPECT_LE(bytes, 40);
    EXPECT_TRUE(server->WaitForLog("closed: message not completed in time"));
    EXPECT_EQ(keeper->CountPlayers(), 1);
}

TEST_F(VorlServerFairShare, RegistrationsAndPasswordChecksPerAddressAndMinute)
{
    Start({"--no-computer", "--registrations-per-minute", "3", "--logins-per-minute", "4"});
    // Registrations: three from one address, then refused with "failed
    // for unknown reason"; another address registers.
    auto maker = From("127.0.0.6");
    ASSERT_TRUE(maker->Connect(server->GetLobbyPort()));
    ASSERT_TRUE(maker->Hello());
    struct Case {
        const char* name;
        int code;  // > 0: made
    } cases[] = {{"made1", 1}, {"made2", 1}, {"made3", 1}, {"made4", -2}, {"made5", -2}};
    for (const Case& k : cases) {
        const int code = maker->Register(k.name, std::string(k.name) + "@example.org", "pw");
        if (k.code > 0) {
            EXPECT_GT(code, 0) << k.name;
        } else {
            EXPECT_EQ(code, k.code) << k.name;
        }
    }
    auto elsewhere = From("127.0.0.7");
    ASSERT_TRUE(elsewhere->Enter(server->GetLobbyPort(), "made4", "pw", true));

    // Password checks: four from one address (wrong ones count), then
    // refused with a text, even with the right password; another address
    // logs in.
    auto guesser = From("127.0.0.8");
    ASSERT_TRUE(guesser->Connect(server->GetLobbyPort()));
    ASSERT_TRUE(guesser->Hello());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(guesser->Login("made1", "guess" + std::to_string(i)), -2) << i;
    EXPECT_EQ(guesser->Login("made1", "pw"), -1);
    EXPECT_EQ(guesser->Login("made2", "pw"), -1);
    auto player = From("127.0.0.9");
    ASSERT_TRUE(player->Connect(server->GetLobbyPort()));
    ASSERT_TRUE(player->Hello());
    EXPECT_GT(player->Login("made1", "pw"), 0);

    // Each kind of refusal once per address.
    const std::string log = server->ReadLog();
    EXPECT_EQ(VorlTestOccurrences(log, "refused from 127.0.0.6: registration: 3 accounts made in a minute"), 1) << log;
    EXPECT_EQ(VorlTestOccurrences(log, "refused from 127.0.0.8: login: 4 password checks in a minute"), 1) << log;
    EXPECT_EQ(VorlTestOccurrences(log, "refused from"), 2) << log;
    // Only --verbose logs each player query.
    EXPECT_EQ(player->CountPlayers(), 4);
    EXPECT_EQ(server->ReadLog().find("player query"), std::string::npos);
}

TEST_F(VorlServerFairShare, ALinkThatDoesNotReadIsDroppedOnceItsBufferIsFull)
{
    const std::string image = folder + "/advert.png";
    FILE* f = fopen(image.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs("\x89PNG", f);
    for (int i = 0; i < 40 * 1024; ++i) fputc(i & 0xFF, f);
    fclose(f);
    Start({"--no-computer", "--console", "--advert", image, "--link-buffer", "65536"});
    auto deaf = Player("deaf");  // reads nothing from here on
    auto keeper = Player("keeper");
    // 400 adverts of 40 KiB to both, one every 5 ms: far more than the
    // kernel holds for the link that does not read. The other one reads them
    // all until they are sent, for 30 s at most.
    std::atomic<bool> sent(false);
    std::thread reader([&]() {
        const double end = Seconds() + 30.0;
        while (!sent && Seconds() < end) keeper->Quiet(-1, 0.05);
    });
    for (int i = 0; i < 400; ++i) {
        EXPECT_TRUE(server->Console("advert"));
        usleep(5000);
    }
    const bool dropped = server->WaitForLog("closed: peer does not read", 20.0);
    sent = true;
    reader.join();
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(deaf->ClosedByServer(10.0));
    EXPECT_EQ(server->CountInLog("closed: peer does not read"), 1) << "only the link that does not read";
    EXPECT_EQ(keeper->CountPlayers(), 2);
}

// A crowd of addresses making accounts at their own limit asks far more than
// the server makes in a minute: the server's share goes in turn, the address
// that has asked least first, so that a new player from a quiet address
// registers within seconds however many addresses make accounts.
class VorlServerRegistrationCrowd : public VorlServerFixture, public ::testing::WithParamInterface<int> {};

TEST_P(VorlServerRegistrationCrowd, ANewPlayerFromAQuietAddressRegisters)
{
    const int addresses = GetParam();
    // The bounds as they are by default: 20 accounts a minute per address, 100 on the whole server.
    Start({"--no-computer", "--password-cost", "1"});
    RegistrationFlood flood(server->GetLobbyPort(), "127.0.40", addresses, 4);
    // The crowd has met the server's bound.
    ASSERT_TRUE(server->WaitForLog("accounts made on this server in a minute", 60.0));
    const int TRIES = 20;
    int made = 0;
    std::vector<double> took;
    for (int i = 0; i < TRIES; ++i) {
        auto quiet = From("127.0.41." + std::to_string(i + 1));
        ASSERT_TRUE(quiet->Connect(server->GetLobbyPort())) << i;
        ASSERT_TRUE(quiet->Hello()) << i;
        const std::string name = "quiet" + std::to_string(i);
        const double start = Seconds();
        const int code = quiet->Register(name, name + "@example.org", "pw");
        if (code > 0) {
            ++made;
            took.push_back(Seconds() - start);
        } else {
            EXPECT_EQ(code, -2) << i;
        }
    }
    std::sort(took.begin(), took.end());
    printf("%d addresses making accounts (%d made, %d refused so far): %d of %d quiet registrations made, "
           "median %.2f s\n",
           addresses, flood.made.load(), flood.refused.load(), made, TRIES, took.empty() ? -1.0 : took[took.size() / 2]);
    EXPECT_GE(made, TRIES * 9 / 10);
    // The crowd still gets what is left.
    EXPECT_GT(flood.made.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Addresses, VorlServerRegistrationCrowd, ::testing::Values(6, 100));

// A full registration queue of addresses that each asked once: a new
// address has no event yet, so an address that has gives way to it (its own
// ask counts once it is queued), and so for each later newcomer.
TEST_F(VorlServerFairShare, ANewcomerMakesAnAddressThatAskedGiveWayInAFullRegistrationQueue)
{
    Start({"--no-computer", "--password-cost", "1", "--hash-queue", "4", "--registrations-total-per-minute", "1"});
    auto ask = [&](VorlTestClient& c, const std::string& name) {
        std::string salt;
        return c.Hello() && c.CheckEmail(name + "@example.org", salt) == 1 &&
               c.SendRegister(name, name + "@example.org", "pw", salt);
    };
    // The minute's account goes to the first; four wait, one from each address.
    std::vector<std::unique_ptr<VorlTestClient>> waiting;
    for (int i = 0; i < 5; ++i) {
        auto c = From("127.0.56." + std::to_string(i + 1));
        ASSERT_TRUE(c->Connect(server->GetLobbyPort()));
        ASSERT_TRUE(ask(*c, "crowd" + std::to_string(i))) << i;
        if (i == 0) {
            EXPECT_GT(c->RegisterReply(), 0);
        } else {
            waiting.push_back(std::move(c));
        }
    }
    for (auto& c : waiting) EXPECT_EQ(c->RegisterReply(0.3), -100) << "waits";
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        auto newcomer = From("127.0.57." + std::to_string(k + 1));
        ASSERT_TRUE(newcomer->Connect(server->GetLobbyPort()));
        ASSERT_TRUE(ask(*newcomer, "newcomer" + std::to_string(k)));
        // One of those waiting is refused; the newcomer waits for its turn.
        size_t gave = waiting.size();
        EXPECT_TRUE(TestWait::Until([&] {
            for (size_t i = 0; i < waiting.size() && gave == waiting.size(); ++i)
                if (waiting[i]->RegisterReply(0.02) == -2) gave = i;
            return gave < waiting.size();
        }));
        if (gave < waiting.size()) waiting.erase(waiting.begin() + (long)gave);
        EXPECT_EQ(newcomer->RegisterReply(0.3), -100) << "its ask waits";
        waiting.push_back(std::move(newcomer));
    }
}

// The records kept of each address (its asks' turns, its minutes, its
// refusals) are bounded in number: past --max-remembered the least recent
// go first, so that a crowd of addresses cannot grow them without end.
TEST_F(VorlServerFairShare, RecordsOfAddressesAreBoundedInNumberTheLeastRecentGoingFirst)
{
    // One account a minute and one waiting: of sixty addresses asking for
    // one each, the first is made and each after waits, until the next makes
    // it give way (a newcomer without events before one that asked).
    Start({"--no-computer", "--console", "--password-cost", "1", "--max-remembered", "20", "--hash-queue", "1",
           "--registrations-total-per-minute", "1", "--registration-wait", "1"});
    const int ADDRESSES = 60;
    std::vector<std::unique_ptr<VorlTestClient>> askers;
    auto ask = [&](VorlTestClient& c, const std::string& name) {
        std::string salt;
        return c.CheckEmail(name + "@example.org", salt) == 1 && c.SendRegister(name, name + "@example.org", "pw", salt);
    };
    for (int i = 0; i < ADDRESSES; ++i) {
        askers.push_back(From("127.0.55." + std::to_string(i + 1)));
        ASSERT_TRUE(askers.back()->Connect(server->GetLobbyPort())) << i;
        ASSERT_TRUE(askers.back()->Hello()) << i;
        ASSERT_TRUE(ask(*askers.back(), "asker" + std::to_string(i))) << i;
        if (i >= 2) EXPECT_EQ(askers[(size_t)i - 1]->RegisterReply(), -2) << i;
    }
    ASSERT_TRUE(server->Console("status"));
    ASSERT_TRUE(server->WaitForLog("refusal minutes"));
    const std::string log = server->ReadLog();
    const std::string status = log.substr(log.rfind("addresses remembered:"));
    int checks = -1, turns = -1, logins = -1, accounts = -1, refusals = -1;
    ASSERT_EQ(sscanf(status.c_str(),
                     "addresses remembered: %d by the checks' turns, %d by the registrations' turns, %d and %d by the"
                     " minutes of logins and accounts, %d refusal minutes",
                     &checks, &turns, &logins, &accounts, &refusals),
              5)
        << status;
    for (int count : {checks, turns, logins, accounts, refusals}) {
        EXPECT_GE(count, 0) << status;
        EXPECT_LE(count, 20) << status;
    }
    EXPECT_GE(turns, 20) << "every asker counted: " << status;
    // The third address's refusal minute ended early for newer ones: refused
    // again, it is logged again. The last one's is kept: counted, not logged
    // (its waiting ask is refused when its time is up, then the new one).
    const std::string text = ": registration: 1 accounts made on this server in a minute";
    struct Case {
        int asker;
        int lines;
    } cases[] = {{2, 2}, {ADDRESSES - 1, 1}};
    for (const Case& k : cases) {
        VorlTestClient& c = *askers[(size_t)k.asker];
        ASSERT_TRUE(ask(c, "again" + std::to_string(k.asker)));
        EXPECT_EQ(c.RegisterReply(), -2);
    }
    EXPECT_EQ(askers.back()->RegisterReply(), -2) << "its second ask";
    ASSERT_TRUE(server->Console("status"));
    ASSERT_TRUE(server->WaitForLogCount("refusal minutes", 2));
    for (const Case& k : cases) {
        const std::string line = "refused from 127.0.55." + std::to_string(k.asker + 1) + text;
        EXPECT_EQ(VorlTestOccurrences(server->ReadLog(), line + "\n"), k.lines) << line;
    }
}

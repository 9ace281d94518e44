// The local platform server hashes passwords off its loop, on threads of its
// own: a crowd of addresses sending wrong passwords, or making accounts,
// slows only itself. Checks are taken in turn from each address, at most a
// set number a minute, from a bounded queue; registrations have a bound on
// the whole server. Every link comes from a loopback address (127.0.0.0/8).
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

// A login of name with a digest that fits no password.
bool SendWrongLogin(VorlTestClient& c, const std::string& name)
{
    return c.Send(5, [&](CVorlElementWriter& w) {
        w.StringField(0, VorlWireText::T(name));
        w.StringField(1, VorlWireText::T("0123456789abcdef0123456789abcdef"));
        w.IntegerField(2, 1);
        w.StringField(3, VorlWireText::T(""));
    });
}

// The code and text of the next login reply, within seconds; -100 when none came.
int LoginReply(VorlTestClient& c, std::string& text, double seconds)
{
    Bytes m;
    if (!c.Expect(6, m, seconds)) return -100;
    int id = -100, number = 0;
    CTarrowString token, text2, own, text5;
    if (VorlCodec::DecodeLoginReply(m.data(), (int)m.size(), id, token, text2, own, number, text5) != 1) return -100;
    text = VorlWireText::S(token);
    return id;
}

// Login replies that have arrived on the link so far.
int LoginRepliesSoFar(VorlTestClient& c)
{
    c.Quiet(-1, 0.05);  // takes in what is there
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
            for (int i = 0; i < LOGINS; ++i) ASSERT_TRUE(SendWrongLogin(f, "resident"));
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
    EXPECT_EQ(LoginReply(*flood[0], text, 60.0), -2);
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
        ASSERT_TRUE(SendWrongLogin(*links[(size_t)i], "waiter"));
        ASSERT_TRUE(pending(i + 1)) << i;
    }
    // A fourth from the same address: no room, and none to take from a
    // smaller holder. Refused with a text the client shows.
    ASSERT_TRUE(SendWrongLogin(*links[3], "waiter"));
    EXPECT_EQ(LoginReply(*links[3], text, 30.0), -1);
    EXPECT_EQ(text, "Too many logins at the moment. Please try again in a minute.");
    // One from another address: the newest of the three gives way to it.
    ASSERT_TRUE(SendWrongLogin(*links[4], "waiter"));
    EXPECT_EQ(LoginReply(*links[2], text, 30.0), -1);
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
    Start({"--no-computer", "--password-cost", "1", "--registrations-per-minute", "3",
           "--registrations-total-per-minute", "5"});
    auto honest = From("127.0.24.1");
    ASSERT_TRUE(honest->Enter(server->GetLobbyPort(), "honest", "pw-honest", true));
    // Four addresses make three accounts each, at their own limit: the
    // server makes four more, then refuses as the client knows ("failed
    // for unknown reason").
    int made = 0, refused = 0;
    for (int a = 0; a < 4; ++a) {
        auto maker = From("127.0.25." + std::to_string(a + 1));
        ASSERT_TRUE(maker->Connect(server->GetLobbyPort()));
        ASSERT_TRUE(maker->Hello());
        for (int i = 0; i < 3; ++i) {
            const std::string name = "crowd" + std::to_string(a) + "x" + std::to_string(i);
            const int code = maker->Register(name, name + "@example.org", "pw");
            if (code > 0) {
                ++made;
            } else {
                EXPECT_EQ(code, -2) << name;
                ++refused;
            }
        }
    }
    EXPECT_EQ(made, 4);
    EXPECT_EQ(refused, 8);
    EXPECT_TRUE(server->WaitForLog("registration: 5 accounts made on this server in a minute"));
    // The honest player is served, and sees the five accounts.
    EXPECT_EQ(honest->CountPlayers(), 5);
    auto again = From("127.0.24.2");
    ASSERT_TRUE(again->Connect(server->GetLobbyPort()));
    ASSERT_TRUE(again->Hello());
    EXPECT_GT(again->Login("crowd0x0", "pw"), 0);
}

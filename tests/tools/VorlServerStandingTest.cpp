// The local platform server remembers what an address asked for: an
// address that made an account, or whose password check failed, a while ago
// stands behind a new address for minutes, longer than its asks' spacing.
// Every link comes from a loopback address (127.0.0.0/8).
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "VorlServerFixture.h"
#include "VorlWireText.h"

namespace {

typedef std::vector<std::unique_ptr<VorlTestClient>> Crowd;

using VorlWireText::Seconds;

// A wait that only takes in what has come.
const double LOOK = 0.0005;

// An address's standing outlasts its asks' spacing: one that asked for an
// account 45 s ago, or whose password check failed then, waits behind a new
// address when it asks again. Three crowd addresses ask once; 45 s later the
// first asks again and takes the share of the moment, the other two ask
// again, then a newcomer asks: it goes first.
struct Standing {
    const char* what;
    bool registration;
};

void PrintTo(const Standing& s, std::ostream* out)
{
    *out << s.what;
}

class VorlServerStanding : public VorlServerFixture, public ::testing::WithParamInterface<Standing> {};

TEST_P(VorlServerStanding, AnAddressThatAsked45sAgoWaitsBehindANewcomer)
{
    const bool registration = GetParam().registration;
    // One account and one hash every three seconds.
    Start({"--no-computer", "--console", "--password-cost", "1", "--registrations-total-per-minute", "20",
           "--checks-per-minute", "20", "--logins-per-minute", "100000"});
    if (!registration) {
        auto maker = From("127.0.60.100");
        ASSERT_TRUE(maker->Connect(server->GetLobbyPort()));
        ASSERT_TRUE(maker->Hello());
        ASSERT_GT(maker->Register("target", "target@example.org", "pw-target"), 0);
    }
    int asks = 0;
    // An ask: a registration of a new name, or a wrong password for the target.
    auto ask = [&](VorlTestClient& c) {
        if (!registration) return c.SendWrongLogin("target");
        const std::string name = "asker" + std::to_string(asks++);
        std::string salt;
        return c.CheckEmail(name + "@example.org", salt) == 1 && c.SendRegister(name, name + "@example.org", "pw", salt);
    };
    // Its reply's code, -100 while none came within seconds.
    auto reply = [&](VorlTestClient& c, double seconds) {
        std::string text;
        return registration ? c.RegisterReply(seconds) : c.LoginReply(text, seconds);
    };
    Crowd crowd;
    for (int i = 0; i < 3; ++i) {
        crowd.push_back(From("127.0.60." + std::to_string(i + 1)));
        ASSERT_TRUE(crowd.back()->Connect(server->GetLobbyPort()));
        ASSERT_TRUE(crowd.back()->Hello());
    }
    for (auto& c : crowd) ASSERT_TRUE(ask(*c));
    for (auto& c : crowd) ASSERT_NE(reply(*c, 30.0), -100);
    // The scenario's 45 s (time itself is what is tried here).
    const double again = Seconds() + 45.0;
    while (Seconds() < again) usleep(100000);

    ASSERT_TRUE(ask(*crowd[0]));
    ASSERT_NE(reply(*crowd[0], 30.0), -100);
    ASSERT_TRUE(ask(*crowd[1]));
    ASSERT_TRUE(ask(*crowd[2]));
    const std::string waiting = registration ? ", 2 registrations waiting their turn" : " 2 password checks pending";
    ASSERT_TRUE(TestWait::Until([&] { return server->Console("status") && server->WaitForLog(waiting, 0.2); }, [] {}));
    auto newcomer = From("127.0.61.1");
    ASSERT_TRUE(newcomer->Connect(server->GetLobbyPort()));
    ASSERT_TRUE(newcomer->Hello());
    ASSERT_TRUE(ask(*newcomer));
    // The order of the three replies, taken in as they come.
    VorlTestClient* watched[] = {newcomer.get(), crowd[1].get(), crowd[2].get()};
    std::vector<int> order, codes(3, -100);
    const double end = Seconds() + 60.0;
    while (order.size() < 3 && Seconds() < end)
        for (int i = 0; i < 3; ++i)
            if (codes[(size_t)i] == -100 && (codes[(size_t)i] = reply(*watched[i], LOOK)) != -100) order.push_back(i);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], 0) << "the newcomer's reply came after a crowd address's";
    if (registration) {
        EXPECT_GT(codes[0], 0) << "made";
    } else {
        EXPECT_EQ(codes[0], -2) << "checked and found wrong";
    }
}

INSTANTIATE_TEST_SUITE_P(Asks, VorlServerStanding,
                         ::testing::Values(Standing{"registration", true}, Standing{"failedCheck", false}),
                         [](const ::testing::TestParamInfo<Standing>& p) { return std::string(p.param.what); });

}  // namespace

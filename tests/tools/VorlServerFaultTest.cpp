// The server's link faults: --cut-after N closes a client's link right after
// the N-th message sent to it (lobby and game link counted together),
// --cut-inside N sends half of the N-th and closes; each fires once per run,
// so the next login goes through.
#include <stdlib.h>
#include <sys/stat.h>

#include <regex>

#include "VorlServerFixture.h"
#include "VorlTestMatch.h"

namespace {

typedef VorlTestClient::Bytes Bytes;

// A server of its own per case, in a subfolder of the test's.
std::unique_ptr<VorlTestServer> FaultServer(const std::string& folder, const std::string& name,
                                            const std::vector<std::string>& args)
{
    const std::string dir = folder + "/" + name;
    mkdir(dir.c_str(), 0700);
    VorlTestClearFolder(dir);
    std::unique_ptr<VorlTestServer> s(new VorlTestServer(dir));
    std::vector<std::string> all = {"--computer-wait", "0.2", "--think", "0.05-0.1", "--seed", "3"};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_TRUE(s->Start(all)) << s->ReadLog();
    return s;
}

// Bytes the server sent on connection id, from its closing log line; -1 when not found.
long BytesOut(const std::string& log, int id)
{
    std::smatch m;
    const std::regex line("connection " + std::to_string(id) + " [^\n]* out [0-9]+ msgs ([0-9]+) B");
    return std::regex_search(log, m, line) ? atol(m[1].str().c_str()) : -1;
}

}  // namespace

class VorlServerFault : public VorlServerFixture {};

TEST_F(VorlServerFault, CutAfterEachMessageOfALoginAndTheNextLoginGoesThrough)
{
    // The login exchange of a new player: hello, e-mail check, registration, salt, login.
    const char* kinds[] = {"HelloReply", "EmailCheckReply", "RegisterReply", "SaltReply",
                           "LoginReply"};
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE("cut after message " + std::to_string(n));
        auto s = FaultServer(folder, "after" + std::to_string(n), {"--cut-after", std::to_string(n)});
        VorlTestClient first;
        ASSERT_TRUE(first.Connect(s->GetLobbyPort()));
        const bool hello = first.Hello();
        const int registered = hello ? first.Register("olga", "olga@example.org", "pw-olga") : -100;
        const int login = registered > 0 ? first.Login("olga", "pw-olga") : -100;
        // Exactly n replies came: each step passes while its replies arrived.
        EXPECT_EQ(hello, n >= 1);
        EXPECT_EQ(registered > 0, n >= 3);
        EXPECT_EQ(login > 0, n >= 5);
        EXPECT_TRUE(first.ClosedByServer()) << s->ReadLog();
        const std::string log = s->ReadLog();
        EXPECT_NE(log.find("message " + std::to_string(n) + " " + kinds[n - 1] + " on the lobby link, cut after"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("message " + std::to_string(n + 1) + " "), std::string::npos) << log;

        // The next client is not cut: it logs in and its lobby answers.
        VorlTestClient again;
        ASSERT_TRUE(again.Enter(s->GetLobbyPort(), "olga", "pw-olga", n < 3)) << s->ReadLog();
        Bytes m;
        ASSERT_TRUE(again.SendHistoryRequest(3));
        EXPECT_TRUE(again.Expect(75, m));
        EXPECT_EQ(1, s->CountInLog("cut (fault option)"));
    }
}

TEST_F(VorlServerFault, CutInsideSendsHalfTheMessageThenCloses)
{
    auto s = FaultServer(folder, "inside", {"--cut-inside", "1"});
    VorlTestClient first;
    ASSERT_TRUE(first.Connect(s->GetLobbyPort()));
    EXPECT_FALSE(first.Hello()) << "no whole hello reply";
    EXPECT_TRUE(first.ClosedByServer());
    VorlTestClient second;
    ASSERT_TRUE(second.Connect(s->GetLobbyPort()));
    EXPECT_TRUE(second.Hello());
    second.Close();
    // Both links' closing lines, once the server has logged the second.
    std::string log;
    TestWait::Until([&] { return BytesOut(log = s->ReadLog(), 2) >= 0; }, [] { usleep(10000); });
    const long cut = BytesOut(log, 1), whole = BytesOut(log, 2);
    ASSERT_GT(whole, 0) << log;
    EXPECT_EQ(cut, whole / 2) << log;
    EXPECT_NE(log.find("message 1 HelloReply on the lobby link, cut inside"), std::string::npos) << log;
}

TEST_F(VorlServerFault, AGameLinkMessageCountsInItsClientsExchange)
{
    // A quick match against the computer, first uncut (the count reaches no
    // cut point) to find the game link's first message, then cut there.
    int gameFirst = 0;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "cut at the game link's first message" : "counting");
        auto s = FaultServer(folder, "game" + std::to_string(pass),
                             {"--cut-after", std::to_string(pass ? gameFirst : 1000)});
        VorlTestClient lobby;
        ASSERT_TRUE(lobby.Enter(s->GetLobbyPort(), "gale", "pw-gale", true));
        VorlTestSide a;
        a.lobby = &lobby;
        ASSERT_TRUE(lobby.SendFindOpponent(1));
        ASSERT_TRUE(a.AwaitGameServer());
        ASSERT_TRUE(a.Join());
        if (!pass) {
            ASSERT_TRUE(a.AwaitStart());
            const std::string log = s->ReadLog();
            std::smatch m;
            ASSERT_TRUE(std::regex_search(log, m, std::regex("message ([0-9]+) GameServer on the game link")))
                << log;
            gameFirst = atoi(m[1].str().c_str());
            // Hello, e-mail check, registration, salt, login, then the lobby's replies come first.
            EXPECT_GT(gameFirst, 6);
            continue;
        }
        EXPECT_TRUE(a.AwaitStart()) << "the cut message arrives whole";
        EXPECT_TRUE(a.game.ClosedByServer());
        // The lobby link stays.
        Bytes m;
        ASSERT_TRUE(lobby.SendHistoryRequest(3));
        EXPECT_TRUE(lobby.Expect(75, m)) << s->ReadLog();
        EXPECT_NE(s->ReadLog().find("GameServer on the game link, cut after"), std::string::npos) << s->ReadLog();
    }
}

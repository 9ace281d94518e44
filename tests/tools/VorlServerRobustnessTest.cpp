// The local platform server against garbage, cut messages, dropped links and
// floods (each bounded in count and time, on loopback): it ends only the
// offending link, keeps serving the others and loses nothing it stored.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "core/TarrowString.h"
#include "net/VorlMessages.h"
#include "VorlServerFixture.h"
#include "VorlTestMatch.h"
#include "VorlWireText.h"

namespace {

typedef VorlTestClient::Bytes Bytes;

using VorlWireText::Seconds;

Bytes Repeat(const Bytes& b, int times)
{
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), b.begin(), b.end());
    return out;
}

Bytes RandomBytes(int count, unsigned seed)
{
    std::mt19937 r(seed);
    Bytes out((size_t)count);
    for (uint8_t& b : out) b = (uint8_t)r();
    return out;
}

}  // namespace

class VorlServerRobustness : public VorlServerFixture {};

TEST_F(VorlServerRobustness, GarbageEndsOnlyTheLinkThatSentIt)
{
    Start({"--no-computer"});
    auto keeper = Player("keeper");
    // A field of the wrong shape: a list where the login's name belongs.
    const Bytes badLogin = {0xA5, 0x04, 0xA0, 0x02, 0x02, 0x00};
    struct Case {
        const char* what;
        Bytes bytes;
        bool closes;
    } cases[] = {
        {"random bytes", RandomBytes(4096, 1), true},
        {"a length of five bytes", {0xA0, 0x85, 0x00, 0x00, 0x00, 0x00, 0x01}, true},
        {"a message of 16 MiB announced", {0xA0, 0x84, 0x01, 0x00, 0x00, 0x00}, true},
        {"malformed logins, again and again", Repeat(badLogin, 40), true},
        {"a value running past its message", {0xA5, 0x03, 0x80, 0x7F, 0x41}, false},
        {"message kinds the server does not know", Repeat({0xBF, 0x7F, 0x01, 0x00}, 50), false},
        {"requests before the hello", Repeat({0xB3, 0x03, 0x80, 0x01, 0x00}, 5), false},
    };
    for (const Case& k : cases) {
        VorlTestClient v;
        ASSERT_TRUE(v.Connect(server->GetLobbyPort()));
        ASSERT_TRUE(v.SendBytes(k.bytes)) << k.what;
        if (k.closes) {
            EXPECT_TRUE(v.ClosedByServer()) << k.what;
        } else {
            EXPECT_TRUE(v.Hello()) << k.what << ": the link still serves";
        }
        EXPECT_EQ(keeper->CountPlayers(), 1) << k.what;
    }
    EXPECT_EQ(server->Stop(), 0);
    Start({"--no-computer"});
    auto again = Player("keeper", false);
    EXPECT_EQ(again->CountPlayers(), 1);
}

TEST_F(VorlServerRobustness, CutMessagesAndDroppedLinksLoseNothingStored)
{
    Start({"--no-computer"});
    auto uma = Player("uma1");
    auto vic = Player("vic1");
    VorlTestSide a, b;
    a.lobby = uma.get();
    b.lobby = vic.get();
    ASSERT_TRUE(uma->SendFindOpponent(0));
    ASSERT_TRUE(vic->SendFindOpponent(0));
    ASSERT_TRUE(a.AwaitGameServer());
    ASSERT_TRUE(b.AwaitGameServer());
    ASSERT_TRUE(a.Join());
    ASSERT_TRUE(b.Join());
    ASSERT_TRUE(a.AwaitStart());
    ASSERT_TRUE(b.AwaitStart());

    // A round, then half a game-data message, then the link drops mid-match.
    ASSERT_TRUE(a.Move(1));
    ASSERT_TRUE(b.Move(3));
    ASSERT_EQ(b.OpponentMove(), 1);
    ASSERT_EQ(a.OpponentMove(), 3);
    ASSERT_TRUE(b.game.SendBytes({0xAD, 0x04, 0x80}));
    b.game.Close();
    Bytes m;
    ASSERT_TRUE(a.game.Expect(72, m));
    a.wins = 1;
    ASSERT_TRUE(a.ReportAndLeave());

    // Half a registration, then the lobby link drops.
    VorlTestClient half;
    ASSERT_TRUE(half.Connect(server->GetLobbyPort()));
    ASSERT_TRUE(half.Hello());
    ASSERT_TRUE(half.SendBytes({0xA3, 0x30, 0x80, 0x04, 'w', 'a'}));
    half.Close();
    // The lobby link of a player in a match drops.
    vic->Close();
    EXPECT_EQ(uma->CountPlayers(), 2);

    // Killed outright: what was committed is there after the restart.
    server->Kill();
    Start({"--no-computer"});
    auto again = Player("vic1", false);
    ASSERT_TRUE(again->SendHistoryRequest(5));
    ASSERT_TRUE(again->Expect(75, m));
    CTarrowPtrList entries;
    ASSERT_EQ(VorlCodec::DecodeHistoryList(m.data(), (int)m.size(), entries), 1);
    ASSERT_EQ(entries.count, 1);
    EXPECT_EQ(static_cast<CVorlHistoryEntry*>(entries.items[0])->result, -1);
    VorlDeleteRecords<CVorlHistoryEntry>(entries);
    EXPECT_EQ(again->CountPlayers(), 2);
}

TEST_F(VorlServerRobustness, FloodsAreThrottledWhileOthersAreServed)
{
    Start({"--no-computer", "--max-connections", "256", "--max-links-per-address", "1000", "--console"});
    auto keeper = Player("keeper");

    // One link sends pings as fast as it can, without reading, until it is
    // dropped: at most a million pings, for at most 10 s.
    VorlTestClient flood;
    ASSERT_TRUE(flood.Connect(server->GetLobbyPort()));
    ASSERT_TRUE(flood.Hello());
    const Bytes ping = Repeat({0xBF, 0x2C, 0x03, 0x80, 0x01, 0xFF}, 1000);
    const double end = Seconds() + 10.0;
    int sent = 0, answered = 0;
    bool dropped = false;
    std::thread writer([&]() {
        while (Seconds() < end && sent < 1000000) {
            if (!flood.SendBytes(ping)) {
                dropped = true;
                break;
            }
            sent += 1000;
        }
    });
    // Meanwhile the others are answered.
    for (int i = 0; i < 20; ++i) answered += keeper->CountPlayers() == 1;
    writer.join();
    EXPECT_EQ(answered, 20);
    EXPECT_TRUE(dropped) << sent << " pings sent";
    EXPECT_NE(server->ReadLog().find("flooding"), std::string::npos);

    // Many links at once: beyond the limit (the address's share, which
    // shrinks as the server fills, or the server's) they are refused, the
    // others work.
    std::vector<std::unique_ptr<VorlTestClient>> crowd;
    for (int i = 0; i < 300; ++i) {
        crowd.emplace_back(new VorlTestClient());
        crowd.back()->Connect(server->GetLobbyPort());
    }
    EXPECT_EQ(keeper->CountPlayers(), 1);
    // The server takes the links in after their connects returned: the crowd
    // stays until it has seen enough of them to refuse one.
    EXPECT_TRUE(server->WaitForLog("refused from 127.0.0.1: connection: ", 60.0)) << "the limit was reached";
    crowd.clear();
    flood.Close();
    // The latecomer comes once the server has taken in that they left: the
    // keeper's is the one link open.
    ASSERT_TRUE(TestWait::Until(
        [&] { return server->Console("status") && server->WaitForLog("console: 1 connections,", 0.5); }))
        << "the crowd's links stay open";
    auto late = Player("latecomer");
    EXPECT_EQ(late->CountPlayers(), 2);
}

TEST_F(VorlServerRobustness, ScriptedLobbyExpectsAndSends)
{
    const std::string path = folder + "/script.txt";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("# refuse the hello with an update link, then answer a salt request\n"
          "expect 0\n"
          "send 2 s0=\"\" i1=-1 s2=\"http://example.org/update\"\n"
          "expect 57\n"
          "sleep 50\n"
          "send 58 s0=\"\"\n"
          "raw BF 2D 05 80 01 00 81 00\n"
          "close\n",
          f);
    fclose(f);
    Start({"--script", path});
    VorlTestClient c;
    ASSERT_TRUE(c.Connect(server->GetLobbyPort()));
    EXPECT_FALSE(c.Hello());
    c.Send(57, [](CVorlElementWriter& w) { w.StringField(0, CTarrowString("anyone")); });
    Bytes m;
    ASSERT_TRUE(c.Expect(58, m));
    CTarrowString salt("x"), text;
    ASSERT_EQ(VorlCodec::DecodeSaltReply(m.data(), (int)m.size(), salt, text), 1);
    EXPECT_TRUE(salt.IsEmpty());
    ASSERT_TRUE(c.Expect(45, m));
    EXPECT_TRUE(c.ClosedByServer());

    // A client that sends what the script does not expect is cut off.
    VorlTestClient d;
    ASSERT_TRUE(d.Connect(server->GetLobbyPort()));
    d.Send(57, [](CVorlElementWriter& w) { w.StringField(0, CTarrowString("early")); });
    EXPECT_TRUE(d.ClosedByServer());
    EXPECT_NE(server->ReadLog().find("expected message 0, got 57"), std::string::npos);
}

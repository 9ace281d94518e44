#ifndef TARROW_TESTS_NET_SESSIONFIXTURE_H
#define TARROW_TESTS_NET_SESSIONFIXTURE_H

// A network session on loopback between a scripted lobby server and a
// scripted game server, with one observer that logs every call it gets.

#include <string>
#include <vector>

#include "net/SocketEngine.h"
#include "net/VorlElement.h"
#include "net/VorlHistoryEntry.h"
#include "net/VorlLobby.h"
#include "net/VorlNetworkSession.h"
#include "net/VorlPlayerRecord.h"

#include "NetTestHost.h"
#include "SessionLog.h"
#include "ScriptedServer.h"

#include <gtest/gtest.h>

// Messages as the servers send them.
namespace ServerSays {

inline Bytes HelloReply(int result, const char* notice = "", int release = 0)
{
    return Message(2, [&](CVorlElementWriter& w) {
        w.StringField(0, CTarrowString("hi"));
        w.IntegerField(1, result);
        w.StringField(2, CTarrowString(notice));
        w.IntegerField(3, release);
    });
}
inline Bytes SaltReply(const char* salt)
{
    return Message(58, [&](CVorlElementWriter& w) { w.StringField(0, CTarrowString(salt)); });
}
inline Bytes LoginReply(int id, const char* token, const char* name = "Ann")
{
    return Message(6, [&](CVorlElementWriter& w) {
        w.IntegerField(0, id);
        w.StringField(1, CTarrowString(token));
        w.StringField(2, CTarrowString(""));
        w.StringField(3, CTarrowString(name));
        w.IntegerField(4, 3);
        w.StringField(5, CTarrowString(""));
    });
}
inline Bytes Ping(int value)
{
    return Message(44, [&](CVorlElementWriter& w) { w.IntegerField(0, value); });
}
inline Bytes Redirect(const std::string& address)
{
    return Message(1, [&](CVorlElementWriter& w) { w.StringField(0, CTarrowString(address.c_str())); });
}
inline Bytes GameServer(uint64_t game, const std::vector<int>& players, int flag, const std::string& address)
{
    return Message(12, [&](CVorlElementWriter& w) {
        w.Integer64Field(0, game);
        w.Constructed(0xA1, [&](CVorlElementWriter& list) {
            for (int id : players) {
                list.Constructed(0x30, [&](CVorlElementWriter& r) {
                    r.IntegerField(0, id);
                    r.StringField(1, CTarrowString(id == 7 ? "Ann" : "Bob"));
                });
            }
        });
        w.IntegerField(2, flag);
        w.IntegerField(3, 0);
        w.StringField(4, CTarrowString(address.c_str()));
        w.IntegerField(5, 3);
    });
}

}  // namespace ServerSays

struct SessionLink : ::testing::Test {
    void SetUp() override
    {
        ASSERT_NE(lobbyServer.Listen(), 0);
        ASSERT_NE(gameServer.Listen(), 0);
        ASSERT_EQ(session.Init(&host, &log), 1);
        session.AddLobbyObserver(&log);
        session.AddGameObserver(&log);
        session.AddAdvertisementObserver(&log);
    }
    void TearDown() override { session.Shutdown(); }

    // One frame of the application: the engines, then the session.
    void Frame(float step = 0.016f)
    {
        lobbyServer.Pump(1);
        gameServer.Pump(0);
        host.list.Frame(step);
        session.Update(step);
    }
    // Frames until done() holds, in real time; waiting does not move the
    // session's frame clock, so its time-outs and keep-alives see only the
    // frame time a test gives them.
    bool Until(const std::function<bool()>& done) { return TestWait::Until(done, [&] { Frame(0.0f); }); }
    bool Logged(const std::string& call)
    {
        return Until([&] {
            for (const std::string& c : log.calls) {
                if (c == call) return true;
            }
            return false;
        });
    }
    // The next whole message a server's connection received (empty when none came).
    Bytes Next(CScriptedServer& server, int connection)
    {
        int size = -1;
        Until([&] {
            if (connection >= server.Count()) return false;
            Bytes& in = server.Received(connection);
            size = VorlElement::GetElementSize(in.data(), (int)in.size());
            return size > 0 && (int)in.size() >= size;
        });
        if (size <= 0 || connection >= server.Count() || (int)server.Received(connection).size() < size) return Bytes();
        return server.Take(connection, size);
    }
    std::string NextHex(CScriptedServer& server, int connection) { return ToHex(Next(server, connection)); }
    int ConnectLobby(CScriptedServer& server)
    {
        return session.Connect(CTarrowString("127.0.0.1"), server.Port(), &log);
    }
    // Through hello, salt and login to state 5 as player 7.
    void LogIn()
    {
        ASSERT_EQ(ConnectLobby(lobbyServer), 1);
        ASSERT_FALSE(Next(lobbyServer, 0).empty());
        ASSERT_TRUE(lobbyServer.Send(0, ServerSays::HelloReply(0)));
        ASSERT_TRUE(Logged("lobby 3"));
        ASSERT_EQ(session.Login(CTarrowString("ann"), CTarrowString("digest"), &log), 1);
        ASSERT_FALSE(Next(lobbyServer, 0).empty());
        ASSERT_TRUE(lobbyServer.Send(0, ServerSays::LoginReply(7, "tok")));
        ASSERT_TRUE(Logged("lobby 5"));
        log.calls.clear();
    }
    std::string GameAddress() { return "127.0.0.1:" + std::to_string(gameServer.Port()); }
    // Logged in, with the game link up and its join message taken.
    void InGame(int flag = 1)
    {
        LogIn();
        ASSERT_TRUE(lobbyServer.Send(0, ServerSays::GameServer(5, { 7, 9 }, flag, GameAddress())));
        ASSERT_TRUE(Logged("game 256"));
        ASSERT_FALSE(Next(gameServer, 0).empty());
        log.calls.clear();
    }

    CScriptedServer lobbyServer;
    CScriptedServer gameServer;
    CTestSessionHost host;
    CSessionLog log;
    CVorlNetworkSession session;
};

#endif

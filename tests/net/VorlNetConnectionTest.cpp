// The connectivity request: up only when the lobby server can be reached.
#include "net/VorlNetConnection.h"
#include "net/VorlServerSettings.h"

#include <gtest/gtest.h>

TEST(VorlNetConnection, ReportsUpOnlyWhenTheLobbyHostCanBeReached)
{
    CVorlNetConnection connection;
    connection.SetProbe(CTarrowString("localhost"), VORL_LOBBY_PORT);
    ASSERT_EQ(connection.Connect(), 1);
    EXPECT_EQ(connection.GetRequestCount(), 1);
    // Up already: answered without a new request.
    EXPECT_EQ(connection.Connect(), 1);
    EXPECT_EQ(connection.GetRequestCount(), 1);
    // A disconnected event clears the flag; the next Connect asks again.
    connection.OnConnectionEvent(CVorlNetConnection::STATUS_DISCONNECTED);
    EXPECT_EQ(connection.IsConnected(), 0);
    connection.OnConnectionEvent(7);
    EXPECT_EQ(connection.IsConnected(), 0);
    EXPECT_EQ(connection.Connect(), 1);
    EXPECT_EQ(connection.GetRequestCount(), 2);
    connection.Disconnect();
    EXPECT_EQ(connection.IsConnected(), 0);
}

TEST(VorlNetConnection, FailuresLeaveNothingBehind)
{
    struct Case {
        const char* name;
        const char* host;
        int port;
        bool forced;
    };
    const Case cases[] = {
        { "forced failure", "localhost", VORL_LOBBY_PORT, true },
        { "a host that cannot resolve", "lobby.invalid", VORL_LOBBY_PORT, false },
        { "no host", "", VORL_LOBBY_PORT, false },
        { "a port out of range", "localhost", 70000, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVorlNetConnection connection;
        connection.SetProbe(CTarrowString(c.host), c.port);
        connection.ForceFailure(c.forced);
        EXPECT_EQ(connection.Connect(), 0);
        EXPECT_EQ(connection.IsConnected(), 0);
        EXPECT_EQ(connection.Connect(), 0);
        EXPECT_EQ(connection.GetRequestCount(), 2);
    }
    // Disconnect without Connect only clears the flag.
    CVorlNetConnection idle;
    idle.OnConnectionEvent(CVorlNetConnection::STATUS_CONNECTED);
    idle.Disconnect();
    EXPECT_EQ(idle.IsConnected(), 0);
}

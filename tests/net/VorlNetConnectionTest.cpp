// The connectivity request: up only when the lobby server can be reached;
// the system monitor's handler is held once and dropped with the request.
#include "net/VorlNetConnection.h"
#include "net/VorlServerSettings.h"

#include <gio/gio.h>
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

namespace {

// Handlers of the system monitor's "network-changed" that carry this object.
int HandlersOf(GNetworkMonitor* monitor, const CVorlNetConnection* connection)
{
    const int n = (int)g_signal_handlers_block_matched(monitor, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                                       (gpointer)connection);
    g_signal_handlers_unblock_matched(monitor, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, (gpointer)connection);
    return n;
}

}  // namespace

TEST(VorlNetConnection, ARequestAgainKeepsOneHandlerAndDeleteDropsIt)
{
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    ASSERT_NE(monitor, nullptr);
    struct Case {
        const char* name;
        const char* secondHost;   // the probe of the second request
        int secondUp;
    };
    const Case cases[] = {
        { "the second request reaches the host", "localhost", 1 },
        { "the second request fails", "lobby.invalid", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVorlNetConnection* connection = new CVorlNetConnection();
        connection->SetProbe(CTarrowString("localhost"), VORL_LOBBY_PORT);
        ASSERT_EQ(connection->Connect(), 1);
        EXPECT_EQ(HandlersOf(monitor, connection), 1);
        connection->OnConnectionEvent(CVorlNetConnection::STATUS_DISCONNECTED);
        connection->SetProbe(CTarrowString(c.secondHost), VORL_LOBBY_PORT);
        EXPECT_EQ(connection->Connect(), c.secondUp);
        EXPECT_EQ(HandlersOf(monitor, connection), c.secondUp);
        if (c.secondUp) {
            // The one handler kept still drives the flag.
            g_signal_emit_by_name(monitor, "network-changed", FALSE);
            EXPECT_EQ(connection->IsConnected(), 0);
            g_signal_emit_by_name(monitor, "network-changed", TRUE);
            EXPECT_EQ(connection->IsConnected(), 1);
        }
        const CVorlNetConnection* gone = connection;
        delete connection;
        EXPECT_EQ(HandlersOf(monitor, gone), 0);
        // Nothing reaches the deleted object (the address sanitizer build reads this as a use after free).
        g_signal_emit_by_name(monitor, "network-changed", TRUE);
    }
}

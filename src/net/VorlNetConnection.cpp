/*
 * Keeps one flag telling whether the network is usable, set by a probe in Connect and afterwards
 * by the monitor's change signal. A successful Connect keeps the monitor and handler; failure or
 * Disconnect lets go of both through Release. While the flag is set, Connect returns without
 * probing, so a changed probe target takes effect only after the flag clears.
 */
#include "net/VorlNetConnection.h"

#include <gio/gio.h>

#include <new>

#include "net/VorlServerSettings.h"

CVorlNetConnection::CVorlNetConnection()
    : monitor(nullptr), handlerId(0), connected(0), forcedFailure(0), requests(0), probeHost(VorlLobbyHost()),
      probePort(VORL_LOBBY_PORT)
{
}

CVorlNetConnection::~CVorlNetConnection()
{
    // The application disconnects first; a handler must not outlive the object.
    Release();
}

void CVorlNetConnection::SetProbe(const CTarrowString& host, int port)
{
    probeHost = host;
    probePort = port;
}

void CVorlNetConnection::OnNetworkChanged(void*, int available, void* self)
{
    static_cast<CVorlNetConnection*>(self)->OnConnectionEvent(available ? STATUS_CONNECTED : STATUS_DISCONNECTED);
}

void CVorlNetConnection::OnConnectionEvent(int status)
{
    if (status == STATUS_CONNECTED) connected = 1;
    else if (status == STATUS_DISCONNECTED) connected = 0;
}

int CVorlNetConnection::Connect()
{
    if (connected) return 1;
    // Counted before the checks below, so forced failures and unusable probe settings count too.
    requests++;
    // A kept handler from an earlier Connect goes before a new one is made.
    Release();
    // The upper limit keeps the cast to guint16 exact; 65536 would become 0.
    if (forcedFailure || probeHost.IsEmpty() || probePort < 1 || probePort > 65535) return 0;

    GNetworkMonitor* m = g_network_monitor_get_default();
    if (!m) return 0;
    // The default monitor is borrowed from GIO; this reference is the one Release gives back.
    g_object_ref(m);
    monitor = m;
    handlerId = g_signal_connect(m, "network-changed", G_CALLBACK(OnNetworkChanged), this);

    char* name = new (std::nothrow) char[probeHost.GetLength() + 1];
    // Without memory for the name the probe is skipped, and the attempt ends as a failure below.
    if (name) {
        probeHost.ToChars(name);
        GSocketConnectable* lobby = g_network_address_new(name, (guint16)probePort);
        GError* error = nullptr;
        if (g_network_monitor_can_reach(m, lobby, nullptr, &error)) OnConnectionEvent(STATUS_CONNECTED);
        g_clear_error(&error);
        g_object_unref(lobby);
        delete[] name;
    }
    if (connected) return 1;
    Release();
    return 0;
}

void CVorlNetConnection::Release()
{
    if (monitor) {
        // The handler goes while the reference still keeps the monitor alive.
        if (handlerId) g_signal_handler_disconnect(monitor, handlerId);
        g_object_unref(monitor);
    }
    monitor = nullptr;
    handlerId = 0;
}

void CVorlNetConnection::Disconnect()
{
    Release();
    connected = 0;
}

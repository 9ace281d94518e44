#ifndef TARROW_NET_VORLNETCONNECTION_H
#define TARROW_NET_VORLNETCONNECTION_H

#include "core/TarrowString.h"

/*
===============================================================================

    The request for a usable network before the client goes online.

    Connect asks the system's network monitor (GIO) whether the lobby server
    can be reached: its host name must resolve and a route to it must exist.
    Only then is the connection reported up. While the request is kept, the
    monitor's changes drive the flag like the handset's connection events
    (OnConnectionEvent), as far as the application's main loop delivers them.
    Connect blocks for the name lookup. Main thread only.

===============================================================================
*/
class CVorlNetConnection {
public:
    enum Status { STATUS_CONNECTED = 0, STATUS_DISCONNECTED = 1 };

    // Probes the lobby server of the build on its port.
    CVorlNetConnection();
    // Drops the monitor's handler and handle.
    virtual ~CVorlNetConnection();

    // 1 when a usable connection is up (at once when it already is), else 0
    // with no handle kept. A request to the system first drops the handler
    // and handle an earlier Connect kept, so at most one is held.
    int Connect();
    // Drops the monitor's handler and handle; the flag becomes 0.
    void Disconnect();
    // Does nothing; 1.
    int EnsureConnected() { return 1; }
    // STATUS_CONNECTED sets the flag, STATUS_DISCONNECTED clears it; other
    // statuses change nothing.
    void OnConnectionEvent(int status);
    int IsConnected() const { return connected; }

    // For tests: the host and port that Connect probes, and a failure that
    // Connect reports whatever the network does.
    void SetProbe(const CTarrowString& host, int port);
    void ForceFailure(int on) { forcedFailure = on ? 1 : 0; }
    // Connects made so far that asked the system (not those answered at once).
    int GetRequestCount() const { return requests; }

private:
    static void OnNetworkChanged(void* monitor, int available, void* self);
    void Release();

    void* monitor;               // GNetworkMonitor, referenced
    unsigned long handlerId;     // its "network-changed" handler
    int connected;
    int forcedFailure;
    int requests;
    CTarrowString probeHost;
    int probePort;
};

#endif

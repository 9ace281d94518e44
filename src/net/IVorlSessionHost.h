#ifndef TARROW_NET_IVORLSESSIONHOST_H
#define TARROW_NET_IVORLSESSIONHOST_H

#include "core/TarrowString.h"
#include "net/ISocketEngineHost.h"

class CVorlNetConnection;
class CVorlNetworkSession;

/*
===============================================================================

    What the network session needs of the application that owns it: the
    game's identity (the game contract), the store's reseller id, the
    device's information and the screen size, the connectivity request, the
    runnable list for its socket engines, and the application's own notice
    for a network error. The platform application implements it.

===============================================================================
*/
class IVorlSessionHost : public ISocketEngineHost {
public:
    virtual int GetGameId() = 0;
    virtual int IsFullVersion() = 0;
    virtual CTarrowString GetGameVersion() = 0;
    // The game's key, mixed into the web check.
    virtual CTarrowString GetGameKey() = 0;
    virtual int GetMinPlayers() = 0;
    virtual int GetMaxPlayers() = 0;
    // The store's reseller id; the session uses "Ovi" when it is empty.
    virtual CTarrowString GetResellerId() = 0;
    // Model, maker, device id (IMEI), system name, system version, user agent.
    virtual void GetDeviceInfo(CTarrowString info[6]) = 0;
    // The drawing target's size; 0 when there is none.
    virtual int GetScreenWidth() = 0;
    virtual int GetScreenHeight() = 0;
    // The connectivity request handed to the socket engines, or null.
    virtual CVorlNetConnection* GetNetConnection() = 0;
    // A notice for the user: a modal message when toast is 0. The session
    // calls it with code -1 when the lobby cannot be reached.
    virtual void OnServerNotice(CVorlNetworkSession* session, int code, int toast, const CTarrowString& text) = 0;

protected:
    ~IVorlSessionHost() {}
};

#endif

#ifndef TARROW_NET_ISOCKETENGINEOBSERVER_H
#define TARROW_NET_ISOCKETENGINEOBSERVER_H

// Receives what happened on one socket engine's link, on the main thread
// (from CSocketEngine::Update; only a successful connect and a send without a
// link are reported at once, on the caller's thread). Never deleted through
// this interface.
class ISocketEngineObserver {
public:
    // A status event: kind and code of CSocketEngine's SOCKET_* values.
    virtual void OnSocketStatus(int kind, int code) = 0;
    // Bytes as one read took them off the socket (1 to 65536); the engine
    // owns them and frees them after the call.
    virtual void OnSocketData(const char* bytes, int length) = 0;

protected:
    ~ISocketEngineObserver() {}
};

#endif

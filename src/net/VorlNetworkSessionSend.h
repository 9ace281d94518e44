#ifndef TARROW_NET_VORLNETWORKSESSIONSEND_H
#define TARROW_NET_VORLNETWORKSESSIONSEND_H

// How the session sends a message (for its own source files only).

#include <new>

#include "net/SocketEngine.h"
#include "net/VorlNetworkSession.h"

// The message is encoded into a buffer of exactly its size, so that no text
// makes it too long for its buffer.
template <typename F> int CVorlNetworkSession::SendMessage(CSocketEngine* engine, F&& encode)
{
    if (!engine) return 0;
    const int size = encode(nullptr, 0);
    if (size <= 0) return 0;
    uint8_t local[512];
    uint8_t* out = size <= (int)sizeof local ? local : new (std::nothrow) uint8_t[size];
    if (!out) return 0;
    const int written = encode(out, size);
    if (written == size) engine->Send((const char*)out, size);
    if (out != local) delete[] out;
    return written == size ? 1 : 0;
}

#endif

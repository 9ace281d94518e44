// Runs the network session's reassembly and dispatch over a byte stream as a
// server could send it, on both links, with every observer present.
//
// Input: a first byte, then the stream. The first byte's low bit picks the
// link and its other bits the sizes of the blocks the stream is cut into.
// Lobby messages that would open a connection (redirects, the game server)
// are left out so that no name lookup leaves the process; the game link's
// MsgGameServer runs. The engines have no link: every reply the session sends
// goes to the link-lost path. Each whole message gets an exactly sized copy.
#include "net/VorlElement.h"
#include "net/VorlMessageKind.h"
#include "net/VorlNetworkSession.h"
#include "net/VorlStreamAssembler.h"

#include "../net/NetTestHost.h"
#include "../net/SessionLog.h"

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace {

struct Target {
    CVorlNetworkSession* session;
    int gameLink;
    static void Handle(void* self, const uint8_t* bytes, int size)
    {
        Target* t = static_cast<Target*>(self);
        std::vector<uint8_t> copy(bytes, bytes + size);
        const int kind = VorlElement::ReadMessageTag(copy.data(), size);
        if (t->gameLink) {
            t->session->HandleGameMessage(copy.data(), size);
        } else if (kind != VORL_MSG_REDIRECT && kind != VORL_MSG_GAME_SERVER) {
            t->session->HandleLobbyMessage(copy.data(), size);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    CTestSessionHost host;
    CSessionLog log;
    CVorlNetworkSession session;
    if (session.Init(&host, &log) != 1) return 0;
    session.AddLobbyObserver(&log);
    session.AddGameObserver(&log);
    session.AddAdvertisementObserver(&log);
    // Replies that need a pending login observer, and a pending query.
    session.RequestSalt(CTarrowString("ann"), &log);
    session.QueryPlayers(0, CTarrowString(""), 0, 0, 0, 10, nullptr, nullptr);

    Target target = { &session, data[0] & 1 };
    const int cut = 1 + (data[0] >> 1) * 37;
    CVorlStreamAssembler stream;
    if (stream.Init() != 1) return 0;
    for (size_t at = 1; at < size;) {
        const size_t n = at + cut < size ? cut : size - at;
        if (stream.Feed(data + at, (int)n, Target::Handle, &target) != 1) break;
        at += n;
    }
    session.Update(41.0f);
    session.Shutdown();
    return 0;
}

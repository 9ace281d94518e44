// The network layer's own costs on loopback: a ping round trip from a server
// through the receive thread, the engine's Update, the session's reassembly
// and dispatch, and back out through the send thread (Update called at once
// instead of waiting for the next frame; arg 1 leaves the send thread's pause
// after its previous message out of the figure); the blocking connect and
// disconnect; and messages reassembled per second from a stream cut at
// random boundaries.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "net/SocketEngine.h"
#include "net/VorlElementWriter.h"
#include "net/VorlMessages.h"
#include "net/VorlNetworkSession.h"
#include "net/VorlStreamAssembler.h"

#include "../tests/net/NetTestHost.h"

namespace {

// The test's stand-in for the application: its runnable list and this game's values.
struct Host : CTestSessionHost {
    void Frame() { list.Frame(0.0f); }
};

struct NoStatus : CVorlNetworkSession::StatusObserver {
    void OnLobbyStatus(CVorlNetworkSession*, int) override {}
    void OnGameStatus(CVorlNetworkSession*, int) override {}
    void OnServerNotice(CVorlNetworkSession*, int, int, const CTarrowString&) override {}
};

int Listen(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (sockaddr*)&a, sizeof a);
    listen(fd, 512);
    socklen_t n = sizeof a;
    getsockname(fd, (sockaddr*)&a, &n);
    port = ntohs(a.sin_port);
    return fd;
}

// Reads exactly n bytes from a blocking socket.
bool ReadAll(int fd, uint8_t* out, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t r = recv(fd, out + done, n - done, 0);
        if (r <= 0) return false;
        done += (size_t)r;
    }
    return true;
}

void BM_PingRoundTrip(benchmark::State& state)
{
    int port = 0;
    const int listener = Listen(port);
    Host host;
    NoStatus status;
    CVorlNetworkSession session;
    session.Init(&host, &status);
    session.Connect(CTarrowString("127.0.0.1"), port, nullptr);
    const int peer = accept(listener, nullptr, nullptr);
    // The hello first.
    uint8_t scratch[4096];
    pollfd in = { peer, POLLIN, 0 };
    while (poll(&in, 1, 100) > 0 && recv(peer, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
    }
    uint8_t ping[16];
    const int size = VorlCodec::EncodePing(ping, sizeof ping, 5);
    uint8_t echo[16];
    for (auto _ : state) {
        if (state.range(0)) {
            // Past the send thread's 1 ms pause after its last message.
            state.PauseTiming();
            usleep(2000);
            state.ResumeTiming();
        }
        send(peer, ping, size, 0);
        // The echo comes once a frame delivered the ping: frames run back to back.
        pollfd back = { peer, POLLIN, 0 };
        while (poll(&back, 1, 0) == 0) host.Frame();
        if (!ReadAll(peer, echo, size) || memcmp(echo, ping, size) != 0) {
            state.SkipWithError("no echo");
            break;
        }
    }
    session.Shutdown();
    close(peer);
    close(listener);
}
BENCHMARK(BM_PingRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What the main thread waits for in Connect (lookup and TCP connect on
// loopback, two thread starts) and in Disconnect (joins, and the drain of a
// queued message when arg 1).
void BM_ConnectDisconnect(benchmark::State& state)
{
    int port = 0;
    const int listener = Listen(port);
    Host host;
    struct : ISocketEngineObserver {
        void OnSocketStatus(int, int) override {}
        void OnSocketData(const char*, int) override {}
    } observer;
    CSocketEngine engine;
    engine.Init(&host, &observer);
    const CTarrowString address("127.0.0.1");
    for (auto _ : state) {
        if (engine.Connect(address, port, nullptr) != 1) {
            state.SkipWithError("no connect");
            break;
        }
        if (state.range(0)) engine.Send("\xBF\x2C\x03\x80\x01\xFF", 6);
        engine.Disconnect(0, 0);
        state.PauseTiming();
        const int peer = accept(listener, nullptr, nullptr);
        close(peer);
        state.ResumeTiming();
    }
    engine.Close();
    close(listener);
}
BENCHMARK(BM_ConnectDisconnect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A lobby stream of pings, player queries' replies and game data, cut into
// blocks of 1 to 1500 bytes.
void BM_ReassembleRandomCuts(benchmark::State& state)
{
    std::vector<uint8_t> stream;
    std::mt19937 random(7);
    int messages = 0;
    uint8_t block[4096];
    while (stream.size() < (1u << 20)) {
        int n = 0;
        switch (random() % 3) {
        case 0:
            n = VorlCodec::EncodePing(block, sizeof block, (int)(random() % 1000));
            break;
        case 1: {
            const uint8_t move[2] = { 1, (uint8_t)(random() % 3 + 1) };
            n = VorlCodec::EncodeGameData(block, sizeof block, move, 2);
            break;
        }
        default:
            n = CVorlElementWriter::Message(block, sizeof block, 20, [&](CVorlElementWriter& w) {
                w.IntegerField(0, 100);
                w.IntegerField(1, 0);
                w.Constructed(0xA3, [&](CVorlElementWriter& list) {
                    for (int i = 0; i < 10; i++) {
                        list.Constructed(0x30, [&](CVorlElementWriter& r) {
                            r.IntegerField(0, i);
                            r.StringField(1, CTarrowString("A player's name"));
                            r.StringField(4, CTarrowString("Helsinki, Finland"));
                        });
                    }
                });
            });
            break;
        }
        stream.insert(stream.end(), block, block + n);
        messages++;
    }
    std::vector<int> cuts;
    for (size_t at = 0; at < stream.size();) {
        const int n = 1 + (int)(random() % 1500);
        cuts.push_back(n);
        at += n;
    }
    CVorlStreamAssembler assembler;
    assembler.Init();
    struct Count {
        static void Handle(void* c, const uint8_t*, int) { ++*static_cast<int64_t*>(c); }
    };
    int64_t handed = 0;
    for (auto _ : state) {
        size_t at = 0;
        for (int n : cuts) {
            const int take = at + n > stream.size() ? (int)(stream.size() - at) : n;
            assembler.Feed(stream.data() + at, take, Count::Handle, &handed);
            at += take;
        }
    }
    if (handed != (int64_t)messages * state.iterations()) state.SkipWithError("messages lost");
    state.SetItemsProcessed(handed);
    state.SetBytesProcessed((int64_t)stream.size() * state.iterations());
}
BENCHMARK(BM_ReassembleRandomCuts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

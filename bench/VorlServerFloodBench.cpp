// What a player on a slow link gets from the local server while other
// accounts aim their asks at him, each figure a counter of one run in real
// time (nothing is asserted).
//
// The target T logs in with a small receive buffer and reads a few KiB a
// second (or nothing), sends a keep-alive every second and times its reply
// (his own reply, behind whatever waits for him). One, two or eight accounts
// of one address send, as fast as the server reads them (each batch waits for the
// reply to a keep-alive sent behind it), pairs of asks that each tell T
// something: a challenge and its withdrawal, a buddy request and its
// withdrawal, or a challenge with a 30,000-character text and its
// withdrawal. An honest player H challenges T every 5 s; T rejects each
// challenge he sees (H's, a keep-alive's reply: seen within the 50 ms of T's
// reading turn at best). Measured: whether the server drops T and when, what
// reached him, the keep-alives' replies, how long H's challenges took to
// reach him, whether every withdrawal T saw was of a challenge (request) he
// saw, and the server's CPU time and peak memory.
//
// The environment's VORL_SERVER_BINARY runs another build of the server.
#include <benchmark/benchmark.h>

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "net/VorlElement.h"
#include "net/VorlMessages.h"
#include "VorlServerBench.h"

namespace {

using namespace VorlServerBench;
using TestWait::Now;
typedef VorlTestClient::Bytes Bytes;

enum { ASK_CHALLENGE = 0, ASK_BUDDY = 1, ASK_LONG_TEXT = 2 };

// Whole messages cut from what a descriptor has (at most most bytes read);
// false once the link has ended.
bool ReadMessages(int fd, size_t most, Bytes& in, std::vector<Bytes>& out)
{
    uint8_t chunk[65536];
    struct pollfd p = {fd, 0, 0};
    if (most == 0) return poll(&p, 1, 0) == 0 || !(p.revents & (POLLHUP | POLLERR));  // reads nothing: closed?
    while (most > 0) {
        const ssize_t n = recv(fd, chunk, std::min(most, sizeof chunk), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
        if (n < 0) break;
        in.insert(in.end(), chunk, chunk + n);
        most -= (size_t)n;
    }
    for (;;) {
        const int size = VorlElement::GetElementSize(in.data(), (int)in.size());
        if (size < 0 || size > (int)in.size()) break;
        out.emplace_back(in.begin(), in.begin() + size);
        in.erase(in.begin(), in.begin() + size);
    }
    return true;
}

int Tag(const Bytes& m)
{
    return VorlElement::ReadMessageTag(m.data(), (int)m.size());
}

int PingValue(const Bytes& m)
{
    int value = 0;
    return VorlCodec::DecodePing(m.data(), (int)m.size(), value) == 1 ? value : 0;
}

// One pair of the attacker's asks aimed at target, as the client writes them.
Bytes AskPair(int kind, const VorlTestClient& self, int target)
{
    Bytes b;
    auto add = [&](const Bytes& m) { b.insert(b.end(), m.begin(), m.end()); };
    if (kind == ASK_BUDDY) {
        add(self.RelationRequestMessage(target, 0, 0));
        add(self.RelationRequestMessage(target, 0, 1));
        return b;
    }
    add(VorlTestClient::ChallengeMessage(target, kind == ASK_LONG_TEXT ? std::string(30000, 'x') : ""));
    add(self.ChallengeAnswerMessage(0, self.playerId));
    return b;
}

// What T saw of one other player's challenges (or buddy requests): open
// after a challenge, closed after its withdrawal.
struct Seen {
    bool open = false;
    int opened = 0, withdrawn = 0, faults = 0;  // faults: a withdrawal of nothing open, or a second opening
    void Open()
    {
        faults += open;
        open = true;
        ++opened;
    }
    void Close()
    {
        faults += !open;
        open = false;
        ++withdrawn;
    }
};

// T's small receive buffer, as a handset's on a poor network.
const int TARGET_RECEIVE_BUFFER = 4096;

// args: the kind of asks, the attacking accounts, what T reads a
// second (bytes; 0: nothing), the seconds the attack lasts.
void BM_AsksAimedAtASlowTarget(benchmark::State& state)
{
    const int kind = (int)state.range(0), accounts = (int)state.range(1);
    const double rate = (double)state.range(2), seconds = (double)state.range(3);
    MoreDescriptors();
    VorlTestServer server(Folder("-flood" + std::to_string(kind) + std::to_string(accounts)));
    if (!StartWithAccounts(server, {"--no-computer"}, 2 + accounts)) {
        state.SkipWithError("the server did not start");
        return;
    }
    const int port = server.GetLobbyPort();
    VorlTestClient target;
    target.source = "127.6.0.1";
    target.receiveBuffer = TARGET_RECEIVE_BUFFER;
    auto honest = Enter(port, "127.6.0.3", 1);
    Links attackers;
    for (int k = 0; k < accounts; ++k) attackers.push_back(Enter(port, "127.6.0.2", 2 + k));
    if (!target.Enter(port, Name(0), "pw-" + Name(0), false) || !honest || !attackers.back()) {
        state.SkipWithError("the players did not log in");
        return;
    }
    const int t = target.playerId;
    std::atomic<bool> stop(false);
    std::atomic<long> pairs(0);
    double dropped = -1, t0 = 0, cpu0 = CpuSeconds(server.GetPid());
    long bytes = 0, messages = 0, challengesFromH = 0, hSent = 0;
    double hUnseen = 0;  // how long H's last challenge had waited unseen at the end
    std::map<int, Seen> challenges, requests;
    std::vector<double> pingTimes, hTimes;
    for (auto _ : state) {
        t0 = Now();
        std::vector<std::thread> threads;
        for (auto& a : attackers) {
            VorlTestClient* c = a.get();
            threads.emplace_back([&, c] {
                Bytes batch, in;
                for (int i = 0; i < 10; ++i) {
                    const Bytes p = AskPair(kind, *c, t);
                    batch.insert(batch.end(), p.begin(), p.end());
                }
                const Bytes ping = VorlTestClient::KeepAliveMessage(-1);
                batch.insert(batch.end(), ping.begin(), ping.end());
                while (!stop && Now() - t0 < seconds) {
                    if (!c->SendBytes(batch)) return;
                    // The next batch once the server has read this one.
                    bool answered = false;
                    while (!answered && !stop) {
                        struct pollfd p = {c->GetDescriptor(), POLLIN, 0};
                        poll(&p, 1, 100);
                        std::vector<Bytes> got;
                        if (!ReadMessages(c->GetDescriptor(), 1 << 20, in, got)) return;
                        for (const Bytes& m : got) answered |= Tag(m) == 44 && PingValue(m) == -1;
                    }
                    pairs += 10;
                }
            });
        }
        // H challenges T 5 s after T saw his last challenge; each is timed until T sees it.
        std::atomic<double> hPending(-1), hLastSeen(t0 - 5.0);
        std::thread h([&] {
            Bytes m;
            while (!stop && Now() - t0 < seconds) {
                if (hPending < 0 && Now() - hLastSeen >= 5.0) {
                    hPending = Now();
                    honest->SendChallenge(t);
                    ++hSent;
                }
                honest->Expect(40, m, 0.2);  // T's rejections
            }
        });
        Bytes in;
        double nextPing = t0;
        int pingValue = -2;
        std::map<int, double> pings;
        while (Now() - t0 < seconds) {
            if (Now() >= nextPing) {
                pings[pingValue] = Now();
                target.SendMessage(VorlTestClient::KeepAliveMessage(pingValue--));
                nextPing += 1.0;
            }
            usleep(50000);
            std::vector<Bytes> got;
            const size_t most = rate > 0 ? (size_t)(rate * 0.05) : 0;
            if (!ReadMessages(target.GetDescriptor(), most, in, got)) {
                dropped = Now() - t0;
                break;
            }
            for (const Bytes& m : got) {
                bytes += (long)m.size();
                ++messages;
                const int tag = Tag(m);
                CTarrowString name, text, other;
                int a = 0, b = 0, c = 0, d = 0;
                if (tag == 44 && pings.count(PingValue(m))) {
                    pingTimes.push_back(Now() - pings[PingValue(m)]);
                } else if (tag == 39 &&
                           VorlCodec::DecodeChallengeReceived(m.data(), (int)m.size(), a, b, name, text) == 1) {
                    challenges[b].Open();
                    if (b == honest->playerId && hPending >= 0) {
                        ++challengesFromH;
                        hTimes.push_back(Now() - hPending);
                        hLastSeen = Now();
                        hPending = -1;
                        challenges[b].Close();  // T rejects it
                        target.SendChallengeAnswer(0, b);
                    }
                } else if (tag == 40 &&
                           VorlCodec::DecodeChallengeAnswer(m.data(), (int)m.size(), a, b, c, d, name, text) == 1 &&
                           a == 1) {
                    challenges[c].Close();
                } else if ((tag == 21 || tag == 22) &&
                           VorlCodec::DecodeRelation(m.data(), (int)m.size(), a, b, c, d, text, other) == 1 &&
                           c == 0) {
                    const int from = a == t ? b : a;  // the other player of the two named
                    if (tag == 21 && d == 0) requests[from].Open();
                    if (tag == 22 && d == 3) requests[from].Close();
                }
            }
        }
        stop = true;
        for (auto& th : threads) th.join();
        h.join();
        if (hPending >= 0) hUnseen = Now() - hPending;
    }
    const double cpu = CpuSeconds(server.GetPid()) - cpu0;
    const long hwm = VorlTestProcStatusKiB(server.GetPid(), "VmHWM");
    int opened = 0, withdrawn = 0, faults = 0;
    for (auto* seen : {&challenges, &requests})
        for (const auto& s : *seen) {
            if (s.first == honest->playerId) continue;
            opened += s.second.opened;
            withdrawn += s.second.withdrawn;
            faults += s.second.faults;
        }
    const std::string log = server.ReadLog();
    state.counters["pairs_sent"] = (double)pairs;
    state.counters["t_dropped_s"] = dropped;
    state.counters["t_messages"] = (double)messages;
    state.counters["t_bytes"] = (double)bytes;
    state.counters["t_opened"] = opened;
    state.counters["t_withdrawn"] = withdrawn;
    state.counters["t_unpaired"] = faults;
    state.counters["t_pings"] = (double)pingTimes.size();
    state.counters["t_ping_s_median"] = Median(pingTimes);
    state.counters["t_ping_s_max"] = Most(pingTimes);
    state.counters["h_sent"] = (double)hSent;
    state.counters["h_seen"] = (double)challengesFromH;
    state.counters["h_seen_s_median"] = Median(hTimes);
    state.counters["h_seen_s_max"] = Most(hTimes);
    state.counters["h_unseen_s"] = hUnseen;
    state.counters["server_cpu_s"] = cpu;
    state.counters["server_hwm_kib"] = (double)hwm;
    state.counters["flooding_closed"] = VorlTestCountLines(log, {"closed: flooding"});
    state.counters["not_read_closed"] = VorlTestCountLines(log, {"closed: peer does not read"});
}
BENCHMARK(BM_AsksAimedAtASlowTarget)
    ->ArgNames({"kind", "accounts", "read", "seconds"})
    ->Args({ASK_CHALLENGE, 1, 4096, 60})
    ->Args({ASK_CHALLENGE, 2, 4096, 60})
    ->Args({ASK_BUDDY, 2, 4096, 60})
    ->Args({ASK_CHALLENGE, 8, 1024, 60})
    ->Args({ASK_CHALLENGE, 2, 0, 240})
    ->Args({ASK_LONG_TEXT, 1, 4096, 60})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

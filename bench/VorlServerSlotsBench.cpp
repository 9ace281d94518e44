// The local server with every slot taken: 512 or 3,000 logged-in sessions on
// as few addresses as their shares allow (256 an address while half the
// slots are free, then 100 an address), the rest of the default 4,096 slots held by
// links that only said hello, four to an address. Measured on it: new players
// from quiet addresses logging in (connect to login reply), and two players
// logged in before making matches (the challenge's acceptance to both seats
// named, and to the start, which comes a seat window of 1 s after the last
// join), the two slots their game links held taken again by idle links
// after each. Each figure is a counter of one run; a login or a match that
// does not happen is counted, not timed.
//
// Also: a full server (4,096 or 40 slots) whose links that may give way are
// hello'd links two to an address, on which two players logged in before
// make every kind of match (three quick matches, a challenge, one against
// the computer); and a server filled by accounts (20 on 40 slots, or 2,060
// on 4,096, many to an address) that pair up in quick matches, never join
// and ask again at once when told, for 45 s, while newcomers log in and two
// players logged in before make five matches: what gets in, what starts,
// and the server's CPU time. The environment's VORL_SERVER_BINARY runs
// another build of the server, for a figure beside an older one.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "VorlServerBench.h"
#include "VorlTestMatch.h"

namespace {

using namespace VorlServerBench;

const int SLOTS = 4096, NEWCOMERS = 20, MATCHES = 10;

// Both players were named their seats (a.lobby, b.lobby set): both join,
// the match starts, both leave. False when it does not start.
bool PlayAndLeave(VorlTestSide& a, VorlTestSide& b)
{
    a.game.source = a.lobby->source;
    b.game.source = b.lobby->source;
    if (!a.AwaitGameServer(20.0) || !b.AwaitGameServer(20.0) || !a.Join() || !b.Join() || !a.AwaitStart(20.0) ||
        !b.AwaitStart(20.0))
        return false;
    for (VorlTestSide* side : {&a, &b}) {
        side->game.SendLeave(side->match, 0);
        side->game.ClosedByServer(20.0);
    }
    return true;
}

// A challenge of x's that y accepts, played until its start and left; false
// when its match does not start.
bool Challenge(VorlTestClient& x, VorlTestClient& y)
{
    VorlTestClient::Bytes m;
    VorlTestSide a, b;
    a.lobby = &x;
    b.lobby = &y;
    // Its start, or the notice that it could not be made.
    return x.SendChallenge(y.playerId) && y.Expect(39, m, 20.0) && y.SendChallengeAnswer(1, x.playerId) &&
           x.Peek({12, 45}, 20.0) == 12 && PlayAndLeave(a, b);
}

void BM_FullServer(benchmark::State& state)
{
    const int sessions = (int)state.range(0);
    MoreDescriptors();
    VorlTestServer server(Folder(""));
    // Logging thousands in at once needs more password checks than the defaults allow.
    std::vector<std::string> options = LOGINS;
    options.push_back("--no-computer");
    // Two players from quiet addresses, then the crowd of sessions.
    Links players;
    if (!StartWithPlayers(state, server, options, sessions + NEWCOMERS + 2, {sessions + NEWCOMERS, sessions + NEWCOMERS + 1},
                          players))
        return;
    const int port = server.GetLobbyPort();
    auto enter = [&](const std::string& source, int account) { return Enter(port, source, account); };
    Links crowd;
    const int dense = std::min(sessions, (SLOTS / 2 - 2) / 256 * 256);
    for (int i = 0; i < sessions; ++i) {
        auto c = enter(i < dense ? Address(7, i, 256) : Address(8, i - dense, 100), i);
        if (!c) {
            state.SkipWithError(("session " + std::to_string(i) + " did not log in").c_str());
            return;
        }
        crowd.push_back(std::move(c));
    }
    // The rest of the slots: links that only say hello.
    Links idle;
    int idleOpened = 0;
    auto fill = [&](int count) {
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<VorlTestClient> c(new VorlTestClient());
            c->source = Address(9, idleOpened++, 4);
            if (c->Connect(port) && c->Hello()) idle.push_back(std::move(c));
        }
    };
    fill(SLOTS - sessions - 2);
    const int idleTaken = (int)idle.size();

    std::vector<double> logins, named, started;
    int loginsRefused = 0, matchesRefused = 0;
    for (auto _ : state) {
        Links newcomers;
        for (int i = 0; i < NEWCOMERS; ++i) {
            const double t0 = TestWait::Now();
            auto c = enter("127.10.0." + std::to_string(i + 1), sessions + i);
            if (!c) {
                ++loginsRefused;
                continue;
            }
            logins.push_back(TestWait::Now() - t0);
            newcomers.push_back(std::move(c));
        }
        VorlTestClient& x = *players[0];
        VorlTestClient& y = *players[1];
        for (int i = 0; i < MATCHES; ++i) {
            VorlTestClient::Bytes m;
            if (!x.SendChallenge(y.playerId) || !y.Expect(39, m, 20.0)) break;
            const double t0 = TestWait::Now();
            VorlTestSide a, b;
            a.lobby = &x;
            b.lobby = &y;
            a.game.source = x.source;
            b.game.source = y.source;
            if (!y.SendChallengeAnswer(1, x.playerId) || !a.AwaitGameServer(20.0) || !b.AwaitGameServer(20.0)) {
                ++matchesRefused;
                continue;
            }
            named.push_back(TestWait::Now() - t0);
            if (!a.Join() || !b.Join() || !a.AwaitStart(20.0) || !b.AwaitStart(20.0)) {
                ++matchesRefused;
                continue;
            }
            started.push_back(TestWait::Now() - t0);
            a.game.SendLeave(a.match, 0);
            a.game.ClosedByServer(20.0);
            b.game.SendLeave(b.match, 0);
            b.game.ClosedByServer(20.0);
            fill(2);  // full again for the next match
        }
    }
    state.counters["sessions"] = sessions;
    state.counters["idle_links"] = idleTaken;
    state.counters["logins_in"] = (double)logins.size();
    state.counters["logins_refused"] = loginsRefused;
    state.counters["login_ms_median"] = Median(logins) * 1e3;
    state.counters["login_ms_max"] = Most(logins) * 1e3;
    state.counters["matches_started"] = (double)started.size();
    state.counters["matches_refused"] = matchesRefused;
    state.counters["seats_named_ms_median"] = Median(named) * 1e3;
    state.counters["started_ms_median"] = Median(started) * 1e3;
    state.counters["started_ms_max"] = Most(started) * 1e3;
    const std::string log = server.ReadLog();
    state.counters["slots_given"] = VorlTestCountLines(log, {"closed: slot given"});
    state.counters["refusals_logged"] = VorlTestCountLines(log, {"connections open"});
}
BENCHMARK(BM_FullServer)->Arg(512)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A full server of slots (the argument) whose links that may give way are
// hello'd links two to an address, two players logged in before: three
// quick matches, a challenge and a match against the computer, each left
// once started and its slots filled again; then a newcomer logs in.
void BM_MatchesOnLinksTwoToAnAddress(benchmark::State& state)
{
    const int slots = (int)state.range(0);
    MoreDescriptors();
    VorlTestServer server(Folder("-pairs"));
    std::vector<std::string> options = LOGINS;
    for (const char* o : {"--max-connections", "", "--computer-wait", "3", "--think", "0.05-0.15"}) options.push_back(o);
    options[LOGINS.size() + 1] = std::to_string(slots);
    Links players;
    if (!StartWithPlayers(state, server, options, 3, {0, 1}, players)) return;
    const int port = server.GetLobbyPort();
    VorlTestClient* x = players[0].get();
    VorlTestClient* y = players[1].get();
    Links idle;
    int addresses = 0;
    // count links from a new address that only say hello
    auto fill = [&](int count) {
        const std::string source = Address(9, 2 * addresses++, 2);
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<VorlTestClient> c(new VorlTestClient());
            c->source = source;
            if (c->Connect(port) && c->Hello()) idle.push_back(std::move(c));
        }
    };
    const double t0 = TestWait::Now();
    for (int i = 0; i < (slots - 2) / 2; ++i) fill(2);
    const double filled = TestWait::Now() - t0;
    const int idleTaken = (int)idle.size();
    int made = 0, started = 0, tries = 0, newcomer = 0;
    for (auto _ : state) {
        for (int kind = 0; kind < 5; ++kind) {
            VorlTestSide a, b;
            a.lobby = x;
            b.lobby = y;
            ++tries;
            VorlTestClient::Bytes m;
            if (kind < 3) {
                // quick matches
                if (!x->SendFindOpponent(0) || !x->Expect(8, m, 20.0) || !y->SendFindOpponent(1)) continue;
            } else if (kind == 3) {
                if (!x->SendChallenge(y->playerId) || !y->Expect(39, m, 20.0) || !y->SendChallengeAnswer(1, x->playerId))
                    continue;
            } else if (!x->SendFindOpponent(1)) {
                continue;
            }
            a.game.source = x->source;
            b.game.source = y->source;
            const bool computer = kind == 4;
            if (!a.AwaitGameServer(20.0) || (!computer && !b.AwaitGameServer(20.0))) {
                x->Expect(45, m, 0);
                y->Expect(45, m, 0);
                continue;
            }
            ++made;
            if (!a.Join() || (!computer && !b.Join()) || !a.AwaitStart(20.0) || (!computer && !b.AwaitStart(20.0)))
                continue;
            ++started;
            for (VorlTestSide* side : {&a, &b}) {
                if (side == &b && computer) continue;
                side->game.SendLeave(side->match, 0);
                side->game.ClosedByServer(20.0);
            }
            fill(computer ? 1 : 2);  // full again
        }
        newcomer = Enter(port, "127.10.0.1", 2) ? 1 : 0;
    }
    state.counters["idle_links"] = idleTaken;
    state.counters["fill_s"] = filled;
    state.counters["matches_made"] = made;
    state.counters["matches_started"] = started;
    state.counters["matches_tried"] = tries;
    state.counters["newcomer_in"] = newcomer;
    const std::string log = server.ReadLog();
    state.counters["no_slot_logged"] = VorlTestCountLines(log, {"no slot for a seat"});
}
BENCHMARK(BM_MatchesOnLinksTwoToAnAddress)->Arg(40)->Arg(4096)->Iterations(1)->Unit(benchmark::kMillisecond);

// A server of slots (the first argument) filled by accounts (the second, so
// many to an address: the third) that pair up in quick matches, never join
// and ask again at once when told, for 45 s; meanwhile newcomers (the
// fourth) log in, spread over the time, and two players logged in before
// make five matches by challenge.
void BM_UnjoinedMatchesCrowd(benchmark::State& state)
{
    const int slots = (int)state.range(0), crowdSize = (int)state.range(1), perAddress = (int)state.range(2);
    const int newcomers = (int)state.range(3), honestMatches = 5;
    const double seconds = 45.0;
    MoreDescriptors();
    VorlTestServer server(Folder("-unjoined"));
    std::vector<std::string> options = LOGINS;
    for (const char* o : {"--no-computer", "--max-connections", ""}) options.push_back(o);
    options.back() = std::to_string(slots);
    Links players;
    if (!StartWithPlayers(state, server, options, crowdSize + newcomers + 2,
                          {crowdSize + newcomers, crowdSize + newcomers + 1}, players))
        return;
    const int port = server.GetLobbyPort();
    VorlTestClient* x = players[0].get();
    VorlTestClient* y = players[1].get();
    Links crowd;
    for (int i = 0; i < crowdSize; ++i)
        if (auto c = Enter(port, Address(11, i, perAddress), i)) crowd.push_back(std::move(c));
    if ((int)crowd.size() < crowdSize) {
        state.SkipWithError("the crowd did not log in");
        return;
    }
    int in = 0, honestStarted = 0;
    long asks = 0, told = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpu0 = CpuSeconds(server.GetPid());
        const double end = TestWait::Now() + seconds;
        std::atomic<bool> done(false);
        std::thread asking([&] {
            // Every account searches, and again as soon as it is told its
            // match is gone: one poll over the whole crowd, then only the
            // links with something to read.
            VorlTestClient::Bytes m;
            for (auto& c : crowd) asks += c->SendFindOpponent(0);
            std::vector<struct pollfd> ready(crowd.size());
            while (!done) {
                for (size_t i = 0; i < crowd.size(); ++i) ready[i] = {crowd[i]->GetDescriptor(), POLLIN, 0};
                if (poll(ready.data(), ready.size(), 5) <= 0) continue;
                for (size_t i = 0; i < crowd.size(); ++i) {
                    if (!ready[i].revents) continue;
                    VorlTestClient& c = *crowd[i];
                    c.Peek({45}, 0.0001);  // reads what came, waits no more
                    while (c.Expect(8, m, 0) || c.Expect(12, m, 0)) {
                    }
                    bool again = false;
                    while (c.Expect(45, m, 0)) {
                        ++told;
                        again = true;
                    }
                    if (again) asks += c.SendFindOpponent(0);
                }
            }
        });
        Links newcomersIn;
        for (int i = 0, k = 0; TestWait::Now() < end;) {
            const double at = TestWait::Now();
            if (i < newcomers && at >= end - seconds + seconds * i / newcomers) {
                if (auto c = Enter(port, "127.10.0." + std::to_string(i + 1), crowdSize + i)) {
                    ++in;
                    newcomersIn.push_back(std::move(c));
                }
                ++i;
            }
            if (k < honestMatches && at >= end - seconds + seconds * (k + 0.5) / honestMatches) {
                honestStarted += Challenge(*x, *y);
                ++k;
                VorlTestClient::Bytes m;
                while (x->Expect(45, m, 0) || y->Expect(45, m, 0)) {
                }
            }
            usleep(20000);
        }
        done = true;
        asking.join();
        cpu = CpuSeconds(server.GetPid()) - cpu0;
    }
    state.counters["slots"] = slots;
    state.counters["accounts"] = crowdSize;
    state.counters["newcomers_in"] = in;
    state.counters["newcomers"] = newcomers;
    state.counters["honest_started"] = honestStarted;
    state.counters["honest_tried"] = honestMatches;
    state.counters["crowd_asks"] = (double)asks;
    state.counters["crowd_told"] = (double)told;
    state.counters["server_cpu_s"] = cpu;
    const std::string log = server.ReadLog();
    state.counters["refusals_logged"] = VorlTestCountLines(log, {"refused from"});
    state.counters["called_off"] = VorlTestCountLines(log, {"abandoned"});
}
BENCHMARK(BM_UnjoinedMatchesCrowd)
    ->Args({40, 20, 10, 15})
    ->Args({4096, 2060, 100, 16})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

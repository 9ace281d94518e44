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
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "VorlServerText.h"
#include "VorlTestClient.h"
#include "VorlTestMatch.h"
#include "VorlTestServer.h"
#include "VorlWireText.h"

namespace {

typedef std::vector<std::unique_ptr<VorlTestClient>> Links;

const int SLOTS = 4096, NEWCOMERS = 20, MATCHES = 10;

std::string Name(int i)
{
    return "slot" + std::to_string(i);
}

// The address of the i-th of count links placed on addresses of 127.base.0.0/16, per to each.
std::string Address(int base, int i, int per)
{
    const int a = i / per + 1;
    return "127." + std::to_string(base) + "." + std::to_string(a / 250) + "." + std::to_string(a % 250 + 1);
}

double Median(std::vector<double> v)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Most(const std::vector<double>& v)
{
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

void BM_FullServer(benchmark::State& state)
{
    const int sessions = (int)state.range(0);
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    const std::string folder = "/tmp/vorl-slots-bench";
    mkdir(folder.c_str(), 0700);
    VorlTestClearFolder(folder);
    VorlTestServer server(folder);
    // Logging thousands in at once needs more password checks than the defaults allow.
    const std::vector<std::string> options = {"--no-computer", "--logins-per-minute", "1000", "--checks-per-minute",
                                              "100000", "--password-cost", "1"};
    if (!server.Start(options) || server.Stop() != 0) {
        state.SkipWithError("the server did not start");
        return;
    }
    // Every account there before, with the older verifier form (checked at once).
    const int accounts = sessions + NEWCOMERS + 2;
    const std::string second = "00112233445566778899aabbccddeeff";
    std::string sql = "BEGIN;";
    for (int i = 0; i < accounts; ++i) {
        const std::string digest = VorlWireText::Digest("pw-" + Name(i), "5a17");
        sql += "INSERT INTO accounts(name, email, salt, verifier_salt, verifier, created) VALUES('" + Name(i) +
               "', '" + Name(i) + "@example.org', '5a17', '" + second + "', '" +
               VorlServerText::MD5Hex(second + digest) + "', 0);";
    }
    VorlTestSql(server.GetDatabase(), sql + "COMMIT;");
    if (!server.Start(options)) {
        state.SkipWithError("the server did not start");
        return;
    }
    const int port = server.GetLobbyPort();
    auto enter = [&](const std::string& source, int account) {
        std::unique_ptr<VorlTestClient> c(new VorlTestClient());
        c->source = source;
        return c->Enter(port, Name(account), "pw-" + Name(account), false) ? std::move(c) : nullptr;
    };
    // Two players from quiet addresses, then the crowd of sessions.
    Links players;
    for (int i = 0; i < 2; ++i) players.push_back(enter("127.6.0." + std::to_string(i + 1), sessions + NEWCOMERS + i));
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

}  // namespace

BENCHMARK_MAIN();

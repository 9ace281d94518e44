#ifndef TARROW_BENCH_VORLSERVERBENCH_H
#define TARROW_BENCH_VORLSERVERBENCH_H

// What the benchmarks that run the whole local server share: its accounts
// made before it starts, links from addresses of their own, the server's CPU
// time. The server is the test harness's (VORL_SERVER_BINARY runs another
// build of it).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "VorlServerText.h"
#include "VorlTestClient.h"
#include "VorlTestServer.h"
#include "VorlWireText.h"

namespace VorlServerBench {

typedef std::vector<std::unique_ptr<VorlTestClient>> Links;

// Logging thousands in at once needs more password checks than the defaults allow.
const std::vector<std::string> LOGINS = {"--logins-per-minute", "1000", "--checks-per-minute", "100000",
                                         "--password-cost", "1"};

inline std::string Name(int i)
{
    return "slot" + std::to_string(i);
}

// The address of the i-th of count links placed on addresses of 127.base.0.0/16, per to each.
inline std::string Address(int base, int i, int per)
{
    const int a = i / per + 1;
    return "127." + std::to_string(base) + "." + std::to_string(a / 250) + "." + std::to_string(a % 250 + 1);
}

inline double Median(std::vector<double> v)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double Most(const std::vector<double>& v)
{
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

// A folder of this run's own for a server's database and log (two runs side by side do not meet).
inline std::string Folder(const std::string& name)
{
    const std::string folder = "/tmp/vorl-slots-bench" + name + "." + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    VorlTestClearFolder(folder);
    return folder;
}

// Raises the process's descriptor limit to its hard limit.
inline void MoreDescriptors()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Starts the server in folder with accounts Name(0) to Name(accounts - 1)
// there before (with the older verifier form, checked at once); false when it
// does not start.
inline bool StartWithAccounts(VorlTestServer& server, const std::vector<std::string>& options, int accounts)
{
    if (!server.Start(options) || server.Stop() != 0) return false;
    const std::string second = "00112233445566778899aabbccddeeff";
    std::string sql = "BEGIN;";
    for (int i = 0; i < accounts; ++i) {
        const std::string digest = VorlWireText::Digest("pw-" + Name(i), "5a17");
        sql += "INSERT INTO accounts(name, email, salt, verifier_salt, verifier, created) VALUES('" + Name(i) +
               "', '" + Name(i) + "@example.org', '5a17', '" + second + "', '" +
               VorlServerText::MD5Hex(second + digest) + "', 0);";
    }
    VorlTestSql(server.GetDatabase(), sql + "COMMIT;");
    return server.Start(options);
}

// A link from source logged in as account, or null.
inline std::unique_ptr<VorlTestClient> Enter(int port, const std::string& source, int account)
{
    std::unique_ptr<VorlTestClient> c(new VorlTestClient());
    c->source = source;
    return c->Enter(port, Name(account), "pw-" + Name(account), false) ? std::move(c) : nullptr;
}

// Starts the server with accounts (StartWithAccounts), then logs in the
// accounts of players, the i-th from 127.6.0.(i + 1), into in; false, the
// benchmark skipped with the reason, when either fails.
inline bool StartWithPlayers(benchmark::State& state, VorlTestServer& server, const std::vector<std::string>& options,
                             int accounts, const std::vector<int>& players, Links& in)
{
    if (!StartWithAccounts(server, options, accounts)) {
        state.SkipWithError("the server did not start");
        return false;
    }
    for (size_t i = 0; i < players.size(); ++i) {
        in.push_back(Enter(server.GetLobbyPort(), "127.6.0." + std::to_string(i + 1), players[i]));
        if (!in.back()) {
            state.SkipWithError("the players did not log in");
            return false;
        }
    }
    return true;
}

// The server's CPU time so far (user and system, all threads), in seconds.
inline double CpuSeconds(pid_t pid)
{
    const std::string stat = VorlTestReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    unsigned long user = 0, system = 0;
    // Fields 14 and 15 (utime, stime), counted from the state after the name.
    if (sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return -1;
    return (double)(user + system) / (double)sysconf(_SC_CLK_TCK);
}

}  // namespace VorlServerBench

#endif

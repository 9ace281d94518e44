// The local platform server against crowds of addresses (each crowd bounded
// in count and time, on loopback, every link from an address in
// 127.0.0.0/8): idle links that take the slots give way to players and quiet
// addresses, past any crowd of logged-in links, unfinished messages have a
// bound on the whole server and their memory goes back afterwards, and the
// loop's work follows the links that are active, not all that are open.
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "VorlServerFixture.h"
#include "VorlServerText.h"
#include "VorlTestMatch.h"
#include "VorlWireText.h"

// The sanitizers' allocators keep what is freed (AddressSanitizer in its
// quarantine, ThreadSanitizer in its own caches, beside the shadow it maps
// for the heap), and malloc_trim does not reach them: a server built with
// one cannot hand a burst's memory back as it does on the system allocator.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORL_TEST_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VORL_TEST_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {

typedef VorlTestClient::Bytes Bytes;
typedef std::vector<std::unique_ptr<VorlTestClient>> Crowd;

using VorlWireText::Seconds;

// A line of /proc/PID/FILE starting with key, its first number; -1 when none.
double ProcNumber(pid_t pid, const char* file, const std::string& key)
{
    std::istringstream text(VorlTestReadFile("/proc/" + std::to_string(pid) + "/" + file));
    std::string line;
    while (std::getline(text, line))
        if (line.compare(0, key.size(), key) == 0) {
            const size_t at = line.find_first_of("0123456789", key.size());
            return at == std::string::npos ? -1 : atof(line.c_str() + at);
        }
    return -1;
}

// CPU time of the process's main thread (the server's loop) in ms.
double LoopCpuMs(pid_t pid)
{
    const double ms = ProcNumber(pid, "sched", "se.sum_exec_runtime");
    if (ms >= 0) return ms;
    // Without scheduler figures: clock ticks of utime and stime.
    const std::string stat = VorlTestReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream rest(stat.substr(end + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15) ticks += atof(field.c_str());
    return ticks * 1000.0 / (double)sysconf(_SC_CLK_TCK);
}

// Lets the test hold thousands of links.
void RaiseDescriptorLimit()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Pins the main threads of the processes (their loops) to one core the test
// may use; a core that cannot be had leaves them where they are.
void PinLoops(const std::vector<pid_t>& pids)
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        for (pid_t pid : pids) sched_setaffinity(pid, sizeof one, &one);
        return;
    }
}

}  // namespace

class VorlServerCrowd : public VorlServerFixture {
protected:
    // Links from each of count addresses "prefix.1" on, tries per address; the
    // ones the server took (their hello answered) are kept.
    static Crowd Flock(int port, const std::string& prefix, int count, int tries)
    {
        Crowd kept;
        for (int a = 0; a < count; ++a)
            for (int i = 0; i < tries; ++i) {
                auto c = From(prefix + "." + std::to_string(a + 1));
                if (c->Connect(port) && c->Hello()) kept.push_back(std::move(c));
            }
        return kept;
    }
    // The player's search is matched with the computer, his game link joins
    // through his seat, and the match starts.
    static bool PlaysTheComputer(VorlTestClient& player, int mode)
    {
        VorlTestSide side;
        side.lobby = &player;
        side.game.source = player.source;
        return player.SendFindOpponent(mode) && side.AwaitGameServer(30.0) && side.Join() && side.AwaitStart();
    }
};

TEST_F(VorlServerCrowd, IdleCrowdsGiveWayToPlayersAndQuietAddresses)
{
    Start({"--max-connections", "40", "--max-links-per-address", "16", "--computer-wait", "0.3", "--think",
           "0.05-0.15", "--seed", "7"});
    auto resident = From("127.0.30.1");
    ASSERT_TRUE(resident->Enter(server->GetLobbyPort(), "resident", "pw-resident", true));

    // Twelve addresses try sixteen idle links each: far more than the slots.
    Crowd crowd = Flock(server->GetLobbyPort(), "127.0.31", 12, 16);
    EXPECT_TRUE(server->WaitForLog("refused from 127.0.31.")) << "the crowd met the limits";
    EXPECT_TRUE(server->WaitForLog("closed: slot given to a link from an address holding fewer"))
        << "the crowd filled the server";

    // A new player from an address of his own gets in, registers and plays.
    auto newcomer = From("127.0.32.1");
    ASSERT_TRUE(newcomer->Enter(server->GetLobbyPort(), "newcomer", "pw-newcomer", true));
    EXPECT_EQ(newcomer->CountPlayers(), 3);
    // The resident is still there, and his game link gets a slot: a match
    // against the computer starts.
    EXPECT_EQ(resident->CountPlayers(), 3);
    EXPECT_TRUE(PlaysTheComputer(*resident, 0));

    // Only links that had not logged in made room.
    const std::string log = server->ReadLog();
    std::istringstream lines(log);
    std::string line;
    int gaveWay = 0;
    while (std::getline(lines, line)) {
        if (line.find("slot given") == std::string::npos) continue;
        ++gaveWay;
        EXPECT_NE(line.find("127.0.31."), std::string::npos) << line;
        EXPECT_EQ(line.find(", player "), std::string::npos) << line;
    }
    EXPECT_GT(gaveWay, 0);
}

// Two addresses log in 256 players each and three more fill the rest of the
// slots with links that only said hello: a new player from a quiet address
// gets in, and a player logged in before gets a slot for his seat. The links
// that may give way are found however many that may not come first.
TEST_F(VorlServerCrowd, LinksThatMayGiveWayAreFoundPastAnyCrowdOfLoggedInOnes)
{
    RaiseDescriptorLimit();
    const int perAddress = 256;
    const std::vector<std::string> options = {"--max-connections", "600", "--max-links-per-address", "100000",
                                              "--logins-per-minute", "1000", "--checks-per-minute", "100000",
                                              "--password-cost", "1", "--computer-wait", "0.3",
                                              "--think", "0.05-0.15", "--seed", "7"};
    Start(options);
    ASSERT_EQ(server->Stop(), 0);
    // The crowd's accounts, stored with the older verifier form (checked at once).
    const std::string second = "00112233445566778899aabbccddeeff";
    std::string sql = "BEGIN;";
    for (int i = 0; i < 2 * perAddress; ++i) {
        const std::string name = "crowd" + std::to_string(i);
        const std::string digest = VorlWireText::Digest("pw-" + name, "5a17");
        sql += "INSERT INTO accounts(name, email, salt, verifier_salt, verifier, created) VALUES('" + name +
               "', '" + name + "@example.org', '5a17', '" + second + "', '" +
               VorlServerText::MD5Hex(second + digest) + "', 0);";
    }
    VorlTestSql(server->GetDatabase(), sql + "COMMIT;");
    Start(options);
    const int port = server->GetLobbyPort();
    auto resident = From("127.0.38.1");
    ASSERT_TRUE(resident->Enter(port, "resident", "pw-resident", true));
    Crowd players;
    for (int i = 0; i < 2 * perAddress; ++i) {
        players.push_back(From(i < perAddress ? "127.0.39.1" : "127.0.39.2"));
        const std::string name = "crowd" + std::to_string(i);
        ASSERT_TRUE(players.back()->Enter(port, name, "pw-" + name, false)) << name;
    }
    Crowd idle = Flock(port, "127.0.40", 3, 29);
    ASSERT_EQ(idle.size(), 87u) << "the server is full";

    auto newcomer = From("127.0.41.1");
    EXPECT_TRUE(newcomer->Enter(port, "newcomer", "pw-newcomer", true));
    EXPECT_TRUE(PlaysTheComputer(*resident, 1));

    // Two idle links gave way, one for the newcomer, one for the seat.
    const std::string log = server->ReadLog();
    EXPECT_EQ(VorlTestCountLines(log, {"slot given"}), 2) << log;
    EXPECT_EQ(VorlTestCountLines(log, {"lobby 127.0.40.", "slot given"}), 2) << log;
    EXPECT_EQ(VorlTestCountLines(log, {"slot given", ", player "}), 0) << log;
    EXPECT_EQ(players.back()->CountPlayers(), 2 * perAddress + 3);
}

TEST_F(VorlServerCrowd, UnfinishedMessagesHaveABoundAndTheirMemoryGoesBack)
{
    Start({"--no-computer", "--console", "--input-memory", "4194304"});
    auto keeper = From("127.0.33.1");
    ASSERT_TRUE(keeper->Enter(server->GetLobbyPort(), "keeper", "pw-keeper", true));
    const long before = VorlTestProcStatusKiB(server->GetPid(), "VmRSS");
    ASSERT_GT(before, 0);

    // 96 links from eight addresses each begin a message of 61,440 bytes and
    // send all but the last 1,440: 5.8 MB for a bound of 4 MiB. Between
    // them, links that stay (and hold memory after theirs).
    const Bytes head = {0xBF, 0x13, 0x82, 0xF0, 0x00};
    Bytes part(head);
    part.resize(head.size() + 60000, 0);
    Crowd holders, stayers;
    for (int i = 0; i < 96; ++i) {
        holders.push_back(From("127.0.34." + std::to_string(i % 8 + 1)));
        ASSERT_TRUE(holders.back()->Connect(server->GetLobbyPort())) << i;
        ASSERT_TRUE(holders.back()->Hello()) << i;
        ASSERT_TRUE(holders.back()->SendBytes(part)) << i;
        stayers.push_back(From("127.0.37." + std::to_string(i % 8 + 1)));
        ASSERT_TRUE(stayers.back()->Connect(server->GetLobbyPort())) << i;
        ASSERT_TRUE(stayers.back()->Hello()) << i;
    }
    // The largest holders are closed until the rest fit: at least 25.
    const std::string bound = "closed: unfinished messages over the server's bound";
    EXPECT_TRUE(server->WaitForLogCount(bound, 25)) << server->CountInLog(bound);
    // Meanwhile the keeper is served.
    EXPECT_EQ(keeper->CountPlayers(), 1);
    // What the server holds is within the bound.
    ASSERT_TRUE(server->Console("status"));
    ASSERT_TRUE(server->WaitForLog("bytes of unfinished messages"));
    const std::string log = server->ReadLog();
    const std::string status = log.substr(log.rfind("console:"));
    long held = -1;
    const size_t at = status.find("pending, ");
    ASSERT_NE(at, std::string::npos) << status;
    sscanf(status.c_str() + at + 9, "%ld", &held);
    EXPECT_GE(held, 0) << status;
    EXPECT_LE(held, 4194304) << status;

    // The rest go: the memory they held goes back to the system (not
    // measured under a sanitizer, whose allocator keeps it).
    holders.clear();
    EXPECT_TRUE(TestWait::Until(
        [&] { return VorlTestCountLines(server->ReadLog(), {"127.0.34.", " closed: "}) >= 96; },
        [] { usleep(20000); }, 30.0));
#if defined(VORL_TEST_SANITIZER_ALLOCATOR)
    printf("memory given back not measured: the sanitizer's allocator keeps what is freed\n");
#else
    long now = 0;
    const bool back = TestWait::Until(
        [&] {
            now = VorlTestProcStatusKiB(server->GetPid(), "VmRSS");
            return now <= before + 1024;
        },
        [] { usleep(50000); }, 30.0);
    EXPECT_TRUE(back) << before << " KiB before, " << now << " KiB after";
#endif
    EXPECT_EQ(keeper->CountPlayers(), 1);
}

TEST_F(VorlServerCrowd, TheLoopsWorkFollowsTheActiveLinksNotAllOpenOnes)
{
    RaiseDescriptorLimit();
    // Two servers alike, one to get the crowd. Their loops share one core and
    // their keep-alives are timed in turns, so that whatever else the machine
    // runs weighs on both alike: a wake-up on a core shared with busy
    // neighbours costs several times the CPU time of one on a quiet core.
    Start({"--no-computer"});
    VorlTestServer quiet(folder + "/alone");
    mkdir((folder + "/alone").c_str(), 0700);
    unlink(quiet.GetDatabase().c_str());
    ASSERT_TRUE(quiet.Start({"--no-computer"}));
    PinLoops({server->GetPid(), quiet.GetPid()});
    struct Side {
        pid_t pid;
        std::unique_ptr<VorlTestClient> active;
        double perSecond;   // the loop's housekeeping
        double cheapest;    // the cheapest batch of keep-alives
    } crowded{server->GetPid(), From("127.0.35.1"), 0, -1}, alone{quiet.GetPid(), From("127.0.35.2"), 0, -1};
    ASSERT_TRUE(crowded.active->Enter(server->GetLobbyPort(), "active", "pw-active", true));
    ASSERT_TRUE(alone.active->Enter(quiet.GetLobbyPort(), "active", "pw-active", true));
    ASSERT_GE(LoopCpuMs(crowded.pid), 0);
    // The loop's CPU time for a number of keep-alives answered one by one,
    // less its housekeeping over that time: it looks at every link ten times
    // a second, and costs more the longer a busy machine takes over them.
    auto pings = [](Side& side, int count) {
        side.active->passPings = true;
        const double cpu = LoopCpuMs(side.pid), start = Seconds();
        Bytes m;
        for (int i = 0; i < count; ++i) {
            if (!side.active->SendBytes(KEEP_ALIVE) || !side.active->Expect(44, m, 30.0)) {
                ADD_FAILURE() << "keep-alive " << i << " not answered";
                return -1.0;
            }
        }
        return std::max(0.0, LoopCpuMs(side.pid) - cpu - side.perSecond * (Seconds() - start));
    };
    // The housekeeping's CPU time a second without any message: the most of three looks.
    auto housekeeping = [](Side& side) {
        for (int i = 0; i < 3; ++i) {
            const double cpu = LoopCpuMs(side.pid), start = Seconds();
            usleep(300000);
            side.perSecond = std::max(side.perSecond, (LoopCpuMs(side.pid) - cpu) / (Seconds() - start));
        }
    };

    // 2,000 links more, from eight addresses, idle after their hello.
    Crowd idle = Flock(server->GetLobbyPort(), "127.0.36", 8, 250);
    ASSERT_EQ(idle.size(), 2000u);
    for (Side* side : {&crowded, &alone}) {
        housekeeping(*side);
        pings(*side, 200);  // warm
    }
    // 3,000 keep-alives to each: ten batches of 300 in turns, the cheapest
    // counted ten times (other work on the machine only ever adds to a batch).
    for (int batch = 0; batch < 10; ++batch)
        for (Side* side : {&crowded, &alone}) {
            const double ms = pings(*side, 300);
            ASSERT_GE(ms, 0);
            if (side->cheapest < 0 || ms < side->cheapest) side->cheapest = ms;
        }
    printf("3,000 keep-alives: %.1f ms alone, %.1f ms with 2,000 idle links\n", 10 * alone.cheapest,
           10 * crowded.cheapest);
    // The same keep-alives cost about the same: not a look at every link
    // for each (which costs many times as much at this number of links).
    EXPECT_LT(10 * crowded.cheapest, 3 * 10 * alone.cheapest + 20)
        << 10 * alone.cheapest << " ms alone, " << 10 * crowded.cheapest << " ms with 2,000 idle links";
    EXPECT_EQ(crowded.active->CountPlayers(), 1);
}

// vorl-load: load test of the local platform server on loopback. Logs in a
// number of sessions (registering them when needed), each from an address of
// its own in 127.1.0.0/16, then has each send a player query and a ping
// every second while a few links flood searches, and reports the reply
// latency and the server's memory. Bounded: at most 5000 sessions, 30000
// accounts, 20 flooding links and 600 seconds.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "core/TarrowString.h"
#include "net/VorlElement.h"
#include "net/VorlMessages.h"
#include "VorlWireText.h"

namespace {

const char* USAGE =
    "usage: vorl-load [--server PATH | --port N --server-pid PID] [--sessions N] [--seconds S]\n"
    "                 [--accounts N] [--flooders N] [--prefix NAME] [--folder DIR]\n"
    "  --server PATH     start this vorl-server on free loopback ports with a database in DIR\n"
    "                    (with the cheapest password cost, so that thousands register quickly)\n"
    "  --port N          or use a server already listening on 127.0.0.1:N (its pid for the memory figures)\n"
    "  --sessions N      concurrent logged-in sessions (default 1000, at most 5000)\n"
    "  --accounts N      accounts that exist before the run, made by logging in (and out) more players\n"
    "                    (default: the sessions; at most 30000)\n"
    "  --flooders N      further links sending searches back to back during the run (default 0, at most 20)\n"
    "  --seconds S       seconds of queries and pings after all are logged in (default 60, at most 600)\n"
    "  --prefix NAME     player names are NAME00000, NAME00001, ... (registered when missing; default load)\n"
    "  --folder DIR      database and log of a started server (default /tmp/vorl-load)\n";

typedef std::vector<uint8_t> Bytes;

using VorlWireText::S;
using VorlWireText::T;
using VorlWireText::Seconds;

enum State { CONNECTING, HELLO, SALT, EMAIL, REGISTER, LOGIN, RUNNING, FAILED };

struct Session {
    int fd = -1;
    State state = CONNECTING;
    std::string name;
    Bytes in, out;
    double next = 0;
    std::deque<std::pair<int, double>> waiting;  // message number, sent at
    bool flooder = false;
    bool extra = false;                          // only makes an account, then leaves
};

struct Figures {
    std::vector<double> latencies;
    long sent = 0, answered = 0, mismatched = 0;
    long floodSent = 0, floodAnswered = 0;
};

template <typename F> void Queue(Session& s, F&& encode)
{
    uint8_t b[2048];
    const int n = encode(b, (int)sizeof b);
    if (n > 0) s.out.insert(s.out.end(), b, b + n);
}

void SendHello(Session& s)
{
    Queue(s, [](uint8_t* b, int cap) {
        return VorlCodec::EncodeHello(b, cap, 1, 800, 480, T("N900"), T("4.1"), 1, 1, T("0.0.0.0"), T("0.0.0.0"), 25,
                                      T("standalone-id:60;full-version:0;standalone-version:1.16;opengl:1;user-agent:"),
                                      T("Ovi"), T("000000000000000"), 1, T("Linux (Maemo)"), 0, 3);
    });
}

void SendSaltRequest(Session& s)
{
    Queue(s, [&](uint8_t* b, int cap) { return VorlCodec::EncodeSaltRequest(b, cap, T(s.name)); });
}

// One whole message of the handshake or the run.
void Handle(Session& s, const uint8_t* m, int size, Figures& f, double now)
{
    const int number = VorlElement::ReadMessageTag(m, size);
    const std::string password = "pw-" + s.name;
    if (s.state == RUNNING) {
        if (number == 44) {
            int value = 0;
            VorlCodec::DecodePing(m, size, value);
            if (value >= 0) {
                s.out.insert(s.out.end(), m, m + size);
                return;
            }
        }
        if (number != 20 && number != 44) return;
        if (s.flooder) {
            f.floodAnswered += number == 20 && !s.waiting.empty();
            if (number == 20 && !s.waiting.empty()) s.waiting.pop_front();
            return;
        }
        if (s.waiting.empty() || s.waiting.front().first != number) {
            ++f.mismatched;
            return;
        }
        f.latencies.push_back(now - s.waiting.front().second);
        ++f.answered;
        s.waiting.pop_front();
        return;
    }
    CTarrowString a, b, c, d;
    int x = 0, y = 0;
    if (s.state == HELLO && number == 2) {
        VorlCodec::DecodeHelloReply(m, size, a, x, b, y);
        if (x < 0) {
            s.state = FAILED;
            return;
        }
        SendSaltRequest(s);
        s.state = SALT;
    } else if (s.state == SALT && number == 58) {
        VorlCodec::DecodeSaltReply(m, size, a, b);
        if (a.IsEmpty()) {
            Queue(s, [&](uint8_t* o, int cap) { return VorlCodec::EncodeEmailCheck(o, cap, T(s.name + "@load.example"), T("")); });
            s.state = EMAIL;
        } else {
            const std::string digest = VorlWireText::Digest(password, S(a));
            Queue(s, [&](uint8_t* o, int cap) { return VorlCodec::EncodeLogin(o, cap, T(s.name), T(digest), 1, T("")); });
            s.state = LOGIN;
        }
    } else if (s.state == EMAIL && number == 83) {
        VorlCodec::DecodeEmailCheckReply(m, size, x, a);
        if (x != 1) {
            s.state = FAILED;
            return;
        }
        const std::string digest = VorlWireText::Digest(password, S(a));
        Queue(s, [&](uint8_t* o, int cap) {
            return VorlCodec::EncodeRegister(o, cap, T(s.name), T(digest), T(s.name + "@load.example"), T(""), T(""), 0);
        });
        s.state = REGISTER;
    } else if (s.state == REGISTER && number == 4) {
        VorlCodec::DecodeRegisterReply(m, size, x, a);
        if (x <= 0) {
            s.state = FAILED;
            return;
        }
        SendSaltRequest(s);
        s.state = SALT;
    } else if (s.state == LOGIN && number == 6) {
        VorlCodec::DecodeLoginReply(m, size, x, a, b, c, y, d);
        s.state = x > 0 ? RUNNING : FAILED;
    }
}

bool Pump(std::vector<Session>& sessions, Figures& f, int timeoutMs)
{
    std::vector<struct pollfd> p;
    std::vector<int> index;
    for (size_t i = 0; i < sessions.size(); ++i) {
        Session& s = sessions[i];
        if (s.fd < 0) continue;
        short ev = POLLIN;
        if (!s.out.empty() || s.state == CONNECTING) ev |= POLLOUT;
        p.push_back({s.fd, ev, 0});
        index.push_back((int)i);
    }
    if (p.empty()) return false;
    if (poll(p.data(), p.size(), timeoutMs) <= 0) return true;
    const double now = Seconds();
    for (size_t k = 0; k < p.size(); ++k) {
        Session& s = sessions[(size_t)index[k]];
        if (!p[k].revents) continue;
        if (s.state == CONNECTING && (p[k].revents & (POLLOUT | POLLERR | POLLHUP))) {
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err) {
                s.state = FAILED;
                continue;
            }
            SendHello(s);
            s.state = HELLO;
        }
        if (p[k].revents & POLLIN) {
            uint8_t b[16384];
            const ssize_t n = read(s.fd, b, sizeof b);
            if (n <= 0) {
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    close(s.fd);
                    s.fd = -1;
                    s.state = FAILED;
                }
                continue;
            }
            s.in.insert(s.in.end(), b, b + n);
            size_t pos = 0;
            for (;;) {
                const int size = VorlElement::GetElementSize(s.in.data() + pos, (int)(s.in.size() - pos));
                if (size < 0 || (size_t)size > s.in.size() - pos) break;
                Handle(s, s.in.data() + pos, size, f, now);
                pos += (size_t)size;
            }
            s.in.erase(s.in.begin(), s.in.begin() + (long)pos);
        }
        if (!s.out.empty() && s.fd >= 0) {
            const ssize_t n = send(s.fd, s.out.data(), s.out.size(), MSG_NOSIGNAL);
            if (n > 0) s.out.erase(s.out.begin(), s.out.begin() + n);
        }
    }
    return true;
}

long ProcessKiB(pid_t pid, const char* key)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    char line[256];
    long v = -1;
    const size_t n = strlen(key);
    while (fgets(line, sizeof line, f))
        if (!strncmp(line, key, n)) v = atol(line + n + 1);
    fclose(f);
    return v;
}

double Percentile(const std::vector<double>& sorted, double q)
{
    if (sorted.empty()) return 0;
    const size_t i = std::min(sorted.size() - 1, (size_t)(q * (double)(sorted.size() - 1) + 0.5));
    return sorted[i];
}

pid_t StartServer(const std::string& path, const std::string& folder, int& port)
{
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        const std::string db = folder + "/load.db", log = folder + "/server.log";
        execl(path.c_str(), path.c_str(), "--lobby-port", "0", "--game-port", "0", "--db", db.c_str(), "--log",
              log.c_str(), "--no-computer", "--max-connections", "8192", "--password-cost", "1", (char*)nullptr);
        _exit(127);
    }
    close(out[1]);
    char line[128] = {};
    size_t got = 0;
    while (got < sizeof line - 1 && !strchr(line, '\n')) {
        const ssize_t n = read(out[0], line + got, sizeof line - 1 - got);
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(out[0]);
    int game = 0;
    if (sscanf(line, "lobby %d game %d", &port, &game) != 2) return -1;
    return pid;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string serverPath, prefix = "load", folder = "/tmp/vorl-load";
    int port = 0, sessionsWanted = 1000, accountsWanted = 0, flooders = 0;
    double seconds = 60;
    pid_t serverPid = -1;
    bool started = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--server") serverPath = v;
        else if (a == "--port") port = atoi(v.c_str());
        else if (a == "--server-pid") serverPid = atoi(v.c_str());
        else if (a == "--sessions") sessionsWanted = atoi(v.c_str());
        else if (a == "--seconds") seconds = atof(v.c_str());
        else if (a == "--accounts") accountsWanted = atoi(v.c_str());
        else if (a == "--flooders") flooders = atoi(v.c_str());
        else if (a == "--prefix") prefix = v;
        else if (a == "--folder") folder = v;
        else {
            fputs(USAGE, stderr);
            return 2;
        }
    }
    accountsWanted = std::max(accountsWanted, sessionsWanted);
    if ((argc % 2) == 0 || (serverPath.empty() && port <= 0) || sessionsWanted < 1 || sessionsWanted > 5000 ||
        accountsWanted > 30000 || flooders < 0 || flooders > 20 || seconds <= 0 || seconds > 600) {
        fputs(USAGE, stderr);
        return 2;
    }
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0) {
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    signal(SIGPIPE, SIG_IGN);
    if (!serverPath.empty()) {
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            fprintf(stderr, "vorl-load: cannot make %s\n", folder.c_str());
            return 1;
        }
        serverPid = StartServer(serverPath, folder, port);
        if (serverPid < 0) {
            fprintf(stderr, "vorl-load: the server did not start\n");
            return 1;
        }
        started = true;
    }

    // The sessions of the run, then the flooders, then the players who only
    // make the further accounts; each from an address of its own.
    std::vector<Session> sessions((size_t)(sessionsWanted + flooders + (accountsWanted - sessionsWanted)));
    for (size_t i = 0; i < sessions.size(); ++i) {
        sessions[i].flooder = (int)i >= sessionsWanted && (int)i < sessionsWanted + flooders;
        sessions[i].extra = (int)i >= sessionsWanted + flooders;
    }
    Figures f;
    const double t0 = Seconds();
    size_t opened = 0;
    int extrasDone = 0;
    // Log everyone in, at most 100 handshakes at a time; 300 s at most.
    for (;;) {
        int pending = 0, running = 0, failed = 0;
        for (Session& s : sessions) {
            if (s.extra && s.state == RUNNING && s.fd >= 0) {
                close(s.fd);
                s.fd = -1;
                ++extrasDone;
            }
            pending += s.fd >= 0 && s.state != RUNNING && s.state != FAILED;
            running += s.state == RUNNING;
            failed += s.state == FAILED;
        }
        while (pending < 100 && opened < sessions.size()) {
            Session& s = sessions[opened];
            char name[32];
            snprintf(name, sizeof name, "%s%s%05d", prefix.c_str(), s.flooder ? "f" : "", (int)opened);
            s.name = name;
            s.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            struct sockaddr_in own = {}, a = {};
            own.sin_family = AF_INET;
            own.sin_addr.s_addr = htonl(0x7F010001u + (uint32_t)opened);  // 127.1.0.1 on: loopback only
            a.sin_family = AF_INET;
            a.sin_port = htons((uint16_t)port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const int on = 1;
            setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            if (bind(s.fd, (struct sockaddr*)&own, sizeof own) != 0 ||
                (connect(s.fd, (struct sockaddr*)&a, sizeof a) != 0 && errno != EINPROGRESS))
                s.state = FAILED;
            ++opened;
            ++pending;
        }
        if (running + failed == (int)sessions.size() || Seconds() - t0 > 300) break;
        Pump(sessions, f, 50);
    }
    int running = 0;
    for (const Session& s : sessions) running += s.state == RUNNING && !s.extra && !s.flooder;
    printf("accounts made or logged in beyond the sessions: %d of %d\n", extrasDone, accountsWanted - sessionsWanted);
    const double loginTime = Seconds() - t0;
    printf("sessions logged in: %d of %d in %.1f s\n", running, sessionsWanted, loginTime);
    const long rssIdle = serverPid > 0 ? ProcessKiB(serverPid, "VmRSS:") : -1;

    // The run: every session sends a query and a ping once a second, the
    // sessions spread over the second.
    const double start = Seconds();
    for (size_t i = 0; i < sessions.size(); ++i) sessions[i].next = start + (double)i / (double)sessionsWanted;
    long peakRss = rssIdle;
    double lastSample = start;
    while (Seconds() - start < seconds) {
        const double now = Seconds();
        static const char* floodSearches[] = {"a", "oad", "load1", "d0", "ad00", "o", "1"};
        for (Session& s : sessions) {
            if (s.flooder && s.state == RUNNING && s.fd >= 0 && s.waiting.empty()) {
                const char* search = floodSearches[f.floodSent % 7];
                Queue(s, [&](uint8_t* b, int cap) { return VorlCodec::EncodePlayerQuery(b, cap, 0, 0, 10, T(search), 0, 0); });
                s.waiting.push_back({20, now});
                ++f.floodSent;
                const ssize_t n = send(s.fd, s.out.data(), s.out.size(), MSG_NOSIGNAL);
                if (n > 0) s.out.erase(s.out.begin(), s.out.begin() + n);
                continue;
            }
            if (s.state != RUNNING || s.fd < 0 || now < s.next || s.flooder || s.extra) continue;
            s.next += 1.0;
            Queue(s, [](uint8_t* b, int cap) { return VorlCodec::EncodePlayerQuery(b, cap, 0, 0, 10, T(""), 0, 0); });
            Queue(s, [](uint8_t* b, int cap) { return VorlCodec::EncodePing(b, cap, -1); });
            s.waiting.push_back({20, now});
            s.waiting.push_back({44, now});
            f.sent += 2;
            const ssize_t n = send(s.fd, s.out.data(), s.out.size(), MSG_NOSIGNAL);
            if (n > 0) s.out.erase(s.out.begin(), s.out.begin() + n);
        }
        Pump(sessions, f, 1);
        if (serverPid > 0 && now - lastSample >= 1.0) {
            lastSample = now;
            peakRss = std::max(peakRss, ProcessKiB(serverPid, "VmRSS:"));
        }
    }
    // Drain: replies still on their way, 5 s at most.
    const double drain = Seconds();
    while (f.answered < f.sent && Seconds() - drain < 5.0) Pump(sessions, f, 10);
    const double ran = drain - start;
    const long hwm = serverPid > 0 ? ProcessKiB(serverPid, "VmHWM:") : -1;

    std::sort(f.latencies.begin(), f.latencies.end());
    int alive = 0;
    int floodersAlive = 0;
    for (const Session& s : sessions) {
        alive += s.state == RUNNING && s.fd >= 0 && !s.flooder && !s.extra;
        floodersAlive += s.flooder && s.state == RUNNING && s.fd >= 0;
    }
    printf("run: %.1f s, %ld requests (%.0f per second), %ld answered, %ld dropped, %ld out of order, %d sessions still up\n",
           ran, f.sent, f.sent / ran, f.answered, f.sent - f.answered, f.mismatched, alive);
    printf("reply latency: median %.3f ms, p99 %.3f ms, max %.3f ms\n", Percentile(f.latencies, 0.5) * 1e3,
           Percentile(f.latencies, 0.99) * 1e3, f.latencies.empty() ? 0.0 : f.latencies.back() * 1e3);
    if (flooders > 0)
        printf("flooding links: %ld searches answered (%.0f per second), %d of %d links still up\n", f.floodAnswered,
               f.floodAnswered / ran, floodersAlive, flooders);
    if (serverPid > 0)
        printf("server memory: %ld KiB resident when all were logged in, %ld KiB at most during the run, %ld KiB peak (VmHWM)\n",
               rssIdle, peakRss, hwm);
    for (Session& s : sessions)
        if (s.fd >= 0) close(s.fd);
    if (started) {
        kill(serverPid, SIGTERM);
        int status = 0;
        waitpid(serverPid, &status, 0);
    }
    const bool ok = running == sessionsWanted && f.answered == f.sent && f.mismatched == 0;
    return ok ? 0 : 1;
}

// vorl-load: load test of the local platform server on loopback. Logs in a
// number of sessions (registering them when needed), each from an address of
// its own in 127.1.0.0/16, then has each send a player query and a ping
// every second while a few links flood searches, crowds of addresses send
// wrong passwords (a minute's at once, or one after the other) or make
// accounts (at their limit, once each, or every so many seconds), honest
// players log in and new players register now and then; reports the reply
// latencies (and, every 10 s, the pings' and what the crowds were answered),
// the honest logins' and registrations' times, what the crowds got, and the
// server's memory and CPU time. Bounded: at most 5000 sessions, 30000
// accounts, 20 flooding links, 20000 guessing, 30000 cycling, 3000 making and
// 200000 registering addresses, 1000 honest logins, 100 new players and 900
// seconds.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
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
    "usage: vorl-load [--server PATH [--server-arg ARG]... | --port N --server-pid PID] [--sessions N]\n"
    "                 [--seconds S] [--accounts N] [--flooders N] [--guessers N [--guesser-links N]\n"
    "                 [--guesses N]] [--cyclers N [--cycle-every S]] [--makers N [--makes N] [--make-period S]]\n"
    "                 [--registrants N [--registrant-links N]] [--honest N] [--newcomers N] [--prefix NAME]\n"
    "                 [--folder DIR]\n"
    "  --server PATH     start this vorl-server on free loopback ports with a database in DIR\n"
    "                    (with the cheapest password cost, so that thousands register quickly)\n"
    "  --server-arg ARG  one more argument for the started server (repeat for each)\n"
    "  --port N          or use a server already listening on 127.0.0.1:N (its pid for the memory figures)\n"
    "  --sessions N      concurrent logged-in sessions (default 1000, at most 5000)\n"
    "  --accounts N      accounts that exist before the run, made by logging in (and out) more players\n"
    "                    (default: the sessions; at most 30000)\n"
    "  --flooders N      further links sending searches back to back during the run (default 0, at most 20)\n"
    "  --guessers N      addresses (127.2.0.1 on, at most 20000) that send wrong-password logins for the\n"
    "                    first session's player during the run: --guesses each minute (default 120), all\n"
    "                    at once, spread over --guesser-links links per address (default 1), each\n"
    "                    address at its own moment of the minute\n"
    "  --cyclers N       addresses (127.32.0.1 on, at most 30000), one link each, that send a wrong-password\n"
    "                    login for the first session's player every --cycle-every seconds (default 3),\n"
    "                    each once the last one is answered\n"
    "  --makers N        addresses (127.3.0.1 on, at most 3000) that each make --makes accounts (default 20)\n"
    "                    every --make-period seconds (default 60), one after the other, during the run,\n"
    "                    each address at its own moment of the period; their names are new each run\n"
    "  --registrants N   addresses (127.16.0.1 on, at most 200000) that each ask once for an account (hello,\n"
    "                    e-mail check, registration) from the run's start, --registrant-links at a time\n"
    "                    (default 3000); an ask not answered within 30 s counts as unanswered\n"
    "  --honest N        honest logins spread over the run, each on a new link from an address of its\n"
    "                    own (127.4.0.1 on), as players beyond the sessions (needs --accounts >= sessions + N)\n"
    "  --newcomers N     registrations spread over the run, each from a new address (127.5.0.1 on), timed\n"
    "  --seconds S       seconds of queries and pings after all are logged in (default 60, at most 900)\n"
    "  --prefix NAME     player names are NAME00000, NAME00001, ... (registered when missing; default load)\n"
    "  --folder DIR      database and log of a started server (default /tmp/vorl-load)\n"
    "The server's CPU time (user and system, all threads, from /proc) is reported for the run.\n";

typedef std::vector<uint8_t> Bytes;

using VorlWireText::S;
using VorlWireText::T;
using VorlWireText::Seconds;

// IDLE has no link yet and CONNECTING waits for the kernel. HELLO to LOGIN each name the reply
// being waited for: message 2, 58, 83, 4 and 6. RUNNING also covers links that do not log in,
// whose messages go to HandleCrowd. DONE is the wanted end, after which Pump closes the link;
// FAILED is the other one.
enum State { IDLE, CONNECTING, HELLO, SALT, EMAIL, REGISTER, LOGIN, RUNNING, FAILED, DONE };

// The kind decides three things: how far Handle takes the handshake, who reads the replies once
// the link is RUNNING, and what the run loop in main sends and when.
enum Kind {
    SESSION,    // logged in: a query and a ping every second
    SEARCHER,   // logged in: searches back to back
    EXTRA,      // only makes its account (when missing), then leaves
    GUESSER,    // not logged in: wrong-password logins
    MAKER,      // not logged in: makes accounts at its address's limit
    HONEST,     // logs in once during the run, timed, then leaves
    CYCLER,     // not logged in: a wrong-password login whenever the last is answered
    REGISTRANT, // asks for one account, then leaves
    NEWCOMER    // asks for one account during the run, timed, then leaves
};

// What happened in one 10 s of the run.
struct Window {
    std::vector<double> pings;  // latencies
    long answers = 0;           // replies to the crowds' asks
    long rss = -1;              // the server's most resident KiB seen
};

// One link with its place in the protocol. main keeps them all in one vector, and a session's
// index there is also its key in epoll.
struct Session {
    int fd = -1;
    State state = IDLE;
    Kind kind = SESSION;
    uint32_t address = 0;                        // host order
    std::string name;
    // in keeps the start of a message that has not arrived whole; out keeps encoded bytes the
    // kernel has not taken yet.
    Bytes in, out;
    // When the link is due to act, on the clock of Seconds(): the next request for links that
    // repeat, the moment of opening for honest players and newcomers.
    double next = 0;
    // Requests in the order sent. A reply is matched with the front entry, and its latency is
    // counted from the time stored there.
    std::deque<std::pair<int, double>> waiting;  // message number, sent at
    // Open sets it for every link: the newcomers' times and the 30 s limit on registrants and
    // newcomers count from it too.
    double started = 0;                          // honest: when its link was opened
    int quota = 0;                               // maker: accounts still to make this minute
    int made = 0;                                // maker: accounts tried so far
    std::string making;                          // maker, registrant: the account on its way
    bool tallied = false;                        // registrant, newcomer: its outcome is counted
    bool asking = false;                         // cycler: its login waits for the answer
    int watchedFd = -1;                          // fd as the loop watches it, with these events
    unsigned watching = 0;
};

struct Figures {
    std::vector<double> queries, pings, honest;  // latencies
    // sent and answered cover the sessions' queries and pings only. Their difference is what the
    // report calls dropped, and the exit code depends on it.
    long sent = 0, answered = 0, mismatched = 0;
    long floodSent = 0, floodAnswered = 0;
    // A login reply of -2 counts as wrong, any other code as refused; the cyclers' figures below
    // follow the same rule.
    long guessesSent = 0, guessesWrong = 0, guessesRefused = 0;
    long makesTried = 0, makesMade = 0, makesRefused = 0;
    long cyclesSent = 0, cyclesWrong = 0, cyclesRefused = 0;
    // Four separate outcomes, so that their sum is the number of registrants that are finished.
    long registrantsMade = 0, registrantsRefused = 0, registrantsUnanswered = 0, registrantsClosed = 0;
    double registrantsEnd = 0;                   // when the last registrant was answered
    std::vector<double> newcomers;               // made: connect to reply
    long newcomersRefused = 0;
    std::vector<Window> windows;                 // by 10 s of the run
    double runStart = 0;
    // The window of the run at now (none before the run).
    Window* At(double now)
    {
        // runStart is 0 while everyone logs in, so replies of that phase fall in no window.
        if (runStart <= 0 || now < runStart) return nullptr;
        // 25 s into the run is index 2, the window from 20 to 30 s.
        const size_t i = (size_t)((now - runStart) / 10.0);
        // Fills any gap with empty windows. Growing may move the vector, so a returned pointer
        // holds only until the next call.
        if (windows.size() <= i) windows.resize(i + 1);
        return &windows[i];
    }
};

// Encodes one message onto the end of s.out. encode gets a 2048-byte buffer and returns the
// length; 0 or less adds nothing, and the caller is not told. Nothing is sent here: Push does
// that, called from the run loop or at the end of the link's turn in Pump.
template <typename F> void Queue(Session& s, F&& encode)
{
    uint8_t b[2048];
    const int n = encode(b, (int)sizeof b);
    if (n > 0) s.out.insert(s.out.end(), b, b + n);
}

// Every link introduces itself with the same client data, whatever its kind, so the sessions
// differ in their address and, later, their name.
void SendHello(Session& s)
{
    Queue(s, [](uint8_t* b, int cap) {
        return VorlCodec::EncodeHello(b, cap, 1, 800, 480, T("N900"), T("4.1"), 1, 1, T("0.0.0.0"), T("0.0.0.0"), 25,
                                      T("standalone-id:60;full-version:0;standalone-version:1.16;opengl:1;user-agent:"),
                                      T("Ovi"), T("000000000000000"), 1, T("Linux (Maemo)"), 0, 3);
    });
}

// The reply does two jobs: it brings the salt for the login, and an empty salt tells Handle that
// the account does not exist yet.
void SendSaltRequest(Session& s)
{
    Queue(s, [&](uint8_t* b, int cap) { return VorlCodec::EncodeSaltRequest(b, cap, T(s.name)); });
}

// Comes before every registration, because its reply brings the salt that SendRegister needs.
void SendEmailCheck(Session& s, const std::string& email)
{
    Queue(s, [&](uint8_t* o, int cap) { return VorlCodec::EncodeEmailCheck(o, cap, T(email), T("")); });
}

// Registers name with e-mail address email and the password "pw-" + name under the server's salt.
void SendRegister(Session& s, const std::string& name, const std::string& email, const CTarrowString& salt)
{
    // Handle builds its login password by the same "pw-" rule, so an account can be logged into
    // later, also by another run, knowing its name alone.
    const std::string digest = VorlWireText::Digest("pw-" + name, S(salt));
    Queue(s, [&](uint8_t* o, int cap) {
        return VorlCodec::EncodeRegister(o, cap, T(name), T(digest), T(email), T(""), T(""), 0);
    });
}

// A maker's next account, when its minute's quota allows one.
void MakeNext(Session& s, const std::string& tag)
{
    // making is also the busy mark: while it holds a name, a check or registration is under way,
    // so an address makes one account at a time.
    if (s.quota <= 0 || !s.making.empty()) return;
    // Taken when the attempt starts, so an account refused at its e-mail check uses up quota as
    // well.
    --s.quota;
    char name[32];
    snprintf(name, sizeof name, "m%s%03u_%03d", tag.c_str(), (s.address & 0xFFFF) % 1000, s.made++ % 1000);
    s.making = name;
    SendEmailCheck(s, s.making + "@make.example");
}

// A digest of a fixed password and salt, sent without asking for the real salt, so a guess is one
// message and one reply.
void SendWrongLogin(Session& s)
{
    const std::string digest = VorlWireText::Digest("wrong", "salt");
    Queue(s, [&](uint8_t* o, int cap) { return VorlCodec::EncodeLogin(o, cap, T(s.name), T(digest), 1, T("")); });
}

// A registrant's or newcomer's one account, asked for as its hello is answered.
void AskOnce(Session& s, const std::string& tag)
{
    char name[32];
    snprintf(name, sizeof name, "%c%s%06u", s.kind == NEWCOMER ? 'n' : 'r', tag.c_str(), s.address & 0xFFFFFF);
    s.making = name;
    SendEmailCheck(s, s.making + "@once.example");
}

// A registrant's or newcomer's reply: its e-mail check's or registration's.
bool HandleOnce(Session& s, int number, const uint8_t* m, int size, Figures& f, double now)
{
    CTarrowString a;
    // Counts as a refusal if the decoding leaves it as it is.
    int x = -100;
    if (number == 83) {
        VorlCodec::DecodeEmailCheckReply(m, size, x, a);
        if (x == 1) {
            // Not an outcome yet, so nothing is counted: the reply to the registration will be.
            SendRegister(s, s.making, s.making + "@once.example", a);
            return true;
        }
    } else if (number == 4) {
        VorlCodec::DecodeRegisterReply(m, size, x, a);
    } else {
        return false;
    }
    // Only marks the link. Pump closes it once it has gone through the bytes already read, and
    // Handle does nothing with further messages in this state.
    s.state = DONE;
    if (Window* w = f.At(now)) ++w->answers;
    if (s.kind == NEWCOMER) {
        if (x > 0) {
            f.newcomers.push_back(now - s.started);
        } else {
            ++f.newcomersRefused;
        }
        return true;
    }
    ++(x > 0 ? f.registrantsMade : f.registrantsRefused);
    // Stretches to the last answer, made or refused; the run loop does the same for links that
    // failed.
    f.registrantsEnd = std::max(f.registrantsEnd, now);
    return true;
}

// A run's message for the links that are not logged in; true when taken.
bool HandleCrowd(Session& s, int number, const uint8_t* m, int size, Figures& f, const std::string& tag, double now)
{
    CTarrowString a, b, c, d;
    int x = 0, y = 0;
    // These kinds have one ask with its own outcome, so all their replies are judged in one place.
    // Whatever this function does not take goes back to Handle, which is how the server's pings
    // still get their echo.
    if (s.kind == REGISTRANT || s.kind == NEWCOMER) return HandleOnce(s, number, m, size, f, now);
    if ((s.kind == GUESSER || s.kind == CYCLER) && number == 6) {
        // Neither -2 nor positive, so it counts as refused unless the reply says otherwise.
        x = -100;
        VorlCodec::DecodeLoginReply(m, size, x, a, b, c, y, d);
        if (Window* w = f.At(now)) ++w->answers;
        if (s.kind == CYCLER) {
            ++(x == -2 ? f.cyclesWrong : f.cyclesRefused);
            s.asking = false;  // the next when its time comes
            return true;
        }
        ++(x == -2 ? f.guessesWrong : f.guessesRefused);
        return true;
    }
    if (s.kind != MAKER) return false;
    if (number == 83) {
        VorlCodec::DecodeEmailCheckReply(m, size, x, a);
        if (x != 1) {
            // A refused check ends this account but not the round: the next attempt starts at
            // once, as long as quota is left.
            ++f.makesRefused;
            s.making.clear();
            MakeNext(s, tag);
            return true;
        }
        SendRegister(s, s.making, s.making + "@make.example", a);
        // Counted when the registration itself goes out, so a refusal at the e-mail check adds to
        // makesRefused but not to makesTried.
        ++f.makesTried;
        return true;
    }
    if (number == 4) {
        VorlCodec::DecodeRegisterReply(m, size, x, a);
        if (Window* w = f.At(now)) ++w->answers;
        ++(x > 0 ? f.makesMade : f.makesRefused);
        // Has to be cleared before MakeNext, which does nothing while a name is set.
        s.making.clear();
        MakeNext(s, tag);
        return true;
    }
    return false;
}

// One whole message of the handshake or the run.
void Handle(Session& s, const uint8_t* m, int size, Figures& f, double now, const std::string& tag)
{
    const int number = VorlElement::ReadMessageTag(m, size);
    const std::string password = "pw-" + s.name;
    // The crowds come first, because the code below matches replies against waiting, which their
    // links leave empty.
    if (s.state == RUNNING && HandleCrowd(s, number, m, size, f, tag, now)) return;
    if (s.state == RUNNING) {
        if (number == 44) {
            int value = 0;
            VorlCodec::DecodePing(m, size, value);
            // A value of 0 or more marks a ping from the server, which gets the same bytes back.
            // The sessions ping with -1, so a negative value is the reply to one of theirs.
            if (value >= 0) {
                s.out.insert(s.out.end(), m, m + size);
                return;
            }
        }
        // Other messages are passed over instead of being counted as out of order.
        if (number != 20 && number != 44) return;
        if (s.kind == SEARCHER) {
            // Adds 1 or 0. A searcher has at most one search waiting, and emptying the queue here
            // is what lets the run loop send the next.
            f.floodAnswered += number == 20 && !s.waiting.empty();
            if (number == 20 && !s.waiting.empty()) s.waiting.pop_front();
            return;
        }
        // On a mismatch the front entry stays. With a query (20) and a ping (44) waiting, a ping
        // reply that comes first is counted as out of order, and the query's reply after it is
        // still timed. One such reply is enough for a failing exit code.
        if (s.waiting.empty() || s.waiting.front().first != number) {
            ++f.mismatched;
            return;
        }
        (number == 20 ? f.queries : f.pings).push_back(now - s.waiting.front().second);
        if (number == 44)
            if (Window* w = f.At(now)) w->pings.push_back(now - s.waiting.front().second);
        ++f.answered;
        s.waiting.pop_front();
        return;
    }
    CTarrowString a, b, c, d;
    int x = 0, y = 0;
    if (s.state == HELLO && number == 2) {
        VorlCodec::DecodeHelloReply(m, size, a, x, b, y);
        // A negative code means that the server turned the link away.
        if (x < 0) {
            s.state = FAILED;
            return;
        }
        if (s.kind == GUESSER || s.kind == MAKER || s.kind == CYCLER) {
            s.state = RUNNING;  // not logged in
            return;
        }
        if (s.kind == REGISTRANT || s.kind == NEWCOMER) {
            // Set before anything is asked, because HandleCrowd sees messages only in this state.
            s.state = RUNNING;
            AskOnce(s, tag);
            return;
        }
        SendSaltRequest(s);
        s.state = SALT;
    } else if (s.state == SALT && number == 58) {
        VorlCodec::DecodeSaltReply(m, size, a, b);
        if (s.kind == EXTRA && !a.IsEmpty()) {
            s.state = DONE;  // its account is there already
        } else if (s.kind == HONEST && a.IsEmpty()) {
            // Honest players use accounts that the login phase was to make. A missing one is a
            // failure rather than a reason to register, so that the measured time holds a login
            // and nothing else.
            s.state = FAILED;
        } else if (a.IsEmpty()) {
            // The account is missing: check the e-mail address, register, then ask for the salt
            // again.
            SendEmailCheck(s, s.name + "@load.example");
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
        SendRegister(s, s.name, s.name + "@load.example", a);
        s.state = REGISTER;
    } else if (s.state == REGISTER && number == 4) {
        VorlCodec::DecodeRegisterReply(m, size, x, a);
        if (x <= 0) {
            s.state = FAILED;
            return;
        }
        // Goes back to the salt step, so that a fresh account and an old one continue by the same
        // path. An extra account ends there as DONE, since this time the salt is not empty.
        SendSaltRequest(s);
        s.state = SALT;
    } else if (s.state == LOGIN && number == 6) {
        VorlCodec::DecodeLoginReply(m, size, x, a, b, c, y, d);
        // Only a positive code is a login; a session or searcher now waits for the run loop.
        s.state = x > 0 ? RUNNING : FAILED;
        if (s.kind == HONEST && x > 0) {
            f.honest.push_back(now - s.started);
            s.state = DONE;
        }
        if (s.kind == EXTRA && x > 0) s.state = DONE;
    }
}

// Opens the session's link from its address (loopback only) to the port.
void Open(Session& s, int port, double now)
{
    // Non-blocking, so that thousands of links can be opened and served by one thread.
    s.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    s.state = CONNECTING;
    s.started = now;
    struct sockaddr_in own = {}, a = {};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(s.address);
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    // Sends small messages at once. Otherwise the kernel could hold a ping back to join it with
    // later data, and the wait would show up as server latency.
    setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if ((s.address >> 24) != 127 || bind(s.fd, (struct sockaddr*)&own, sizeof own) != 0 ||
        (connect(s.fd, (struct sockaddr*)&a, sizeof a) != 0 && errno != EINPROGRESS))
        s.state = FAILED;
}

// Leaves the state alone: whether the link ended well is for the caller to say. May be called
// again on a closed link.
void Close(Session& s)
{
    if (s.fd >= 0) close(s.fd);  // which also ends the loop's watch
    s.fd = -1;
    // Otherwise a new link that got the same descriptor number would look watched already, and
    // Pump would modify a watch that is gone instead of adding one.
    s.watchedFd = -1;
}

// Sends what waits on the link, as far as the kernel takes it.
void Push(Session& s)
{
    if (s.out.empty() || s.fd < 0) return;
    // May take only part of the bytes. The rest stays in out, and Pump then watches for room to
    // write. An error is not looked at here; the next read on the link shows it.
    const ssize_t n = send(s.fd, s.out.data(), s.out.size(), MSG_NOSIGNAL);
    if (n > 0) s.out.erase(s.out.begin(), s.out.begin() + n);
}

// Picks the nearest stored value and does not interpolate, so the input must be sorted. With 101
// values and q = 0.99 the index is (size_t)(99 + 0.5) = 99; with 10 values the median is index 5,
// the sixth. An empty list gives 0.
double Percentile(const std::vector<double>& sorted, double q)
{
    if (sorted.empty()) return 0;
    const size_t i = std::min(sorted.size() - 1, (size_t)(q * (double)(sorted.size() - 1) + 0.5));
    return sorted[i];
}

// The epoll descriptor that watches the links.
int watcher = -1;

// One turn of the event loop: brings the epoll watches up to date, waits up to timeoutMs, then
// connects, reads, handles and writes for each link that is ready. Returns false, without waiting,
// when no link is open.
bool Pump(std::vector<Session>& sessions, Figures& f, int timeoutMs, const std::string& tag)
{
    if (watcher < 0) watcher = epoll_create1(EPOLL_CLOEXEC);
    int open = 0;
    for (size_t i = 0; i < sessions.size(); ++i) {
        Session& s = sessions[i];
        if (s.fd < 0) continue;
        ++open;
        // Room to write is of interest only while a connect is pending or bytes wait. An idle
        // socket is nearly always writable, so asking for it all the time would end every wait at
        // once.
        const unsigned ev = EPOLLIN | (!s.out.empty() || s.state == CONNECTING ? (unsigned)EPOLLOUT : 0u);
        // Spares a system call for each link whose watch is still right, which counts with
        // thousands of links in every turn.
        if (s.watchedFd == s.fd && s.watching == ev) continue;
        struct epoll_event e = {};
        e.events = ev;
        // The index and not a pointer: main appends the crowds after the login phase, which may
        // move the vector while the older links are still being watched.
        e.data.u64 = i;
        epoll_ctl(watcher, s.watchedFd == s.fd ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, s.fd, &e);
        s.watchedFd = s.fd;
        s.watching = ev;
    }
    if (open == 0) return false;
    struct epoll_event events[1024];
    // Takes up to 1024 links a turn. The watches are level-triggered, so any others are reported
    // again next time.
    const int ready = epoll_wait(watcher, events, 1024, timeoutMs);
    if (ready <= 0) return true;
    // One time for the whole batch, so a reply handled late in it is not charged for the work on
    // those before it.
    const double now = Seconds();
    for (int k = 0; k < ready; ++k) {
        Session& s = sessions[(size_t)events[k].data.u64];
        const unsigned revents = events[k].events;
        if (s.fd < 0) continue;
        if (s.state == CONNECTING && (revents & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
            int err = 0;
            socklen_t len = sizeof err;
            // A non-blocking connect leaves its result here: 0 means connected, and the hello can
            // go out.
            getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err) {
                s.state = FAILED;
                continue;
            }
            SendHello(s);
            s.state = HELLO;
        }
        if (revents & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
            uint8_t b[16384];
            // One read a turn, so a busy link cannot hold up the others; what is left makes epoll
            // report the link again.
            const ssize_t n = read(s.fd, b, sizeof b);
            if (n <= 0) {
                // 0 means that the server closed the link. Of the errors, EAGAIN and EINTR only
                // mean "not now".
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    Close(s);
                    // A link whose work was finished keeps its good result when the server closes
                    // it.
                    if (s.state != DONE) s.state = FAILED;
                }
                continue;
            }
            s.in.insert(s.in.end(), b, b + n);
            size_t pos = 0;
            for (;;) {
                const int size = VorlElement::GetElementSize(s.in.data() + pos, (int)(s.in.size() - pos));
                // A negative size, or one beyond the bytes at hand, is taken as a message that has
                // not arrived whole. Its bytes stay in s.in for the next read.
                if (size < 0 || (size_t)size > s.in.size() - pos) break;
                // m points into s.in, so Handle may add to s.out but must not change s.in.
                Handle(s, s.in.data() + pos, size, f, now, tag);
                pos += (size_t)size;
            }
            // Once after the loop instead of after each message, so the remaining bytes are moved
            // only once.
            s.in.erase(s.in.begin(), s.in.begin() + (long)pos);
        }
        if (s.state == DONE) {
            // Anything still in out is dropped along with the link.
            Close(s);
            continue;
        }
        // Sends what Handle has just queued in the same turn, so the handshake does not wait for
        // another wake-up.
        Push(s);
    }
    return true;
}

// User and system CPU time of the process, all its threads, in seconds; -1 when unknown.
double ProcessCpu(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    char text[1024] = {};
    const size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    // The process name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are counted from the last one.
    const char* at = strrchr(text, ')');
    unsigned long utime = 0, stime = 0;
    // After the name: state and fields 4 to 13, then utime and stime.
    if (!at || sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
    // The kernel counts in clock ticks: at 100 a second, 250 ticks are 2.5 s.
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

// Sorts the caller's list in place, as Percentile needs it. The values are seconds and are printed
// as milliseconds.
void Report(const char* what, std::vector<double>& v)
{
    std::sort(v.begin(), v.end());
    printf("%s: %zu, median %.3f ms, p99 %.3f ms, max %.3f ms\n", what, v.size(), Percentile(v, 0.5) * 1e3,
           Percentile(v, 0.99) * 1e3, v.empty() ? 0.0 : v.back() * 1e3);
}

// key includes the colon, as in "VmRSS:". The number follows after white space, which atol skips,
// and it stops before the unit. -1 when the process or the key is not there.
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

// Runs the server as a child with its standard output on a pipe and waits for the line "lobby P
// game Q". port is set to P and the pid is returned; -1 when that line does not come.
pid_t StartServer(const std::string& path, const std::string& folder, const std::vector<std::string>& extra, int& port)
{
    int out[2];
    if (pipe(out) != 0) return -1;
    // Port 0 lets the kernel pick free ports, which is why the real ones have to be read from the
    // server's output.
    std::vector<std::string> args = {path, "--lobby-port", "0", "--game-port", "0", "--db", folder + "/load.db",
                                     "--log", folder + "/server.log", "--no-computer", "--max-connections", "8192",
                                     "--password-cost", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv failed. _exit skips the exit handlers and the stdio buffers
        // copied from the parent, which would otherwise be run and written twice.
        _exit(127);
    }
    // The parent must give up its write end: the read below sees the end of the pipe only when no
    // process holds that end, and would otherwise wait forever for a server that died early.
    close(out[1]);
    char line[128] = {};
    size_t got = 0;
    // One read may bring only part of the line. line starts as zeros and its last byte is left
    // alone, so strchr always finds an end.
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
    std::vector<std::string> serverArgs;
    int port = 0, sessionsWanted = 1000, accountsWanted = 0, flooders = 0;
    int guessers = 0, guesserLinks = 1, guesses = 120, makers = 0, makes = 20, honestWanted = 0;
    int cyclers = 0, registrants = 0, registrantLinks = 3000, newcomersWanted = 0;
    double seconds = 60, makePeriod = 60, cycleEvery = 3;
    pid_t serverPid = -1;
    bool started = false;
    // Options come in pairs of name and value. A last word without a partner is not looked at here
    // but makes argc even, which the check below turns into the usage text.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--server") serverPath = v;
        else if (a == "--server-arg") serverArgs.push_back(v);
        else if (a == "--port") port = atoi(v.c_str());
        else if (a == "--server-pid") serverPid = atoi(v.c_str());
        else if (a == "--sessions") sessionsWanted = atoi(v.c_str());
        else if (a == "--seconds") seconds = atof(v.c_str());
        else if (a == "--accounts") accountsWanted = atoi(v.c_str());
        else if (a == "--flooders") flooders = atoi(v.c_str());
        else if (a == "--guessers") guessers = atoi(v.c_str());
        else if (a == "--guesser-links") guesserLinks = atoi(v.c_str());
        else if (a == "--guesses") guesses = atoi(v.c_str());
        else if (a == "--makers") makers = atoi(v.c_str());
        else if (a == "--makes") makes = atoi(v.c_str());
        else if (a == "--make-period") makePeriod = atof(v.c_str());
        else if (a == "--cyclers") cyclers = atoi(v.c_str());
        else if (a == "--cycle-every") cycleEvery = atof(v.c_str());
        else if (a == "--registrants") registrants = atoi(v.c_str());
        else if (a == "--registrant-links") registrantLinks = atoi(v.c_str());
        else if (a == "--newcomers") newcomersWanted = atoi(v.c_str());
        else if (a == "--honest") honestWanted = atoi(v.c_str());
        else if (a == "--prefix") prefix = v;
        else if (a == "--folder") folder = v;
        else {
            fputs(USAGE, stderr);
            return 2;
        }
    }
    // The sessions' own accounts are part of the total.
    accountsWanted = std::max(accountsWanted, sessionsWanted);
    // Honest players borrow the accounts beyond the sessions. With the default 1000 sessions,
    // --honest 50 alone is refused, because 1000 < 1000 + 50; it needs --accounts 1050.
    if ((argc % 2) == 0 || (serverPath.empty() && port <= 0) || sessionsWanted < 1 || sessionsWanted > 5000 ||
        accountsWanted > 30000 || flooders < 0 || flooders > 20 || seconds <= 0 || seconds > 900 || guessers < 0 ||
        guessers > 20000 || guesserLinks < 1 || guesserLinks > 16 || guesses < 0 || guesses > 10000 || makers < 0 ||
        makers > 3000 || makes < 0 || makes > 1000 || makePeriod < 1 || makePeriod > 600 || honestWanted < 0 ||
        honestWanted > 1000 || accountsWanted < sessionsWanted + honestWanted || cyclers < 0 || cyclers > 30000 ||
        cycleEvery < 0.01 || cycleEvery > 600 || registrants < 0 || registrants > 200000 || registrantLinks < 1 ||
        registrantLinks > 20000 || newcomersWanted < 0 || newcomersWanted > 100) {
        fputs(USAGE, stderr);
        return 2;
    }
    struct rlimit rl;
    // Each link takes a descriptor, and the usual soft limit is too low for thousands. Raised
    // before the server is started, so that the child inherits it.
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0) {
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    // A signal that is ignored stays ignored across execv, so a started server begins this way
    // too.
    signal(SIGPIPE, SIG_IGN);
    if (!serverPath.empty()) {
        // A folder that exists already is used as it is.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            fprintf(stderr, "vorl-load: cannot make %s\n", folder.c_str());
            return 1;
        }
        serverPid = StartServer(serverPath, folder, serverArgs, port);
        if (serverPid < 0) {
            fprintf(stderr, "vorl-load: the server did not start\n");
            return 1;
        }
        started = true;
    }
    // Names of the accounts the makers make: new in each run.
    char tag[8];
    // Four hex digits from the time and the pid, shared by all makers, registrants and newcomers
    // of this run.
    snprintf(tag, sizeof tag, "%04x", (unsigned)(time(nullptr) ^ getpid()) & 0xFFFF);

    // The sessions of the run, then the searchers, then the players who only
    // make the further accounts (the first of them log in during the run as
    // the honest players); each from an address of its own.
    const int extras = accountsWanted - sessionsWanted;
    // The order is fixed: sessions, searchers, extras. The honest players' names and the run's
    // start times are found by index on that basis.
    std::vector<Session> sessions((size_t)(sessionsWanted + flooders + extras));
    for (size_t i = 0; i < sessions.size(); ++i) {
        Session& s = sessions[i];
        s.kind = (int)i < sessionsWanted ? SESSION : (int)i < sessionsWanted + flooders ? SEARCHER : EXTRA;
        s.address = 0x7F010001u + (uint32_t)i;  // 127.1.0.1 on
        char name[32];
        // The name follows from the index, so a later run with the same prefix and counts asks for
        // the same accounts: load00000 for the first session, loadf01000 for the first searcher
        // after 1000 sessions.
        snprintf(name, sizeof name, "%s%s%05d", prefix.c_str(), s.kind == SEARCHER ? "f" : "", (int)i);
        s.name = name;
    }
    Figures f;
    const double t0 = Seconds();
    size_t opened = 0;
    int extrasDone = 0;
    // Log everyone in, at most 100 handshakes at a time; 300 s at most.
    for (;;) {
        int pending = 0, running = 0, failed = 0;
        for (Session& s : sessions) {
            // Counted afresh each turn from the states; links not opened yet are IDLE and fall in
            // none of the three groups.
            pending += s.state != IDLE && s.state != RUNNING && s.state != FAILED && s.state != DONE;
            running += s.state == RUNNING || s.state == DONE;
            failed += s.state == FAILED;
        }
        while (pending < 100 && opened < sessions.size()) {
            Open(sessions[opened++], port, Seconds());
            ++pending;
        }
        // Failures count as settled, so one bad link does not hold the login phase until its time
        // runs out.
        if (running + failed == (int)sessions.size() || Seconds() - t0 > 300) break;
        Pump(sessions, f, 50, tag);
    }
    int running = 0;
    for (const Session& s : sessions) {
        running += s.state == RUNNING && s.kind == SESSION;
        extrasDone += s.kind == EXTRA && s.state == DONE;
    }
    printf("accounts made or there beyond the sessions: %d of %d\n", extrasDone, extras);
    const double loginTime = Seconds() - t0;
    printf("sessions logged in: %d of %d in %.1f s\n", running, sessionsWanted, loginTime);
    // The memory figure before any crowd joins, which the peak of the run can be compared with.
    const long rssIdle = serverPid > 0 ? ProcessKiB(serverPid, "VmRSS:") : -1;

    // The crowds and the honest players join the run's links.
    const size_t firstCrowd = sessions.size();
    // count sessions of the kind from addresses first on (step apart), named name (or
    // each its own extra's).
    auto join = [&](Kind kind, int count, uint32_t first, std::string name, uint32_t step) {
        // name is passed by value on purpose: the caller's sessions[0].name would move when
        // push_back makes the vector grow.
        for (int k = 0; k < count; ++k) {
            Session s;
            s.kind = kind;
            s.address = first + step * (uint32_t)k;
            // Honest player k logs in as extra k, whose account was made in the login phase; the
            // check of the options has made sure that there are enough extras.
            s.name = kind == HONEST ? sessions[(size_t)(sessionsWanted + flooders + k)].name : name;
            sessions.push_back(s);
        }
    };
    // The first session's player is guessed at.
    for (int a = 0; a < guessers; ++a) join(GUESSER, guesserLinks, 0x7F020001u + (uint32_t)a, sessions[0].name, 0);
    // The order of the joins matters below. Guessers, makers and cyclers lie between firstCrowd
    // and firstHonest and are opened from nextCrowd on; the makers' phase subtracts the guessers
    // before them; registrants come last, because nextRegistrant runs to the end of the vector.
    join(MAKER, makers, 0x7F030001u, "", 1);
    join(CYCLER, cyclers, 0x7F200001u, sessions[0].name, 1);
    const size_t firstHonest = sessions.size();
    join(HONEST, honestWanted, 0x7F040001u, "", 1);
    const size_t firstNewcomer = sessions.size();
    join(NEWCOMER, newcomersWanted, 0x7F050001u, "", 1);
    const size_t firstRegistrant = sessions.size();
    join(REGISTRANT, registrants, 0x7F100001u, "", 1);
    size_t nextRegistrant = firstRegistrant, nextCrowd = firstCrowd;

    // The run: every session sends a query and a ping once a second, the
    // sessions spread over the second; the crowds and honest players as
    // planned.
    const double start = Seconds();
    f.runStart = start;
    const double cpuStart = serverPid > 0 ? ProcessCpu(serverPid) : -1;
    // With 1000 sessions they start 1 ms apart, so their requests do not all arrive at the top of
    // each second.
    for (int i = 0; i < sessionsWanted; ++i) sessions[(size_t)i].next = start + (double)i / (double)sessionsWanted;
    // Guessers each at their own moment of the minute, makers and cyclers of their period.
    const size_t guessing = (size_t)guessers * (size_t)guesserLinks;
    for (size_t i = firstCrowd; i < firstHonest; ++i) {
        const Kind kind = sessions[i].kind;
        // Four guessing links start at 0, 15, 30 and 45 s; three makers with a period of 60 at 0,
        // 20 and 40 s. Cyclers are spread over a thousand steps of their interval, 3 ms apart for
        // the default 3 s.
        const double phase = kind == CYCLER    ? cycleEvery * (double)(i % 1000) / 1000
                             : kind == GUESSER ? 60.0 * (double)(i - firstCrowd) / (double)guessing
                             : kind == MAKER   ? makePeriod * (double)(i - firstCrowd - guessing) / makers
                                               : 0;
        sessions[i].next = start + phase;
    }
    // Each player gets the middle of an equal share of the run: three in 60 s come at 10, 30 and
    // 50 s, so none falls on the very start or end.
    for (int k = 0; k < honestWanted; ++k)
        sessions[firstHonest + (size_t)k].next = start + (k + 0.5) * seconds / honestWanted;
    for (int k = 0; k < newcomersWanted; ++k)
        sessions[firstNewcomer + (size_t)k].next = start + (k + 0.5) * seconds / newcomersWanted;
    long peakRss = rssIdle;
    double lastSample = start;
    while (Seconds() - start < seconds) {
        const double now = Seconds();
        static const char* floodSearches[] = {"a", "oad", "load1", "d0", "ad00", "o", "1"};
        // Counted afresh in every turn, to hold the registrants to their limit of links further
        // down.
        int registering = 0;
        for (Session& s : sessions) {
            if ((s.kind == HONEST || s.kind == NEWCOMER) && s.state == IDLE && now >= s.next) {
                // Opened only when due, because started is set there and the measured time has to
                // include the connect.
                Open(s, port, now);
                continue;
            }
            if (s.kind == REGISTRANT || s.kind == NEWCOMER) {
                // Answered, closed on, or waiting too long: counted once.
                if (s.state != IDLE && s.state != DONE && s.fd >= 0 && now - s.started > 30.0) {
                    // tallied keeps the test just below from counting this link a second time as
                    // closed on.
                    Close(s);
                    s.state = FAILED;
                    ++(s.kind == REGISTRANT ? f.registrantsUnanswered : f.newcomersRefused);
                    s.tallied = true;
                }
                // Reached by links that Pump or Handle gave up on, such as one the server closed
                // before answering.
                if (s.state == FAILED && !s.tallied) {
                    Close(s);
                    s.tallied = true;
                    ++(s.kind == REGISTRANT ? f.registrantsClosed : f.newcomersRefused);
                    if (s.kind == REGISTRANT) f.registrantsEnd = std::max(f.registrantsEnd, now);
                }
                registering += s.kind == REGISTRANT && s.state != IDLE && s.state != DONE && s.state != FAILED;
                continue;
            }
            if (s.fd < 0 || s.state != RUNNING) continue;
            // Back to back means one search in flight: the next goes out as soon as Handle has
            // emptied waiting.
            if (s.kind == SEARCHER && s.waiting.empty()) {
                const char* search = floodSearches[f.floodSent % 7];
                Queue(s, [&](uint8_t* b, int cap) { return VorlCodec::EncodePlayerQuery(b, cap, 0, 0, 10, T(search), 0, 0); });
                s.waiting.push_back({20, now});
                ++f.floodSent;
                Push(s);
                continue;
            }
            if (s.kind == CYCLER) {
                if (s.asking || now < s.next) continue;
                // A cycler that was held up does not make up for lost turns. With a login due at
                // 10 s, an interval of 3 and the answer only at 15 s, next becomes max(15, 13) =
                // 15: one more at once, and the interval counts from there.
                s.next = std::max(now, s.next + cycleEvery);
                s.asking = true;
                SendWrongLogin(s);
                ++f.cyclesSent;
                Push(s);
                continue;
            }
            if (now < s.next) continue;
            if (s.kind == GUESSER) {
                // A minute's wrong passwords at once, shared by the address's links.
                s.next += 60.0;
                const std::string digest = VorlWireText::Digest("wrong", "salt");
                // Rounded up, so each link sends whole logins: 120 guesses over 16 links are 8
                // each, 128 for the address.
                for (int g = 0; g < (guesses + guesserLinks - 1) / guesserLinks; ++g) {
                    Queue(s, [&](uint8_t* o, int cap) { return VorlCodec::EncodeLogin(o, cap, T(s.name), T(digest), 1, T("")); });
                    ++f.guessesSent;
                }
                Push(s);
            } else if (s.kind == MAKER) {
                s.next += makePeriod;
                // Set, not added: what was left of the last period is dropped. If an account is
                // still on its way, MakeNext does nothing here, and that account's reply starts
                // the next one from the new quota.
                s.quota = makes;
                MakeNext(s, tag);
                Push(s);
            } else if (s.kind == SESSION) {
                // Follows the schedule and not the replies, so a slow server still gets a request
                // pair every second and its backlog shows up as latency.
                s.next += 1.0;
                Queue(s, [](uint8_t* b, int cap) { return VorlCodec::EncodePlayerQuery(b, cap, 0, 0, 10, T(""), 0, 0); });
                Queue(s, [](uint8_t* b, int cap) { return VorlCodec::EncodePing(b, cap, -1); });
                // In the order queued above, as Handle expects the replies in the order of the
                // requests.
                s.waiting.push_back({20, now});
                s.waiting.push_back({44, now});
                f.sent += 2;
                Push(s);
            }
        }
        // The crowds' links open from the run's start, two hundred a turn; registrants in
        // their order, so many at a time (a hundred new ones a turn).
        for (int n = 0; n < 200 && nextCrowd < firstHonest; ++n) Open(sessions[nextCrowd++], port, now);
        for (int n = 0; n < 100 && registering < registrantLinks && nextRegistrant < sessions.size(); ++n) {
            Open(sessions[nextRegistrant++], port, now);
            // Keeps the limit right within this turn, as the count above was taken before these
            // were opened.
            ++registering;
        }
        // Waits 1 ms at most, so that the loop gets back in time for requests that fall due.
        Pump(sessions, f, 1, tag);
        // Once a second is enough, and keeps the reading of /proc out of most turns.
        if (serverPid > 0 && now - lastSample >= 1.0) {
            lastSample = now;
            const long rss = ProcessKiB(serverPid, "VmRSS:");
            // The highest of the samples, so a short peak between two of them is missed; VmHWM,
            // read later, is the kernel's own peak over the life of the process.
            peakRss = std::max(peakRss, rss);
            if (Window* w = f.At(now)) w->rss = std::max(w->rss, rss);
        }
    }
    // Read before the drain, so that the CPU time covers the same stretch as ran, which ends where
    // the drain begins.
    const double cpuEnd = serverPid > 0 ? ProcessCpu(serverPid) : -1;
    // Drain: replies still on their way, 5 s at most.
    const double drain = Seconds();
    while (f.answered < f.sent && Seconds() - drain < 5.0) Pump(sessions, f, 10, tag);
    const double ran = drain - start;
    const long hwm = serverPid > 0 ? ProcessKiB(serverPid, "VmHWM:") : -1;

    int alive = 0, floodersAlive = 0, honestDone = 0;
    for (const Session& s : sessions) {
        alive += s.state == RUNNING && s.fd >= 0 && s.kind == SESSION;
        floodersAlive += s.kind == SEARCHER && s.state == RUNNING && s.fd >= 0;
        honestDone += s.kind == HONEST && s.state == DONE;
    }
    // A combined copy, because Report later sorts and prints the two lists separately.
    std::vector<double> all(f.queries);
    all.insert(all.end(), f.pings.begin(), f.pings.end());
    std::sort(all.begin(), all.end());
    printf("run: %.1f s, %ld requests (%.0f per second), %ld answered, %ld dropped, %ld out of order, %d sessions still up\n",
           ran, f.sent, f.sent / ran, f.answered, f.sent - f.answered, f.mismatched, alive);
    printf("reply latency: median %.3f ms, p99 %.3f ms, max %.3f ms\n", Percentile(all, 0.5) * 1e3,
           Percentile(all, 0.99) * 1e3, all.empty() ? 0.0 : all.back() * 1e3);
    Report("player queries", f.queries);
    Report("pings", f.pings);
    if (flooders > 0)
        printf("flooding links: %ld searches answered (%.0f per second), %d of %d links still up\n", f.floodAnswered,
               f.floodAnswered / ran, floodersAlive, flooders);
    if (guessers > 0)
        printf("wrong-password logins from %d addresses: %ld sent, %ld answered as wrong, %ld refused\n", guessers,
               f.guessesSent, f.guessesWrong, f.guessesRefused);
    if (makers > 0)
        printf("accounts made by %d addresses: %ld of %ld registrations (%.0f a minute), %ld refused\n", makers,
               f.makesMade, f.makesTried, f.makesMade * 60.0 / ran, f.makesRefused);
    if (honestWanted > 0) {
        printf("honest logins: %d of %d done\n", honestDone, honestWanted);
        Report("honest login time (connect to login reply)", f.honest);
    }
    if (cyclers > 0)
        printf("cycling wrong-password logins from %d addresses: %ld sent, %ld answered as wrong, %ld refused\n",
               cyclers, f.cyclesSent, f.cyclesWrong, f.cyclesRefused);
    if (registrants > 0) {
        // Registrants still waiting, or not yet opened when the run ended, are in none of the four
        // counts, so this can be less than the number asked for.
        const long finished = f.registrantsMade + f.registrantsRefused + f.registrantsUnanswered + f.registrantsClosed;
        // -1 for the last time means that none was answered or closed on.
        printf("registrants: %ld of %d finished, the last %.1f s into the run; %ld made, %ld refused, %ld unanswered"
               " within 30 s, %ld closed on\n",
               finished, registrants, f.registrantsEnd > 0 ? f.registrantsEnd - start : -1.0, f.registrantsMade,
               f.registrantsRefused, f.registrantsUnanswered, f.registrantsClosed);
    }
    if (newcomersWanted > 0) {
        printf("new players registering: %zu of %d made, %ld refused or unanswered\n", f.newcomers.size(),
               newcomersWanted, f.newcomersRefused);
        Report("new player's registration time (connect to reply)", f.newcomers);
    }
    printf("every 10 s: seconds, pings, ping median ms, p99 ms, max ms, crowd answers, server KiB resident\n");
    // Replies from the drain are filed by time as well, so the list may hold one window past the
    // end of the run. A window without a memory sample shows -1.
    for (size_t i = 0; i < f.windows.size(); ++i) {
        Window& w = f.windows[i];
        std::sort(w.pings.begin(), w.pings.end());
        printf("  %4zu-%-4zu %6zu %8.3f %8.3f %8.3f %8ld %8ld\n", i * 10, i * 10 + 10, w.pings.size(),
               Percentile(w.pings, 0.5) * 1e3, Percentile(w.pings, 0.99) * 1e3,
               w.pings.empty() ? 0.0 : w.pings.back() * 1e3, w.answers, w.rss);
    }
    if (serverPid > 0) {
        printf("server memory: %ld KiB resident when all were logged in, %ld KiB at most during the run, %ld KiB peak (VmHWM)\n",
               rssIdle, peakRss, hwm);
        // Both readings must have worked. As an example, 6 s of CPU time in a run of 60 s with
        // 1000 sessions is 10 % of a core and 100 us per session and second.
        if (cpuStart >= 0 && cpuEnd >= 0)
            printf("server CPU during the run: %.2f s in %.1f s (%.1f %% of a core), %.1f us per session and second\n",
                   cpuEnd - cpuStart, ran, 100.0 * (cpuEnd - cpuStart) / ran,
                   1e6 * (cpuEnd - cpuStart) / ran / sessionsWanted);
    }
    for (Session& s : sessions) Close(s);
    // A server given by --port belongs to someone else and is left running.
    if (started) {
        kill(serverPid, SIGTERM);
        int status = 0;
        // Waits until the server has ended, so nothing of it is left running when this tool
        // returns.
        waitpid(serverPid, &status, 0);
    }
    // Judges the sessions and the honest players only; what the crowds and newcomers got is
    // printed but does not change the result. running is the count from the end of the login
    // phase.
    const bool ok = running == sessionsWanted && f.answered == f.sent && f.mismatched == 0 && honestDone == honestWanted;
    return ok ? 0 : 1;
}

/*
 * Runs an epoll loop that serves lobby and game links of the Vorl protocol. Bytes go from a
 * readable socket into the link's input buffer, are framed into messages there, and are handed to
 * a script or to the lobby or game handlers; replies collect in an output buffer and leave as the
 * socket takes them. Closing has two steps: a link is first marked dead and listed, then destroyed
 * at the end of the loop's pass, so references stay valid in between. Start must succeed before
 * Run. Time-outs, budgets and memory bounds are enforced by a housekeeping step about ten times a
 * second.
 */
#include "VorlServer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <linux/sockios.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "net/VorlElement.h"
#include "VorlServerScript.h"
#include "VorlServerText.h"

namespace {

const size_t MAX_LOBBY_MESSAGE = 64 * 1024;  // far above any client request
const size_t MAX_GAME_MESSAGE = 4 * 1024;    // game data is at most 2048 bytes
const size_t READ_CHUNK = 16 * 1024;
const size_t KEPT_CAPACITY = 4 * 1024;       // an idle link's buffers give back more than this
const double BUDGET_MAX = 200;               // messages read at once
// Added at each housekeeping: a step of 0.1 s gives a link about 40 messages, up to BUDGET_MAX.
const double BUDGET_RATE = 400;              // messages per second sustained
// Also the longest the loop sleeps, since Run waits no later than the next housekeeping.
const double HOUSEKEEPING = 0.1;             // seconds
const double HELLO_TIMEOUT = 30.0;
const double PROBE_AFTER = 45.0;             // at most; a third of the idle time-out when shorter
const double FLUSH_TIMEOUT = 5.0;
const int MAX_BAD_MESSAGES = 16;
const double FLOOD_TIMEOUT = 3.0;            // seconds a link may stay above its budget

// How long refusals of one kind from one address are counted instead of logged one by one.
const double REFUSAL_MINUTE = 60.0;

const int MIN_SHARE = 4;                     // links an address may hold however full the server is
const int QUEUED_PER_ADDRESS = 4;            // password checks an address may have waiting
const size_t TRIM_AFTER = 1 << 20;           // bytes held (buffers and links) that make a burst
const size_t LINK_WEIGHT = 2048;             // what an open link holds besides its buffers, about
const int MAX_EVENTS = 256;
const double CHALLENGE_TIME = 90.0;          // seconds a challenge waits for its answer at most
const size_t NOTICE_ROOM = 4096;             // unread bytes of a link past which others' notices wait

// What a descriptor of the loop is: the kind in the high half of its tag.
enum LoopKind : uint32_t { LOOP_LINK = 0, LOOP_LOBBY, LOOP_GAME, LOOP_STOP, LOOP_CONSOLE, LOOP_HASHER, LOOP_WATCHED };

// Packs kind and value into the 64 bits epoll hands back: Tag(LOOP_GAME, 0) is 0x200000000. For a
// link the value is its connection id, not its descriptor, so an event of a link killed earlier in
// the same batch finds nothing, even though descriptor numbers are reused.
uint64_t Tag(LoopKind kind, uint32_t value)
{
    return ((uint64_t)kind << 32) | value;
}

void SetNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Takes the address in network byte order, as s_addr holds it; the result stays "?" if the
// conversion fails.
std::string AddressText(uint32_t address)
{
    char host[INET_ADDRSTRLEN] = "?";
    struct in_addr a;
    a.s_addr = address;
    inet_ntop(AF_INET, &a, host, sizeof host);
    return host;
}

// Frees a buffer's storage once it is empty and large.
void Release(std::vector<uint8_t>& b)
{
    // Swapping with an empty temporary frees the storage at once; clear() would keep the capacity.
    if (b.empty() && b.capacity() > KEPT_CAPACITY) std::vector<uint8_t>().swap(b);
}

}  // namespace

CVorlServer::CVorlServer(const CVorlServerOptions& o) : options(o)
{
    // Seeded, the think times and the moves repeat, each from a generator of its own.
    if (o.computerSeed) {
        std::seed_seq thinking = {o.computerSeed, 1u}, moving = {o.computerSeed, 2u}, waiting = {o.computerSeed, 3u};
        random.seed(thinking);
        seededMoves.seed(moving);
        spreading.seed(waiting);
        return;
    }
    // Without a given seed the words come from the system's random source. If that fails they stay
    // zero but for the first, which takes the clock, so runs still differ from second to second.
    uint32_t words[8] = {};
    if (!VorlServerText::RandomBytes(words, sizeof words)) words[0] = (uint32_t)time(nullptr);
    std::seed_seq thinking(words, words + 8);
    random.seed(thinking);
    // Changing one word gives the second generator a sequence of its own from the same random
    // bytes.
    words[7] ^= 0x9E3779B9u;
    std::seed_seq waiting(words, words + 8);
    spreading.seed(waiting);
}

// The hasher stops before the descriptors close, while the loop and the links its work refers to
// still exist. After a completed Run the links are already reaped, so this mostly matters when
// Start failed or Run was not called. The keys of seats are descriptors; watched ones are not
// closed here and stay their owner's.
CVorlServer::~CVorlServer()
{
    hasher.Stop();
    for (auto& c : connections)
        if (c.second->fd >= 0) close(c.second->fd);
    if (lobbyListener >= 0) close(lobbyListener);
    if (gameListener >= 0) close(gameListener);
    for (auto& s : seats) close(s.first);
    if (loop >= 0) close(loop);
}

// Leaves errno as epoll_ctl set it, which callers use for their messages. No caller here asks for
// edge triggering, so a descriptor is reported again for as long as it stays ready; reading and
// accepting in limited portions relies on that.
bool CVorlServer::LoopControl(int op, int fd, uint64_t tag, unsigned events)
{
    struct epoll_event e;
    memset(&e, 0, sizeof e);
    e.events = events;
    e.data.u64 = tag;
    return epoll_ctl(loop, op, fd, &e) == 0;
}

bool CVorlServer::LoopAdd(int fd, uint64_t tag, unsigned events)
{
    return LoopControl(EPOLL_CTL_ADD, fd, tag, events);
}

// The callback runs on the loop whenever the descriptor is readable. It has to read what is there,
// or the loop calls it again at once. A negative descriptor is ignored.
void CVorlServer::Watch(int fd, std::function<void()> onReadable)
{
    if (fd < 0) return;
    watched[fd] = std::move(onReadable);
    if (!LoopAdd(fd, Tag(LOOP_WATCHED, (uint32_t)fd), EPOLLIN))
        log.Line("cannot watch descriptor %d: %s", fd, strerror(errno));
}

// May be called from the callback itself, since Run works on a copy. The descriptor is not closed,
// and one that is not watched is left alone.
void CVorlServer::Unwatch(int fd)
{
    if (watched.erase(fd)) epoll_ctl(loop, EPOLL_CTL_DEL, fd, nullptr);
}

// Seconds on the monotonic clock, so setting the system's time neither fires nor delays a
// time-out. Only differences between two values mean anything.
double CVorlServer::Now() const
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

// Returns a listening, non-blocking descriptor, or -1 with error set. With port 0 the kernel picks
// a free port, and boundPort tells which.
int CVorlServer::Listen(int port, int& boundPort, std::string& error)
{
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    if (inet_pton(AF_INET, options.listenHost.c_str(), &a.sin_addr) != 1) {
        error = "not an IPv4 address: " + options.listenHost;
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = strerror(errno);
        return -1;
    }
    const int on = 1;
    // Lets a restarted server bind its port while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, (struct sockaddr*)&a, sizeof a) != 0 || listen(fd, 512) != 0) {
        // The text is built before close(), which could change errno.
        error = "port " + std::to_string(port) + ": " + strerror(errno);
        close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    getsockname(fd, (struct sockaddr*)&a, &len);
    boundPort = ntohs(a.sin_port);
    // Accept calls accept4 until it fails, so a blocking listener would stop the whole loop once
    // its queue is empty.
    SetNonBlocking(fd);
    return fd;
}

// Returns 1, or 0 with error set. What was opened before a failure is left to the destructor. The
// order matters: the log comes first, the store is open before the computer's account is looked
// up, and loop, listeners and hasher exist before their descriptors are added.
int CVorlServer::Start(std::string& error)
{
    if (!log.Open(options.logPath.c_str())) {
        error = "cannot open the log " + options.logPath;
        return 0;
    }
    if (!options.scriptPath.empty()) {
        script.reset(new CVorlServerScript());
        if (!script->Load(options.scriptPath, error)) return 0;
    }
    if (!options.advertImage.empty()) {
        if (!VorlServerText::ReadFileUpTo(options.advertImage, VorlServerText::MAX_PICTURE_BYTES, advertImage)) {
            error = "cannot read the advert image " + options.advertImage;
            return 0;
        }
        if (advertImage.size() > VorlServerText::MAX_PICTURE_BYTES) {
            error = "the advert image is larger than 4 MiB";
            return 0;
        }
    }
    store.SetPasswordCost(options.passwordCost);
    if (!store.Open(options.dbPath, error)) {
        error = options.dbPath + ": " + error;
        return 0;
    }
    if (options.computer) {
        // An account of that name is taken over only if it is already marked as a computer's; a
        // player's account stops the start. If there is none, one is created, so later starts find
        // the same id.
        const CVorlServerAccount* a = store.FindByName(options.computerName);
        if (a && !a->computer) {
            error = "the computer's name " + options.computerName + " belongs to a player";
            return 0;
        }
        if (!VorlServerText::IsValidAccountName(options.computerName)) {
            error = "the computer's name must be 4 to 15 letters, digits, - or _";
            return 0;
        }
        computerId = a ? a->id
                       : store.CreateAccount(options.computerName, "computer-" + options.computerName + "@local", "",
                                             "", true);
        if (computerId <= 0) {
            error = "cannot create the computer's account";
            return 0;
        }
        searches.SetComputerGame(options.computerGame);
    }
    loop = epoll_create1(EPOLL_CLOEXEC);
    if (loop < 0) {
        error = std::string("epoll: ") + strerror(errno);
        return 0;
    }
    lobbyListener = Listen(options.lobbyPort, lobbyPort, error);
    if (lobbyListener < 0) return 0;
    gameListener = Listen(options.gamePort, gamePort, error);
    if (gameListener < 0) return 0;
    if (!hasher.Start(options.hashThreads, options.checksPerMinute, options.hashQueue, QUEUED_PER_ADDRESS,
                      options.maxRemembered, error))
        return 0;
    // Waiting registrations get the same queue length and share per address as the password checks
    // above.
    registrationTurns.SetLimits(options.hashQueue, QUEUED_PER_ADDRESS, options.maxRemembered);
    waits.SetFirst(options.refusedWait);
    blamedPlayers.SetFirst(options.refusedWait);
    blamedPlayers.SetMost((size_t)options.maxRemembered);
    blamedAddresses.SetFirst(options.refusedWait);
    blamedAddresses.SetMost((size_t)options.maxRemembered);
    registrationsFrom.SetLimit(options.maxRemembered);
    loginsFrom.SetLimit(options.maxRemembered);
    registrationPace.Start(options.registrationsTotalPerMinute, Now());
    // The hasher's wake descriptor becomes readable in the loop like a socket, and Run answers it
    // with hasher.Finish().
    if (!LoopAdd(lobbyListener, Tag(LOOP_LOBBY, 0), EPOLLIN) || !LoopAdd(gameListener, Tag(LOOP_GAME, 0), EPOLLIN) ||
        !LoopAdd(hasher.GetWakeDescriptor(), Tag(LOOP_HASHER, 0), EPOLLIN)) {
        error = std::string("epoll: ") + strerror(errno);
        return 0;
    }
    consoleOpen = options.console;
    // ReadConsole must return at once when no input is waiting, because it runs on the loop.
    if (consoleOpen) SetNonBlocking(0);
    log.Line("server lobby %s:%d game %s:%d database %s, %d accounts, %d matches%s%s", options.listenHost.c_str(),
             lobbyPort, options.listenHost.c_str(), gamePort, options.dbPath.c_str(), store.GetAccountCount(),
             store.CountMatches(), options.computer ? ", computer opponent " : "",
             options.computer ? options.computerName.c_str() : "");
    return 1;
}

// A dead link counts as absent although it stays in the map until Reap. Code that runs later
// should therefore keep the id and look it up here, not hold a reference.
CVorlServerConnection* CVorlServer::Find(int id)
{
    auto it = connections.find(id);
    return it == connections.end() || it->second->dead ? nullptr : it->second.get();
}

// The action runs on the loop, no earlier than the given delay. Links may be gone by then, so an
// action should capture ids.
void CVorlServer::After(double seconds, std::function<void()> action)
{
    timers.emplace(Now() + seconds, std::move(action));
}

void CVorlServer::RunTimers()
{
    // Read once, so an action that sets a timer due later than this moment waits for the next call
    // and cannot keep the loop here.
    const double now = Now();
    while (!timers.empty() && timers.begin()->first <= now) {
        // Taken out of the map before it runs, because the action may add timers itself.
        std::function<void()> action = std::move(timers.begin()->second);
        timers.erase(timers.begin());
        action();
    }
}

// Returns 0 after a requested stop and 1 when epoll fails. Each pass waits, runs due timers,
// handles the events, runs timers again, does housekeeping if it is due and reaps last.
int CVorlServer::Run()
{
    if (stopFd >= 0 && !LoopAdd(stopFd, Tag(LOOP_STOP, 0), EPOLLIN)) {
        log.Line("epoll failed: %s", strerror(errno));
        return 1;
    }
    // Standard input that the loop cannot wait for (a file) is read at each housekeeping.
    consolePolled = consoleOpen && !LoopAdd(0, Tag(LOOP_CONSOLE, 0), EPOLLIN);
    struct epoll_event events[MAX_EVENTS];
    int status = 0;
    while (!stopping) {
        // Sleeps until the earliest of the next housekeeping, the next timer and the next due
        // entry of waits; a negative NextDue means there is none.
        double wait = lastHousekeeping + HOUSEKEEPING - Now();
        if (!timers.empty()) wait = std::min(wait, timers.begin()->first - Now());
        if (waits.NextDue() >= 0) wait = std::min(wait, waits.NextDue() - Now());
        // Rounded up so the loop does not wake just too early and spin with a time-out of 0:
        // 0.0004 s becomes 1 ms, and 0.0995 s becomes 100 ms.
        const int ms = wait <= 0 ? 0 : (int)(wait * 1000) + 1;
        const int n = epoll_wait(loop, events, MAX_EVENTS, ms);
        // An interrupted wait goes on with n at -1: no event is handled, but timers and
        // housekeeping still run.
        if (n < 0 && errno != EINTR) {
            log.Line("epoll failed: %s", strerror(errno));
            status = 1;
            break;
        }
        // What was due by now is done before the events that came meanwhile
        // (a seat whose chance has passed gives way to the link that comes next).
        RunTimers();
        for (int i = 0; i < n; ++i) {
            const uint32_t value = (uint32_t)events[i].data.u64;
            const unsigned re = events[i].events;
            switch ((LoopKind)(events[i].data.u64 >> 32)) {
            case LOOP_LINK:
                if (CVorlServerConnection* c = Find((int)value)) {
                    // A hang-up or error goes through reading as well, because read() delivers the
                    // remaining bytes first and then tells how the link ended.
                    if (re & (EPOLLIN | EPOLLHUP | EPOLLERR)) ReadFrom(*c, (re & (EPOLLHUP | EPOLLERR)) != 0);
                    if ((re & EPOLLOUT) && !c->dead) Flush(*c);
                    // The counts must be current before the bounds are enforced, since the bounds
                    // pick their victims by them; that may be this link or another.
                    CountBuffers(*c);
                    Rewatch(*c);
                    EnforceBufferBounds();
                }
                break;
            case LOOP_LOBBY: Accept(lobbyListener, VSL_LOBBY); break;
            case LOOP_GAME: Accept(gameListener, VSL_GAME); break;
            case LOOP_STOP: stopping = true; break;
            case LOOP_CONSOLE: ReadConsole(); break;
            case LOOP_HASHER: hasher.Finish(); break;
            case LOOP_WATCHED: {
                auto w = watched.find((int)value);
                if (w == watched.end()) break;
                const std::function<void()> action = w->second;  // it may unwatch itself
                action();
                break;
            }
            }
        }
        RunTimers();
        TakeHeldAsks();
        if (Now() - lastHousekeeping >= HOUSEKEEPING) Housekeeping();
        // Connections are erased here and nowhere else, after the events of the pass, so a
        // reference taken while handling one survives a Kill.
        Reap();
    }
    hasher.Stop();
    // Kill only marks and lists the link, so the map may be walked meanwhile. Reap then does the
    // leaving and the logging, which need the store, so the store closes last.
    for (auto& entry : connections) Kill(*entry.second, "server stopping");
    Reap();
    log.Line("server stopped");
    store.Close();
    return status;
}

// Sets the events a link waits for from its state; to be called after a change to its budget,
// output, closing or offLoop. Leaving out EPOLLIN pauses a link: its bytes stay in the kernel, and
// TCP in time slows the sender. EPOLLOUT is asked for only with output unsent, as an idle socket
// is nearly always writable and would wake the loop without end.
void CVorlServer::Rewatch(CVorlServerConnection& c)
{
    if (c.dead) return;  // closed when reaped, which ends its events
    unsigned want = 0;
    if (!c.closing && !c.offLoop && c.budget >= 1) want |= EPOLLIN;
    if (c.outSent < c.out.size()) want |= EPOLLOUT;
    if (want == c.events) return;
    if (!LoopControl(EPOLL_CTL_MOD, c.fd, Tag(LOOP_LINK, (uint32_t)c.id), want)) {
        Kill(c, strerror(errno));
        return;
    }
    c.events = want;
}

// Without check a link is admitted as an ordinary one; accepted runs once the link is in the map
// and counted. Takes at most 64 connections a call so that a rush does not hold up the other
// links; the listener stays readable, and the next pass takes more.
void CVorlServer::Accept(int listener, int link, const std::function<Admission(uint32_t)>& check,
                         const std::function<void(CVorlServerConnection&)>& accepted)
{
    for (int i = 0; i < 64; ++i) {
        struct sockaddr_in a;
        socklen_t len = sizeof a;
        const int fd = accept4(listener, (struct sockaddr*)&a, &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const uint32_t address = a.sin_addr.s_addr;
        const Admission admission = check ? check(address) : ADMIT_LINK;
        if (admission == ADMIT_REFUSED || !Admit(address, admission)) {
            close(fd);
            continue;
        }
        const int on = 1;
        // Small messages leave at once instead of waiting to be joined with later ones.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::unique_ptr<CVorlServerConnection> c(new CVorlServerConnection());
        c->id = nextConnection++;
        c->fd = fd;
        c->link = link;
        c->peer = AddressText(address) + ":" + std::to_string(ntohs(a.sin_port));
        c->peerAddress = a.sin_addr.s_addr;
        // The time-outs for hello, silence and probes all start from the moment of accepting.
        c->opened = c->lastReceived = c->lastProbe = Now();
        c->budget = BUDGET_MAX;
        // Must equal what is added to the loop below, since Rewatch skips the system call when
        // nothing seems changed.
        c->events = EPOLLIN;
        if (!LoopAdd(fd, Tag(LOOP_LINK, (uint32_t)c->id), EPOLLIN)) {
            LogRefusal(REFUSE_CONNECTIONS, address, std::string("connection: ") + strerror(errno));
            close(fd);
            continue;
        }
        const int id = c->id;
        connections[id] = std::move(c);
        // Counted as closable from the start: a link without a player may have to give its slot to
        // another address.
        room.Hold(id, address, true);
        if (accepted) accepted(*connections[id]);
        if (script && link == VSL_LOBBY) script->Begin(*this, *connections[id]);
    }
}

// To be called when player or closing changes. A link with a player, or one already on its way
// out, is not offered to Admit as a giver.
void CVorlServer::UpdateRoom(CVorlServerConnection& c)
{
    room.SetClosable(c.id, !c.dead && !c.closing && !c.player);
}

// How many links one address may hold now. Up to half full it is the whole option; beyond that it
// falls in line with the free slots, but not below MIN_SHARE or the option if smaller. With 32 per
// address and 1000 connections, 500 open give 32, 750 give 32 * 250 / 500 = 16, and 950 give 3,
// raised to 4.
int CVorlServer::ShareNow() const
{
    const int full = options.maxLinksPerAddress;
    const int half = options.maxConnections / 2;
    const int open = room.GetUsed();
    if (open <= half) return full;
    const long left = std::max(0, options.maxConnections - open);
    const int share = (int)((long)full * left / std::max(1, options.maxConnections - half));
    return std::max(std::min(full, MIN_SHARE), std::min(full, share));
}

// The address's share is tested first and binds reserved links too. Then a free or reserved slot
// is enough; on a full server an ordinary link may still take the slot of a giver the room names.
// Logs the refusal itself, so the caller just closes the descriptor.
bool CVorlServer::Admit(uint32_t address, Admission admission)
{
    const int held = room.GetOpen(address);
    // Every link counts against its address's share, a player's game link too.
    const int share = ShareNow();
    if (held >= share) {
        LogRefusal(REFUSE_ADDRESS_LINKS, address, "connection: " + std::to_string(held) + " links open from this address" +
                                   (share < options.maxLinksPerAddress ? ", its share while the server fills" : ""));
        return false;
    }
    // A seat's first link uses the slot its match reserved.
    if (admission == ADMIT_RESERVED || room.GetUsed() < options.maxConnections) return true;
    const int giver = admission == ADMIT_LINK ? room.Giver(address) : 0;
    if (!giver) {
        const int reserved = room.GetReserved();
        LogRefusal(REFUSE_CONNECTIONS, address,
                   "connection: " + std::to_string(LiveLinks()) + " connections open" +
                       (reserved ? ", " + std::to_string(reserved) + " reserved for seats" : std::string()));
        return false;
    }
    GiveWay(giver, "slot given to a link from an address holding fewer");
    return true;
}

// The giver is either a seat or an open link. For a seat its whole match is called off; a link
// that is already dead needs nothing more.
void CVorlServer::GiveWay(int giver, const char* why)
{
    uint64_t match = 0;
    int slot = 0;
    if (room.SeatOf(giver, match, slot)) {
        CallOffForSlot(match);
    } else if (CVorlServerConnection* c = Find(giver)) {
        // Neither logged in nor joined (a joined game link is its player's),
        // whichever port it came through.
        Kill(*c, why);
    }
}

// Does one read per event, so a busy link cannot starve the others; what is left is reported again
// on the next pass. The hangup flag matters only when the buffer is full and nothing can be read,
// as otherwise read() itself shows the end.
void CVorlServer::ReadFrom(CVorlServerConnection& c, bool hangup)
{
    if (c.closing) {
        // Only waiting for the peer to take what was sent; reading drains it.
        uint8_t sink[4096];
        const ssize_t n = read(c.fd, sink, sizeof sink);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) Kill(c, c.closeReason.c_str());
        return;
    }
    // The unframed input never holds more than one message of the largest
    // size the link allows.
    const size_t limit = c.link == VSL_LOBBY ? MAX_LOBBY_MESSAGE : MAX_GAME_MESSAGE;
    if (c.in.size() >= limit) {
        // With budget left and the link on the loop, Frame would have taken any whole message, so
        // a full buffer means it cannot be framed. Otherwise the bytes are only waiting their turn
        // and are kept, unless the peer has gone.
        if (c.budget >= 1 && !c.offLoop) {
            Kill(c, "unframed input");
        } else if (hangup) {
            Kill(c, "peer closed mid-message");
        }
        return;
    }
    // Shared by all links; its contents are copied into c.in before the method returns.
    readBuffer.resize(READ_CHUNK);
    // Never asks for more than fits: a game link holding 4000 bytes reads at most 96. The count is
    // above zero here, so a result of 0 does mean the peer closed.
    const ssize_t n = read(c.fd, readBuffer.data(), std::min(READ_CHUNK, limit - c.in.size()));
    if (n <= 0) {
        if (n == 0) {
            Kill(c, c.in.empty() ? "peer closed" : "peer closed mid-message");
        } else if (errno != EAGAIN && errno != EINTR) {
            Kill(c, strerror(errno));
        }
        return;
    }
    c.lastReceived = Now();
    if (c.in.empty()) c.partialSince = c.lastReceived;
    c.in.insert(c.in.end(), readBuffer.begin(), readBuffer.begin() + n);
    c.bytesIn += (uint64_t)n;
    Frame(c);
}

// Hands over the whole messages in the input, one unit of budget each, and keeps the rest. The
// conditions are tested again for each message because handling one may kill the link, start
// closing it or send it off the loop. With 70 bytes holding three messages of 20, pos ends at 60
// and 10 bytes stay.
void CVorlServer::Frame(CVorlServerConnection& c)
{
    const size_t limit = c.link == VSL_LOBBY ? MAX_LOBBY_MESSAGE : MAX_GAME_MESSAGE;
    size_t pos = 0;
    while (!c.dead && !c.closing && !c.offLoop && pos < c.in.size() && c.budget >= 1) {
        const int avail = (int)std::min(c.in.size() - pos, (size_t)0x7FFFFFFF);
        const int size = VorlElement::GetElementSize(c.in.data() + pos, avail);
        if (size == VorlElement::INCOMPLETE) break;
        if (size < 0 || (size_t)size > limit) {
            Kill(c, "message too large or unframeable");
            break;
        }
        // The header already tells the size, but the body has not fully arrived.
        if (size > avail) break;
        c.budget -= 1;
        c.messagesIn++;
        // The handler gets a pointer into c.in, which is why the handled bytes are erased once
        // after the loop and not here.
        Dispatch(c, c.in.data() + pos, size);
        pos += (size_t)size;
    }
    if (pos > 0 && !c.dead) {
        c.in.erase(c.in.begin(), c.in.begin() + (long)pos);
        c.partialSince = Now();  // the rest begins a message of its own
        Release(c.in);
        // Gives back what a large message left behind when a little remains, such as 100 bytes in
        // 64 KiB; Release covers only the empty buffer.
        if (c.in.capacity() > KEPT_CAPACITY && c.in.capacity() > 4 * c.in.size()) c.in.shrink_to_fit();
    }
}

// With a script loaded, lobby messages go to it undecoded, pings included. Otherwise the message
// is decoded, pings are answered here, and the link's port decides the handler.
void CVorlServer::Dispatch(CVorlServerConnection& c, const uint8_t* bytes, int size)
{
    if (script && c.link == VSL_LOBBY) {
        script->OnMessage(*this, c, bytes, size);
        return;
    }
    CVorlServerRequest r;
    const int result = r.Decode(bytes, size);
    if (result == 4) return;  // a kind the server does not serve
    if (result != 1) {
        // Sixteen malformed messages are put up with over the link's life; the next one closes it.
        if (++c.badMessages > MAX_BAD_MESSAGES) Kill(c, "too many malformed messages");
        return;
    }
    if (r.GetNumber() == VSM_PING) {
        // Keep-alives (negative) are answered; a probe's echo only counts as life.
        const int value = r.Has(0) ? r.Int(0) : 0;
        if (value < 0) Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::Ping(out, value); });
        return;
    }
    if (c.link == VSL_LOBBY) {
        HandleLobby(c, r);
    } else {
        HandleGame(c, r);
    }
}

// Queues a message and sends what the socket takes now. True means the link can still be used
// afterwards, not that the peer has the bytes. On false the link may be dead, but the reference
// stays valid until Reap.
bool CVorlServer::Send(CVorlServerConnection& c, const std::vector<uint8_t>& bytes)
{
    if (c.dead || c.closing) return false;
    // Counts unsent bytes plus the new message: with a linkBuffer of 65536, 60000 unsent and a
    // message of 6000 close the link, and nothing of that message is queued.
    if (c.out.size() - c.outSent + bytes.size() > (size_t)options.linkBuffer) {
        Kill(c, "peer does not read");
        return false;
    }
    const int cut = CutBefore(c, bytes);
    c.out.insert(c.out.end(), bytes.begin(), cut == 2 ? bytes.begin() + (long)(bytes.size() / 2) : bytes.end());
    c.messagesOut++;
    // Marked as closing before the flush, so that Flush kills the link as soon as the last queued
    // byte is gone.
    if (cut) CloseAfterFlush(c, cut == 2 ? "cut inside a message (fault option)" : "cut (fault option)");
    Flush(c);
    if (cut && c.dead) shutdown(c.fd, SHUT_WR);  // the peer reads what was sent, then the end
    CountBuffers(c);
    Rewatch(c);
    EnforceBufferBounds();
    return !c.dead && !cut;
}

size_t CVorlServer::Unread(const CVorlServerConnection& c) const
{
    int queued = 0;
    if (ioctl(c.fd, SIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
    return c.out.size() - c.outSent + (size_t)queued;
}

// Sends the waiting notices in order until the link has NOTICE_ROOM bytes unread; the rest stay
// for the next housekeeping. The link's state is tested before each one, as the send before it may
// have closed it.
void CVorlServer::SendNotices(CVorlServerConnection& c)
{
    while (const CVorlServerNotices::Notice* n = notices.First(c.id)) {
        if (c.dead || c.closing || !c.player) {
            notices.Forget(c.id);
            return;
        }
        if (Unread(c) >= NOTICE_ROOM) return;
        // What ended while it waited is not told: its end was taken back with it, or is his own doing.
        bool holds = true;
        // A challenge holds only while its sender's open challenge still aims at this player; one
        // since aimed at someone else is dropped unsent.
        if (n->kind == CVorlServerNotices::CHALLENGE) {
            const CVorlServerChallenges::Challenge* open = challenges.Find(n->from);
            holds = open && open->target == c.player;
        } else if (n->kind == CVorlServerNotices::BUDDY_REQUEST) {
            holds = store.HasRelation(n->from, c.player, VSR_BUDDY_REQUEST);
        }
        // Copied because PopFirst removes the notice that n points to. It is popped before
        // sending, so a failed send does not repeat it.
        const std::vector<uint8_t> bytes = n->bytes;
        notices.PopFirst(c.id);
        if (holds && !Send(c, bytes)) return;
    }
}

// Decides whether the fault options end the link with this message: 0 no, 1 after it, 2 halfway
// through it. Messages are numbered from 1 on the player's lobby link, so his lobby and game links
// share one count. With cutInside 3, the third message, if 40 bytes long, is sent as its first 20.
// Happens once in the server's life; if both options name the same number, the cut inside wins.
int CVorlServer::CutBefore(CVorlServerConnection& c, const std::vector<uint8_t>& bytes)
{
    if (cutDone || (options.cutAfter <= 0 && options.cutInside <= 0)) return 0;
    CVorlServerConnection* owner = c.link == VSL_LOBBY ? &c : LobbyOf(c.player);
    if (!owner) return 0;
    const int n = ++owner->exchangeSent;
    const int tag = VorlElement::ReadMessageTag(bytes.data(), (int)bytes.size());
    const int cut = n == options.cutInside ? 2 : n == options.cutAfter ? 1 : 0;
    log.Line("exchange of connection %d: message %d %s on the %s link%s", owner->id, n,
             tag >= 0 ? VorlServerMessageName(tag) : "?", c.link == VSL_LOBBY ? "lobby" : "game",
             cut == 2 ? ", cut inside" : cut ? ", cut after" : "");
    if (cut) cutDone = true;
    return cut;
}

// Sends until the output is empty or the socket is full; Rewatch then waits for EPOLLOUT with the
// remainder. A closing link is killed here once its last byte is handed to the kernel.
void CVorlServer::Flush(CVorlServerConnection& c)
{
    while (c.outSent < c.out.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; the default SIGPIPE would end
        // the process.
        const ssize_t n = send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) break;
            Kill(c, strerror(errno));
            return;
        }
        c.outSent += (size_t)n;
        c.bytesOut += (uint64_t)n;
    }
    if (c.outSent == c.out.size()) {
        c.out.clear();
        c.outSent = 0;
        Release(c.out);
        if (c.closing) Kill(c, c.closeReason.c_str());
    } else if (c.outSent > 64 * 1024) {
        // The sent part is dropped only past 64 KiB, so a slow link does not move its whole buffer
        // after every small send.
        c.out.erase(c.out.begin(), c.out.begin() + (long)c.outSent);
        c.outSent = 0;
    }
}

// Marks the link and lists it for Reap; descriptor and object stay until then, so this may be
// called in the middle of handling the link or while walking the map. The first reason is kept and
// later calls do nothing. The slot is free at once.
void CVorlServer::Kill(CVorlServerConnection& c, const char* reason)
{
    if (c.dead) return;
    c.dead = true;
    c.closeReason = reason;
    dying.push_back(c.id);
    room.Release(c.id);
    CountBuffers(c);  // nothing more is read or sent: its buffers count no more (they go when it is reaped)
}

// Stops reading and lets the queued output leave first; with nothing queued the link dies at once.
// From here on lastProbe holds the start of the wait that Housekeeping limits to FLUSH_TIMEOUT.
void CVorlServer::CloseAfterFlush(CVorlServerConnection& c, const char* reason)
{
    if (c.dead || c.closing) return;
    c.closing = true;
    c.closeReason = reason;
    c.lastProbe = Now();
    UpdateRoom(c);
    if (c.outSent == c.out.size()) Kill(c, reason);
    Rewatch(c);
}

void CVorlServer::Reap()
{
    // Leaving a match or the lobby may close further links: they join the list.
    for (size_t i = 0; i < dying.size(); ++i) {
        auto it = connections.find(dying[i]);
        if (it == connections.end()) continue;
        CVorlServerConnection& c = *it->second;
        if (c.link == VSL_LOBBY) {
            Logout(c);
            WithdrawRegistration(c);
        } else {
            LeaveMatch(c);
        }
        const CVorlServerAccount* a = store.FindById(c.lastPlayer);
        std::string who = a ? ", player " + a->name + " (" + std::to_string(a->id) + ")" : std::string();
        if (!c.registered.empty()) who += ", registered " + c.registered;
        if (c.refusedLogins) who += ", " + std::to_string(c.refusedLogins) + " logins refused";
        if (c.link == VSL_GAME && c.match) {
            char m[64];
            snprintf(m, sizeof m, " match %016llx", (unsigned long long)c.match);
            who += m;
        }
        log.Line("connection %d %s %s closed: %s, %.1f s%s; in %llu msgs %llu B, out %llu msgs %llu B, %d malformed",
                 c.id, c.link == VSL_LOBBY ? "lobby" : "game", c.peer.c_str(), c.closeReason.c_str(),
                 Now() - c.opened, who.c_str(), (unsigned long long)c.messagesIn, (unsigned long long)c.bytesIn,
                 (unsigned long long)c.messagesOut, (unsigned long long)c.bytesOut, c.badMessages);
        // Closing the descriptor also takes it out of the epoll set.
        close(c.fd);
        connections.erase(it);
    }
    dying.clear();
}

// Brings the totals and the two ordered sets in line with the link's buffers; to be called after
// they change. The old entry is found by the size counted last, so inputCounted and outputCounted
// must change only here. The id is stored negated so that among equal sizes the lowest id sorts
// last: of (500, -7) and (500, -3), link 3 is picked first.
void CVorlServer::CountBuffers(CVorlServerConnection& c)
{
    const size_t in = c.dead ? 0 : c.in.size(), out = c.dead ? 0 : c.out.size() - c.outSent;
    if (in != c.inputCounted) {
        if (c.inputCounted) inputHolders.erase(std::make_pair(c.inputCounted, -c.id));
        inputHeld = inputHeld - c.inputCounted + in;
        if (in) inputHolders.insert(std::make_pair(in, -c.id));
        c.inputCounted = in;
    }
    if (out != c.outputCounted) {
        if (c.outputCounted) outputHolders.erase(std::make_pair(c.outputCounted, -c.id));
        outputHeld = outputHeld - c.outputCounted + out;
        if (out) outputHolders.insert(std::make_pair(out, -c.id));
        c.outputCounted = out;
    }
}

void CVorlServer::EnforceBufferBounds()
{
    // The largest holder goes first, the oldest of equal ones.
    while (inputHeld > (size_t)options.inputMemory && !inputHolders.empty()) {
        CVorlServerConnection* c = Find(-inputHolders.rbegin()->second);
        if (!c) {
            inputHolders.erase(std::prev(inputHolders.end()));  // cannot happen: a closed link holds nothing
            continue;
        }
        // Kill calls CountBuffers, which takes the link's bytes from the total and its entry from
        // the set, so each round brings the loop nearer its end.
        Kill(*c, "unfinished messages over the server's bound");
    }
    while (outputHeld > (size_t)options.outputMemory && !outputHolders.empty()) {
        CVorlServerConnection* c = Find(-outputHolders.rbegin()->second);
        if (!c) {
            outputHolders.erase(std::prev(outputHolders.end()));
            continue;
        }
        Kill(*c, "peer does not read: unsent data over the server's bound");
    }
    // Remembers the highest amount held since the last trim, for TrimAfterBurst.
    heldSinceTrim = std::max(heldSinceTrim, inputHeld + outputHeld + (size_t)LiveLinks() * LINK_WEIGHT);
}

// Trims when at least a second has passed since the last time, the peak reached TRIM_AFTER and no
// more than a quarter of it is still held: after a peak of 8 MiB, at 2 MiB or less. The peak then
// starts again from what is held now.
void CVorlServer::TrimAfterBurst(double now)
{
    const size_t held = inputHeld + outputHeld + (size_t)LiveLinks() * LINK_WEIGHT;
    if (now - lastTrim < 1.0 || heldSinceTrim < TRIM_AFTER || held > heldSinceTrim / 4) return;
    // The allocator keeps freed memory for reuse; after a burst it goes back.
    malloc_trim(0);
    lastTrim = now;
    heldSinceTrim = held;
}

// Gives work to the hasher and pauses the link until the outcome is there, so its later messages
// are not handled before this one is answered. finished gets null if the link closed meanwhile.
// False means nothing was queued; the link goes on unpaused, and finished is not kept.
bool CVorlServer::OffLoop(CVorlServerConnection& c, CVorlServerHasher::Work work,
                          std::function<void(CVorlServerConnection*, int)> finished)
{
    const int id = c.id;
    // Captures the id, not the reference, because the link may be reaped before the work is done.
    const bool queued = hasher.Submit(c.peerAddress, std::move(work), [this, id, finished](int outcome) {
        CVorlServerConnection* link = Find(id);
        if (link) link->offLoop = false;
        finished(link, outcome);
        // finished may have killed the link, but the pointer is good until Reap, and what Resume
        // calls accepts a dead link.
        if (link) Resume(*link);
    });
    if (!queued) return false;
    c.offLoop = true;
    Rewatch(c);
    return true;
}

void CVorlServer::Resume(CVorlServerConnection& c)
{
    c.offLoop = false;
    c.partialSince = Now();  // input that waited was not the peer's delay
    // Messages already read into c.in cause no further epoll event, so they are framed here.
    if (!c.in.empty()) Frame(c);
    CountBuffers(c);
    Rewatch(c);
}

// Goes over the links to refill budgets and apply time-outs, then does the server-wide chores.
// Links are only marked dead here, so the walk over the map stays valid.
void CVorlServer::Housekeeping()
{
    const double now = Now();
    const double step = now - lastHousekeeping;
    lastHousekeeping = now;
    for (auto& entry : connections) {
        CVorlServerConnection& c = *entry.second;
        if (c.dead) continue;
        const bool starved = c.budget < 1;
        c.budget = std::min(BUDGET_MAX, c.budget + BUDGET_RATE * std::min(step, 1.0));
        if (starved && c.budget >= 1) {
            // Messages left waiting for budget are already out of the socket, so epoll would not
            // bring them back; Rewatch then turns reading on again.
            if (!c.in.empty()) Frame(c);
            CountBuffers(c);
            Rewatch(c);
        }
        if (c.dead) continue;
        // Still below one after the refill: the link used up at once what it was given. The mark
        // is cleared only when there is budget and no input left, so a link that stays behind for
        // longer than FLOOD_TIMEOUT is closed.
        if (c.budget < 1 && c.throttledSince == 0) c.throttledSince = now;
        if (c.budget >= 1 && c.in.empty()) c.throttledSince = 0;
        if (c.throttledSince > 0 && now - c.throttledSince > FLOOD_TIMEOUT) {
            Kill(c, "flooding");
            continue;
        }
        if (c.closing) {
            if (now - c.lastProbe > FLUSH_TIMEOUT) Kill(c, c.closeReason.c_str());
            continue;
        }
        // A message begun and not finished in time (a link held by a byte
        // now and then); input waiting for the budget is not the peer's delay.
        if (!c.in.empty() && c.budget >= 1 && !c.offLoop && now - c.partialSince > options.messageTimeout) {
            Kill(c, "message not completed in time");
            continue;
        }
        // A lobby link is settled by its hello, a game link by its match. Lobby links under a
        // script are exempt, as their messages do not pass the handlers.
        const bool settled = c.link == VSL_LOBBY ? c.hello : c.match != 0;
        if (!settled && now - c.opened > HELLO_TIMEOUT && !(script && c.link == VSL_LOBBY)) {
            Kill(c, c.link == VSL_LOBBY ? "no hello" : "no join");
            continue;
        }
        if (now - c.lastReceived > options.idleTimeout) {
            Kill(c, "silent");
            continue;
        }
        // With an idle time-out of 60 s a silent link is probed after 20 s, with 300 s after 45 s,
        // which leaves time for an answer before it counts as silent.
        const double probeAfter = std::min(PROBE_AFTER, options.idleTimeout / 3);
        if (now - c.lastReceived > probeAfter && now - c.lastProbe > probeAfter) {
            c.lastProbe = now;
            // The mask keeps the value from being negative, so the peer's echo is not taken by
            // Dispatch for a keep-alive that wants an answer.
            const int value = c.probe++ & 0x3FFFFFFF;
            Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::Ping(out, value); });
        }
        if (script && c.link == VSL_LOBBY) script->Tick(*this, c);
    }
    MatchWaitingPlayers();
    TakeRegistrations(true);
    if (consolePolled && consoleOpen) ReadConsole();
    if (now - lastPrune >= 1.0) {
        lastPrune = now;
        EndRefusalMinutes(now);
        TrimAfterBurst(now);
        registrationsFrom.Prune(now);
        loginsFrom.Prune(now);
    }
    // Ends when OldestBefore gives 0; removing the challenger is what lets the loop move on to the
    // next.
    for (int challenger; (challenger = challenges.OldestBefore(now - CHALLENGE_TIME));)
        challenges.Remove(challenger);
    // Notices that waited for links that have read meanwhile.
    for (int id : notices.Links()) {
        if (CVorlServerConnection* c = Find(id)) {
            SendNotices(*c);
        } else {
            notices.Forget(id);
        }
    }
}

// The limit itself is already too many: with a limit of 5, a count of 4 passes and a count of 5
// does not.
bool CVorlServer::UnderLimit(CVorlServerMinuteCounts& events, uint32_t address, int limit)
{
    return events.Count(address, Now()) < limit;
}

// Keeps repeated refusals from filling the log. The first of a kind from an address is written at
// once; later ones within the minute are only counted, whatever their text, and summed up in one
// line when the minute ends.
void CVorlServer::LogRefusal(int kind, uint32_t address, const std::string& text)
{
    const double now = Now();
    const std::pair<int, uint32_t> key(kind, address);
    // Ended minutes go first, so that this refusal is not added to a count that is already over.
    EndRefusalMinutes(now);
    auto it = refusals.find(key);
    if (it != refusals.end()) {
        ++it->second.more;
        return;
    }
    EndRefusalMinutes(now, 1);
    refusals[key] = {0, text};
    refusalMinutes.emplace_back(now, key);
    log.Line("refused from %s: %s", AddressText(address).c_str(), text.c_str());
}

// Ends the minutes that are over and, with room above zero, also the oldest running ones until
// that many new entries fit. With maxRemembered 1000 and 1000 kept, room 1 ends the oldest even
// after ten seconds, and its count is still logged. The parameter hides the member of the same
// name.
void CVorlServer::EndRefusalMinutes(double now, size_t room)
{
    // Each minute kept has one start in the queue, in the order begun.
    const size_t most = (size_t)std::max(1, options.maxRemembered);
    while (!refusalMinutes.empty()) {
        const bool over = room > 0 && refusals.size() + room > most;
        if (!over && now - refusalMinutes.front().first < REFUSAL_MINUTE) break;
        const std::pair<int, uint32_t> key = refusalMinutes.front().second;
        refusalMinutes.pop_front();
        auto it = refusals.find(key);
        Refusals& r = it->second;
        if (r.more > 0) {
            log.Line("refused from %s: %s, %d more in the last minute", AddressText(key.second).c_str(),
                     r.text.c_str(), r.more);
        }
        if (r.more > 0 && !over) {
            // Refused on: the next minute starts.
            r.more = 0;
            // Put at the back with the present time, which keeps the queue in order of start and
            // lets the loop stop when it reaches this entry.
            refusalMinutes.emplace_back(now, key);
        } else {
            refusals.erase(it);
        }
    }
}

// Collects standard input into lines across calls, as a read may end in the middle of one. When
// there is nothing to read, n is -1 and the loop below does not run. Characters past 1024 in a
// line are dropped up to its end.
void CVorlServer::ReadConsole()
{
    char chunk[1024];
    const ssize_t n = read(0, chunk, sizeof chunk);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        consoleOpen = false;
        return;
    }
    for (ssize_t i = 0; i < n; ++i) {
        if (chunk[i] == '\n') {
            Console(consoleLine);
            consoleLine.clear();
        } else if (consoleLine.size() < 1024) {
            consoleLine += chunk[i];
        }
    }
}

// The word before the first space is the command and the rest is its text, kept as typed. An empty
// line does nothing, and any other unknown command prints the list.
void CVorlServer::Console(const std::string& line)
{
    const size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (command == "notice" || command == "toast") {
        Broadcast(rest, command == "toast" ? 1 : 0);
    } else if (command == "advert") {
        int sent = 0;
        for (auto& entry : connections)
            if (entry.second->player && !entry.second->dead) {
                SendAdvert(*entry.second);
                ++sent;
            }
        log.Line("console: advert to %d players", sent);
    } else if (command == "status") {
        log.Line("console: %d connections, %d players online, %d matches running, %d searching, %d password checks"
                 " pending, %zu bytes of unfinished messages, %zu bytes unsent, %zu notices of others' asks waiting,"
                 " %d registrations waiting their turn;"
                 " addresses remembered: %d by the checks' turns, %d by the registrations' turns, %d and %d by the"
                 " minutes of logins and accounts, %zu refusal minutes",
                 LiveLinks(), (int)online.size(), (int)matches.size(), searches.GetCount(), hasher.GetPending(),
                 inputHeld, outputHeld, notices.GetCount(), registrationTurns.Size(), hasher.GetRemembered(),
                 registrationTurns.Remembered(), loginsFrom.Remembered(), registrationsFrom.Remembered(),
                 refusals.size());
    } else if (command == "quit") {
        // Only sets the flag: Run finishes its pass, then closes the links and the store in order.
        stopping = true;
    } else if (!command.empty()) {
        log.Line("console: commands are notice TEXT, toast TEXT, advert, status, quit");
    }
}

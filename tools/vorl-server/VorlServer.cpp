#include "VorlServer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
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
const double BUDGET_RATE = 400;              // messages per second sustained
const double HOUSEKEEPING = 0.1;             // seconds
const double HELLO_TIMEOUT = 30.0;
const double PROBE_AFTER = 45.0;             // at most; a third of the idle time-out when shorter
const double FLUSH_TIMEOUT = 5.0;
const int MAX_BAD_MESSAGES = 16;
const double FLOOD_TIMEOUT = 3.0;            // seconds a link may stay above its budget

const double REFUSAL_MINUTE = 60.0;

void SetNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::string AddressText(uint32_t address)
{
    char host[INET_ADDRSTRLEN] = "?";
    struct in_addr a;
    a.s_addr = address;
    inet_ntop(AF_INET, &a, host, sizeof host);
    return host;
}

// Takes the times of more than a minute ago off the front.
void DropOlderThanAMinute(std::deque<double>& times, double now)
{
    while (!times.empty() && now - times.front() >= REFUSAL_MINUTE) times.pop_front();
}

// Frees a buffer's storage once it is empty and large.
void Release(std::vector<uint8_t>& b)
{
    if (b.empty() && b.capacity() > KEPT_CAPACITY) std::vector<uint8_t>().swap(b);
}

}  // namespace

CVorlServer::CVorlServer(const CVorlServerOptions& o) : options(o)
{
    random.seed(o.computerSeed ? o.computerSeed : (unsigned)time(nullptr));
}

CVorlServer::~CVorlServer()
{
    for (auto& c : connections)
        if (c.second->fd >= 0) close(c.second->fd);
    if (lobbyListener >= 0) close(lobbyListener);
    if (gameListener >= 0) close(gameListener);
    for (auto& s : seats) close(s.first);
}

double CVorlServer::Now() const
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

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
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, (struct sockaddr*)&a, sizeof a) != 0 || listen(fd, 512) != 0) {
        error = "port " + std::to_string(port) + ": " + strerror(errno);
        close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    getsockname(fd, (struct sockaddr*)&a, &len);
    boundPort = ntohs(a.sin_port);
    SetNonBlocking(fd);
    return fd;
}

namespace {
const size_t kMaxAdvertImage = 4u << 20;
}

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
        FILE* f = fopen(options.advertImage.c_str(), "rb");
        if (!f) {
            error = "cannot read the advert image " + options.advertImage;
            return 0;
        }
        uint8_t chunk[4096];
        size_t n;
        // The client takes advert pictures of up to 4 MiB.
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && advertImage.size() <= kMaxAdvertImage)
            advertImage.insert(advertImage.end(), chunk, chunk + n);
        fclose(f);
        if (advertImage.size() > kMaxAdvertImage) {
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
    }
    lobbyListener = Listen(options.lobbyPort, lobbyPort, error);
    if (lobbyListener < 0) return 0;
    gameListener = Listen(options.gamePort, gamePort, error);
    if (gameListener < 0) return 0;
    consoleOpen = options.console;
    if (consoleOpen) SetNonBlocking(0);
    log.Line("server lobby %s:%d game %s:%d database %s, %d accounts, %d matches%s%s", options.listenHost.c_str(),
             lobbyPort, options.listenHost.c_str(), gamePort, options.dbPath.c_str(), store.GetAccountCount(),
             store.CountMatches(), options.computer ? ", computer opponent " : "",
             options.computer ? options.computerName.c_str() : "");
    return 1;
}

CVorlServerConnection* CVorlServer::Find(int id)
{
    auto it = connections.find(id);
    return it == connections.end() || it->second->dead ? nullptr : it->second.get();
}

void CVorlServer::After(double seconds, std::function<void()> action)
{
    timers.emplace(Now() + seconds, std::move(action));
}

void CVorlServer::RunTimers()
{
    const double now = Now();
    while (!timers.empty() && timers.begin()->first <= now) {
        std::function<void()> action = std::move(timers.begin()->second);
        timers.erase(timers.begin());
        action();
    }
}

int CVorlServer::Run()
{
    while (!stopping) {
        pollSet.clear();
        pollIds.clear();
        pollSet.push_back({lobbyListener, POLLIN, 0});
        pollIds.push_back(-1);
        pollSet.push_back({gameListener, POLLIN, 0});
        pollIds.push_back(-2);
        if (stopFd >= 0) {
            pollSet.push_back({stopFd, POLLIN, 0});
            pollIds.push_back(-3);
        }
        if (consoleOpen) {
            pollSet.push_back({0, POLLIN, 0});
            pollIds.push_back(-4);
        }
        for (auto& s : seats) {
            pollSet.push_back({s.first, POLLIN, 0});
            pollIds.push_back(-5);
        }
        for (auto& entry : connections) {
            CVorlServerConnection& c = *entry.second;
            short events = 0;
            if (!c.closing && c.budget >= 1) events |= POLLIN;
            if (c.outSent < c.out.size()) events |= POLLOUT;
            pollSet.push_back({c.fd, events, 0});
            pollIds.push_back(c.id);
        }
        double wait = lastHousekeeping + HOUSEKEEPING - Now();
        if (!timers.empty()) wait = std::min(wait, timers.begin()->first - Now());
        const int ms = wait <= 0 ? 0 : (int)(wait * 1000) + 1;
        const int n = poll(pollSet.data(), pollSet.size(), ms);
        if (n < 0 && errno != EINTR) {
            log.Line("poll failed: %s", strerror(errno));
            return 1;
        }
        for (size_t i = 0; n > 0 && i < pollSet.size(); ++i) {
            const short re = pollSet[i].revents;
            if (!re) continue;
            const int id = pollIds[i];
            if (id == -1) {
                Accept(lobbyListener, VSL_LOBBY);
            } else if (id == -2) {
                Accept(gameListener, VSL_GAME);
            } else if (id == -3) {
                stopping = true;
            } else if (id == -4) {
                ReadConsole();
            } else if (id == -5) {
                AcceptSeat(pollSet[i].fd);
            } else if (CVorlServerConnection* c = Find(id)) {
                if (re & (POLLIN | POLLHUP | POLLERR)) ReadFrom(*c);
                if ((re & POLLOUT) && !c->dead) Flush(*c);
            }
        }
        RunTimers();
        if (Now() - lastHousekeeping >= HOUSEKEEPING) Housekeeping();
        Reap();
    }
    for (auto& entry : connections) Kill(*entry.second, "server stopping");
    Reap();
    log.Line("server stopped");
    store.Close();
    return 0;
}

void CVorlServer::Accept(int listener, int link)
{
    for (int i = 0; i < 64; ++i) {
        struct sockaddr_in a;
        socklen_t len = sizeof a;
        const int fd = accept4(listener, (struct sockaddr*)&a, &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const uint32_t address = a.sin_addr.s_addr;
        if ((int)connections.size() >= options.maxConnections) {
            LogRefusal(0, address, "connection: " + std::to_string(connections.size()) + " connections open");
            close(fd);
            continue;
        }
        int& from = linksFrom[address];
        if (from >= options.maxLinksPerAddress) {
            LogRefusal(1, address, "connection: " + std::to_string(from) + " links open from this address");
            close(fd);
            continue;
        }
        ++from;
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::unique_ptr<CVorlServerConnection> c(new CVorlServerConnection());
        c->id = nextConnection++;
        c->fd = fd;
        c->link = link;
        c->peer = AddressText(address) + ":" + std::to_string(ntohs(a.sin_port));
        c->peerAddress = a.sin_addr.s_addr;
        c->opened = c->lastReceived = c->lastProbe = Now();
        c->budget = BUDGET_MAX;
        const int id = c->id;
        connections[id] = std::move(c);
        if (script && link == VSL_LOBBY) script->Begin(*this, *connections[id]);
    }
}

void CVorlServer::ReadFrom(CVorlServerConnection& c)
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
        if (c.budget >= 1) Kill(c, "unframed input");
        return;
    }
    readBuffer.resize(READ_CHUNK);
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

void CVorlServer::Frame(CVorlServerConnection& c)
{
    const size_t limit = c.link == VSL_LOBBY ? MAX_LOBBY_MESSAGE : MAX_GAME_MESSAGE;
    size_t pos = 0;
    while (!c.dead && !c.closing && pos < c.in.size() && c.budget >= 1) {
        const int avail = (int)std::min(c.in.size() - pos, (size_t)0x7FFFFFFF);
        const int size = VorlElement::GetElementSize(c.in.data() + pos, avail);
        if (size == VorlElement::INCOMPLETE) break;
        if (size < 0 || (size_t)size > limit) {
            Kill(c, "message too large or unframeable");
            break;
        }
        if (size > avail) break;
        c.budget -= 1;
        c.messagesIn++;
        Dispatch(c, c.in.data() + pos, size);
        pos += (size_t)size;
    }
    if (pos > 0 && !c.dead) {
        c.in.erase(c.in.begin(), c.in.begin() + (long)pos);
        c.partialSince = Now();  // the rest begins a message of its own
        Release(c.in);
    }
}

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

bool CVorlServer::Send(CVorlServerConnection& c, const std::vector<uint8_t>& bytes)
{
    if (c.dead || c.closing) return false;
    if (c.out.size() - c.outSent + bytes.size() > (size_t)options.linkBuffer) {
        Kill(c, "peer does not read");
        return false;
    }
    const int cut = CutBefore(c, bytes);
    c.out.insert(c.out.end(), bytes.begin(), cut == 2 ? bytes.begin() + (long)(bytes.size() / 2) : bytes.end());
    c.messagesOut++;
    if (cut) CloseAfterFlush(c, cut == 2 ? "cut inside a message (fault option)" : "cut (fault option)");
    Flush(c);
    if (cut && c.dead) shutdown(c.fd, SHUT_WR);  // the peer reads what was sent, then the end
    return !c.dead && !cut;
}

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

void CVorlServer::Flush(CVorlServerConnection& c)
{
    while (c.outSent < c.out.size()) {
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
        c.out.erase(c.out.begin(), c.out.begin() + (long)c.outSent);
        c.outSent = 0;
    }
}

void CVorlServer::Kill(CVorlServerConnection& c, const char* reason)
{
    if (c.dead) return;
    c.dead = true;
    c.closeReason = reason;
}

void CVorlServer::CloseAfterFlush(CVorlServerConnection& c, const char* reason)
{
    if (c.dead || c.closing) return;
    c.closing = true;
    c.closeReason = reason;
    c.lastProbe = Now();
    if (c.outSent == c.out.size()) Kill(c, reason);
}

void CVorlServer::Reap()
{
    for (auto it = connections.begin(); it != connections.end();) {
        CVorlServerConnection& c = *it->second;
        if (!c.dead) {
            ++it;
            continue;
        }
        if (c.link == VSL_LOBBY) {
            Logout(c);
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
        close(c.fd);
        auto from = linksFrom.find(c.peerAddress);
        if (from != linksFrom.end() && --from->second <= 0) linksFrom.erase(from);
        it = connections.erase(it);
    }
}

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
        if (starved && c.budget >= 1 && !c.in.empty()) Frame(c);
        if (c.dead) continue;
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
        if (!c.in.empty() && c.budget >= 1 && now - c.partialSince > options.messageTimeout) {
            Kill(c, "message not completed in time");
            continue;
        }
        const bool settled = c.link == VSL_LOBBY ? c.hello : c.match != 0;
        if (!settled && now - c.opened > HELLO_TIMEOUT && !(script && c.link == VSL_LOBBY)) {
            Kill(c, c.link == VSL_LOBBY ? "no hello" : "no join");
            continue;
        }
        if (now - c.lastReceived > options.idleTimeout) {
            Kill(c, "silent");
            continue;
        }
        const double probeAfter = std::min(PROBE_AFTER, options.idleTimeout / 3);
        if (now - c.lastReceived > probeAfter && now - c.lastProbe > probeAfter) {
            c.lastProbe = now;
            const int value = c.probe++ & 0x3FFFFFFF;
            Reply(c, [&](std::vector<uint8_t>& out) { return VorlServerReply::Ping(out, value); });
        }
        if (script && c.link == VSL_LOBBY) script->Tick(*this, c);
    }
    MatchWaitingPlayers();
    if (now - lastPrune >= 1.0) {
        lastPrune = now;
        EndRefusalMinutes(now);
        for (EventTimes* events : {&registrationsFrom, &loginsFrom})
            for (auto it = events->begin(); it != events->end();) {
                DropOlderThanAMinute(it->second, now);
                it = it->second.empty() ? events->erase(it) : std::next(it);
            }
    }
    for (auto it = challenges.begin(); it != challenges.end();) {
        if (now - it->second.since > 90.0) {
            it = challenges.erase(it);
        } else {
            ++it;
        }
    }
}

bool CVorlServer::UnderLimit(EventTimes& events, uint32_t address, int limit)
{
    std::deque<double>& times = events[address];
    DropOlderThanAMinute(times, Now());
    return (int)times.size() < limit;
}

void CVorlServer::LogRefusal(int kind, uint32_t address, const std::string& text)
{
    const double now = Now();
    auto it = refusals.find(std::make_pair(kind, address));
    if (it != refusals.end() && now - it->second.since < REFUSAL_MINUTE) {
        ++it->second.more;
        return;
    }
    refusals[std::make_pair(kind, address)] = {now, 0, text};
    log.Line("refused from %s: %s", AddressText(address).c_str(), text.c_str());
}

void CVorlServer::EndRefusalMinutes(double now)
{
    for (auto it = refusals.begin(); it != refusals.end();) {
        Refusals& r = it->second;
        if (now - r.since < REFUSAL_MINUTE) {
            ++it;
        } else if (r.more > 0) {
            // Refused on: one line for the minute, and the next minute starts.
            log.Line("refused from %s: %s, %d more in the last minute", AddressText(it->first.second).c_str(),
                     r.text.c_str(), r.more);
            r.since = now;
            r.more = 0;
            ++it;
        } else {
            it = refusals.erase(it);
        }
    }
}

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
        log.Line("console: %d connections, %d players online, %d matches running, %d searching",
                 (int)connections.size(), (int)online.size(), (int)matches.size(), (int)searches.size());
    } else if (command == "quit") {
        stopping = true;
    } else if (!command.empty()) {
        log.Line("console: commands are notice TEXT, toast TEXT, advert, status, quit");
    }
}

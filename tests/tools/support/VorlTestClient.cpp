/*
 * Plays the part of one game client against the server over a blocking loopback socket, for tests
 * that script what a player sends and check what comes back. Requests go out as numbered messages
 * whose fields are written in order; replies come in through Pump, which cuts the byte stream into
 * whole messages and queues them in the backlog. Peek, Expect and Next look there first and pump
 * only while what they want is absent. A session runs Connect, Hello, registration if needed, then
 * Login, which stores the playerId that later messages carry.
 */
#include "VorlTestClient.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "core/TarrowString.h"
#include "net/VorlElement.h"
#include "net/VorlMessages.h"
#include "VorlWireText.h"

namespace {

using VorlWireText::Seconds;
using VorlWireText::S;
using VorlWireText::T;

}  // namespace

std::string VorlTestDigest(const std::string& password, const std::string& salt)
{
    return VorlWireText::Digest(password, salt);
}

bool VorlTestClient::Connect(int port)
{
    // Drops the old link with its half-read bytes and queued messages, so nothing from an earlier
    // session can answer a request on the new one.
    Close();
    struct sockaddr_in own = {};
    own.sin_family = AF_INET;
    if (inet_pton(AF_INET, source.c_str(), &own.sin_addr) != 1 || (ntohl(own.sin_addr.s_addr) >> 24) != 127)
        return false;
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Before the connect, so that the window it offers is that small from the start.
    if (fd >= 0 && receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding before connecting makes the server see source as the peer address. The port in own
    // is 0, so the system picks a free one.
    if (fd < 0 || bind(fd, (struct sockaddr*)&own, sizeof own) != 0 ||
        connect(fd, (struct sockaddr*)&a, sizeof a) != 0) {
        Close();
        return false;
    }
    const int on = 1;
    // Small messages go out at once instead of being held back to be joined with later ones, which
    // would blur the timing a test measures.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

std::string VorlTestClient::GetLocalAddress() const
{
    struct sockaddr_in own = {};
    socklen_t size = sizeof own;
    char text[INET_ADDRSTRLEN] = "";
    if (fd < 0 || getsockname(fd, (struct sockaddr*)&own, &size) != 0 ||
        !inet_ntop(AF_INET, &own.sin_addr, text, sizeof text))
        return "";
    return std::string(text) + ":" + std::to_string(ntohs(own.sin_port));
}

void VorlTestClient::Close()
{
    if (fd >= 0) close(fd);
    fd = -1;
    in.clear();
    backlog.clear();
}

bool VorlTestClient::SendBytes(const Bytes& bytes)
{
    size_t sent = 0;
    while (fd >= 0 && sent < bytes.size()) {
        // One send may take only part of the bytes, so the loop goes on from what was accepted.
        // MSG_NOSIGNAL turns a write to a link the peer has closed into an error return; otherwise
        // SIGPIPE would end the whole test process.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += (size_t)n;
    }
    return fd >= 0;
}

// Waits for at most one read and queues each message it completes. False means the link is down; a
// timeout with nothing read is still true, so callers must keep their own deadline.
bool VorlTestClient::Pump(double timeout)
{
    if (fd < 0) return false;
    struct pollfd p = {fd, POLLIN, 0};
    const int r = poll(&p, 1, (int)(timeout * 1000));
    if (r <= 0) return true;
    uint8_t b[65536];
    const ssize_t n = recv(fd, b, sizeof b, 0);
    if (n <= 0) {
        // Only the socket goes, not the backlog: messages that arrived before the server closed
        // can still be taken by Expect or Next.
        close(fd);
        fd = -1;
        return false;
    }
    in.insert(in.end(), b, b + n);
    for (;;) {
        const int size = VorlElement::GetElementSize(in.data(), (int)in.size());
        // A message that has not fully arrived stays in the buffer, and the next read is appended
        // to it. One read may equally hold several messages, hence the loop.
        if (size < 0 || size > (int)in.size()) break;
        Bytes m(in.begin(), in.begin() + size);
        in.erase(in.begin(), in.begin() + size);
        // Pings are kept out of the backlog so that tests see only the messages they ask about.
        // One with a value of 0 or more is echoed unchanged, a negative one is dropped unanswered.
        // With passPings set they are queued like the rest and not echoed.
        if (!passPings && VorlElement::ReadMessageTag(m.data(), size) == 44) {
            int value = 0;
            if (VorlCodec::DecodePing(m.data(), size, value) == 1 && value >= 0) SendBytes(m);
            continue;
        }
        backlog.push_back(m);
    }
    return true;
}

// Returns the number of the earliest queued message that is among numbers, without removing it, or
// -1 on timeout or a lost link. The queue is searched before the clock is read, so a timeout of 0
// still finds what is already queued.
int VorlTestClient::Peek(const std::vector<int>& numbers, double timeout)
{
    const double end = Seconds() + timeout;
    for (;;) {
        for (const Bytes& m : backlog) {
            const int number = VorlElement::ReadMessageTag(m.data(), (int)m.size());
            if (std::find(numbers.begin(), numbers.end(), number) != numbers.end()) return number;
        }
        const double left = end - Seconds();
        if (left <= 0 || !Pump(left)) return -1;
    }
}

// Takes the first message of this number and leaves the others queued in their order, so replies
// may be awaited in a different order than they came.
bool VorlTestClient::Expect(int number, Bytes& message, double timeout)
{
    if (Peek({number}, timeout) != number) return false;
    for (auto it = backlog.begin(); it != backlog.end(); ++it) {
        if (VorlElement::ReadMessageTag(it->data(), (int)it->size()) == number) {
            message = *it;
            backlog.erase(it);
            break;
        }
    }
    return true;
}

bool VorlTestClient::Next(Bytes& message, double timeout)
{
    const double end = Seconds() + timeout;
    while (backlog.empty()) {
        const double left = end - Seconds();
        if (left <= 0 || !Pump(left)) return false;
    }
    message = backlog.front();
    backlog.pop_front();
    return true;
}

bool VorlTestClient::Quiet(int number, double seconds)
{
    Bytes m;
    // Has to wait out the full time to succeed, unless the link closes, which also counts as
    // quiet. A message that does come is removed from the backlog.
    return !Expect(number, m, seconds);
}

// Keeps pumping while it waits, because the end of the stream is noticed only by reading; messages
// met on the way stay in the backlog.
bool VorlTestClient::ClosedByServer(double timeout)
{
    const double end = Seconds() + timeout;
    while (fd >= 0 && Seconds() < end) Pump(end - Seconds());
    return fd < 0;
}

bool VorlTestClient::Hello()
{
    const std::string info = "standalone-id:60;full-version:0;standalone-version:1.16;opengl:1;user-agent:";
    Send(0, [&](CVorlElementWriter& w) {
        w.IntegerField(0, 1);
        w.IntegerField(1, 800);
        w.IntegerField(2, 480);
        w.StringField(3, T("N900"));
        w.StringField(4, T("4.1"));
        w.IntegerField(5, 1);
        w.IntegerField(6, 1);
        w.StringField(7, T("0.0.0.0"));
        w.StringField(8, T("0.0.0.0"));
        w.IntegerField(9, 25);
        w.StringField(10, T(info));
        w.StringField(11, T("Ovi"));
        w.StringField(12, T("004401234567890"));
        w.IntegerField(13, 1);
        w.StringField(14, T("Linux (Maemo)"));
        w.IntegerField(15, 0);
        w.IntegerField(16, 3);
    });
    Bytes m;
    if (!Expect(2, m)) return false;
    CTarrowString text, notice;
    int result = -1, release = -1;
    return VorlCodec::DecodeHelloReply(m.data(), (int)m.size(), text, result, notice, release) == 1 && result >= 0;
}

// Returns the server's code and hands out the reply's text as the salt for the password digest. On
// -100, meaning no reply or one that does not decode, salt is left as it was.
int VorlTestClient::CheckEmail(const std::string& email, std::string& salt, double timeout)
{
    Send(82, [&](CVorlElementWriter& w) {
        w.StringField(0, T(email));
        w.StringField(1, T(""));
    });
    Bytes m;
    if (!Expect(83, m, timeout)) return -100;
    int code = 0;
    CTarrowString text;
    if (VorlCodec::DecodeEmailCheckReply(m.data(), (int)m.size(), code, text) != 1) return -100;
    salt = S(text);
    return code;
}

bool VorlTestClient::SendRegister(const std::string& name, const std::string& email, const std::string& password,
                                  const std::string& salt)
{
    const std::string digest = VorlTestDigest(password, salt);
    return Send(3, [&](CVorlElementWriter& w) {
        w.StringField(0, T(name));
        w.StringField(1, T(digest));
        w.StringField(2, T(email));
        w.StringField(3, T(""));
        w.StringField(4, T(""));
        w.IntegerField(5, 0);
    });
}

int VorlTestClient::RegisterReply(double timeout)
{
    Bytes m;
    if (!Expect(4, m, timeout)) return -100;
    CTarrowString text;
    int code = -100;
    VorlCodec::DecodeRegisterReply(m.data(), (int)m.size(), code, text);
    return code;
}

int VorlTestClient::Register(const std::string& name, const std::string& email, const std::string& password)
{
    std::string salt;
    const int checked = CheckEmail(email, salt);
    if (checked == -100) return -100;
    // Nothing is registered in this case. The added 1000 tells which step refused: a check code of
    // 0 comes back as 1000.
    if (checked != 1) return 1000 + checked;  // the e-mail check's own refusal
    SendRegister(name, email, password, salt);
    return RegisterReply();
}

// Two exchanges: the name is sent to get the player's salt, then the digest made with it. The
// timeout applies to each reply separately, so the call can last about twice as long.
int VorlTestClient::Login(const std::string& name, const std::string& password, double timeout)
{
    Send(57, [&](CVorlElementWriter& w) { w.StringField(0, T(name)); });
    Bytes m;
    if (!Expect(58, m, timeout)) return -100;
    CTarrowString salt, text;
    if (VorlCodec::DecodeSaltReply(m.data(), (int)m.size(), salt, text) != 1) return -100;
    if (salt.IsEmpty()) return -200;  // no such player
    if (!SendLogin(name, VorlTestDigest(password, S(salt)))) return -100;
    std::string said;
    return LoginReply(said, timeout);
}

bool VorlTestClient::SendLogin(const std::string& name, const std::string& digest)
{
    return Send(5, [&](CVorlElementWriter& w) {
        w.StringField(0, T(name));
        w.StringField(1, T(digest));
        w.IntegerField(2, 1);
        w.StringField(3, T(""));
    });
}

int VorlTestClient::LoginReply(std::string& text, double timeout)
{
    Bytes m;
    if (!Expect(6, m, timeout)) return -100;
    int id = -100, number4 = 0;
    CTarrowString tok, text2, own, text5;
    if (VorlCodec::DecodeLoginReply(m.data(), (int)m.size(), id, tok, text2, own, number4, text5) != 1) return -100;
    text = S(tok);
    // A refused login still hands its text to the caller but leaves playerId and token from an
    // earlier login untouched.
    if (id >= 0) {
        playerId = id;
        token = text;
    }
    return id;
}

int VorlTestClient::CountPlayers()
{
    Bytes m;
    // Asks for a count of 0 records because only the total in the reply matters. The single slot
    // is there for the decoder, and deleting it is harmless when it stayed null.
    if (!SendPlayerQuery(0, -1, 0, "") || !Expect(20, m)) return -1;
    int total = -1, offset = 0, filter = 0;
    CVorlPlayerRecord* slots[1] = {};
    VorlCodec::DecodePlayerQueryReply(m.data(), (int)m.size(), total, offset, filter, slots, 1);
    delete slots[0];
    return total;
}

bool VorlTestClient::Enter(int port, const std::string& name, const std::string& password, bool registerFirst)
{
    if (!Connect(port) || !Hello()) return false;
    if (registerFirst && Register(name, Lower(name) + "@example.org", password) <= 0) return false;
    return Login(name, password) > 0;
}

std::string VorlTestClient::Lower(const std::string& s)
{
    std::string out = s;
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 may
    // have.
    for (char& c : out) c = (char)tolower((unsigned char)c);
    return out;
}

bool VorlTestClient::SendPlayerQuery(int filter, int offset, int count, const std::string& search)
{
    return Send(19, [&](CVorlElementWriter& w) {
        w.IntegerField(0, filter);
        w.IntegerField(1, offset);
        w.IntegerField(2, count);
        w.StringField(3, T(search));
        w.IntegerField(4, 0);
        w.IntegerField(5, 0);
    });
}

VorlTestClient::Bytes VorlTestClient::FindOpponentMessage(int mode)
{
    return Message(7, [&](CVorlElementWriter& w) {
        w.IntegerField(0, GAME);
        w.IntegerField(1, mode);
        w.IntegerField(2, 2);
    });
}

bool VorlTestClient::SendFindOpponent(int mode)
{
    return SendMessage(FindOpponentMessage(mode));
}

bool VorlTestClient::SendCancelFind()
{
    return Send(9, [&](CVorlElementWriter& w) { w.IntegerField(0, GAME); });
}

VorlTestClient::Bytes VorlTestClient::ChallengeMessage(int player, const std::string& text)
{
    return Message(38, [&](CVorlElementWriter& w) {
        w.IntegerField(0, GAME);
        w.IntegerListField(1, &player, 1);
        w.StringField(2, T(text));
    });
}

bool VorlTestClient::SendChallenge(int player)
{
    return SendMessage(ChallengeMessage(player));
}

// Names the challenger before the answering player, whose id comes from the last login.
VorlTestClient::Bytes VorlTestClient::ChallengeAnswerMessage(int accept, int challenger) const
{
    return Message(40, [&](CVorlElementWriter& w) {
        w.IntegerField(0, accept);
        w.IntegerField(1, GAME);
        w.IntegerField(2, challenger);
        w.IntegerField(3, playerId);
        w.StringField(4, T(""));
        w.StringField(5, T(""));
    });
}

bool VorlTestClient::SendChallengeAnswer(int accept, int challenger)
{
    return SendMessage(ChallengeAnswerMessage(accept, challenger));
}

VorlTestClient::Bytes VorlTestClient::RelationRequestMessage(int target, int kind, int value) const
{
    return Message(21, [&](CVorlElementWriter& w) {
        w.IntegerField(0, target);
        w.IntegerField(1, playerId);
        w.IntegerField(2, kind);
        w.IntegerField(3, value);
        w.StringField(4, T(""));
    });
}

bool VorlTestClient::SendRelationRequest(int target, int kind, int value)
{
    return SendMessage(RelationRequestMessage(target, kind, value));
}

VorlTestClient::Bytes VorlTestClient::KeepAliveMessage(int value)
{
    return Message(44, [&](CVorlElementWriter& w) { w.IntegerField(0, value); });
}

// Keeps the field order of RelationRequestMessage, the one asked first and the asker second; here
// this client is the one asked, so its own id leads.
bool VorlTestClient::SendRelationReply(int asker, int kind, int value)
{
    return Send(22, [&](CVorlElementWriter& w) {
        w.IntegerField(0, playerId);
        w.IntegerField(1, asker);
        w.IntegerField(2, kind);
        w.IntegerField(3, value);
        w.StringField(4, T(""));
    });
}

bool VorlTestClient::SendHistoryRequest(int count)
{
    return Send(74, [&](CVorlElementWriter& w) {
        w.IntegerField(0, GAME);
        w.IntegerField(1, count);
    });
}

bool VorlTestClient::SendLogout()
{
    return SendBytes(LogoutMessage());
}

bool VorlTestClient::SendJoin(uint64_t match, int players, int player)
{
    return Send(46, [&](CVorlElementWriter& w) {
        w.IntegerField(0, 1);
        w.Integer64Field(1, match);
        w.IntegerField(2, players);
        w.BooleanField(3, 0);
        w.IntegerField(4, player);
        w.IntegerField(5, GAME);
    });
}

bool VorlTestClient::SendGameData(const Bytes& data)
{
    return Send(13, [&](CVorlElementWriter& w) { w.OctetsField(0, data.data(), (int)data.size()); });
}

// The lists are parallel: places[i] belongs to players[i], so both need the same length and order.
// With players 4 and 9 and a win for 4, places are 1 and 2.
bool VorlTestClient::SendResult(uint64_t match, const std::vector<int>& players, const std::vector<int>& places)
{
    return Send(15, [&](CVorlElementWriter& w) {
        w.Integer64Field(0, match);
        w.IntegerField(1, GAME);
        w.IntegerField(2, 0);
        w.IntegerListField(3, players.data(), (int)players.size());
        w.IntegerListField(4, places.data(), (int)places.size());
    });
}

bool VorlTestClient::SendLeave(uint64_t match, int keep)
{
    return Send(70, [&](CVorlElementWriter& w) {
        w.Integer64Field(0, match);
        w.IntegerField(1, keep);
    });
}

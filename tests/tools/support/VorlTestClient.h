#ifndef TARROW_TESTS_VORLTESTCLIENT_H
#define TARROW_TESTS_VORLTESTCLIENT_H

#include <stdint.h>
#include <deque>
#include <string>
#include <vector>

#include "net/VorlElementWriter.h"
#include "support/TestWait.h"

class CVorlGameServerInfo;

/*
    A small platform client for server tests: one TCP link on loopback,
    requests written with the element layer from the message field lists,
    whole messages cut from the stream with GetElementSize. Pings with a
    value of 0 or more are echoed and no ping is handed to the test.
    Replies are read by the tests (with the client's own decoders, so that
    the server's bytes are checked against what the client accepts).
*/
class VorlTestClient {
public:
    typedef std::vector<uint8_t> Bytes;

    VorlTestClient() = default;
    ~VorlTestClient() { Close(); }
    VorlTestClient(const VorlTestClient&) = delete;
    VorlTestClient& operator=(const VorlTestClient&) = delete;

    // Connects to 127.0.0.1:port from the address in source.
    bool Connect(int port);
    void Close();
    bool IsConnected() const { return fd >= 0; }
    // The link's own address and port as the server logs its peer
    // ("127.0.0.1:40312"); "" without a link.
    std::string GetLocalAddress() const;

    bool SendBytes(const Bytes& bytes);
    // The bytes of one whole message; false when they are empty (could not be written) or not sent.
    bool SendMessage(const Bytes& message) { return !message.empty() && SendBytes(message); }
    // The bytes of one message (empty when it cannot be written).
    template <typename F> static Bytes Message(int number, F&& content)
    {
        Bytes b((size_t)CVorlElementWriter::Message(nullptr, 0, number, content));
        if (CVorlElementWriter::Message(b.data(), (int)b.size(), number, content) != (int)b.size()) b.clear();
        return b;
    }
    template <typename F> bool Send(int number, F&& content)
    {
        const Bytes b = Message(number, content);
        return !b.empty() && SendBytes(b);
    }

    // The next message of this number (others wait in the backlog); false
    // after timeout seconds of real time or when the link ends first.
    bool Expect(int number, Bytes& message, double timeout = TestWait::kSeconds);
    // The next message, whatever its number; false after timeout seconds of
    // real time or when the link ends first.
    bool Next(Bytes& message, double timeout = TestWait::kSeconds);
    // The number of the first message of one of these numbers, left in the
    // backlog; -1 after timeout seconds of real time or when the link ends first.
    int Peek(const std::vector<int>& numbers, double timeout = TestWait::kSeconds);
    // True when no message of this number arrives within seconds.
    bool Quiet(int number, double seconds);
    // True when the server closes the link within timeout seconds.
    bool ClosedByServer(double timeout = TestWait::kSeconds);
    // Messages received so far and not yet taken.
    int Backlog() const { return (int)backlog.size(); }
    // The link's descriptor (-1 without one), for a driver that polls many
    // clients at once before it reads those with something to read.
    int GetDescriptor() const { return fd; }

    // --- protocol steps ---
    // MsgHello as the client writes it (game 60); true on a hello reply of 0.
    bool Hello();
    // E-mail check and registration; the registration's code (or -100 when
    // a reply is missing).
    int Register(const std::string& name, const std::string& email, const std::string& password);
    // The steps of Register one by one: the e-mail check's code (-100 when
    // no reply came within timeout) and its salt; the registration sent with
    // the password's digest for that salt; its reply's code (-100 missing).
    int CheckEmail(const std::string& email, std::string& salt, double timeout = TestWait::kSeconds);
    bool SendRegister(const std::string& name, const std::string& email, const std::string& password,
                      const std::string& salt);
    int RegisterReply(double timeout = TestWait::kSeconds);
    // Salt and login, each reply awaited for at most timeout seconds; the
    // player id, or the negative code (-100 missing).
    int Login(const std::string& name, const std::string& password, double timeout = TestWait::kSeconds);
    // The steps of Login after the salt: the login sent with a digest (a
    // wrong one: a digest that fits no password); its reply's player id or
    // negative code and its text (-100 when no reply came within timeout).
    bool SendLogin(const std::string& name, const std::string& digest);
    bool SendWrongLogin(const std::string& name) { return SendLogin(name, "0123456789abcdef0123456789abcdef"); }
    int LoginReply(std::string& text, double timeout = TestWait::kSeconds);
    // Connect, hello, register when asked, login; true when logged in.
    bool Enter(int port, const std::string& name, const std::string& password, bool registerFirst);

    bool SendPlayerQuery(int filter, int offset, int count, const std::string& search);
    // The total of a count query (every player), or -1 when no reply comes.
    int CountPlayers();
    bool SendFindOpponent(int mode);
    // The bytes of a search and of a logout, for several messages in one write.
    static Bytes FindOpponentMessage(int mode);
    static Bytes LogoutMessage() { return {0xBF, 0x3B, 0x00}; }
    bool SendCancelFind();
    // The bytes of a challenge of player (with a text, which the client leaves empty), of an
    // answer to a challenge (its challenger this player's own id: his own withdrawn), of a
    // relation request and of a keep-alive, for many messages in one write.
    static Bytes ChallengeMessage(int player, const std::string& text = "");
    Bytes ChallengeAnswerMessage(int accept, int challenger) const;
    Bytes RelationRequestMessage(int target, int kind, int value) const;
    static Bytes KeepAliveMessage(int value);
    bool SendChallenge(int player);
    bool SendChallengeAnswer(int accept, int challenger);
    bool SendRelationRequest(int target, int kind, int value);
    bool SendRelationReply(int asker, int kind, int value);
    bool SendHistoryRequest(int count);
    bool SendLogout();

    // Game link: join the match named in info as this player.
    bool SendJoin(uint64_t match, int players, int player);
    bool SendGameData(const Bytes& data);
    bool SendResult(uint64_t match, const std::vector<int>& players, const std::vector<int>& places);
    bool SendLeave(uint64_t match, int keep);

    int playerId = 0;
    std::string token;
    bool passPings = false;   // hand pings to the test instead of handling them
    std::string source = "127.0.0.1";  // the link's own address: loopback only (127.0.0.0/8)
    int receiveBuffer = 0;    // the link's receive buffer in bytes (a slow handset's); 0: the system's
    static constexpr int GAME = 60;

private:
    // Reads whatever arrives within timeout into the backlog; false when the
    // link ended.
    bool Pump(double timeout);
    static std::string Lower(const std::string& s);

    int fd = -1;
    Bytes in;
    std::deque<Bytes> backlog;
};

// MD5 of the password followed by the salt, as the client computes it.
std::string VorlTestDigest(const std::string& password, const std::string& salt);

#endif

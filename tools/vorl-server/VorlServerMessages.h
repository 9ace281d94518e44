#ifndef VORL_SERVER_MESSAGES_H
#define VORL_SERVER_MESSAGES_H

#include <stdint.h>
#include <string>
#include <vector>

#include "net/VorlElementWriter.h"

/*
===============================================================================

    The server's message tables.

    Client messages are read keyed: every field the table names is taken by
    its number wherever it stands, fields the table does not name are
    stepped over whole, and a named field of the wrong shape (a list where a
    value belongs, an INTEGER of no or too many bytes, a value running past
    the message) makes the whole message malformed. Missing fields read as
    0, "" or empty.

    Server messages are written with the field lists of the client's
    decoders, in ascending field order; the tag form is the low one up to
    number 30 and the high one above.

===============================================================================
*/

// Message numbers the server reads or writes.
enum {
    VSM_HELLO = 0,
    VSM_REDIRECT = 1,
    VSM_HELLO_REPLY = 2,
    VSM_REGISTER = 3,
    VSM_REGISTER_REPLY = 4,
    VSM_LOGIN = 5,
    VSM_LOGIN_REPLY = 6,
    VSM_FIND_OPPONENT = 7,
    VSM_FIND_OPPONENT_REPLY = 8,
    VSM_CANCEL_FIND = 9,
    VSM_CANCEL_FIND_REPLY = 10,
    VSM_GAME_SERVER = 12,
    VSM_GAME_DATA = 13,
    VSM_GAME_RESULT = 15,
    VSM_PLAYER_QUERY = 19,
    VSM_PLAYER_QUERY_REPLY = 20,
    VSM_RELATION_REQUEST = 21,
    VSM_RELATION_REPLY = 22,
    VSM_CHALLENGE = 38,
    VSM_CHALLENGE_RECEIVED = 39,
    VSM_CHALLENGE_ANSWER = 40,
    VSM_PING = 44,
    VSM_SERVER_NOTICE = 45,
    VSM_JOIN_GAME = 46,
    VSM_SALT_REQUEST = 57,
    VSM_SALT_REPLY = 58,
    VSM_LOGOUT = 59,
    VSM_LEAVE_GAME = 70,
    VSM_PLAYER_LEFT = 72,
    VSM_HISTORY_REQUEST = 74,
    VSM_HISTORY_LIST = 75,
    VSM_ADVERT = 80,
    VSM_EMAIL_CHECK = 82,
    VSM_EMAIL_CHECK_REPLY = 83,
    VSM_IMAGE_REQUEST = 84
};

enum VorlServerFieldType { VSF_INT, VSF_INT64, VSF_STRING, VSF_OCTETS, VSF_INT_LIST };

const int VSM_MAX_FIELDS = 17;

// One decoded client message.
class CVorlServerRequest {
public:
    // 1 decoded; 4 a message the tables do not hold (number still set);
    // 0 malformed. bytes holds one whole element of size bytes.
    int Decode(const uint8_t* bytes, int size);

    int GetNumber() const { return number; }
    const char* GetName() const;
    bool Has(int field) const { return field >= 0 && field < VSM_MAX_FIELDS && present[field]; }
    int Int(int field) const { return Has(field) ? (int)ints[field] : 0; }
    uint64_t Int64(int field) const { return Has(field) ? (uint64_t)ints[field] : 0; }
    // UTF-8 (VorlServerText::FromWire).
    const std::string& Text(int field) const;
    // Octets of the message (valid while its bytes are).
    const uint8_t* Octets(int field, int& size) const;
    const std::vector<int>& List(int field) const;

private:
    int number = -1;
    int spec = -1;
    bool present[VSM_MAX_FIELDS] = {};
    int64_t ints[VSM_MAX_FIELDS] = {};
    std::string texts[VSM_MAX_FIELDS];
    const uint8_t* octets[VSM_MAX_FIELDS] = {};
    int octetSizes[VSM_MAX_FIELDS] = {};
    std::vector<int> lists[VSM_MAX_FIELDS];
};

// The name of a message number for the log ("?" when unknown).
const char* VorlServerMessageName(int number);

// --- records written inside server messages ---

struct CVorlServerStats {
    int games = 0, rank = 0, score = 0, wins = 0, ties = 0, losses = 0;
};

struct CVorlServerPlayer {
    int id = 0;
    std::string name;
    std::string location;
    std::string comment;
    int flags = 0;          // relation flags towards the asking player
    CVorlServerStats stats;
};

struct CVorlServerHistoryRow {
    int64_t matchNumber = 0;
    int result = 0;         // -1 lost, 0 drawn, 1 won
    int points = 0;
    int opponentId = 0;
    std::string opponentName;
    std::string played;     // "d.m.y h:m:s"
};

// --- server messages, appended to out; false when one cannot be written ---

namespace VorlServerReply {

bool HelloReply(std::vector<uint8_t>& out, const std::string& text, int result, const std::string& userText,
                int releaseId);
bool Redirect(std::vector<uint8_t>& out, const std::string& hostAndPort);
bool RegisterReply(std::vector<uint8_t>& out, int code, const std::string& text);
bool LoginReply(std::vector<uint8_t>& out, int playerId, const std::string& token, const std::string& name);
bool LoginRefused(std::vector<uint8_t>& out, int code, const std::string& text);
bool SaltReply(std::vector<uint8_t>& out, const std::string& salt);
bool EmailCheckReply(std::vector<uint8_t>& out, int code, const std::string& salt);
bool Ping(std::vector<uint8_t>& out, int value);
bool ServerNotice(std::vector<uint8_t>& out, int code, const std::string& text, int toast);
bool FindOpponentReply(std::vector<uint8_t>& out, const std::vector<CVorlServerPlayer>& players, int waiting,
                       int gameId, int status);
bool CancelFindReply(std::vector<uint8_t>& out);
bool GameServer(std::vector<uint8_t>& out, uint64_t gameId, const std::vector<CVorlServerPlayer>& players,
                int joinFlag, const std::string& address);
bool GameData(std::vector<uint8_t>& out, const uint8_t* data, int size);
bool PlayerLeft(std::vector<uint8_t>& out, uint64_t gameId, int playerId);
bool PlayerQueryReply(std::vector<uint8_t>& out, int total, int offset, int filter,
                      const std::vector<CVorlServerPlayer>& players);
// kind 21 (request) or 22 (reply), fields [0] to [5] as the client reads them.
bool Relation(std::vector<uint8_t>& out, int number, int first, int second, int kind, int value,
              const std::string& name);
bool ChallengeReceived(std::vector<uint8_t>& out, int gameId, int challengerId, const std::string& name,
                       const std::string& text);
bool ChallengeAnswer(std::vector<uint8_t>& out, int outcome, int gameId, int playerId, int otherId,
                     const std::string& name);
bool HistoryList(std::vector<uint8_t>& out, const std::vector<CVorlServerHistoryRow>& rows);
bool Advert(std::vector<uint8_t>& out, const std::string& text, const std::string& link,
            const std::vector<uint8_t>& image, int displaySeconds, int closeDelayMs,
            const std::vector<int>& frameDurations);

// Appends the message of the given number whose content writes.
template <typename F> bool Append(std::vector<uint8_t>& out, int number, F&& content)
{
    const int size = CVorlElementWriter::Message(nullptr, 0, number, content);
    if (size < 0) return false;
    const size_t at = out.size();
    out.resize(at + (size_t)size);
    if (CVorlElementWriter::Message(out.data() + at, size, number, content) != size) {
        out.resize(at);
        return false;
    }
    return true;
}

}  // namespace VorlServerReply

#endif

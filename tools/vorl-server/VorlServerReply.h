#ifndef VORL_SERVER_REPLY_H
#define VORL_SERVER_REPLY_H

#include <stdint.h>
#include <string>
#include <vector>

#include "net/VorlElementWriter.h"
#include "VorlServerMessages.h"

// Server messages, written with the field lists the client's decoders read,
// in ascending field order; the tag form is the low one up to number 30 and
// the high one above. Each appends one whole message to out and returns
// false when it cannot be written.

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
// MsgImageData: a player's avatar picture.
bool ImageData(std::vector<uint8_t>& out, int playerId, const std::vector<uint8_t>& image);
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

#ifndef TARROW_NET_VORLGAMEMESSAGES_H
#define TARROW_NET_VORLGAMEMESSAGES_H

#include "core/TarrowTypes.h"

class CVorlGameServerInfo;

// Codecs of the game-link messages; results and manners as in
// VorlLoginMessages.h. Game ids of matches are unsigned 64-bit: eight content
// bytes with the top bit set read as a large positive id and are written
// back as the same eight bytes.

namespace VorlCodec {

// Received game data is at most this long (the session's buffer).
const int GAME_DATA_CAPACITY = 2048;

// MsgGameServer [12], both forms, positional (field tags not examined).
// Entries [1] are appended to info.players; 1 only once all six fields were
// read, else 0 with what was read.
int DecodeGameServer(const uint8_t* bytes, int size, CVorlGameServerInfo& info);

// MsgGameData [13], low form: [0] OCTETS, the game's bytes.
int EncodeGameData(uint8_t* out, int capacity, const void* data, int dataSize);
// Both forms, positional: copies the bytes into buffer; 0 and nothing copied
// when they are longer than capacity.
int DecodeGameData(const uint8_t* bytes, int size, void* buffer, int capacity, int& copied);

// MsgGameResult [15], low form: match id, game id, [2], the players' ids and
// their places as two INTEGER lists.
int EncodeGameResult(uint8_t* out, int capacity, uint64_t matchId, int gameId, int number2, const int* playerIds,
                     int playerCount, const int* places, int placeCount);

// MsgJoinGame [46], high form; joinFlag as a BOOLEAN (1 when non-zero).
int EncodeJoinGame(uint8_t* out, int capacity, int number0, uint64_t matchId, int players, int joinFlag, int ownId,
                   int gameId);

// MsgLeaveGame [70], high form: match id, keep (1 when non-zero).
int EncodeLeaveGame(uint8_t* out, int capacity, uint64_t matchId, int keep);

// MsgPlayerLeft [72], high form, positional: match id, player.
int DecodePlayerLeft(const uint8_t* bytes, int size, uint64_t& matchId, int& playerId);
// Its encoder, the same layout.
int EncodePlayerLeft(uint8_t* out, int capacity, uint64_t matchId, int playerId);

}  // namespace VorlCodec

#endif

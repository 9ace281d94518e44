/*
 * Translates game-link messages between bytes and the caller's variables. Encoders give
 * CVorlElementWriter::Message a lambda that it runs once to count and, with a buffer, again to
 * write, so the lambda must produce the same fields both times. Decoders open a
 * CVorlElementReader, pass on an Open result other than 1 unchanged, then read the fields in wire
 * order.
 */
#include "net/VorlGameMessages.h"

#include "net/VorlCodecSupport.h"
#include "net/VorlGameServerInfo.h"
#include "net/VorlLobbyMessages.h"
#include "net/VorlMessageKind.h"

namespace VorlCodec {

int DecodeGameServer(const uint8_t* bytes, int size, CVorlGameServerInfo& info)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, VORL_MSG_GAME_SERVER, BOTH_FORMS);
    if (open != 1) return open;
    // The last SkipByte steps over the tag of [1], because DecodePlayerEntries starts at the
    // list's length byte.
    if (!Field(r, info.gameId) || !r.SkipByte()) return 0;
    const int listed = DecodePlayerEntries(r, info.players);
    // Passes on 7 when an entry could not be allocated; entries already in info.players stay there
    // for the caller to delete.
    if (listed != 1) return listed;
    int joinFlag = 0, secondFlag = 0;
    if (!Field(r, joinFlag)) return 0;
    info.joinFlag = joinFlag != 0;
    if (!Field(r, secondFlag)) return 0;
    info.secondFlag = secondFlag != 0;
    return Field(r, info.address) && Field(r, info.number) ? 1 : 0;
}

int EncodeGameData(uint8_t* out, int capacity, const void* data, int dataSize)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_GAME_DATA,
                                       [&](CVorlElementWriter& w) { w.OctetsField(0, data, dataSize); });
}

int DecodeGameData(const uint8_t* bytes, int size, void* buffer, int capacity, int& copied)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, VORL_MSG_GAME_DATA, BOTH_FORMS);
    if (open != 1) return open;
    return CopyOctetsField(r, buffer, capacity, copied);
}

int EncodeGameResult(uint8_t* out, int capacity, uint64_t matchId, int gameId, int number2, const int* playerIds,
                     int playerCount, const int* places, int placeCount)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_GAME_RESULT, [&](CVorlElementWriter& w) {
        w.Integer64Field(0, matchId);
        w.IntegerField(1, gameId);
        w.IntegerField(2, number2);
        // Each list has its own count, and a count of 0 still writes its field, A3 00 for this
        // one.
        w.IntegerListField(3, playerIds, playerCount);
        w.IntegerListField(4, places, placeCount);
    });
}

int EncodeJoinGame(uint8_t* out, int capacity, int number0, uint64_t matchId, int players, int joinFlag, int ownId,
                   int gameId)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_JOIN_GAME, [&](CVorlElementWriter& w) {
        w.IntegerField(0, number0);
        w.Integer64Field(1, matchId);
        w.IntegerField(2, players);
        w.BooleanField(3, joinFlag != 0);
        w.IntegerField(4, ownId);
        w.IntegerField(5, gameId);
    });
}

int EncodeLeaveGame(uint8_t* out, int capacity, uint64_t matchId, int keep)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_LEAVE_GAME, [&](CVorlElementWriter& w) {
        w.Integer64Field(0, matchId);
        // Sent as an INTEGER, not as a BOOLEAN like joinFlag in EncodeJoinGame: a keep of 5
        // becomes 81 01 01.
        w.IntegerField(1, keep != 0);
    });
}

int DecodePlayerLeft(const uint8_t* bytes, int size, uint64_t& matchId, int& playerId)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, VORL_MSG_PLAYER_LEFT, HIGH_FORM);
    if (open != 1) return open;
    // The && runs left to right, which keeps the reads in wire order; matchId is already set when
    // reading playerId fails.
    return Field(r, matchId) && Field(r, playerId) ? 1 : 0;
}

int EncodePlayerLeft(uint8_t* out, int capacity, uint64_t matchId, int playerId)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_PLAYER_LEFT, [&](CVorlElementWriter& w) {
        w.Integer64Field(0, matchId);
        w.IntegerField(1, playerId);
    });
}

}  // namespace VorlCodec

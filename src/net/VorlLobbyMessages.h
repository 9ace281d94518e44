#ifndef TARROW_NET_VORLLOBBYMESSAGES_H
#define TARROW_NET_VORLLOBBYMESSAGES_H

#include "core/TarrowArray.h"
#include "core/TarrowTypes.h"

class CTarrowPtrList;
class CTarrowString;
class CVorlElementReader;
class CVorlPlayerEntry;
class CVorlPlayerRecord;
struct CVorlPlayerStats;

// Codecs of the lobby messages; results and manners as in VorlLoginMessages.h.
// Records are allocated with new and appended to the caller's list; the
// caller deletes them (VorlDeleteRecords) whatever the result. Byte blocks
// are allocated with new[] and freed by the caller with delete[].

namespace VorlCodec {

// The player-entry readers shared with MsgGameServer. r stands at the
// length byte of the list field (of the item, of the statistics field) and
// moves past it. 1, 7 (no memory for an entry) or 0 (does not fit).
// An entry is read keyed: [0], [4] INTEGER, [1], [2], [5] STRING, [3]
// date-time, [6] statistics; [7] sets the flag and ends the entry, as does
// any other number. Statistics [0] to [5], keyed, end at another number.
int DecodePlayerEntries(CVorlElementReader& r, CTarrowPtrList& entries);
int DecodePlayerEntry(CVorlElementReader& r, CVorlPlayerEntry& entry);
int DecodePlayerStats(CVorlElementReader& r, CVorlPlayerStats& stats);

// MsgFindOpponent [7], low form: game id, mode, players.
int EncodeFindOpponent(uint8_t* out, int capacity, int gameId, int mode, int players);

// MsgFindOpponentReply [8], both forms, keyed. Stores -1 into number, gameId
// and status first. [0] entries appended to the caller's list.
int DecodeFindOpponentReply(const uint8_t* bytes, int size, CTarrowPtrList& entries, int& number, int& gameId,
                            int& status);

// MsgCancelFind [9], low form.
int EncodeCancelFind(uint8_t* out, int capacity, int gameId);

// MsgPlayerQuery [19], low form.
int EncodePlayerQuery(uint8_t* out, int capacity, int filter, int offset, int count, const CTarrowString& search,
                      int number4, int number5);

// MsgPlayerQueryReply [20], tag not examined, positional with number checks
// (also inside each record and its statistics). Records fill slots[0] ..
// slots[slotCount - 1], which the caller passes null; reading stops at the
// end of the list or when the slots are full. An item whose tag number is
// not 16 (SEQUENCE) gives 0.
int DecodePlayerQueryReply(const uint8_t* bytes, int size, int& total, int& offset, int& filter,
                           CVorlPlayerRecord** slots, int slotCount);

// MsgRelationRequest [21] and MsgRelationReply [22], low forms.
int EncodeRelationRequest(uint8_t* out, int capacity, int target, int asking, int kind, int value,
                          const CTarrowString& text);
int EncodeRelationReply(uint8_t* out, int capacity, int answering, int asking, int kind, int value,
                        const CTarrowString& text);
// Both relation messages: tag not examined, number checks for [0] to [4];
// asking is [1] (the player who asked), asked [0] (the player asked, who
// answers a reply); name [5] read when the next field is numbered 5, else the
// caller's stays.
int DecodeRelation(const uint8_t* bytes, int size, int& asking, int& asked, int& kind, int& value,
                   CTarrowString& text, CTarrowString& name);

// MsgChallenge [38], high form: game id, the challenged ids, text.
int EncodeChallenge(uint8_t* out, int capacity, int gameId, const int* playerIds, int playerCount,
                    const CTarrowString& text);

// MsgChallengeReceived [39], high form, positional; text [3] empty when absent.
int DecodeChallengeReceived(const uint8_t* bytes, int size, int& number, int& challengerId, CTarrowString& name,
                            CTarrowString& text);

// MsgChallengeAnswer [40], high form, as sent.
int EncodeChallengeAnswer(uint8_t* out, int capacity, int accept, int gameId, int challengerId, int ownId,
                          const CTarrowString& text4, const CTarrowString& text5);
// MsgChallengeAnswer [40] as received, positional; text [5] empty when absent.
int DecodeChallengeAnswer(const uint8_t* bytes, int size, int& outcome, int& number1, int& challengerId,
                          int& number3, CTarrowString& name, CTarrowString& text);

// MsgHistoryRequest [74], high form; [2] written only when b >= 0.
int EncodeHistoryRequest(uint8_t* out, int capacity, int gameId, int a, int b);

// MsgHistoryList [75], high form: [0] (tag not examined) a list of
// CVorlHistoryEntry items, each keyed, appended in order.
int DecodeHistoryList(const uint8_t* bytes, int size, CTarrowPtrList& entries);

// MsgAdvert [80], high form, positional. The image is copied into a new
// block (size 0 and null when memory is missing); [5] durations appended.
int DecodeAdvert(const uint8_t* bytes, int size, CTarrowString& text, CTarrowString& link, uint8_t*& image,
                 int& imageSize, int& displayTime, int& closeDelay, CTarrowArray<int>& durations,
                 CTarrowString& text6);

// MsgImageRequest [84], high form.
int EncodeImageRequest(uint8_t* out, int capacity, int a, int b);

// MsgImageData [85], high form, positional; image copied as in DecodeAdvert.
int DecodeImageData(const uint8_t* bytes, int size, int& playerId, int& number1, uint8_t*& image,
                    int& imageSize);

}  // namespace VorlCodec

#endif

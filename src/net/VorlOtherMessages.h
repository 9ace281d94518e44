#ifndef TARROW_NET_VORLOTHERMESSAGES_H
#define TARROW_NET_VORLOTHERMESSAGES_H

#include "core/TarrowArray.h"
#include "core/TarrowTypes.h"

class CTarrowPtrList;
class CTarrowString;
class CVorlRecordR;
struct CVorlIntPair;

// Codecs of the further message kinds that this client does not use; they
// keep the byte formats of the protocol. Results and manners as in
// VorlLoginMessages.h; records as in VorlLobbyMessages.h. Kinds without a
// known purpose are named by their number.
//
// Integer pair: a constructed field (A0 | number) holding [0] and [1]
// INTEGER. Untagged integer lists ([25], [65], [67]) write each item as a
// length byte, then the INTEGER's length byte and content.

namespace VorlCodec {

// --- encoders, by message number ---
int EncodeBareRequest(uint8_t* out, int capacity);                                   // [11] AB 01 80
int EncodeMessage19(uint8_t* out, int capacity, int value);                          // [19] one field
int EncodeMessage23(uint8_t* out, int capacity, int a, int b);
int EncodeMessage25(uint8_t* out, int capacity, const int* values, int count);
int EncodeMessage28(uint8_t* out, int capacity);                                     // BC 00
int EncodeAccountRequest(uint8_t* out, int capacity, int number0, const CTarrowString& text1,
                         const CTarrowString& text2, const CTarrowString& text3, const CTarrowString& text4,
                         int number5);                                               // [36]
int EncodeMessage42(uint8_t* out, int capacity, int value);
int EncodeServerNotice(uint8_t* out, int capacity, int number, const CTarrowString& text);   // [45]
int EncodeMessage47(uint8_t* out, int capacity, int value);
int EncodeMessage49(uint8_t* out, int capacity);                                     // BF 31 00
int EncodeMessage51(uint8_t* out, int capacity, const CVorlIntPair& pair);
int EncodeMessage53(uint8_t* out, int capacity, const CVorlIntPair& pair, int number1, int number2, int number3,
                    const CTarrowString& text);
int EncodeMessage55(uint8_t* out, int capacity, const CVorlIntPair& pair);
int EncodeMessage56(uint8_t* out, int capacity, int a, int b);
int EncodeMessage60(uint8_t* out, int capacity, const CVorlIntPair* pairs, int count);
int EncodeMessage65(uint8_t* out, int capacity, const int* values, int count);
int EncodeMessage67(uint8_t* out, int capacity, const int* values, int count);
int EncodeMessage67Empty(uint8_t* out, int capacity);                                // BF 43 02 A0 00
int EncodeTextMessage(uint8_t* out, int capacity, const void* payload, int payloadSize);     // [69]
int EncodeMessage71(uint8_t* out, int capacity, int a, int b);
int EncodeMessage76(uint8_t* out, int capacity, int number, int flag);               // flag 1 only when 1
int EncodeMessage77(uint8_t* out, int capacity, int a, int b, int c);
int EncodeMessage78(uint8_t* out, int capacity, int a, int b, int c);                // c only when > 0
int EncodeMessage81(uint8_t* out, int capacity, const CTarrowString& text0, int number1, const CTarrowString& text2,
                    const CTarrowString& text3);

// --- decoders, by message number ---

// [26] list update: each item's [0] picks the CVorlListUpdateRecord of
// records with that id and its further fields are stored into it; 4 when no
// record has the id (the records changed before stay changed).
int DecodeMessage26(const uint8_t* bytes, int size, CTarrowPtrList& records);
// [29] CVorlIntPair items appended.
int DecodeMessage29(const uint8_t* bytes, int size, CTarrowPtrList& pairs);
int DecodeMessage33(const uint8_t* bytes, int size, int& value);
// [43] value, then CVorlTextRecord items {[0] text, [1] first, [2] second}.
int DecodeMessage43(const uint8_t* bytes, int size, int& value, CTarrowPtrList& records);
int DecodeMessage48(const uint8_t* bytes, int size, int& value, CTarrowString& text);
// [50] CVorlPairRecord items appended.
int DecodeMessage50(const uint8_t* bytes, int size, CTarrowPtrList& records);
// [52] keyed; number3 and number4 set 0 first.
int DecodeMessage52(const uint8_t* bytes, int size, CVorlRecordR& record, CTarrowString& text, int& number2,
                    int& number3, int& number4);
// [61] CVorlRecordR items appended.
int DecodeMessage61(const uint8_t* bytes, int size, CTarrowPtrList& records);
// [62] CVorlTextRecord items {[0] first, [1] second, [2] text}.
int DecodeMessage62(const uint8_t* bytes, int size, CTarrowPtrList& records);
int DecodeMessage64(const uint8_t* bytes, int size, int& a, int& b);
int DecodeMessage66(const uint8_t* bytes, int size, CTarrowArray<int>& values);
// [68] list synchronisation: a first list [0] of CVorlTextRecord {[0] first,
// [1] text} appended to names; then the next list's items update or create
// the CVorlSyncRecord of records with their id, and records whose id the
// message does not name are deleted. A message that does not fit, or memory
// that runs out, deletes nothing (the changes so far stay).
int DecodeMessage68(const uint8_t* bytes, int size, CTarrowPtrList& names, CTarrowPtrList& records);
// [69] the payload copied into buffer; 0 when longer than capacity.
int DecodeTextMessage(const uint8_t* bytes, int size, void* buffer, int capacity, int& copied);
// [79] as MsgHistoryList.
int DecodeMessage79(const uint8_t* bytes, int size, CTarrowPtrList& entries);
// The relation layout without [5], any tag.
int DecodeRelationShort(const uint8_t* bytes, int size, int& asking, int& asked, int& kind, int& value,
                        CTarrowString& text);

}  // namespace VorlCodec

#endif

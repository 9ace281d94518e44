/*
 * Turns lobby traffic (opponent search, player lists, relations, challenges, history, adverts and
 * images) into records and back. Encoders describe their fields to CVorlElementWriter::Message in
 * a lambda that may run twice. Decoders read by position with Field, by position with a checked
 * number with CheckedField, or by number with ForEachField. They return 1 for success, 0 for a bad
 * message and 7 when a record cannot be allocated, or pass on what Open returned. Records made
 * before a failure stay with the caller, who has to delete them.
 */
#include "net/VorlLobbyMessages.h"

#include "net/VorlCodecSupport.h"
#include "net/VorlHistoryEntry.h"
#include "net/VorlMessageKind.h"
#include "net/VorlPlayerEntry.h"
#include "net/VorlPlayerRecord.h"

namespace VorlCodec {

namespace {

// Inside an entry a value that does not fit ends the entry, like an unknown
// number: the entry's own length already bounds it.
int EndOnFailure(bool ok)
{
    return ok ? FIELD_READ : FIELD_STOP;
}

// The statistics' six fields in order, each number checked.
bool CheckedStats(CVorlElementReader& stats, CVorlPlayerStats& s)
{
    // The array is in wire order: i is both the expected number and the index, so field 4 goes to
    // ties.
    int* const fields[6] = { &s.number, &s.rank, &s.score, &s.wins, &s.ties, &s.losses };
    for (int i = 0; i < 6; i++) {
        if (!CheckedField(stats, i, *fields[i])) return false;
    }
    return true;
}

bool CheckedRecord(CVorlElementReader& item, CVorlPlayerRecord& record)
{
    CVorlElementReader stats;
    // Evaluation stops at the first field that is missing or misnumbered, with the earlier ones
    // already stored. The order matters: stats is opened on field [7] before CheckedStats reads
    // from it.
    return CheckedField(item, 0, record.id) && CheckedField(item, 1, record.name) &&
           CheckedField(item, 2, record.text) && CheckedField(item, 3, record.secondText) &&
           CheckedField(item, 4, record.location) && CheckedField(item, 5, record.flags) &&
           CheckedField(item, 6, record.comment) && CheckedField(item, 7, stats) && CheckedStats(stats, record.stats);
}

// The fields of an entry, from the start of its content.
void ReadEntryFields(CVorlElementReader& content, CVorlPlayerEntry& entry)
{
    // Fields are matched by number, so absent ones keep the values the entry had. The result is
    // not used: an entry that ends early is kept with what was read.
    ForEachField(content, [&](int field, CVorlElementReader& v) {
        switch (field) {
        case 0: return EndOnFailure(v.Integer(entry.id));
        case 1: return EndOnFailure(v.String(entry.name));
        case 2: return EndOnFailure(v.String(entry.text));
        case 3: return EndOnFailure(v.DateTime(entry.dateTime));
        case 4: return EndOnFailure(v.Integer(entry.number));
        case 5: return EndOnFailure(v.String(entry.secondText));
        // DecodePlayerStats fails just when the block itself does not fit, so incomplete
        // statistics do not end the entry.
        case 6: return EndOnFailure(DecodePlayerStats(v, entry.stats) == 1);
        // The presence of [7] sets the flag; its value is not read, and the entry ends here.
        case 7: entry.flag = 1; return (int)FIELD_STOP;
        default: return (int)FIELD_STOP;
        }
    });
}

int EncodeRelation(uint8_t* out, int capacity, int number, int player0, int player1, int kind, int value,
                   const CTarrowString& text)
{
    // Request and reply differ in the message number alone. player0 is the player asked and
    // player1 the one asking, the order DecodeRelationFields reads back.
    return CVorlElementWriter::Message(out, capacity, number, [&](CVorlElementWriter& w) {
        w.IntegerField(0, player0);
        w.IntegerField(1, player1);
        w.IntegerField(2, kind);
        w.IntegerField(3, value);
        w.StringField(4, text);
    });
}

}  // namespace

int DecodePlayerStats(CVorlElementReader& r, CVorlPlayerStats& stats)
{
    CVorlElementReader content;
    if (!r.Content(content)) return 0;
    int* const fields[6] = { &stats.number, &stats.rank, &stats.score, &stats.wins, &stats.ties, &stats.losses };
    ForEachField(content, [&](int field, CVorlElementReader& v) {
        // Guards the array: a tag number can reach 31 (1F), but fields has six places.
        if (field > 5) return (int)FIELD_STOP;
        return EndOnFailure(v.Integer(*fields[field]));
    });
    // Still 1 when the fields broke off early; 0 means that the block's own length did not fit.
    return 1;
}

int DecodePlayerEntry(CVorlElementReader& r, CVorlPlayerEntry& entry)
{
    CVorlElementReader content;
    if (!r.Content(content)) return 0;
    ReadEntryFields(content, entry);
    return 1;
}

int DecodePlayerEntries(CVorlElementReader& r, CTarrowPtrList& entries)
{
    CVorlElementReader list;
    if (!r.Content(list)) return 0;
    return ForEachItem(list, [&](CVorlElementReader& item) {
        // The entry joins those already in the list before its fields are read, so a half-read one
        // is deleted along with the others.
        CVorlPlayerEntry* entry = AppendNew<CVorlPlayerEntry>(entries);
        if (!entry) return 7;
        ReadEntryFields(item, *entry);
        return 1;
    });
}

int EncodeFindOpponent(uint8_t* out, int capacity, int gameId, int mode, int players)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_FIND_OPPONENT, [&](CVorlElementWriter& w) {
        w.IntegerField(0, gameId);
        w.IntegerField(1, mode);
        w.IntegerField(2, players);
    });
}

int DecodeFindOpponentReply(const uint8_t* bytes, int size, CTarrowPtrList& entries, int& number, int& gameId,
                            int& status)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, VORL_MSG_FIND_OPPONENT_REPLY, BOTH_FORMS);
    if (open != 1) return open;
    // Set once Open has succeeded: a message that cannot be opened leaves all three alone, while a
    // field absent from an opened one reads as -1.
    number = gameId = status = -1;
    // Kept outside the lambda because ForEachField returns a bool, which cannot carry the 7 of a
    // failed allocation. It is tested before ok for the same reason.
    int result = 1;
    const bool ok = ForEachField(r, [&](int field, CVorlElementReader& v) {
        switch (field) {
        case 0:
            result = DecodePlayerEntries(v, entries);
            return result == 7 ? (int)FIELD_FAILED : Known(result == 1);
        case 1: return Known(v.Integer(number));
        case 2: return Known(v.Integer(gameId));
        case 3: return Known(v.Integer(status));
        default: return (int)FIELD_UNKNOWN;
        }
    });
    if (result == 7) return 7;
    return ok ? 1 : 0;
}

int EncodeCancelFind(uint8_t* out, int capacity, int gameId)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_CANCEL_FIND,
                                       [&](CVorlElementWriter& w) { w.IntegerField(0, gameId); });
}

int EncodePlayerQuery(uint8_t* out, int capacity, int filter, int offset, int count, const CTarrowString& search,
                      int number4, int number5)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_PLAYER_QUERY, [&](CVorlElementWriter& w) {
        w.IntegerField(0, filter);
        w.IntegerField(1, offset);
        w.IntegerField(2, count);
        w.StringField(3, search);
        w.IntegerField(4, number4);
        w.IntegerField(5, number5);
    });
}

int DecodePlayerQueryReply(const uint8_t* bytes, int size, int& total, int& offset, int& filter,
                           CVorlPlayerRecord** slots, int slotCount)
{
    CVorlElementReader r;
    // OpenAny is not told a message number, so the caller must have picked this decoder by the
    // number already. Results other than 1 become 0.
    if (OpenAny(r, bytes, size) != 1) return 0;
    CVorlElementReader list;
    if (!CheckedField(r, 0, total) || !CheckedField(r, 1, offset) || !CheckedField(r, 2, filter) ||
        !CheckedField(r, 3, list))
        return 0;
    // Items past slotCount are left unread and the result is still 1. Slots past the last item are
    // not touched, so the caller must null them beforehand to tell which were filled.
    for (int i = 0; i < slotCount && !list.AtEnd(); i++) {
        // PeekNumber drops the upper three bits, so the tag is masked the same way: 30 & 1F is 10.
        if (list.PeekNumber() != (VorlElement::SEQUENCE_ITEM & VorlElement::NUMBER_MASK)) return 0;
        CVorlElementReader item;
        if (!Field(list, item)) return 0;
        slots[i] = new (std::nothrow) CVorlPlayerRecord();
        if (!slots[i]) return 7;
        // The record is already in its slot, so a failure here leaves it there partly filled for
        // the caller to delete.
        if (!CheckedRecord(item, *slots[i])) return 0;
    }
    return 1;
}

int EncodeRelationRequest(uint8_t* out, int capacity, int target, int asking, int kind, int value,
                          const CTarrowString& text)
{
    return EncodeRelation(out, capacity, VORL_MSG_RELATION_REQUEST, target, asking, kind, value, text);
}

int EncodeRelationReply(uint8_t* out, int capacity, int answering, int asking, int kind, int value,
                        const CTarrowString& text)
{
    return EncodeRelation(out, capacity, VORL_MSG_RELATION_REPLY, answering, asking, kind, value, text);
}

int DecodeRelationFields(CVorlElementReader& r, const uint8_t* bytes, int size, int& asking, int& asked, int& kind,
                         int& value, CTarrowString& text)
{
    if (OpenAny(r, bytes, size) != 1) return 0;
    // The wire has the asked player first and the asking one second, the reverse of the
    // parameters. r is the caller's and is left after [4], so that DecodeRelation can go on to
    // [5].
    return CheckedField(r, 0, asked) && CheckedField(r, 1, asking) && CheckedField(r, 2, kind) &&
                   CheckedField(r, 3, value) && CheckedField(r, 4, text)
               ? 1
               : 0;
}

int DecodeRelation(const uint8_t* bytes, int size, int& asking, int& asked, int& kind, int& value,
                   CTarrowString& text, CTarrowString& name)
{
    CVorlElementReader r;
    if (DecodeRelationFields(r, bytes, size, asking, asked, kind, value, text) != 1) return 0;
    // The name is optional: PeekNumber is -1 at the end, and that or another number gives 1 with
    // name unchanged. A [5] that is there but cannot be read gives 0.
    if (r.PeekNumber() != 5) return 1;
    return Field(r, name) ? 1 : 0;
}

int EncodeChallenge(uint8_t* out, int capacity, int gameId, const int* playerIds, int playerCount,
                    const CTarrowString& text)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_CHALLENGE, [&](CVorlElementWriter& w) {
        w.IntegerField(0, gameId);
        w.IntegerListField(1, playerIds, playerCount);
        w.StringField(2, text);
    });
}

int DecodeChallengeReceived(const uint8_t* bytes, int size, int& number, int& challengerId, CTarrowString& name,
                            CTarrowString& text)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, VORL_MSG_CHALLENGE_RECEIVED, HIGH_FORM);
    if (open != 1) return open;
    if (!Field(r, number) || !Field(r, challengerId) || !Field(r, name)) return 0;
    // The text may be absent and is then returned empty, not with leftovers from an earlier call.
    // A failure above returns with text unchanged.
    text.Empty();
    return r.AtEnd() || Field(r, text) ? 1 : 0;
}

int EncodeChallengeAnswer(uint8_t* out, int capacity, int accept, int gameId, int challengerId, int ownId,
                          const CTarrowString& text4, const CTarrowString& text5)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_CHALLENGE_ANSWER, [&](CVorlElementWriter& w) {
        w.IntegerField(0, accept);
        w.IntegerField(1, gameId);
        w.IntegerField(2, challengerId);
        w.IntegerField(3, ownId);
        w.StringField(4, text4);
        w.StringField(5, text5);
    });
}

int DecodeChallengeAnswer(const uint8_t* bytes, int size, int& outcome, int& number1, int& challengerId,
                          int& number3, CTarrowString& name, CTarrowString& text)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, VORL_MSG_CHALLENGE_ANSWER, HIGH_FORM);
    if (open != 1) return open;
    if (!Field(r, outcome) || !Field(r, number1) || !Field(r, challengerId) || !Field(r, number3) ||
        !Field(r, name))
        return 0;
    text.Empty();
    return r.AtEnd() || Field(r, text) ? 1 : 0;
}

int EncodeHistoryRequest(uint8_t* out, int capacity, int gameId, int a, int b)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_HISTORY_REQUEST, [&](CVorlElementWriter& w) {
        w.IntegerField(0, gameId);
        w.IntegerField(1, a);
        // A negative b leaves [2] out, so the message has two fields; 0 counts as a value and is
        // sent.
        if (b >= 0) w.IntegerField(2, b);
    });
}

int DecodeHistoryMessage(const uint8_t* bytes, int size, int number, CTarrowPtrList& entries)
{
    CVorlElementReader r;
    // number comes from the caller, so the same list layout can be read under another message
    // number.
    const int open = Open(r, bytes, size, number, HIGH_FORM);
    if (open != 1) return open;
    CVorlElementReader list;
    if (!Field(r, list)) return 0;
    return ReadRecords<CVorlHistoryEntry>(list, entries, [](CVorlHistoryEntry& entry, int field,
                                                           CVorlElementReader& v) {
        switch (field) {
        case 0: return Known(v.Integer(entry.number));
        case 1: return Known(v.Integer(entry.result));
        case 2: return Known(v.Integer(entry.points));
        case 3: return Known(v.Integer(entry.secondNumber));
        case 4: return Known(v.String(entry.opponent));
        case 5: return Known(v.DateTime(entry.playedAt));
        default: return (int)FIELD_UNKNOWN;
        }
    });
}

int DecodeHistoryList(const uint8_t* bytes, int size, CTarrowPtrList& entries)
{
    return DecodeHistoryMessage(bytes, size, VORL_MSG_HISTORY_LIST, entries);
}

int DecodeAdvert(const uint8_t* bytes, int size, CTarrowString& text, CTarrowString& link, uint8_t*& image,
                 int& imageSize, int& displayTime, int& closeDelay, CTarrowArray<int>& durations,
                 CTarrowString& text6)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, VORL_MSG_ADVERT, HIGH_FORM);
    if (open != 1) return open;
    // An OCTETS value has the same length-then-content form as a nested field, so a reader can
    // mark its bytes inside the message.
    CVorlElementReader octets;
    if (!Field(r, text) || !Field(r, link) || !Field(r, octets)) return 0;
    // The block is handed over before the remaining fields are read, so a later 0 can come with
    // image already set; the caller must look at image, not just at the result, when cleaning up.
    CopyBlock(octets.GetPosition(), octets.GetRemaining(), image, imageSize);
    CVorlElementReader list;
    if (!Field(r, displayTime) || !Field(r, closeDelay) || !Field(r, list)) return 0;
    const int listed = ReadIntegerList(list, durations);
    if (listed != 1) return listed;
    return Field(r, text6) ? 1 : 0;
}

int EncodeImageRequest(uint8_t* out, int capacity, int a, int b)
{
    return CVorlElementWriter::Message(out, capacity, VORL_MSG_IMAGE_REQUEST, [&](CVorlElementWriter& w) {
        w.IntegerField(0, a);
        w.IntegerField(1, b);
    });
}

int DecodeImageData(const uint8_t* bytes, int size, int& playerId, int& number1, uint8_t*& image, int& imageSize)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, VORL_MSG_IMAGE_DATA, HIGH_FORM);
    if (open != 1) return open;
    CVorlElementReader octets;
    if (!Field(r, playerId) || !Field(r, number1) || !Field(r, octets)) return 0;
    // octets points into bytes, so the image has to be copied out before the caller reuses that
    // buffer.
    CopyBlock(octets.GetPosition(), octets.GetRemaining(), image, imageSize);
    return 1;
}

}  // namespace VorlCodec

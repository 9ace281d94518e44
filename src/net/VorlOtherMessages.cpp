/*
 * Turns numbered messages into bytes and back. Encoders pass a field-writing function through
 * Encode to the element writer and return its size, so a caller can measure with a null buffer
 * before writing. Decoders open the message under its expected number, hand back any result of
 * that step other than 1, and then fill the caller's values or lists. They return 1 on success and
 * 0 for content that can't be read; some list decoders add 4 for an unknown id or 7 for lack of
 * memory. Outputs may be partly filled when a decoder fails.
 */
#include "net/VorlOtherMessages.h"

#include "net/VorlCodecSupport.h"
#include "net/VorlIntPair.h"
#include "net/VorlListUpdateRecord.h"
#include "net/VorlPairRecord.h"
#include "net/VorlRecordList.h"
#include "net/VorlRecordR.h"
#include "net/VorlSyncRecord.h"
#include "net/VorlTextRecord.h"

using namespace VorlElement;

namespace VorlCodec {

namespace {

// Writes the pair as one constructed field holding integers 0 and 1, the layout ReadIntPair
// expects. The field number is merged into LIST_FIELD, so it must fit beside those bits.
void WriteIntPair(CVorlElementWriter& w, int number, const CVorlIntPair& pair)
{
    w.Constructed(LIST_FIELD | number, [&](CVorlElementWriter& c) {
        c.IntegerField(0, pair.first);
        c.IntegerField(1, pair.second);
    });
}

// Items without a tag: a length byte, then the INTEGER.
void WriteUntaggedList(CVorlElementWriter& w, const int* values, int count)
{
    // With count 0 the list is written empty and values is not touched, so it may be null.
    w.Constructed(LIST_FIELD, [&](CVorlElementWriter& c) {
        for (int i = 0; i < count; i++) {
            // The null buffer makes WriteInteger only measure, since the length has to precede the
            // value.
            c.Length(WriteInteger(nullptr, 0, values[i]));
            c.Integer(values[i]);
        }
    });
}

// The common way into the writer for the encoders below. The content function must write the same
// fields on each run, because a measured size is only useful if the later write matches it.
template <typename F> int Encode(uint8_t* out, int capacity, int number, F&& content)
{
    return CVorlElementWriter::Message(out, capacity, number, content);
}

int EncodeOne(uint8_t* out, int capacity, int number, int value)
{
    return Encode(out, capacity, number, [&](CVorlElementWriter& w) { w.IntegerField(0, value); });
}

int EncodeTwo(uint8_t* out, int capacity, int number, int a, int b)
{
    return Encode(out, capacity, number, [&](CVorlElementWriter& w) {
        w.IntegerField(0, a);
        w.IntegerField(1, b);
    });
}

// From the pair's length byte; positional, field tags not examined.
bool ReadIntPair(CVorlElementReader& r, CVorlIntPair& pair)
{
    CVorlElementReader content;
    // Both integers must be present, in this order. On failure pair.first may already have
    // changed.
    return r.Content(content) && Field(content, pair.first) && Field(content, pair.second);
}

// Takes content that is already opened. ReadRecordR opens it from a length byte, while the items
// of message 61 arrive opened by ForEachItem and come here directly.
bool ReadRecordRFields(CVorlElementReader& content, CVorlRecordR& record)
{
    return ForEachField(content, [&](int field, CVorlElementReader& v) {
        switch (field) {
        case 0: return Known(ReadIntPair(v, record.pair));
        case 1: return Known(v.String(record.text1));
        case 2: return Known(v.String(record.text2));
        case 3: return Known(v.String(record.text3));
        case 4: return Known(v.Integer(record.number4));
        case 5: return Known(v.Integer(record.number5));
        default: return (int)FIELD_UNKNOWN;
        }
    });
}

// From the record's length byte.
bool ReadRecordR(CVorlElementReader& r, CVorlRecordR& record)
{
    CVorlElementReader content;
    return r.Content(content) && ReadRecordRFields(content, record);
}

// Opens a high-form message whose first field is a list: 1 with list set.
int OpenList(const uint8_t* bytes, int size, int number, CVorlElementReader& list)
{
    CVorlElementReader r;
    // Numbers up to MAX_LOW_FORM may arrive in either form; larger ones are accepted in the high
    // form only.
    const int open = Open(r, bytes, size, number, number <= MAX_LOW_FORM ? BOTH_FORMS : HIGH_FORM);
    if (open != 1) return open;
    // A message that opens but doesn't begin with a readable list gives 0.
    return Field(r, list) ? 1 : 0;
}

// The ids of records that [68] has not named yet.
struct SyncState {
    // Refers to the caller's own list, so appending and deleting here act on it at once.
    CTarrowPtrList& records;
    CTarrowArray<int, TARROW_SLOTS_ZEROED> seen;   // per record present at the start

    explicit SyncState(CTarrowPtrList& list) : records(list) {}
    // Compares addresses, not ids. Only records present at the start have a slot in seen, so
    // marking one appended later finds no match and changes nothing, and it needs no mark to be
    // kept.
    void MarkSeen(const void* record) {
        for (int i = 0; i < seen.count; i++) {
            if (records.items[i] == record) seen[i] = 1;
        }
    }
    // Runs from the end so that removing an entry doesn't shift those still to be visited. With
    // four old records marked 1, 0, 1, 0 and a new one at index 4, it removes index 3, then 1, and
    // the new record ends at index 2.
    void DeleteUnseen() {
        for (int i = seen.count - 1; i >= 0; i--) {
            if (seen[i]) continue;
            // The list holds plain pointers, so the record is deleted as its real type before its
            // entry is removed.
            delete static_cast<CVorlSyncRecord*>(records.items[i]);
            records.RemoveAt(i);
        }
    }
};

// One item of the second list of [68].
int SyncItem(CVorlElementReader& item, SyncState& state)
{
    // Set by field 0, which must therefore come before the fields that fill the record.
    CVorlSyncRecord* record = nullptr;
    bool created = false;
    bool outOfMemory = false;
    const bool ok = ForEachField(item, [&](int field, CVorlElementReader& v) {
        if (field == 0) {
            int id = 0;
            if (!v.Integer(id)) return (int)FIELD_FAILED;
            record = static_cast<CVorlSyncRecord*>(FindRecordById(state.records, id));
            // Remembered until field 8, where a new record accepts its date without comparison.
            created = !record;
            if (created) {
                record = AppendNew<CVorlSyncRecord>(state.records);
                if (!record) {
                    // Lack of memory and bad input both stop the loop as FIELD_FAILED; this flag
                    // lets the function return 7 for the one and 0 for the other.
                    outOfMemory = true;
                    return (int)FIELD_FAILED;
                }
                record->id = id;
            }
            // Marked as soon as the id is known, so a record named with no further fields is kept
            // too.
            state.MarkSeen(record);
            return (int)FIELD_READ;
        }
        if (!record) return (int)FIELD_UNKNOWN;
        // Field 1 goes to values[0] and field 7 to values[6].
        if (field >= 1 && field <= 7) return Known(v.Integer(record->values[field - 1]));
        if (field != 8) return (int)FIELD_UNKNOWN;
        // Read into a copy, so the stored date is still there to compare with and a failed read
        // leaves it unchanged.
        CVorlDateTime when = record->dateTime;
        if (!v.DateTime(when)) return (int)FIELD_FAILED;
        // An existing record takes only a later date, and the marker is reset to -1 together with
        // it. An equal or earlier date changes neither.
        if (created || CompareDateTime(when, record->dateTime) > 0) {
            record->dateTime = when;
            record->marker = -1;
        }
        // Ends the item at field 8 even when the date was not taken.
        return (int)FIELD_STOP;
    });
    if (outOfMemory) return 7;
    return ok ? 1 : 0;
}

}  // namespace

int EncodeBareRequest(uint8_t* out, int capacity)
{
    // The content is a single FIELD byte, whereas messages 28 and 49 have no content at all.
    return Encode(out, capacity, 11, [](CVorlElementWriter& w) { w.Byte(FIELD); });
}

int EncodeMessage19(uint8_t* out, int capacity, int value)
{
    return EncodeOne(out, capacity, 19, value);
}

int EncodeMessage23(uint8_t* out, int capacity, int a, int b)
{
    return EncodeTwo(out, capacity, 23, a, b);
}

// The values carry no field numbers, so their order in the array is the only thing that identifies
// them.
int EncodeMessage25(uint8_t* out, int capacity, const int* values, int count)
{
    return Encode(out, capacity, 25, [&](CVorlElementWriter& w) { WriteUntaggedList(w, values, count); });
}

int EncodeMessage28(uint8_t* out, int capacity)
{
    return Encode(out, capacity, 28, [](CVorlElementWriter&) {});
}

// All six fields are written in parameter order, with no test for zero or empty text.
int EncodeAccountRequest(uint8_t* out, int capacity, int number0, const CTarrowString& text1,
                         const CTarrowString& text2, const CTarrowString& text3, const CTarrowString& text4,
                         int number5)
{
    return Encode(out, capacity, 36, [&](CVorlElementWriter& w) {
        w.IntegerField(0, number0);
        w.StringField(1, text1);
        w.StringField(2, text2);
        w.StringField(3, text3);
        w.StringField(4, text4);
        w.IntegerField(5, number5);
    });
}

int EncodeMessage42(uint8_t* out, int capacity, int value)
{
    return EncodeOne(out, capacity, 42, value);
}

int EncodeServerNotice(uint8_t* out, int capacity, int number, const CTarrowString& text)
{
    return Encode(out, capacity, 45, [&](CVorlElementWriter& w) {
        w.IntegerField(0, number);
        w.StringField(1, text);
    });
}

int EncodeMessage47(uint8_t* out, int capacity, int value)
{
    return EncodeOne(out, capacity, 47, value);
}

int EncodeMessage49(uint8_t* out, int capacity)
{
    return Encode(out, capacity, 49, [](CVorlElementWriter&) {});
}

int EncodeMessage51(uint8_t* out, int capacity, const CVorlIntPair& pair)
{
    return Encode(out, capacity, 51, [&](CVorlElementWriter& w) { WriteIntPair(w, 0, pair); });
}

// The pair is nested in field 0 and the remaining values follow as fields 1 to 4.
int EncodeMessage53(uint8_t* out, int capacity, const CVorlIntPair& pair, int number1, int number2, int number3,
                    const CTarrowString& text)
{
    return Encode(out, capacity, 53, [&](CVorlElementWriter& w) {
        WriteIntPair(w, 0, pair);
        w.IntegerField(1, number1);
        w.IntegerField(2, number2);
        w.IntegerField(3, number3);
        w.StringField(4, text);
    });
}

int EncodeMessage55(uint8_t* out, int capacity, const CVorlIntPair& pair)
{
    return Encode(out, capacity, 55, [&](CVorlElementWriter& w) { WriteIntPair(w, 0, pair); });
}

int EncodeMessage56(uint8_t* out, int capacity, int a, int b)
{
    return EncodeTwo(out, capacity, 56, a, b);
}

// Each pair becomes its own sequence item with integers 0 and 1, so {3,4} and {5,6} give two items
// in one list. Count 0 gives an empty list and leaves pairs unread.
int EncodeMessage60(uint8_t* out, int capacity, const CVorlIntPair* pairs, int count)
{
    return Encode(out, capacity, 60, [&](CVorlElementWriter& w) {
        w.Constructed(LIST_FIELD, [&](CVorlElementWriter& list) {
            for (int i = 0; i < count; i++) {
                list.Constructed(SEQUENCE_ITEM, [&](CVorlElementWriter& item) {
                    item.IntegerField(0, pairs[i].first);
                    item.IntegerField(1, pairs[i].second);
                });
            }
        });
    });
}

int EncodeMessage65(uint8_t* out, int capacity, const int* values, int count)
{
    return Encode(out, capacity, 65, [&](CVorlElementWriter& w) { WriteUntaggedList(w, values, count); });
}

int EncodeMessage67(uint8_t* out, int capacity, const int* values, int count)
{
    return Encode(out, capacity, 67, [&](CVorlElementWriter& w) { WriteUntaggedList(w, values, count); });
}

int EncodeMessage67Empty(uint8_t* out, int capacity)
{
    // The null pointer is fine here because count 0 keeps the list writer from reading it.
    return EncodeMessage67(out, capacity, nullptr, 0);
}

// The payload is copied as plain octets and its inner layout is the caller's concern:
// CVorlNetworkSession::SendTextMessage builds it, and DecodeTextMessage hands it back as bytes.
int EncodeTextMessage(uint8_t* out, int capacity, const void* payload, int payloadSize)
{
    return Encode(out, capacity, 69, [&](CVorlElementWriter& w) { w.OctetsField(0, payload, payloadSize); });
}

int EncodeMessage71(uint8_t* out, int capacity, int a, int b)
{
    return EncodeTwo(out, capacity, 71, a, b);
}

int EncodeMessage76(uint8_t* out, int capacity, int number, int flag)
{
    return Encode(out, capacity, 76, [&](CVorlElementWriter& w) {
        w.IntegerField(0, number);
        // Only exactly 1 is sent as true; a flag of 2 is sent as false.
        w.BooleanField(1, flag == 1);
    });
}

int EncodeMessage77(uint8_t* out, int capacity, int a, int b, int c)
{
    return Encode(out, capacity, 77, [&](CVorlElementWriter& w) {
        w.IntegerField(0, a);
        w.IntegerField(1, b);
        w.IntegerField(2, c);
    });
}

int EncodeMessage78(uint8_t* out, int capacity, int a, int b, int c)
{
    return Encode(out, capacity, 78, [&](CVorlElementWriter& w) {
        w.IntegerField(0, a);
        w.IntegerField(1, b);
        // Field 2 is left out when c is zero or negative, whereas message 77 sends its third
        // number in every case.
        if (c > 0) w.IntegerField(2, c);
    });
}

int EncodeMessage81(uint8_t* out, int capacity, const CTarrowString& text0, int number1, const CTarrowString& text2,
                    const CTarrowString& text3)
{
    return Encode(out, capacity, 81, [&](CVorlElementWriter& w) {
        w.StringField(0, text0);
        w.IntegerField(1, number1);
        w.StringField(2, text2);
        w.StringField(3, text3);
    });
}

// Updates records already in the list and creates none. An id that isn't there gives 4. Changes
// made by earlier items stay when a later one fails.
int DecodeMessage26(const uint8_t* bytes, int size, CTarrowPtrList& records)
{
    CVorlElementReader list;
    const int open = OpenList(bytes, size, 26, list);
    if (open != 1) return open;
    return ForEachItem(list, [&](CVorlElementReader& item) {
        CVorlListUpdateRecord* record = nullptr;
        bool unknownId = false;
        const bool ok = ForEachField(item, [&](int field, CVorlElementReader& v) {
            // The id selects the record for the fields after it; fields that come earlier are
            // treated as unknown.
            if (field == 0) {
                int id = 0;
                if (!v.Integer(id)) return (int)FIELD_FAILED;
                record = static_cast<CVorlListUpdateRecord*>(FindRecordById(records, id));
                unknownId = !record;
                // An unknown id stops the item as a failure, and the flag then turns the result
                // from 0 into 4.
                return unknownId ? (int)FIELD_FAILED : (int)FIELD_READ;
            }
            if (!record) return (int)FIELD_UNKNOWN;
            CTarrowString hex;
            switch (field) {
            case 1: return Known(v.String(record->text1));
            case 2:
                if (!v.String(hex)) return (int)FIELD_FAILED;
                // This number travels as hexadecimal text, so "1F" is stored as 31.
                record->hexValue = ParseHex(hex);
                return (int)FIELD_READ;
            case 3: return Known(v.Integer(record->number3));
            case 4: return Known(v.String(record->text4));
            case 5: return Known(v.String(record->text5));
            case 6: return Known(v.DateTime(record->dateTime));
            case 7: return Known(v.String(record->text7));
            case 8: return Known(v.Integer(record->number8));
            case 9: return Known(v.Integer(record->number9));
            case 10: return Known(v.Integer(record->number10));
            default: return (int)FIELD_UNKNOWN;
            }
        });
        if (unknownId) return 4;
        return ok ? 1 : 0;
    });
}

// Uses the pairs' field numbers, unlike ReadIntPair, which goes by position.
int DecodeMessage29(const uint8_t* bytes, int size, CTarrowPtrList& pairs)
{
    CVorlElementReader list;
    const int open = OpenList(bytes, size, 29, list);
    if (open != 1) return open;
    return ReadRecords<CVorlIntPair>(list, pairs, [](CVorlIntPair& pair, int field, CVorlElementReader& v) {
        if (field == 0) return Known(v.Integer(pair.first));
        if (field == 1) return Known(v.Integer(pair.second));
        return (int)FIELD_UNKNOWN;
    });
}

int DecodeMessage33(const uint8_t* bytes, int size, int& value)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, 33, HIGH_FORM);
    if (open != 1) return open;
    return Field(r, value) ? 1 : 0;
}

int DecodeMessage43(const uint8_t* bytes, int size, int& value, CTarrowPtrList& records)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, 43, HIGH_FORM);
    if (open != 1) return open;
    CVorlElementReader list;
    // The number comes before the list and is stored first, so it may be set even when the list
    // then fails.
    if (!Field(r, value) || !Field(r, list)) return 0;
    return ReadRecords<CVorlTextRecord>(list, records, [](CVorlTextRecord& record, int field,
                                                          CVorlElementReader& v) {
        // The text is field 0 here but field 2 in message 62, although both fill the same record
        // type; the two switches can't be exchanged.
        switch (field) {
        case 0: return Known(v.String(record.text));
        case 1: return Known(v.Integer(record.first));
        case 2: return Known(v.Integer(record.second));
        default: return (int)FIELD_UNKNOWN;
        }
    });
}

int DecodeMessage48(const uint8_t* bytes, int size, int& value, CTarrowString& text)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, 48, HIGH_FORM);
    if (open != 1) return open;
    return Field(r, value) && Field(r, text) ? 1 : 0;
}

int DecodeMessage50(const uint8_t* bytes, int size, CTarrowPtrList& records)
{
    CVorlElementReader list;
    const int open = OpenList(bytes, size, 50, list);
    if (open != 1) return open;
    return ReadRecords<CVorlPairRecord>(list, records, [](CVorlPairRecord& record, int field,
                                                          CVorlElementReader& v) {
        // Field 0 is itself a constructed pair and is opened by ReadIntPair; field 1 is a plain
        // integer.
        if (field == 0) return Known(ReadIntPair(v, record.pair));
        if (field == 1) return Known(v.Integer(record.value));
        return (int)FIELD_UNKNOWN;
    });
}

int DecodeMessage52(const uint8_t* bytes, int size, CVorlRecordR& record, CTarrowString& text, int& number2,
                    int& number3, int& number4)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, 52, HIGH_FORM);
    if (open != 1) return open;
    // These two fields may be missing and then read as 0. The record, text and number2 are not
    // reset, so for a missing field they keep what the caller put in.
    number3 = number4 = 0;
    return ForEachField(r, [&](int field, CVorlElementReader& v) {
        switch (field) {
        case 0: return Known(ReadRecordR(v, record));
        case 1: return Known(v.String(text));
        case 2: return Known(v.Integer(number2));
        case 3: return Known(v.Integer(number3));
        case 4: return Known(v.Integer(number4));
        default: return (int)FIELD_UNKNOWN;
        }
    }) ? 1 : 0;
}

int DecodeMessage61(const uint8_t* bytes, int size, CTarrowPtrList& records)
{
    CVorlElementReader list;
    const int open = OpenList(bytes, size, 61, list);
    if (open != 1) return open;
    return ForEachItem(list, [&](CVorlElementReader& item) {
        // The record joins the list before its fields are read, so after a failure the caller's
        // list still holds the partly filled one.
        CVorlRecordR* record = AppendNew<CVorlRecordR>(records);
        if (!record) return 7;
        return ReadRecordRFields(item, *record) ? 1 : 0;
    });
}

int DecodeMessage62(const uint8_t* bytes, int size, CTarrowPtrList& records)
{
    CVorlElementReader list;
    const int open = OpenList(bytes, size, 62, list);
    if (open != 1) return open;
    return ReadRecords<CVorlTextRecord>(list, records, [](CVorlTextRecord& record, int field,
                                                          CVorlElementReader& v) {
        switch (field) {
        case 0: return Known(v.Integer(record.first));
        case 1: return Known(v.Integer(record.second));
        case 2: return Known(v.String(record.text));
        default: return (int)FIELD_UNKNOWN;
        }
    });
}

int DecodeMessage64(const uint8_t* bytes, int size, int& a, int& b)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, 64, HIGH_FORM);
    if (open != 1) return open;
    return Field(r, a) && Field(r, b) ? 1 : 0;
}

int DecodeMessage66(const uint8_t* bytes, int size, CTarrowArray<int>& values)
{
    CVorlElementReader list;
    const int open = OpenList(bytes, size, 66, list);
    if (open != 1) return open;
    return ReadIntegerList(list, values);
}

// Brings the records in line with the message: named ones are updated or created, the rest
// deleted. With ids 1, 2 and 3 present, a message naming 2 and 5 leaves 2 and 5. The names list is
// only added to.
int DecodeMessage68(const uint8_t* bytes, int size, CTarrowPtrList& names, CTarrowPtrList& records)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, 68, HIGH_FORM);
    if (open != 1) return open;
    SyncState state(records);
    // Sized before any record is appended, so the slots match the old records one to one, and
    // zeroed, so each starts as unseen.
    if (records.count && state.seen.SetSize(records.count) != TARROW_OK) return 7;
    CVorlElementReader list;
    // The names list is optional and recognised by field number 0; any other number is left for
    // the record list below.
    if (r.PeekNumber() == 0) {
        if (!Field(r, list)) return 0;
        const int read = ReadRecords<CVorlTextRecord>(list, names, [](CVorlTextRecord& record, int field,
                                                                      CVorlElementReader& v) {
            if (field == 0) return Known(v.Integer(record.first));
            if (field == 1) return Known(v.String(record.text));
            return (int)FIELD_UNKNOWN;
        });
        if (read != 1) return read;
    }
    // A message without this list names no record, so all those present at the start are deleted
    // below.
    if (!r.AtEnd()) {
        if (!Field(r, list)) return 0;
        const int read = ForEachItem(list, [&](CVorlElementReader& item) { return SyncItem(item, state); });
        if (read != 1) return read;
    }
    // Reached only when everything was read. A message that fails midway deletes nothing, though
    // updates made so far remain.
    state.DeleteUnseen();
    return 1;
}

int DecodeTextMessage(const uint8_t* bytes, int size, void* buffer, int capacity, int& copied)
{
    CVorlElementReader r;
    const int open = Open(r, bytes, size, 69, HIGH_FORM);
    if (open != 1) return open;
    // The capacity bounds the copy into the caller's buffer, and copied reports the length taken.
    return CopyOctetsField(r, buffer, capacity, copied);
}

int DecodeMessage79(const uint8_t* bytes, int size, CTarrowPtrList& entries)
{
    // Shares the decoder of the history message and differs in the number it expects.
    return DecodeHistoryMessage(bytes, size, 79, entries);
}

int DecodeRelationShort(const uint8_t* bytes, int size, int& asking, int& asked, int& kind, int& value,
                        CTarrowString& text)
{
    // The reader is local, so whatever follows the shared relation fields is not available to the
    // caller.
    CVorlElementReader r;
    return DecodeRelationFields(r, bytes, size, asking, asked, kind, value, text);
}

}  // namespace VorlCodec

#ifndef TARROW_NET_VORLCODECSUPPORT_H
#define TARROW_NET_VORLCODECSUPPORT_H

// Shared steps of the message codecs (not part of their interface).

#include "core/TarrowArray.h"
#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"
#include "net/VorlElementReader.h"
#include "net/VorlElementWriter.h"

#include <new>

namespace VorlCodec {

enum TagForms {
    BOTH_FORMS,   // message numbers 0 to 30: A0|n or BF n
    HIGH_FORM     // higher numbers: BF n only
};

// Positions r at the content of a message of the given number: 1; 4 when the
// tag is another kind or form; 0 when its length cannot be read.
int Open(CVorlElementReader& r, const uint8_t* bytes, int size, int number, TagForms forms);
// Positions r at the content without examining the tag: 1, or 0.
int OpenAny(CVorlElementReader& r, const uint8_t* bytes, int size);

// A value at its length byte, by the output's type.
inline bool Value(CVorlElementReader& r, int& value) { return r.Integer(value); }
inline bool Value(CVorlElementReader& r, uint64_t& value) { return r.Integer64(value); }
inline bool Value(CVorlElementReader& r, CTarrowString& text) { return r.String(text); }
inline bool Value(CVorlElementReader& r, CVorlDateTime& dateTime) { return r.DateTime(dateTime); }
inline bool Value(CVorlElementReader& r, CVorlElementReader& content) { return r.Content(content); }

// A positional field: its tag byte is stepped over, then the value is read;
// on failure r stays where it was.
template <typename T> bool Field(CVorlElementReader& r, T& value)
{
    CVorlElementReader at = r;
    if (!at.SkipByte() || !Value(at, value)) return false;
    r = at;
    return true;
}
// The same when the field's number is the expected one.
template <typename T> bool CheckedField(CVorlElementReader& r, int number, T& value)
{
    return r.PeekNumber() == number && Field(r, value);
}

// What the reader of a keyed field reports.
enum FieldRead {
    FIELD_FAILED = 0,    // the value does not fit: the decoding stops
    FIELD_READ = 1,      // read; the loop goes on
    FIELD_UNKNOWN = 2,   // not read: the value is stepped over whole
    FIELD_STOP = 3       // the record ends here
};
inline int Known(bool ok) { return ok ? FIELD_READ : FIELD_FAILED; }

// A keyed loop over the fields of content: read(number, r) gets each field
// with r at its length byte. False when a field does not fit.
template <typename F> bool ForEachField(CVorlElementReader& content, F&& read)
{
    while (!content.AtEnd()) {
        const int number = content.PeekNumber();
        content.SkipByte();
        const int done = read(number, content);
        if (done == FIELD_FAILED) return false;
        if (done == FIELD_STOP) return true;
        if (done == FIELD_UNKNOWN && !content.SkipValue()) return false;
    }
    return true;
}

// Allocates a record and appends it to list: null when memory is missing.
template <typename T> T* AppendNew(CTarrowPtrList& list)
{
    T* record = new (std::nothrow) T();
    if (!record) return nullptr;
    const int before = list.count;
    if (list.Add(record) == before) {
        delete record;
        return nullptr;
    }
    return record;
}

// A list field's items, each read from its content by read(item): 1; 7 when
// read returns 7; 0 when an item does not fit.
template <typename F> int ForEachItem(CVorlElementReader& list, F&& read)
{
    while (!list.AtEnd()) {
        CVorlElementReader item;
        if (!list.Item(item)) return 0;
        const int result = read(item);
        if (result != 1) return result;
    }
    return 1;
}

// A list of records of type T, each item read keyed: readField(record,
// number, r) as for ForEachField. 1, 7 or 0 as ForEachItem.
template <typename T, typename F> int ReadRecords(CVorlElementReader& list, CTarrowPtrList& records, F&& readField)
{
    return ForEachItem(list, [&](CVorlElementReader& item) {
        T* record = AppendNew<T>(records);
        if (!record) return 7;
        return ForEachField(item, [&](int number, CVorlElementReader& v) { return readField(*record, number, v); })
                   ? 1
                   : 0;
    });
}

// Copies OCTETS content into a new block (delete[]); size 0 and no block when
// memory is missing.
void CopyBlock(const uint8_t* data, int size, uint8_t*& block, int& blockSize);
// Reads an OCTETS field into the caller's buffer: 1, or 0 (nothing copied)
// when it is longer than capacity or does not fit the message.
int CopyOctetsField(CVorlElementReader& r, void* buffer, int capacity, int& copied);

// A list of INTEGER items (item tags not examined) appended to values: 1,
// 7 when the array cannot grow, 0 when an item does not fit.
int ReadIntegerList(CVorlElementReader& list, CTarrowArray<int>& values);

// A high-form message whose field [0] is a list of CVorlHistoryEntry items.
int DecodeHistoryMessage(const uint8_t* bytes, int size, int number, CTarrowPtrList& entries);

// The relation layout [0] to [4] with number checks, the tag not examined;
// r is left after [4]. 1 or 0.
int DecodeRelationFields(CVorlElementReader& r, const uint8_t* bytes, int size, int& asking, int& asked, int& kind,
                         int& value, CTarrowString& text);

}  // namespace VorlCodec

#endif

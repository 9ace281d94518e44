/*
 * Measures, writes and reads tag-length-value elements in raw byte buffers, keeping no state
 * between calls. Writers work out the full size first and pass it to Fits, so one call serves both
 * for measuring and for writing. Value readers go through ReadContent, which takes the declared
 * length from ReadLength and checks it against the bytes at hand. GetElementSize leaves that check
 * out, because a stream may so far hold just the start of an element. Callers advance by the
 * returned size, tag first and then value.
 */
#include "net/VorlElement.h"

#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"

#include <string.h>

namespace VorlElement {

namespace {

// Bytes of the minimal two's complement form of a 32-bit value.
int IntegerContentSize(int value)
{
    // Drop leading bytes that only repeat the sign, keeping the sign bit.
    const uint32_t v = (uint32_t)value;
    const uint32_t fill = value < 0 ? 0xFF : 0x00;
    // A byte goes only if the next one still shows the right sign. 128 is 00 00 00 80: two zeros
    // go, but the third stays because 80 alone would read as negative, giving 2 bytes. -129 is FF
    // FF FF 7F and keeps one FF for the same reason.
    int n = 4;
    while (n > 1 && ((v >> ((n - 1) * 8)) & 0xFF) == fill && (((v >> ((n - 2) * 8)) & 0x80) != 0) == (value < 0)) n--;
    return n;
}

// 127 takes 1 byte and 128 takes 2 (00 80), while a value with bit 63 set stays at 8 bytes.
int Integer64ContentSize(uint64_t value)
{
    int n = 8;
    while (n > 1 && (value >> ((n - 1) * 8)) == 0) n--;
    // A leading 00 keeps a top bit from reading as a sign, within 8 bytes.
    if (n < 8 && ((value >> ((n - 1) * 8)) & 0x80)) n++;
    return n;
}

// Counts the first byte plus the length bytes: 127 gives 1, 200 gives 2 (81 C8) and 65536 gives 4
// (83 01 00 00).
int LengthSize(int length)
{
    if (length < 0x80) return 1;
    int k = 1;
    while (k < 4 && ((uint32_t)length >> (k * 8)) != 0) k++;
    return 1 + k;
}

// Must agree unit for unit with the loop in WriteString, which checks capacity once against this
// sum and not again while writing.
int EncodedTextSize(const CTarrowString& text)
{
    int n = 0;
    for (int i = 0; i < text.GetLength(); i++) n += (text[i] < 0x80) ? 1 : 2;
    return n;
}

// Checks that a value of `size` bytes fits; with a null out only measures.
bool Fits(const uint8_t* out, int capacity, int size)
{
    return !out || (capacity >= 0 && size <= capacity);
}

// Reads a length and checks that its content lies inside available.
int ReadContent(const uint8_t* bytes, int available, int& header, int& length)
{
    header = ReadLength(bytes, available, length);
    if (header < 0) return header;
    // ReadLength has ensured header <= available, so the subtraction cannot go negative, whereas
    // header + length is formed only once it is known to fit.
    if (length > available - header) return INCOMPLETE;
    return header + length;
}

}  // namespace

int ReadMessageTag(const uint8_t* bytes, int available)
{
    if (!bytes || available < 1) return INCOMPLETE;
    if (bytes[0] == HIGH_FORM) return available < 2 ? INCOMPLETE : bytes[1];
    return bytes[0] & NUMBER_MASK;
}

int GetTagSize(const uint8_t* bytes)
{
    return bytes[0] == HIGH_FORM ? 2 : 1;
}

int WriteMessageTag(uint8_t* out, int capacity, int number)
{
    if (number < 0 || number > 127) return -1;
    // Number 31 in the low form would be A0|1F = BF, the high-form marker itself, so the low form
    // has to end at 30.
    const int size = number <= MAX_LOW_FORM ? 1 : 2;
    if (!Fits(out, capacity, size)) return -1;
    if (out) {
        if (size == 1) {
            out[0] = (uint8_t)(LOW_FORM | number);
        } else {
            out[0] = HIGH_FORM;
            out[1] = (uint8_t)number;
        }
    }
    return size;
}

int GetElementSize(const uint8_t* bytes, int available)
{
    if (!bytes || available < 2) return INCOMPLETE;
    const int tag = GetTagSize(bytes);
    if (tag == 2 && available == 2) return INCOMPLETE;
    int length = 0;
    const int header = ReadLength(bytes + tag, available - tag, length);
    if (header < 0) return header;
    // The limit covers the whole element, so it is tighter than the one in ReadLength: with a
    // one-byte tag and a four-byte length header, content may be at most 16777211 bytes.
    if (length > MAX_ELEMENT_SIZE - tag - header) return REFUSED;
    return tag + header + length;
}

int WriteLength(uint8_t* out, int capacity, int length)
{
    if (length < 0) return -1;
    const int size = LengthSize(length);
    if (!Fits(out, capacity, size)) return -1;
    if (out) {
        if (size == 1) {
            out[0] = (uint8_t)length;
        } else {
            const int k = size - 1;
            out[0] = (uint8_t)(0x80 | k);
            // Most significant byte first: 300 has k = 2 and becomes 82 01 2C.
            for (int i = 0; i < k; i++) out[1 + i] = (uint8_t)((uint32_t)length >> ((k - 1 - i) * 8));
        }
    }
    return size;
}

int ReadLength(const uint8_t* bytes, int available, int& length)
{
    if (!bytes || available < 1) return INCOMPLETE;
    const uint8_t first = bytes[0];
    if (first < 0x80) {
        length = first;
        return 1;
    }
    const int k = first & 0x0F;
    if (k > MAX_LENGTH_BYTES) return REFUSED;
    if (available - 1 < k) return INCOMPLETE;
    // Four bytes fill an unsigned 32-bit value exactly, so the shifts lose nothing, and the bound
    // is tested before the cast so that length cannot turn negative.
    uint32_t value = 0;
    for (int i = 0; i < k; i++) value = (value << 8) | bytes[1 + i];
    if (value > (uint32_t)MAX_ELEMENT_SIZE) return REFUSED;
    length = (int)value;
    return 1 + k;
}

int WriteInteger(uint8_t* out, int capacity, int value)
{
    // At most 4 content bytes, so the length is one short-form byte and needs no WriteLength.
    const int n = IntegerContentSize(value);
    if (!Fits(out, capacity, 1 + n)) return -1;
    if (out) {
        out[0] = (uint8_t)n;
        for (int i = 0; i < n; i++) out[1 + i] = (uint8_t)((uint32_t)value >> ((n - 1 - i) * 8));
    }
    return 1 + n;
}

int ReadInteger(const uint8_t* bytes, int available, int& value)
{
    int header = 0, length = 0;
    const int used = ReadContent(bytes, available, header, length);
    if (used < 0) return used;
    if (length > 4) return REFUSED;
    const uint8_t* p = bytes + header;
    uint32_t v = 0;
    for (int i = 0; i < length; i++) v = (v << 8) | p[i];
    // Sign extension: FF 7F gives 0xFF7F, then OR with FFFF0000 makes -129. Length 4 is excluded
    // because shifting by 32 is undefined, and length 0 because p[0] would lie outside the
    // content; empty content reads as 0.
    if (length > 0 && length < 4 && (p[0] & 0x80)) v |= ~(uint32_t)0 << (length * 8);
    value = (int)v;
    return used;
}

int WriteInteger64(uint8_t* out, int capacity, uint64_t value)
{
    const int n = Integer64ContentSize(value);
    if (!Fits(out, capacity, 1 + n)) return -1;
    if (out) {
        out[0] = (uint8_t)n;
        for (int i = 0; i < n; i++) out[1 + i] = (uint8_t)(value >> ((n - 1 - i) * 8));
    }
    return 1 + n;
}

int ReadInteger64(const uint8_t* bytes, int available, uint64_t& value)
{
    int header = 0, length = 0;
    const int used = ReadContent(bytes, available, header, length);
    if (used < 0) return used;
    // Eight bytes fill the result. With no sign extension, both FF and 00 FF read as 255.
    if (length > 8) return REFUSED;
    uint64_t v = 0;
    for (int i = 0; i < length; i++) v = (v << 8) | bytes[header + i];
    value = v;
    return used;
}

int WriteBoolean(uint8_t* out, int capacity, int value)
{
    if (!Fits(out, capacity, 2)) return -1;
    if (out) {
        out[0] = 1;
        out[1] = (uint8_t)value;
    }
    return 2;
}

int WriteString(uint8_t* out, int capacity, const CTarrowString& text)
{
    const int content = EncodedTextSize(text);
    const int header = LengthSize(content);
    if (!Fits(out, capacity, header + content)) return -1;
    if (out) {
        WriteLength(out, capacity, content);
        uint8_t* p = out + header;
        for (int i = 0; i < text.GetLength(); i++) {
            // U+00E9 becomes C3 A9: its top two bits go into the first byte and its low six into
            // the second.
            const TarrowChar u = text[i];
            if (u < 0x80) {
                *p++ = (uint8_t)u;
            } else {
                *p++ = (uint8_t)(0xC0 | ((u >> 6) & 0x03));
                *p++ = (uint8_t)(0x80 | (u & 0x3F));
            }
        }
    }
    return header + content;
}

int ReadString(const uint8_t* bytes, int available, CTarrowString& text)
{
    int header = 0, length = 0;
    const int used = ReadContent(bytes, available, header, length);
    if (used < 0) return used;
    const uint8_t* p = bytes + header;
    // First pass counts units, so the buffer can be allocated once. It must step exactly like the
    // decoding loop below, or that loop would write a different number of units: C3 A9 41 is three
    // bytes but two units.
    int units = 0;
    for (int i = 0; i < length; i++, units++) {
        if ((p[i] & 0xC0) == 0xC0 && i + 1 < length) i++;
    }
    if (units == 0) {
        text.Empty();
        return used;
    }
    // Decoded into a local, so text keeps its old value if the allocation fails.
    CTarrowString result;
    TarrowChar* out = result.AllocBuffer(units + 1);
    if (!out) return REFUSED;
    for (int i = 0; i < length; i++) {
        const uint8_t b = p[i];
        if ((b & 0xC0) == 0xC0 && i + 1 < length) {
            *out++ = (TarrowChar)((((b & 0x03) << 6) | (p[i + 1] & 0x7F)) & 0xFF);
            i++;
        } else {
            *out++ = b;
        }
    }
    text = static_cast<CTarrowString&&>(result);
    return used;
}

bool CanCarryText(const CTarrowString& text)
{
    for (int i = 0; i < text.GetLength(); i++) {
        if (text[i] > 0xFF) return false;
    }
    return true;
}

int WriteOctets(uint8_t* out, int capacity, const void* data, int size)
{
    // A null pointer is accepted for size 0, which writes a single 00 length byte.
    if (size < 0 || (size > 0 && !data)) return -1;
    const int header = LengthSize(size);
    if (!Fits(out, capacity, header + size)) return -1;
    if (out) {
        WriteLength(out, capacity, size);
        if (size) memcpy(out + header, data, size);
    }
    return header + size;
}

int ReadOctets(const uint8_t* bytes, int available, const uint8_t*& data, int& size)
{
    int header = 0, length = 0;
    const int used = ReadContent(bytes, available, header, length);
    if (used < 0) return used;
    // The result points into the caller's buffer and is valid only as long as that buffer is.
    data = bytes + header;
    size = length;
    return used;
}

int ReadDateTime(const uint8_t* bytes, int available, CVorlDateTime& dateTime)
{
    CTarrowString text;
    const int used = ReadString(bytes, available, text);
    // A successful read consumes at least the length byte, so used > 0 means success. The return
    // value tells whether the string was read, not whether it parsed as a date.
    if (used > 0) ParseDateTime(text, dateTime);
    return used;
}

void ParseDateTime(const CTarrowString& text, CVorlDateTime& dateTime)
{
    // The text runs day, month, year, while the struct declares year first, so the order of these
    // arguments matters.
    text.Scan(L"%d.%d.%d %d:%d:%d", &dateTime.day, &dateTime.month, &dateTime.year, &dateTime.hour,
              &dateTime.minute, &dateTime.second);
}

int CompareDateTime(const CVorlDateTime& a, const CVorlDateTime& b)
{
    // Most significant part first, so the first difference decides: day 1 of month 2 is later than
    // day 31 of month 1.
    const int left[6] = { a.year, a.month, a.day, a.hour, a.minute, a.second };
    const int right[6] = { b.year, b.month, b.day, b.hour, b.minute, b.second };
    for (int i = 0; i < 6; i++) {
        if (left[i] != right[i]) return left[i] > right[i] ? 1 : -1;
    }
    return 0;
}

int ParseHex(const CTarrowString& text)
{
    uint32_t value = 0;
    uint32_t weight = 1;
    for (int i = text.GetLength() - 1; i >= 0; i--) {
        const TarrowChar u = text[i];
        uint32_t digit;
        if (u >= '0' && u <= '9') digit = u - '0';
        else if (u >= 'A' && u <= 'F') digit = u - 'A' + 10;
        else if (u >= 'a' && u <= 'f') digit = u - 'a' + 10;
        else break;
        value += digit * weight;
        // After eight digits the weight wraps to 0, so digits further left add nothing. "x1F"
        // gives 15 + 1 * 16 = 31, and a text with no digit at its end gives 0.
        weight *= 16;
    }
    return (int)value;
}

void* FindRecordById(const CTarrowPtrList& list, int key)
{
    for (int i = 0; i < list.count; i++) {
        // The list holds untyped pointers, so this works only for records whose first member is an
        // int key. Null entries are skipped.
        const int* record = static_cast<const int*>(list.items[i]);
        if (record && *record == key) return list.items[i];
    }
    return nullptr;
}

}  // namespace VorlElement

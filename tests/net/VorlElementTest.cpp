// The element layer: framing, lengths, values, their limits and bounds.
#include "core/TarrowPtrList.h"
#include "core/TarrowString.h"
#include "net/VorlElement.h"
#include "net/VorlElementReader.h"
#include "net/VorlElementWriter.h"

#include "VorlTestBytes.h"

#include <gtest/gtest.h>

#include <limits.h>

using namespace VorlElement;

namespace {

// The first call has no buffer and only measures; the second writes into a buffer of exactly that
// size. Measuring and writing therefore have to agree, or the bytes compared later are wrong.
Bytes WrittenInteger(int value)
{
    Bytes out(WriteInteger(nullptr, 0, value));
    WriteInteger(out.data(), (int)out.size(), value);
    return out;
}

// One unit can take two bytes, so the size has to come from the writer and not from the length of
// the text.
Bytes WrittenString(const CTarrowString& text)
{
    Bytes out(WriteString(nullptr, 0, text));
    WriteString(out.data(), (int)out.size(), text);
    return out;
}

// The string is built from a bare pointer and finds its end by the added zero, so a zero among the
// units would cut the text short.
CTarrowString Units(std::initializer_list<TarrowChar> units)
{
    std::vector<TarrowChar> z(units);
    z.push_back(0);
    return CTarrowString(z.data());
}

}  // namespace

TEST(VorlElement, ElementSizeOfPartialAndWholeHeaders)
{
    struct Case {
        const char* bytes;
        int size;
    };
    // A size covers tag, length bytes and content. For A5 82 01 00 that is one tag byte, three
    // length bytes and 0x100 of content: 1 + 3 + 256 = 260. BF opens a tag of two bytes, so BF 05
    // 03 gives 2 + 1 + 3 = 6.
    const Case cases[] = {
        { "", INCOMPLETE },
        { "BF", INCOMPLETE },
        { "BF 05", INCOMPLETE },
        { "BF 05 03", 6 },              // the content need not be there
        { "A5 00", 2 },
        { "A5 80", 2 },                 // 80 is length 0
        { "A5 81", INCOMPLETE },
        { "A5 82 01", INCOMPLETE },
        { "A5 82 01 00", 260 },
        { "BF 2C 81 C8", 4 + 200 },
        { "A5 84 00 FF FF 00", 6 + 0xFFFF00 },
        // Refused: more than four length bytes, or larger than the limit.
        { "A5 85 00 00 00 00 01", REFUSED },
        { "A5 8F", REFUSED },
        { "A5 84 7F FF FF FF", REFUSED },
        { "A5 84 FF FF FF F0", REFUSED },
        { "BF 05 84 01 00 00 00", REFUSED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes b = Hex(c.bytes);
        EXPECT_EQ(GetElementSize(b.data(), (int)b.size()), c.size);
    }
    // The largest accepted element, exactly.
    const Bytes limit = Hex("A5 84 00 FF FF FA");
    // The limit includes the header: six bytes of it and 0xFFFFFA of content make exactly
    // 0x1000000. One more content byte is refused.
    EXPECT_EQ(GetElementSize(limit.data(), 6), MAX_ELEMENT_SIZE);
    const Bytes over = Hex("A5 84 00 FF FF FB");
    EXPECT_EQ(GetElementSize(over.data(), 6), REFUSED);
}

TEST(VorlElement, MessageTagForms)
{
    struct Case {
        const char* bytes;
        int number;
        int tagSize;
    };
    // In the short form the number sits in the low five bits, so B4 is 0x14 = 20. BF 14 gives 20
    // as well: the reader takes the long form even where one byte would do.
    const Case cases[] = {
        { "BF 14", 20, 2 }, { "B4", 20, 1 }, { "A0", 0, 1 }, { "BF 2C", 44, 2 }, { "A5", 5, 1 }, { "BE", 30, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes b = Hex(c.bytes);
        EXPECT_EQ(ReadMessageTag(b.data(), (int)b.size()), c.number);
        EXPECT_EQ(GetTagSize(b.data()), c.tagSize);
    }
    const Bytes high = Hex("BF");
    EXPECT_EQ(ReadMessageTag(high.data(), 1), INCOMPLETE);

    const int numbers[] = { 0, 5, 30, 31, 44, 127 };
    for (int n : numbers) {
        uint8_t out[2] = {};
        const int size = WriteMessageTag(out, 2, n);
        // 30 is the last number for a single byte, BE. With 31 all five low bits would be set,
        // which is BF, the mark of the two-byte form.
        EXPECT_EQ(size, n <= 30 ? 1 : 2);
        EXPECT_EQ(ReadMessageTag(out, size), n);
    }
    uint8_t out[2];
    // The second tag byte carries numbers up to 127. A number that does not fit, or a buffer too
    // short for the whole tag, gives -1.
    EXPECT_EQ(WriteMessageTag(out, 2, 128), -1);
    EXPECT_EQ(WriteMessageTag(out, 1, 31), -1);
}

TEST(VorlElement, LengthsShortAndMinimalLong)
{
    struct Case {
        int length;
        const char* bytes;
    };
    // Up to 127 the length is its own byte. Beyond that the first byte is 80 plus the count of
    // length bytes that follow, highest first: 256 becomes 82 01 00.
    const Case cases[] = {
        { 0, "00" }, { 127, "7F" }, { 128, "81 80" }, { 255, "81 FF" }, { 256, "82 01 00" },
        { 65535, "82 FF FF" }, { 65536, "83 01 00 00" }, { 0x1000000, "84 01 00 00 00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const Bytes expected = Hex(c.bytes);
        Bytes out(WriteLength(nullptr, 0, c.length));
        ASSERT_EQ(WriteLength(out.data(), (int)out.size(), c.length), (int)expected.size());
        EXPECT_EQ(ToHex(out), ToHex(expected));
        int length = -1;
        const int header = ReadLength(expected.data(), (int)expected.size(), length);
        // The largest case equals the limit and is still read as a bare length. An element with
        // that much content is refused all the same, since its header comes on top.
        if (c.length <= MAX_ELEMENT_SIZE) {
            EXPECT_EQ(header, (int)expected.size());
            EXPECT_EQ(length, c.length);
        } else {
            EXPECT_EQ(header, REFUSED);
        }
    }
    // Low four bits give k; a cut length is incomplete and leaves the output.
    const Bytes cut = Hex("82 01");
    int length = 7;
    EXPECT_EQ(ReadLength(cut.data(), 2, length), INCOMPLETE);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(ReadLength(cut.data(), 0, length), INCOMPLETE);
}

TEST(VorlElement, IntegersRoundTripInMinimalForm)
{
    struct Case {
        int value;
        const char* bytes;
    };
    // The content is two's complement in the fewest bytes that keep the sign. 128 needs a leading
    // 00 because 80 alone reads as -128, and -129 needs FF before 7F because 7F alone reads as
    // 127.
    const Case cases[] = {
        { 0, "01 00" },
        { 127, "01 7F" },
        { 128, "02 00 80" },
        { 255, "02 00 FF" },
        { 256, "02 01 00" },
        { 65535, "03 00 FF FF" },
        { 2147483647, "04 7F FF FF FF" },
        { -1, "01 FF" },
        { -128, "01 80" },
        { -129, "02 FF 7F" },
        { -32768, "02 80 00" },
        { -32769, "03 FF 7F FF" },
        { INT_MIN, "04 80 00 00 00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ToHex(WrittenInteger(c.value)), c.bytes);
        const Bytes b = Hex(c.bytes);
        // The start value is none of the cases, so a reader that reports success without storing
        // anything is caught.
        int value = 12345;
        EXPECT_EQ(ReadInteger(b.data(), (int)b.size(), value), (int)b.size());
        EXPECT_EQ(value, c.value);
    }
}

TEST(VorlElement, IntegerReadersStayInsideTheirBounds)
{
    struct Case {
        const char* bytes;
        int available;
        int result;
        int value;   // when read
    };
    // In the long-form case 81 announces one length byte, 02 is the length and 00 80 the content,
    // so four bytes are used and the value is 128.
    const Case cases[] = {
        { "00", 1, 1, 0 },                   // no content reads as 0
        { "02 FF", 2, INCOMPLETE, 0 },       // content cut by the end
        { "04 01 02 03 04", 3, INCOMPLETE, 0 },
        { "05 00 00 00 00 01", 6, REFUSED, 0 },   // more than the type holds
        { "81 02 00 80", 4, 4, 128 },         // a long-form length is read as such
        { "", 0, INCOMPLETE, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes all = Hex(c.bytes);
        // The available bytes are copied into a vector of their own, so what lies behind the cut
        // is not there to be read by accident.
        const Bytes b(all.begin(), all.begin() + c.available);
        int value = 99;
        EXPECT_EQ(ReadInteger(b.data(), (int)b.size(), value), c.result);
        // A read that fails must leave the caller's value as it was, here 99.
        EXPECT_EQ(value, c.result > 0 ? c.value : 99);
    }
    // The length alone decides: nine content bytes are refused although their value, 1, would fit.
    const Bytes nine = Hex("09 00 00 00 00 00 00 00 00 01");
    uint64_t big = 5;
    EXPECT_EQ(ReadInteger64(nine.data(), (int)nine.size(), big), REFUSED);
    EXPECT_EQ(big, 5u);
}

TEST(VorlElement, Integers64)
{
    struct Case {
        uint64_t value;
        const char* bytes;
    };
    // Below eight bytes the writer keeps the leading 00 of the signed form, so 128 is 02 00 80.
    // With eight bytes there is no such prefix, and the top bit belongs to the value.
    const Case cases[] = {
        { 0, "01 00" },
        { 5, "01 05" },
        { 128, "02 00 80" },
        { 0x123456789Aull, "05 12 34 56 78 9A" },
        { 0x7FFFFFFFFFFFFFFFull, "08 7F FF FF FF FF FF FF FF" },
        // Eight bytes with the top bit: a large positive id, no ninth byte.
        { 0xFEDCBA9876543210ull, "08 FE DC BA 98 76 54 32 10" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Bytes out(WriteInteger64(nullptr, 0, c.value));
        WriteInteger64(out.data(), (int)out.size(), c.value);
        EXPECT_EQ(ToHex(out), c.bytes);
        uint64_t value = 1;
        EXPECT_EQ(ReadInteger64(out.data(), (int)out.size(), value), (int)out.size());
        EXPECT_EQ(value, c.value);
    }
    // No sign extension on reading.
    const Bytes ff = Hex("01 FF");
    // The same bytes that ReadInteger turns into -1 give 255 here.
    uint64_t value = 0;
    ReadInteger64(ff.data(), 2, value);
    EXPECT_EQ(value, 0xFFu);
}

TEST(VorlElement, BooleanIsAOneByteInteger)
{
    uint8_t out[2];
    // The size includes the length byte, so a boolean needs room for two bytes; with one it is
    // refused.
    EXPECT_EQ(WriteBoolean(out, 2, 1), 2);
    EXPECT_EQ(ToHex(Bytes(out, out + 2)), "01 01");
    WriteBoolean(out, 2, 0);
    EXPECT_EQ(ToHex(Bytes(out, out + 2)), "01 00");
    EXPECT_EQ(WriteBoolean(out, 1, 1), -1);
}

TEST(VorlElement, StringsCarryTheLowEightBitsOfEachUnit)
{
    struct Case {
        CTarrowString text;
        const char* bytes;
        CTarrowString readBack;
    };
    // Units from 0x80 up take two bytes, the upper two of their low eight bits in the first and
    // the lower six in the second: E9 gives C3 A9. The form is chosen by the whole unit, so 0x0161
    // is written as the pair C1 A1 although only 0x61 is carried, and it reads back as 0x61.
    const Case cases[] = {
        { CTarrowString(), "00", CTarrowString() },
        { Text("ab"), "02 61 62", Text("ab") },
        { Units({ 0xE9 }), "02 C3 A9", Units({ 0xE9 }) },
        { Units({ 0x80, 0xFF, 'x' }), "05 C2 80 C3 BF 78", Units({ 0x80, 0xFF, 'x' }) },
        { Units({ 0x20AC }), "02 C2 AC", Units({ 0xAC }) },   // bits above bit 7 are not carried
        { Units({ 0x0161 }), "02 C1 A1", Units({ 0x61 }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ToHex(WrittenString(c.text)), c.bytes);
        const Bytes b = Hex(c.bytes);
        // The string starts with other text, so the empty case also shows that reading replaces
        // the old content instead of leaving it.
        CTarrowString read(Text("old"));
        EXPECT_EQ(ReadString(b.data(), (int)b.size(), read), (int)b.size());
        EXPECT_TRUE(read == c.readBack);
    }
    // CanCarryText tells beforehand whether a text would come back unchanged: units up to 0xFF do,
    // 0x20AC would lose its upper bits.
    EXPECT_TRUE(CanCarryText(Units({ 'a', 0xE9, 0xFF })));
    EXPECT_FALSE(CanCarryText(Units({ 'a', 0x20AC })));
}

TEST(VorlElement, LongStringsTakeTheLongFormLength)
{
    // 200 content bytes are more than the 127 a single length byte can express, so the header is
    // 81 C8 and the whole takes 2 + 200 = 202 bytes.
    const CTarrowString text(std::string(200, 'q').c_str());
    const Bytes b = WrittenString(text);
    ASSERT_EQ(b.size(), 202u);
    EXPECT_EQ(b[0], 0x81);
    EXPECT_EQ(b[1], 0xC8);
    CTarrowString back;
    EXPECT_EQ(ReadString(b.data(), (int)b.size(), back), 202);
    EXPECT_TRUE(back == text);

    // 100 units of two bytes each are 200 content bytes.
    std::vector<TarrowChar> wide(100, 0xE9);
    wide.push_back(0);
    EXPECT_EQ(WrittenString(CTarrowString(wide.data())).size(), 202u);
}

TEST(VorlElement, StringReadersStayInsideTheirElement)
{
    struct Case {
        const char* bytes;
        int available;
        int result;
        CTarrowString text;
    };
    const Case cases[] = {
        // A two-byte form cut by the element's end reads as the lone byte.
        { "02 61 C3 A9", 3, 3, Units({ 'a', 0xC3 }) },
        { "01 C3", 2, 2, Units({ 0xC3 }) },
        // A lone continuation byte is its own unit.
        { "02 A9 61", 3, 3, Units({ 0xA9, 'a' }) },
        // Content running past the end.
        { "05 61 62", 3, INCOMPLETE, Text("old") },
        { "81", 1, INCOMPLETE, Text("old") },
        { "84 7F FF FF FF", 5, REFUSED, Text("old") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes all = Hex(c.bytes);
        const Bytes b(all.begin(), all.begin() + c.available);
        // An incomplete or refused element has to leave this text in place.
        CTarrowString read(Text("old"));
        EXPECT_EQ(ReadString(b.data(), (int)b.size(), read), c.result);
        EXPECT_TRUE(read == c.text);
    }
}

TEST(VorlElement, WritersNeverPassTheirCapacity)
{
    const CTarrowString text(std::string(130, 'w').c_str());
    const int need = WriteString(nullptr, 0, text);
    ASSERT_EQ(need, 132);
    // The buffer has one byte more than needed, and the fill pattern shows any write that goes
    // where it should not.
    Bytes out(need + 1, 0x5A);
    EXPECT_EQ(WriteString(out.data(), need - 1, text), -1);
    // The failed write has not touched a single byte, so the room is checked before writing starts
    // and not on the way.
    for (uint8_t b : out) EXPECT_EQ(b, 0x5A);
    EXPECT_EQ(WriteString(out.data(), need, text), need);
    EXPECT_EQ(out[need], 0x5A);

    uint8_t small[3] = { 0x5A, 0x5A, 0x5A };
    // Each of these needs more than it gets: 128 takes three bytes, 300 as a length takes three,
    // the octets take four and 0x10000 takes four. The first byte must still hold the pattern
    // after all of them.
    EXPECT_EQ(WriteInteger(small, 2, 128), -1);
    EXPECT_EQ(WriteLength(small, 1, 300), -1);
    EXPECT_EQ(WriteOctets(small, 2, "abc", 3), -1);
    EXPECT_EQ(WriteInteger64(small, 2, 0x10000), -1);
    EXPECT_EQ(small[0], 0x5A);
    // Here the room would do; it is the negative length that is refused.
    EXPECT_EQ(WriteLength(small, 3, -1), -1);
}

TEST(VorlElement, Octets)
{
    const uint8_t data[] = { 0, 1, 0xFF };
    uint8_t out[4];
    ASSERT_EQ(WriteOctets(out, 4, data, 3), 4);
    EXPECT_EQ(ToHex(Bytes(out, out + 4)), "03 00 01 FF");
    const uint8_t* at = nullptr;
    int size = 0;
    EXPECT_EQ(ReadOctets(out, 4, at, size), 4);
    // The reader hands out a pointer into the source buffer, just behind the length byte, and
    // copies nothing. The result is valid only as long as that buffer is.
    EXPECT_EQ(at, out + 1);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(ReadOctets(out, 3, at, size), INCOMPLETE);
}

TEST(VorlElement, DateTimes)
{
    struct Case {
        const char* text;
        CVorlDateTime expected;
    };
    const CVorlDateTime start = { 1, 2, 3, 4, 5, 6 };
    // The text puts the day first while the record starts with the year, so 3.12.2010 becomes
    // 2010, 12, 3. With the time missing, hour, minute and second stay 4, 5 and 6 from the start
    // value.
    const Case cases[] = {
        { "3.12.2010 14:05:09", { 2010, 12, 3, 14, 5, 9 } },
        { "31.1.1999 0:0:0", { 1999, 1, 31, 0, 0, 0 } },
        // Fewer numbers: the fields not reached keep their values.
        { "3.12.2010", { 2010, 12, 3, 4, 5, 6 } },
        { "", start },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CVorlDateTime dt = start;
        const Bytes b = WrittenString(Text(c.text));
        EXPECT_EQ(ReadDateTime(b.data(), (int)b.size(), dt), (int)b.size());
        EXPECT_EQ(CompareDateTime(dt, c.expected), 0);
        // Two fields are compared directly as well, so a comparison that wrongly answers 0 cannot
        // hide a bad read.
        EXPECT_EQ(dt.year, c.expected.year);
        EXPECT_EQ(dt.second, c.expected.second);
    }
}

TEST(VorlElement, CompareDateTimeFieldByField)
{
    const CVorlDateTime base = { 2010, 12, 3, 14, 5, 9 };
    EXPECT_EQ(CompareDateTime(base, base), 0);
    for (int field = 0; field < 6; field++) {
        CVorlDateTime later = base;
        // The pointers lead into this round's copy, ordered from year to second, so each round
        // raises exactly one field and leaves the other five equal.
        int* fields[6] = { &later.year, &later.month, &later.day, &later.hour, &later.minute, &later.second };
        (*fields[field])++;
        EXPECT_EQ(CompareDateTime(later, base), 1) << field;
        EXPECT_EQ(CompareDateTime(base, later), -1) << field;
    }
    // The year weighs more than every later field.
    const CVorlDateTime earlierYear = { 2009, 12, 31, 23, 59, 59 };
    // Day, hour, minute and second are all larger here, and still the earlier year decides.
    EXPECT_EQ(CompareDateTime(earlierYear, base), -1);
}

TEST(VorlElement, ParseHexReadsTheTrailingDigits)
{
    struct Case {
        const char* text;
        int value;
    };
    // A character that is no hex digit discards what came before it: 12g34 gives 0x34, and abc:
    // gives 0 because nothing follows the colon. Eight digits fill the whole int, so FFFFFFFF
    // comes out as -1.
    const Case cases[] = {
        { "", 0 }, { "0", 0 }, { "ff", 255 }, { "1A", 26 }, { "x1a", 26 }, { "12g34", 0x34 },
        { "FFFFFFFF", -1 }, { "7fffffff", INT_MAX }, { "abc:", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseHex(Text(c.text)), c.value);
    }
}

TEST(VorlElement, FindRecordByLeadingId)
{
    struct Record {
        // The search gets untyped pointers and compares the int at the start of each record, so
        // the id has to stay the first member.
        int id;
        int other;
    };
    Record a = { 4, 1 }, b = { 9, 2 }, c = { 9, 3 };
    CTarrowPtrList list;
    EXPECT_EQ(FindRecordById(list, 4), nullptr);
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    EXPECT_EQ(FindRecordById(list, 4), &a);
    // With two records of the same id the one added first is found.
    EXPECT_EQ(FindRecordById(list, 9), &b);
    EXPECT_EQ(FindRecordById(list, 5), nullptr);
}

TEST(VorlElementWriter, MessagesMeasureThenWrite)
{
    // The same content function serves for measuring and for writing, so it has to produce the
    // same fields each time it is called.
    auto content = [](CVorlElementWriter& w) {
        w.IntegerField(0, 60);
        const int ids[] = { 1000 };
        w.IntegerListField(1, ids, 1);
        w.StringField(2, CTarrowString());
    };
    EXPECT_EQ(CVorlElementWriter::Message(nullptr, 0, 38, content), 14);
    uint8_t out[14];
    EXPECT_EQ(CVorlElementWriter::Message(out, 14, 38, content), 14);
    // The content is 80 01 3C with 3 bytes, the list A1 04 02 02 03 E8 with 6 and the empty string
    // 82 00 with 2, together 11 = 0B. Two tag bytes and one length byte make it 14.
    EXPECT_EQ(ToHex(Bytes(out, out + 14)), "BF 26 0B 80 01 3C A1 04 02 02 03 E8 82 00");
    EXPECT_EQ(CVorlElementWriter::Message(out, 13, 38, content), -1);
    // The buffer is large enough, but 200 does not fit into a message tag.
    EXPECT_EQ(CVorlElementWriter::Message(out, 14, 200, content), -1);

    // Nested constructed content with a long-form length.
    const Bytes nested = Message(61, [](CVorlElementWriter& w) {
        w.Constructed(0xA0, [](CVorlElementWriter& list) {
            list.Constructed(0x30, [](CVorlElementWriter& item) {
                item.StringField(1, CTarrowString(std::string(140, 'n').c_str()));
            });
        });
    });
    // The lengths grow from the inside out: 140 characters and a 3-byte header are 143, the 30
    // header makes 146 = 92, and the A0 header makes 149 = 95. An outer length can only be right
    // once the inner header sizes are counted.
    EXPECT_EQ(ToHex(Bytes(nested.begin(), nested.begin() + 9)), "BF 3D 81 95 A0 81 92 30 81");
    EXPECT_EQ(GetElementSize(nested.data(), (int)nested.size()), (int)nested.size());
}

TEST(VorlElementWriter, OversizedOrInvalidMessagesAreRefused)
{
    // A value that cannot be written fails the message, also when measuring.
    EXPECT_EQ(CVorlElementWriter::Message(nullptr, 0, 13, [](CVorlElementWriter& w) { w.OctetsField(0, "x", -1); }),
              -1);
    // The bad length sits in a nested writer, and its failure has to reach the message around it.
    EXPECT_EQ(CVorlElementWriter::Message(nullptr, 0, 13, [](CVorlElementWriter& w) {
                  w.Constructed(0xA0, [](CVorlElementWriter& c) { c.Length(-5); });
              }),
              -1);
    // The content alone already has the size of the limit, so the field and message headers push
    // the whole beyond it.
    std::vector<uint8_t> big(MAX_ELEMENT_SIZE, 1);
    EXPECT_EQ(CVorlElementWriter::Message(nullptr, 0, 69,
                                          [&](CVorlElementWriter& w) { w.OctetsField(0, big.data(), (int)big.size()); }),
              -1);
}

TEST(VorlElementReader, CursorIsBoundedByTheMessage)
{
    // A ping followed by another message in the same buffer.
    const Bytes two = Hex("BF 2C 03 80 01 05 A0 02 80 00");
    CVorlElementReader r;
    EXPECT_EQ(r.OpenMessage(two.data(), (int)two.size()), 44);
    // Only the three content bytes of the first message are in reach; the A0 message behind it
    // stays outside the cursor.
    EXPECT_EQ(r.GetRemaining(), 3);
    EXPECT_EQ(r.PeekNumber(), 0);
    int value = 0;
    // Integer starts at the length byte, so the tag has to be stepped over first.
    EXPECT_TRUE(r.SkipByte());
    EXPECT_TRUE(r.Integer(value));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_FALSE(r.SkipByte());
    EXPECT_EQ(r.PeekByte(), -1);

    // A message cut before its declared end is not opened.
    const Bytes cut = Hex("BF 2C 06 80 01 05 81 01");
    // The header declares six content bytes and only five are there.
    EXPECT_EQ(r.OpenMessage(cut.data(), (int)cut.size()), -1);
    // A field running past its content fails and leaves the position.
    const Bytes inner = Hex("BF 2C 05 80 01 05 81 02");
    EXPECT_EQ(r.OpenMessage(inner.data(), (int)inner.size()), 44);
    // The first field is whole. The second, 81 02, declares two bytes where the content has ended,
    // so the skip fails and its two header bytes remain.
    EXPECT_TRUE(r.SkipElement());
    EXPECT_FALSE(r.SkipElement());
    EXPECT_EQ(r.GetRemaining(), 2);

    EXPECT_EQ(r.OpenMessage(cut.data(), 1), -1);
    // A failed open leaves the reader at its end, so nothing of the message opened before can
    // still be read through it.
    EXPECT_TRUE(r.AtEnd());
    const Bytes refused = Hex("BF 2C 88 00");
    EXPECT_EQ(r.OpenMessage(refused.data(), 4), -1);
}

TEST(VorlElementReader, ItemsStepOverALeadingSequenceTag)
{
    const Bytes list = Hex("30 03 80 01 07 02 80 00 30 05");
    CVorlElementReader r(list.data(), (int)list.size());
    CVorlElementReader item;
    ASSERT_TRUE(r.Item(item));
    // Tag and length are gone from the item: its reader covers only 80 01 07, and the list moves
    // on to the byte after it.
    EXPECT_EQ(item.GetRemaining(), 3);
    ASSERT_TRUE(r.Item(item));   // without 30: read from the length byte
    EXPECT_EQ(item.GetRemaining(), 2);
    EXPECT_FALSE(r.Item(item));  // runs past the end
    // The last item announces five bytes with none left. The failed call consumes neither the tag
    // nor the length, so both are still there.
    EXPECT_EQ(r.GetRemaining(), 2);
}

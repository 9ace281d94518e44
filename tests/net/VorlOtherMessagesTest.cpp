// The further message kinds: their encoders, decoders, the list update of
// [26] and the list synchronisation of [68].
#include "core/TarrowPtrList.h"
#include "net/VorlMessages.h"

#include "VorlTestBytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VorlCodec;

namespace {

// A caller's list of records with the given ids, deleted at the end.
template <typename T> struct RecordList {
    // The list holds untyped pointers and every access casts them back to T, so only records of
    // type T may be put in, by the decoders as well.
    CTarrowPtrList list;
    explicit RecordList(std::initializer_list<int> ids) {
        for (int id : ids) {
            T* record = new T();
            record->id = id;
            list.Add(record);
        }
    }
    // Frees what is in the list at the end, including records a decoder has appended. A decoder
    // that deletes a record must therefore take its pointer out of the list too, or it would be
    // deleted twice.
    ~RecordList() { VorlDeleteRecords<T>(list); }
    T& At(int i) { return *static_cast<T*>(list.items[i]); }
    // Ids come in list order, so comparing them also checks that kept records stay in place and
    // new ones go to the end.
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (int i = 0; i < list.count; i++) ids.push_back(static_cast<T*>(list.items[i])->id);
        return ids;
    }
};

}  // namespace

TEST(VorlOtherMessages, EncodersWriteTheGivenBytes)
{
    // These have to stand before the table: the lambdas capture them by reference and run while
    // the table is being filled.
    const int values[] = { 5, 300 };
    const CVorlIntPair pair = { 1, 2 };
    const CVorlIntPair pairs[] = { { 1, 2 }, { 3, 4 } };
    struct Case {
        const char* name;
        Bytes bytes;
        const char* expected;
    };
    // Lengths count everything nested inside. For 60, each pair takes 8 bytes with its 30 06
    // header, two make 16 (10) in A0, and that field makes 18 (12) for the message. For 53, the
    // pair field of 8 bytes and four fields of 3 give 20 (14). Some arguments steer the output: 76
    // writes 1 only for a last argument of 1, so 2 becomes 0, and 78 leaves [2] out when it is 0.
    // 69 takes a byte count because its content may hold zero bytes.
    const Case cases[] = {
        { "11", Encoded([](uint8_t* o, int c) { return EncodeBareRequest(o, c); }), "AB 01 80" },
        { "19", Encoded([](uint8_t* o, int c) { return EncodeMessage19(o, c, 4); }), "B3 03 80 01 04" },
        { "23", Encoded([](uint8_t* o, int c) { return EncodeMessage23(o, c, 1, 128); }), "B7 07 80 01 01 81 02 00 80" },
        { "25", Encoded([&](uint8_t* o, int c) { return EncodeMessage25(o, c, values, 2); }),
          "B9 09 A0 07 02 01 05 03 02 01 2C" },
        { "28", Encoded([](uint8_t* o, int c) { return EncodeMessage28(o, c); }), "BC 00" },
        { "36", Encoded([](uint8_t* o, int c) {
              return EncodeAccountRequest(o, c, 1, Text("a"), Text(""), Text("b"), Text(""), 2);
          }),
          "BF 24 10 80 01 01 81 01 61 82 00 83 01 62 84 00 85 01 02" },
        { "42", Encoded([](uint8_t* o, int c) { return EncodeMessage42(o, c, -1); }), "BF 2A 03 80 01 FF" },
        { "45", Encoded([](uint8_t* o, int c) { return EncodeServerNotice(o, c, 0, Text("hi")); }),
          "BF 2D 07 80 01 00 81 02 68 69" },
        { "47", Encoded([](uint8_t* o, int c) { return EncodeMessage47(o, c, 0); }), "BF 2F 03 80 01 00" },
        { "49", Encoded([](uint8_t* o, int c) { return EncodeMessage49(o, c); }), "BF 31 00" },
        { "51", Encoded([&](uint8_t* o, int c) { return EncodeMessage51(o, c, pair); }), "BF 33 08 A0 06 80 01 01 81 01 02" },
        { "53", Encoded([&](uint8_t* o, int c) { return EncodeMessage53(o, c, pair, 3, 4, 5, Text("x")); }),
          "BF 35 14 A0 06 80 01 01 81 01 02 81 01 03 82 01 04 83 01 05 84 01 78" },
        { "55", Encoded([&](uint8_t* o, int c) { return EncodeMessage55(o, c, pair); }), "BF 37 08 A0 06 80 01 01 81 01 02" },
        { "56", Encoded([](uint8_t* o, int c) { return EncodeMessage56(o, c, 1, 2); }), "BF 38 06 80 01 01 81 01 02" },
        { "60", Encoded([&](uint8_t* o, int c) { return EncodeMessage60(o, c, pairs, 2); }),
          "BF 3C 12 A0 10 30 06 80 01 01 81 01 02 30 06 80 01 03 81 01 04" },
        { "65", Encoded([&](uint8_t* o, int c) { return EncodeMessage65(o, c, values, 1); }), "BF 41 05 A0 03 02 01 05" },
        { "67", Encoded([&](uint8_t* o, int c) { return EncodeMessage67(o, c, values, 2); }),
          "BF 43 09 A0 07 02 01 05 03 02 01 2C" },
        { "67 empty", Encoded([](uint8_t* o, int c) { return EncodeMessage67Empty(o, c); }), "BF 43 02 A0 00" },
        { "69", Encoded([](uint8_t* o, int c) { return EncodeTextMessage(o, c, "\x00\x07", 2); }), "BF 45 04 80 02 00 07" },
        { "71", Encoded([](uint8_t* o, int c) { return EncodeMessage71(o, c, 2, 0x12345); }),
          "BF 47 08 80 01 02 81 03 01 23 45" },
        { "76", Encoded([](uint8_t* o, int c) { return EncodeMessage76(o, c, 7, 1); }), "BF 4C 06 80 01 07 81 01 01" },
        { "76 not 1", Encoded([](uint8_t* o, int c) { return EncodeMessage76(o, c, 7, 2); }), "BF 4C 06 80 01 07 81 01 00" },
        { "77", Encoded([](uint8_t* o, int c) { return EncodeMessage77(o, c, 1, 2, 3); }),
          "BF 4D 09 80 01 01 81 01 02 82 01 03" },
        { "78", Encoded([](uint8_t* o, int c) { return EncodeMessage78(o, c, 1, 2, 0); }), "BF 4E 06 80 01 01 81 01 02" },
        { "78 with [2]", Encoded([](uint8_t* o, int c) { return EncodeMessage78(o, c, 1, 2, 3); }),
          "BF 4E 09 80 01 01 81 01 02 82 01 03" },
        { "81", Encoded([](uint8_t* o, int c) { return EncodeMessage81(o, c, Text("a"), 5, Text(""), Text("b")); }),
          "BF 51 0B 80 01 61 81 01 05 82 00 83 01 62" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToHex(c.bytes), c.expected);
    }
}

TEST(VorlOtherMessages, ListUpdateStoresIntoTheRecordWithTheId)
{
    struct Case {
        const char* name;
        const char* bytes;
        std::initializer_list<int> ids;
        int result;
        const char* text1;   // of the record with id 2
        int hex;
        int number10;
    };
    // Parentheses stand for a length and the content it covers. In the first row [2] is the text
    // "1f", read as hexadecimal 0x1F, and [6] is the text "3.12.2010". With the unknown id, record
    // 2 takes "c" from the first item, id 5 is not found and decoding stops, so the "e" of the
    // third item never arrives. Result 4 thus has two causes here: an id without a record, and a
    // header of another message, as with BF 1B, which is 27.
    const Case cases[] = {
        { "update", "BA (A0 (30 (80 01 02 81 01 61 82 02 31 66 86 (33 2E 31 32 2E 32 30 31 30) 8A 01 09)))",
          { 1, 2 }, 1, "a", 0x1F, 9 },
        // Items may lack the SEQUENCE tag; unknown fields are stepped over.
        { "plain item", "BF 1A (A0 ((80 01 02 8C 00 81 01 62)))", { 2 }, 1, "b", 0, 0 },
        // Fields before the id have no record yet.
        { "before the id", "BA (A0 (30 (81 01 7A 80 01 02 83 01 01)))", { 2 }, 1, "", 0, 0 },
        // No record has the id: 4, the records changed before stay changed.
        { "unknown id", "BA (A0 (30 (80 01 02 81 01 63) 30 (80 01 05 81 01 64) 30 (80 01 02 81 01 65)))",
          { 1, 2 }, 4, "c", 0, 0 },
        { "empty caller list", "BA (A0 (30 (80 01 02 81 01 63)))", {}, 4, "", 0, 0 },
        { "no items", "BA (A0 ())", { 2 }, 1, "", 0, 0 },
        { "cut field", "BA (A0 (30 (80 01 02 81 05 61)))", { 2 }, 0, "", 0, 0 },
        { "high form of 26 only as BF 1A", "BF 1B (A0 ())", { 2 }, 4, "", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, since the decoder changes the records in place and a refused
        // message may already have changed some.
        RecordList<CVorlListUpdateRecord> records(c.ids);
        const Bytes b = Hex(c.bytes);
        EXPECT_EQ(DecodeMessage26(b.data(), (int)b.size(), records.list), c.result);
        for (int i = 0; i < records.list.count; i++) {
            // Only the record with id 2 is addressed by the rows, so a text in any other record
            // would mean an item was stored in the wrong place.
            if (records.At(i).id != 2) {
                EXPECT_EQ(records.At(i).text1.GetLength(), 0);
                continue;
            }
            EXPECT_EQ(Narrow(records.At(i).text1), c.text1);
            EXPECT_EQ(records.At(i).hexValue, c.hex);
            EXPECT_EQ(records.At(i).number10, c.number10);
        }
    }
    RecordList<CVorlListUpdateRecord> records({ 2 });
    // Field [6] is the text "3.12.2010 14:05:09", day before month, this time with a time of day
    // after the date.
    const Bytes b = Hex("BA (A0 (30 (80 01 02 86 (33 2E 31 32 2E 32 30 31 30 20 31 34 3A 30 35 3A 30 39))))");
    ASSERT_EQ(DecodeMessage26(b.data(), (int)b.size(), records.list), 1);
    EXPECT_EQ(records.At(0).dateTime.year, 2010);
    EXPECT_EQ(records.At(0).dateTime.second, 9);
}

TEST(VorlOtherMessages, ListSynchronisationKeepsOnlyTheNamedRecords)
{
    struct Case {
        const char* name;
        const char* bytes;
        std::initializer_list<int> ids;
        int result;
        std::vector<int> after;
        int names;
    };
    // The first list, A0, fills names; only the second, A1, decides which records stay. Being
    // named in the first does not save a record, so the names only row ends empty with two names.
    // In the cut row the first item is sound and names just 2, yet record 1 survives: records are
    // deleted only after the whole message has been read. An id the caller does not have yet is
    // appended behind the kept ones.
    const Case cases[] = {
        // {1, 2} with a message naming only 2: the record with id 1 is deleted.
        { "only 2", "BF 44 (A1 (30 (80 01 02)))", { 1, 2 }, 1, { 2 }, 0 },
        { "new id appended", "BF 44 (A1 (30 (80 01 02) 30 (80 01 07)))", { 1, 2 }, 1, { 2, 7 }, 0 },
        { "first list then second", "BF 44 (A0 (30 (80 01 01 81 01 61)) A1 (30 (80 01 01)))", { 1, 2 }, 1, { 1 }, 1 },
        // No second list: nothing was named, every record goes.
        { "names only", "BF 44 (A0 (30 (80 01 01 81 01 61) 30 (81 01 62)))", { 1, 2 }, 1, {}, 2 },
        { "empty", "BF 44 ()", { 1, 2 }, 1, {}, 0 },
        // A message that does not fit deletes nothing.
        { "cut item", "BF 44 (A1 (30 (80 01 02) 30 (80 05 07)))", { 1, 2 }, 0, { 1, 2 }, 0 },
        { "low form", "A0 (A1 (30 (80 01 02)))", { 1, 2 }, 4, { 1, 2 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordList<CVorlSyncRecord> records(c.ids);
        // Starts empty for each row, so the count is the number of items the first list added. The
        // caller owns these records and has to delete them.
        CTarrowPtrList names;
        const Bytes b = Hex(c.bytes);
        EXPECT_EQ(DecodeMessage68(b.data(), (int)b.size(), names, records.list), c.result);
        EXPECT_EQ(records.Ids(), c.after);
        EXPECT_EQ(names.count, c.names);
        VorlDeleteRecords<CVorlTextRecord>(names);
    }
}

TEST(VorlOtherMessages, ListSynchronisationStoresLaterDatesOnly)
{
    // Both records start with the same date, 3 December 2010 14:05:09, and marker 5, so what
    // differs afterwards comes from the items alone.
    RecordList<CVorlSyncRecord> records({ 1, 2 });
    records.At(0).dateTime = { 2010, 12, 3, 14, 5, 9 };
    records.At(0).marker = 5;
    records.At(1).dateTime = { 2010, 12, 3, 14, 5, 9 };
    records.At(1).marker = 5;
    // Record 1 gets an earlier date, record 2 a later one, 3 is new; the
    // numbers [1] to [7] are stored in every case, fields after [8] are not.
    const Bytes b = Hex("BF 44 (A1 ("
                        "30 (80 01 01 81 01 0B 87 01 11 88 (33 2E 31 32 2E 32 30 30 39 20 31 34 3A 30 35 3A 30 39))"
                        "30 (80 01 02 82 01 0C 88 (33 2E 31 32 2E 32 30 31 30 20 31 34 3A 30 35 3A 31 30) 81 01 63)"
                        "30 (80 01 03 88 (31 2E 31 2E 32 30 30 30 20 30 3A 30 3A 30))))");
    // Needs no cleanup, as the message carries no first list and nothing is added here.
    CTarrowPtrList names;
    ASSERT_EQ(DecodeMessage68(b.data(), (int)b.size(), names, records.list), 1);
    ASSERT_EQ(records.Ids(), std::vector<int>({ 1, 2, 3 }));
    const CVorlSyncRecord& one = records.At(0);
    EXPECT_EQ(one.values[0], 11);
    EXPECT_EQ(one.values[6], 17);
    EXPECT_EQ(one.dateTime.year, 2010);   // earlier: not stored
    // The marker goes with the date: it becomes -1 when a date is stored and keeps its 5 when the
    // date is turned down.
    EXPECT_EQ(one.marker, 5);
    const CVorlSyncRecord& two = records.At(1);
    EXPECT_EQ(two.values[1], 12);
    EXPECT_EQ(two.values[0], 0);           // [1] after [8] is not read
    EXPECT_EQ(two.dateTime.second, 10);    // later: stored
    EXPECT_EQ(two.marker, -1);
    const CVorlSyncRecord& three = records.At(2);
    // A new record has no date to be compared with, so even one from 2000 is stored.
    EXPECT_EQ(three.dateTime.year, 2000);
    EXPECT_EQ(three.marker, -1);
    EXPECT_EQ(three.values[3], 0);
}

TEST(VorlOtherMessages, RecordListsAppendKeyedItems)
{
    // One list serves every decoder in turn. They append and leave its content alone, so each
    // block has to delete its records, with the type that decoder creates, before the next one
    // runs; otherwise the counts and the casts below would be wrong.
    CTarrowPtrList list;
    const Bytes m29 = Hex("BF 1D (A0 (30 (81 01 02 80 01 01) 30 (80 01 03)))");
    ASSERT_EQ(DecodeMessage29(m29.data(), (int)m29.size(), list), 1);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(static_cast<CVorlIntPair*>(list.items[0])->first, 1);
    EXPECT_EQ(static_cast<CVorlIntPair*>(list.items[0])->second, 2);
    // The second item carries only [0], so the other number stays at the 0 a new record starts
    // with.
    EXPECT_EQ(static_cast<CVorlIntPair*>(list.items[1])->second, 0);
    VorlDeleteRecords<CVorlIntPair>(list);

    int value = 0;
    // Field [0] is a plain number and the list sits in [1]. Inside an item the text is [0] and the
    // numbers are [1] and [2], sent here in another order.
    const Bytes m43 = Hex("BF 2B (80 01 09 A1 (30 (82 01 03 80 01 61 81 01 02)))");
    ASSERT_EQ(DecodeMessage43(m43.data(), (int)m43.size(), value, list), 1);
    EXPECT_EQ(value, 9);
    ASSERT_EQ(list.count, 1);
    const CVorlTextRecord& t43 = *static_cast<CVorlTextRecord*>(list.items[0]);
    EXPECT_EQ(Narrow(t43.text), "a");
    EXPECT_EQ(t43.first, 2);
    EXPECT_EQ(t43.second, 3);
    VorlDeleteRecords<CVorlTextRecord>(list);

    // The same record type as for 43 but with other field numbers: the text is [2] here, behind
    // the two numbers.
    const Bytes m62 = Hex("BF 3E (A0 (30 (80 01 01 81 01 02 82 01 62)))");
    ASSERT_EQ(DecodeMessage62(m62.data(), (int)m62.size(), list), 1);
    EXPECT_EQ(Narrow(static_cast<CVorlTextRecord*>(list.items[0])->text), "b");
    VorlDeleteRecords<CVorlTextRecord>(list);

    // Tag A0 appears twice with different meanings: the outer one is the list, the one inside the
    // item is its pair.
    const Bytes m50 = Hex("BF 32 (A0 (30 (A0 (80 01 04 81 01 05) 81 01 06)))");
    ASSERT_EQ(DecodeMessage50(m50.data(), (int)m50.size(), list), 1);
    const CVorlPairRecord& p50 = *static_cast<CVorlPairRecord*>(list.items[0]);
    EXPECT_EQ(p50.pair.first, 4);
    EXPECT_EQ(p50.pair.second, 5);
    EXPECT_EQ(p50.value, 6);
    VorlDeleteRecords<CVorlPairRecord>(list);

    // The second item has neither pair nor texts, only [4], and is still appended as a record of
    // its own.
    const Bytes m61 = Hex("BF 3D (A0 (30 (A0 (80 01 01 81 01 02) 82 01 78 85 01 07) 30 (84 01 03)))");
    ASSERT_EQ(DecodeMessage61(m61.data(), (int)m61.size(), list), 1);
    ASSERT_EQ(list.count, 2);
    const CVorlRecordR& r61 = *static_cast<CVorlRecordR*>(list.items[0]);
    EXPECT_EQ(r61.pair.second, 2);
    EXPECT_EQ(Narrow(r61.text2), "x");
    EXPECT_EQ(r61.number5, 7);
    EXPECT_EQ(static_cast<CVorlRecordR*>(list.items[1])->number4, 3);
    VorlDeleteRecords<CVorlRecordR>(list);

    const Bytes m79 = Hex("BF 4F (A0 (30 (81 01 01 84 01 41)))");
    ASSERT_EQ(DecodeMessage79(m79.data(), (int)m79.size(), list), 1);
    EXPECT_EQ(Narrow(static_cast<CVorlHistoryEntry*>(list.items[0])->opponent), "A");
    // With one byte less the stated length no longer fits, so the result is 0. The list still
    // holds the record of the first call, which the next line frees.
    EXPECT_EQ(DecodeMessage79(m79.data(), (int)m79.size() - 1, list), 0);
    VorlDeleteRecords<CVorlHistoryEntry>(list);
}

TEST(VorlOtherMessages, PositionalAndKeyedDecoders)
{
    int a = -1, b = -1;
    CTarrowString text;
    const Bytes m33 = Hex("BF 21 (80 01 21)");
    EXPECT_EQ(DecodeMessage33(m33.data(), (int)m33.size(), a), 1);
    EXPECT_EQ(a, 33);
    const Bytes m48 = Hex("BF 30 (80 01 02 81 02 68 69)");
    EXPECT_EQ(DecodeMessage48(m48.data(), (int)m48.size(), a, text), 1);
    EXPECT_EQ(Narrow(text), "hi");
    // Unlike the fields matched by number, [1] is required here, and a message ending after [0]
    // gives 0.
    const Bytes m48cut = Hex("BF 30 (80 01 02)");
    EXPECT_EQ(DecodeMessage48(m48cut.data(), (int)m48cut.size(), a, text), 0);
    const Bytes m64 = Hex("BF 40 (80 01 04 81 01 05)");
    EXPECT_EQ(DecodeMessage64(m64.data(), (int)m64.size(), a, b), 1);
    EXPECT_EQ(b, 5);

    CTarrowArray<int> values;
    const Bytes m66 = Hex("BF 42 (A0 (02 01 05 02 02 01 2C))");
    // The array grows by one value per element; the second is two bytes long, 01 2C, which is 300.
    EXPECT_EQ(DecodeMessage66(m66.data(), (int)m66.size(), values), 1);
    ASSERT_EQ(values.count, 2);
    EXPECT_EQ(values[1], 300);

    // [52]: keyed, [3] and [4] stored 0 first; record R inside.
    CVorlRecordR record;
    // All start at -1, so a 0 in n3 and n4 can only have been written by the decoder, as the
    // message has neither [3] nor [4].
    int n2 = -1, n3 = -1, n4 = -1;
    const Bytes m52 = Hex("BF 34 (82 01 02 A0 (A0 (80 01 01 81 01 02) 81 01 61) 89 00 81 01 62)");
    EXPECT_EQ(DecodeMessage52(m52.data(), (int)m52.size(), record, text, n2, n3, n4), 1);
    EXPECT_EQ(record.pair.first, 1);
    EXPECT_EQ(Narrow(record.text1), "a");
    EXPECT_EQ(Narrow(text), "b");
    EXPECT_EQ(n2, 2);
    EXPECT_EQ(n3, 0);
    EXPECT_EQ(n4, 0);

    // [69] into the caller's buffer.
    uint8_t buffer[4];
    int copied = 0;
    const Bytes m69 = Hex("BF 45 (80 04 00 07 01 00)");
    // Four content bytes fill the four byte buffer exactly, so no room for a terminator is needed.
    // With a limit of 3 the text is refused rather than shortened.
    EXPECT_EQ(DecodeTextMessage(m69.data(), (int)m69.size(), buffer, 4, copied), 1);
    EXPECT_EQ(copied, 4);
    EXPECT_EQ(DecodeTextMessage(m69.data(), (int)m69.size(), buffer, 3, copied), 0);

    // The relation layout without [5]: [1] to the first output, [0] to the second.
    int asking = -1, asked = -1, kind = -1, value = -1;
    const Bytes rel = Hex("BF 63 (80 01 07 81 01 09 82 01 01 83 01 00 84 00 85 01 5A)");
    EXPECT_EQ(DecodeRelationShort(rel.data(), (int)rel.size(), asking, asked, kind, value, text), 1);
    // The order turns round: the 9 of [1] is the asking side and the 7 of [0] the asked one.
    EXPECT_EQ(asking, 9);
    EXPECT_EQ(asked, 7);
    EXPECT_EQ(kind, 1);
    // Compared with rel, [3] stands where [2] was and the message ends after [4]. The result is 0,
    // not the 4 other decoders give for a foreign header.
    const Bytes relBad = Hex("A0 (80 01 07 81 01 09 83 01 01 83 01 00 84 00)");
    EXPECT_EQ(DecodeRelationShort(relBad.data(), (int)relBad.size(), asking, asked, kind, value, text), 0);
}

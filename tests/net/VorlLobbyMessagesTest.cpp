// Lobby messages: searches, player queries, relations, challenges, history,
// adverts and images.
#include "core/TarrowPtrList.h"
#include "net/VorlMessages.h"

#include "VorlTestBytes.h"

#include <gtest/gtest.h>

using namespace VorlCodec;

namespace {

// Player lists as the server writes them.
struct EntryFields {
    int id;
    const char* name;
};

// Appends one player entry with the fields [0] to [6]. The flag [7] is never written, so entries
// made here must decode with flag 0. Everything but the id and the name is fixed, and
// PlayerEntriesReadEveryField relies on those values.
void WriteEntry(CVorlElementWriter& list, const EntryFields& e)
{
    list.Constructed(0x30, [&](CVorlElementWriter& item) {
        item.IntegerField(0, e.id);
        item.StringField(1, Text(e.name));
        item.StringField(2, Text("t2"));
        item.StringField(3, Text("3.12.2010 14:05:09"));
        item.IntegerField(4, 44);
        item.StringField(5, Text("t5"));
        item.Constructed(0xA6, [](CVorlElementWriter& s) {
            // Each statistic gets its own value, so a swapped pair would show: index 1 is 11 and
            // index 5 is 15.
            for (int i = 0; i < 6; i++) s.IntegerField(i, 10 + i);
        });
    });
}

// Writes one record of a query reply, with two ways to spoil it: `fields` cuts it short, and
// outOfPlace gives a single field the next number while its content stays the same. With
// outOfPlace 4 the tags run 83, 85, 85, 86.
void WriteRecord(CVorlElementWriter& list, int id, int fields = 8, int outOfPlace = -1)
{
    list.Constructed(0x30, [&](CVorlElementWriter& item) {
        for (int f = 0; f < fields; f++) {
            const int number = f == outOfPlace ? f + 1 : f;
            if (f == 7) {
                item.Constructed(0xA0 | number, [](CVorlElementWriter& s) {
                    for (int i = 0; i < 6; i++) s.IntegerField(i, 100 + i);
                });
            } else if (f == 0 || f == 5) {
                // Both a rival and a buddy bit are set, so a reader has to mask the flags before
                // comparing one of them.
                item.IntegerField(number, f == 0 ? id : VORL_RELATION_RIVAL | VORL_RELATION_BUDDIES);
            } else {
                item.StringField(number, Text(f == 1 ? "player" : "text"));
            }
        }
    });
}

// Builds message 20 with the total 250, the offset 20, the filter 24 and records numbered from
// 1000. Only the last record is spoiled, so the tests can see that the ones before it were read in
// full.
Bytes QueryReply(int records, int fieldsOfLast = 8, int outOfPlaceInLast = -1)
{
    return Message(20, [&](CVorlElementWriter& w) {
        w.IntegerField(0, 250);
        w.IntegerField(1, 20);
        w.IntegerField(2, 24);
        w.Constructed(0xA3, [&](CVorlElementWriter& list) {
            for (int i = 0; i < records; i++) {
                const bool last = i == records - 1;
                WriteRecord(list, 1000 + i, last ? fieldsOfLast : 8, last ? outOfPlaceInLast : -1);
            }
        });
    });
}

// Holds the outputs of one query decode. The numbers start at -5, a value no message here carries,
// so an output the decoder never reached can be told from one it set. The slots start null,
// receive the records the decoder creates, and are deleted here whatever the result was.
struct QueryOut {
    int total = -5, offset = -5, filter = -5;
    CVorlPlayerRecord* slots[10] = {};
    ~QueryOut() {
        for (CVorlPlayerRecord* r : slots) delete r;
    }
    int Decode(const Bytes& b) { return DecodePlayerQueryReply(b.data(), (int)b.size(), total, offset, filter, slots, 10); }
    // Counts up to the first null slot, so it relies on the slots being filled from the front
    // without gaps.
    int Filled() const {
        int n = 0;
        while (n < 10 && slots[n]) n++;
        return n;
    }
};

// Holds the outputs of one find reply and frees its entries. The numbers start at 5 because the
// decoder's own default is -1: 5 means the message was refused before anything was set, -1 that
// the field was absent.
struct FindOut {
    CTarrowPtrList entries;
    int number = 5, gameId = 5, status = 5;
    ~FindOut() { VorlDeleteRecords<CVorlPlayerEntry>(entries); }
    int Decode(const Bytes& b) { return DecodeFindOpponentReply(b.data(), (int)b.size(), entries, number, gameId, status); }
    const CVorlPlayerEntry& At(int i) const { return *static_cast<const CVorlPlayerEntry*>(entries.items[i]); }
};

}  // namespace

TEST(VorlLobbyMessages, EncodersWriteTheGivenBytes)
{
    // 1000 needs two content bytes, 03 E8, so the list in the challenge case has length 4 and not
    // 3.
    const int ids[] = { 1000 };
    struct Case {
        const char* name;
        Bytes bytes;
        const char* expected;
    };
    // A last argument of -1 leaves [2] out of the history request, while 0 writes it as 82 01 00.
    // In the player query, by contrast, -1 is an ordinary value and goes out as FF. Empty texts
    // and an empty id list keep their tags with length 0. The 128 of the image request takes a
    // leading 00 to stay positive.
    const Case cases[] = {
        { "history 60 5 -1", Encoded([](uint8_t* o, int c) { return EncodeHistoryRequest(o, c, 60, 5, -1); }),
          "BF 4A 06 80 01 3C 81 01 05" },
        { "history with b", Encoded([](uint8_t* o, int c) { return EncodeHistoryRequest(o, c, 60, 5, 0); }),
          "BF 4A 09 80 01 3C 81 01 05 82 01 00" },
        { "cancel 60", Encoded([](uint8_t* o, int c) { return EncodeCancelFind(o, c, 60); }), "A9 03 80 01 3C" },
        { "find 60 1 2", Encoded([](uint8_t* o, int c) { return EncodeFindOpponent(o, c, 60, 1, 2); }),
          "A7 09 80 01 3C 81 01 01 82 01 02" },
        { "challenge", Encoded([&](uint8_t* o, int c) { return EncodeChallenge(o, c, 60, ids, 1, Text("")); }),
          "BF 26 0B 80 01 3C A1 04 02 02 03 E8 82 00" },
        { "challenge nobody", Encoded([&](uint8_t* o, int c) { return EncodeChallenge(o, c, 60, nullptr, 0, Text("")); }),
          "BF 26 07 80 01 3C A1 00 82 00" },
        { "query", Encoded([](uint8_t* o, int c) { return EncodePlayerQuery(o, c, 24, -1, 0, Text("ab"), 0, 0); }),
          "B3 13 80 01 18 81 01 FF 82 01 00 83 02 61 62 84 01 00 85 01 00" },
        { "relation request",
          Encoded([](uint8_t* o, int c) { return EncodeRelationRequest(o, c, 9, 7, 0, 1, Text("")); }),
          "B5 0E 80 01 09 81 01 07 82 01 00 83 01 01 84 00" },
        { "relation reply", Encoded([](uint8_t* o, int c) { return EncodeRelationReply(o, c, 7, 9, 1, 0, Text("")); }),
          "B6 0E 80 01 07 81 01 09 82 01 01 83 01 00 84 00" },
        { "challenge answer",
          Encoded([](uint8_t* o, int c) { return EncodeChallengeAnswer(o, c, 1, 60, 9, 7, Text(""), Text("")); }),
          "BF 28 10 80 01 01 81 01 3C 82 01 09 83 01 07 84 00 85 00" },
        { "image request", Encoded([](uint8_t* o, int c) { return EncodeImageRequest(o, c, 3, 128); }),
          "BF 54 07 80 01 03 81 02 00 80" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToHex(c.bytes), c.expected);
    }
}

TEST(VorlLobbyMessages, PlayerQueryWithALongSearchTextTakesTheLongForm)
{
    const CTarrowString search(std::string(128, 's').c_str());   // 130 bytes with its tag and length
    const Bytes b = Encoded([&](uint8_t* o, int c) { return EncodePlayerQuery(o, c, 0, 0, 10, search, 0, 0); });
    // Three header bytes, three integers of three bytes, the text field and two more integers. The
    // text field is the tag 83, the length 81 80 and 128 characters, 131 bytes. The content is 9 +
    // 131 + 6 = 146, or 0x92, which is above 127 and so needs the prefix 81.
    ASSERT_EQ(b.size(), 3u + 9 + 131 + 6);
    EXPECT_EQ(ToHex(Bytes(b.begin(), b.begin() + 3)), "B3 81 92");
}

TEST(VorlLobbyMessages, FindOpponentReplyKeyedWithDefaults)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int result, number, gameId, status, entries;
    };
    // Fields are recognised by number, so their order is free, absent ones become -1 and unknown
    // ones are stepped over by their length: 8C 03 skips three bytes before [2] is read. A cut
    // field fails the message but keeps what came earlier, here the game id 60. Another message
    // kind leaves even the defaults unset.
    const Case cases[] = {
        { "only [3] low", Hex("A8 03 83 01 FF"), 1, -1, -1, -1, 0 },
        { "only [3] high", Hex("BF 08 03 83 01 FF"), 1, -1, -1, -1, 0 },
        { "empty", Hex("A8 00"), 1, -1, -1, -1, 0 },
        { "any order", Hex("A8 (83 01 00 82 01 3C 81 01 07)"), 1, 7, 60, 0, 0 },
        { "unknown field", Hex("A8 (8C 03 01 02 03 82 01 3C)"), 1, -1, 60, -1, 0 },
        { "list and numbers",
          Message(8, [](CVorlElementWriter& w) {
              w.Constructed(0xA0, [](CVorlElementWriter& l) {
                  WriteEntry(l, { 7, "Ann" });
                  WriteEntry(l, { 9, "Bob" });
              });
              w.IntegerField(2, 60);
          }),
          1, -1, 60, -1, 2 },
        { "cut field", Hex("A8 (82 01 3C 83 02)"), 0, -1, 60, -1, 0 },
        { "another kind", Hex("A7 03 83 01 FF"), 4, 5, 5, 5, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FindOut out;
        EXPECT_EQ(out.Decode(c.bytes), c.result);
        EXPECT_EQ(out.number, c.number);
        EXPECT_EQ(out.gameId, c.gameId);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.entries.count, c.entries);
    }
}

TEST(VorlLobbyMessages, PlayerEntriesReadEveryField)
{
    FindOut out;
    const Bytes b = Message(8, [](CVorlElementWriter& w) {
        w.Constructed(0xA0, [](CVorlElementWriter& l) { WriteEntry(l, { 7, "Ann" }); });
    });
    ASSERT_EQ(out.Decode(b), 1);
    ASSERT_EQ(out.entries.count, 1);
    const CVorlPlayerEntry& e = out.At(0);
    EXPECT_EQ(e.id, 7);
    EXPECT_EQ(Narrow(e.name), "Ann");
    EXPECT_EQ(Narrow(e.text), "t2");
    // The text "3.12.2010 14:05:09" has the day first, so 3 is the day and not the month.
    EXPECT_EQ(e.dateTime.year, 2010);
    EXPECT_EQ(e.dateTime.day, 3);
    EXPECT_EQ(e.number, 44);
    EXPECT_EQ(Narrow(e.secondText), "t5");
    // Rank is the second statistic and losses the sixth, written as 10 + 1 and 10 + 5.
    EXPECT_EQ(e.stats.rank, 11);
    EXPECT_EQ(e.stats.losses, 15);
    EXPECT_EQ(e.flag, 0);
}

TEST(VorlLobbyMessages, PlayerEntriesEndAtTheFlagOrAnUnknownField)
{
    struct Case {
        const char* name;
        const char* list;   // content of the list field [0]
        int entries;
        int id0, number0, flag0;
        const char* name1;
    };
    const Case cases[] = {
        // [0], [1], [7], [4]: [4] is not read, the flag is set.
        { "flag ends the entry", "30 (80 01 07 81 02 4A 6F 87 00 84 01 05)", 1, 7, 0, 1, "" },
        // An unknown number ends that entry only; the next one is read.
        { "unknown ends one entry", "30 (80 01 07 8A 00 84 01 05) 30 (80 01 09 81 00)", 2, 7, 0, 0, "" },
        // Items without the SEQUENCE tag are read from their length byte.
        { "no sequence tag", "(80 01 07 84 01 05) 30 (80 01 09 81 01 42)", 2, 7, 5, 0, "B" },
        // A value that does not fit its entry ends the entry.
        { "value past the entry", "30 (80 01 07 84 05) 30 (81 01 43)", 2, 7, 0, 0, "C" },
        // Statistics end at an unknown number and the entry goes on.
        { "stats", "30 (80 01 07 A6 (81 01 02 89 00 82 00) 84 01 05)", 1, 7, 5, 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wraps the row in the list field [0] of message 8. The inner lengths come from the
        // parentheses in the row itself, except where a row gives a false length on purpose.
        const Bytes b = Hex((std::string("A8 (A0 (") + c.list + "))").c_str());
        FindOut out;
        // Every row must succeed, even those with an unknown number or a value too long for its
        // entry. Such faults end just the entry they are in, and reading goes on with the next
        // item.
        ASSERT_EQ(out.Decode(b), 1);
        ASSERT_EQ(out.entries.count, c.entries);
        EXPECT_EQ(out.At(0).id, c.id0);
        // In the flag row [4] comes after [7], so number keeps 0, and the empty 87 00 sets the
        // flag by its presence alone. In the statistics row the unknown 89 ends the inner group,
        // but its length still leads past it to [4], which gives 5.
        EXPECT_EQ(out.At(0).number, c.number0);
        EXPECT_EQ(out.At(0).flag, c.flag0);
        if (c.entries > 1) {
            EXPECT_EQ(Narrow(out.At(1).name), c.name1);
        }
    }
    // An item running past its list: no entry is made for it.
    FindOut out;
    // The second item claims nine bytes where the list has none left. Unlike a bad value inside an
    // entry, this fails the whole message, while the first entry stays in the list and still has
    // to be freed.
    EXPECT_EQ(out.Decode(Hex("A8 (A0 (30 (80 01 07) 30 09))")), 0);
    EXPECT_EQ(out.entries.count, 1);
}

TEST(VorlLobbyMessages, PlayerQueryReplyFillsTheSlots)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        int filled;
    };
    // Twelve records for ten slots is no error: the two left over are dropped and the result is
    // still 1. A faulty last record counts as filled, since it already sits in its slot when the
    // fault is met, so callers must expect slots to be filled after a 0.
    const Case cases[] = {
        { "three", QueryReply(3), 1, 3 },
        { "twelve fill ten", QueryReply(12), 1, 10 },
        { "empty list", QueryReply(0), 1, 0 },
        // The record being read stays with the fields read so far.
        { "record out of place", QueryReply(3, 8, 4), 0, 3 },
        { "record missing stats", QueryReply(2, 7), 0, 2 },
        { "stats out of place", Message(20, [](CVorlElementWriter& w) {
              w.IntegerField(0, 1);
              w.IntegerField(1, 0);
              w.IntegerField(2, 0);
              w.Constructed(0xA3, [](CVorlElementWriter& l) {
                  l.Constructed(0x30, [](CVorlElementWriter& item) {
                      // Fields 0 to 6 have their right numbers, so the step from [0] to [2] inside
                      // the statistics is the first wrong number in the record.
                      for (int f = 0; f < 7; f++) item.IntegerField(f, f);
                      item.Constructed(0xA7, [](CVorlElementWriter& s) {
                          s.IntegerField(0, 1);
                          s.IntegerField(2, 2);
                      });
                  });
              });
          }), 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryOut out;
        EXPECT_EQ(out.Decode(c.bytes), c.result);
        EXPECT_EQ(out.Filled(), c.filled);
    }

    QueryOut out;
    ASSERT_EQ(out.Decode(QueryReply(12)), 1);
    EXPECT_EQ(out.total, 250);
    EXPECT_EQ(out.offset, 20);
    EXPECT_EQ(out.filter, 24);
    // The tenth record, the last one that fits: 1000 + 9.
    const CVorlPlayerRecord& r = *out.slots[9];
    EXPECT_EQ(r.id, 1009);
    EXPECT_EQ(Narrow(r.name), "player");
    EXPECT_EQ(Narrow(r.location), "text");
    // The flags also carry the rival bit, so comparing them whole would fail.
    EXPECT_EQ(r.flags & VORL_RELATION_BUDDY_MASK, VORL_RELATION_BUDDIES);
    EXPECT_EQ(r.stats.number, 100);
    EXPECT_EQ(r.stats.losses, 105);

    QueryOut partial;
    ASSERT_EQ(partial.Decode(QueryReply(3, 8, 4)), 0);
    // In the third record the field at position 4 carries number 5, so reading stops there. The id
    // and the texts before it are kept, and location, which comes later, stays empty.
    EXPECT_EQ(partial.slots[2]->id, 1002);
    EXPECT_EQ(Narrow(partial.slots[2]->secondText), "text");
    EXPECT_EQ(partial.slots[2]->location.GetLength(), 0);
}

TEST(VorlLobbyMessages, PlayerQueryReplyChecksNumbersAndItemTags)
{
    struct Case {
        const char* name;
        const char* bytes;
        int result;
        int total, offset, filter, filled;
    };
    // Here the fields must come in order and carry the right numbers. In "header out of place" 82
    // stands where 81 is due: the total 5 is kept, and offset and filter stay at -5. BF 14 and B4
    // both carry 20, and the 80 00 after the list does no harm. The item tags 31 and 00 have the
    // numbers 17 and 0, and no record is made for either.
    const Case cases[] = {
        { "tag not examined", "BF 14 (80 01 05 81 01 00 82 01 18 A3 00 80 00)", 1, 5, 0, 24, 0 },
        { "header out of place", "B4 (80 01 05 82 01 00 81 01 18)", 0, 5, -5, -5, 0 },
        { "missing list", "B4 (80 01 05 81 01 00 82 01 18)", 0, 5, 0, 24, 0 },
        // An item whose tag number is not 16.
        { "item not a sequence", "B4 (80 01 05 81 01 00 82 01 18 A3 (31 00))", 0, 5, 0, 24, 0 },
        { "item without a tag", "B4 (80 01 05 81 01 00 82 01 18 A3 (00))", 0, 5, 0, 24, 0 },
        { "empty", "B4 00", 0, -5, -5, -5, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryOut out;
        EXPECT_EQ(out.Decode(Hex(c.bytes)), c.result);
        EXPECT_EQ(out.total, c.total);
        EXPECT_EQ(out.offset, c.offset);
        EXPECT_EQ(out.filter, c.filter);
        EXPECT_EQ(out.Filled(), c.filled);
    }
}

TEST(VorlLobbyMessages, RelationChecksNumbersAndReadsAnOptionalName)
{
    // The length 0E covers exactly the fields [0] to [4]. In "more bytes after" the joined 85 01
    // 5A therefore lies outside the message and must not be taken for its name, though it carries
    // the right number.
    const Bytes request = Hex("B5 0E 80 01 07 81 01 09 82 01 00 83 01 01 84 00");
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        int asking, asked;
        const char* otherName;
    };
    // Requests (B5) and replies (B6) go through the same decoder. The asked player comes first on
    // the wire, in [0], and the asking one in [1], so 07 and 09 give asked 7 and asking 9. When 82
    // stands in place of 81, asked is already set and asking keeps -1.
    const Case cases[] = {
        { "with [5]", Hex("B6 (80 01 07 81 01 09 82 01 01 83 01 00 84 00 85 01 5A)"), 1, 9, 7, "Z" },
        // Without [5], also when another message follows in the buffer.
        { "without [5]", request, 1, 9, 7, "kept" },
        { "more bytes after", Join(request, Hex("85 01 5A")), 1, 9, 7, "kept" },
        { "next field not [5]", Hex("B5 (80 01 07 81 01 09 82 01 00 83 01 01 84 00 86 01 5A)"), 1, 9, 7, "kept" },
        { "out of place", Hex("B5 (80 01 07 82 01 09 82 01 00 83 01 01 84 00)"), 0, -1, 7, "kept" },
        { "missing [4]", Hex("B5 (80 01 07 81 01 09 82 01 00 83 01 01)"), 0, 9, 7, "kept" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int asking = -1, asked = -1, kind = -1, value = -1;
        // An absent [5] leaves the caller's name alone, so a caller has to give it a sensible
        // value first. "kept" would be lost if the decoder cleared it.
        CTarrowString text(Text("t")), name(Text("kept"));
        EXPECT_EQ(DecodeRelation(c.bytes.data(), (int)c.bytes.size(), asking, asked, kind, value, text, name),
                  c.result);
        EXPECT_EQ(asking, c.asking);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(Narrow(name), c.otherName);
    }
}

TEST(VorlLobbyMessages, ChallengesWithOptionalTrailingTexts)
{
    struct Case {
        const char* name;
        const char* bytes;
        int result;
        int challenger;
        const char* challengerName;
        const char* text;
    };
    // An absent [3] clears the text, unlike the relation name, which is kept. The clearing happens
    // only if [2] was read: without it both texts are still "old". The message number 39 does not
    // fit the low form, so A7 means message 7 and gives 4.
    const Case cases[] = {
        { "without [3]", "BF 27 (80 01 00 81 01 09 82 02 41 6E)", 1, 9, "An", "" },
        // [3] is read after [2], not from [2]'s bytes.
        { "with [3]", "BF 27 (80 01 00 81 01 09 82 02 41 6E 83 02 68 69)", 1, 9, "An", "hi" },
        { "missing [2]", "BF 27 (80 01 00 81 01 09)", 0, 9, "old", "old" },
        { "low form", "A7 (80 01 00 81 01 09 82 02 41 6E)", 4, -1, "old", "old" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes b = Hex(c.bytes);
        int number = -1, challenger = -1;
        CTarrowString name(Text("old")), text(Text("old"));
        EXPECT_EQ(DecodeChallengeReceived(b.data(), (int)b.size(), number, challenger, name, text), c.result);
        EXPECT_EQ(challenger, c.challenger);
        EXPECT_EQ(Narrow(name), c.challengerName);
        EXPECT_EQ(Narrow(text), c.text);
    }

    // Ends after [4], without the optional text [5]. The content is four integers of three bytes
    // and a name field of four, 16 bytes.
    const Bytes answer = Message(40, [](CVorlElementWriter& w) {
        w.IntegerField(0, 4);
        w.IntegerField(1, 0);
        w.IntegerField(2, 9);
        w.IntegerField(3, 0);
        w.StringField(4, Text("An"));
    });
    int outcome = -1, n1 = -1, challenger = -1, n3 = -1;
    CTarrowString name, text(Text("old"));
    EXPECT_EQ(DecodeChallengeAnswer(answer.data(), (int)answer.size(), outcome, n1, challenger, n3, name, text), 1);
    EXPECT_EQ(outcome, 4);
    EXPECT_EQ(challenger, 9);
    EXPECT_EQ(Narrow(name), "An");
    EXPECT_EQ(Narrow(text), "");
    // Drops the old header BF 28 10 and writes a new one, because the added text field makes the
    // content 16 + 4 = 20 bytes, or 14 in hex. Under the old length the text would lie outside the
    // message.
    const Bytes withText = Join(Hex("BF 28 14"), Join(Bytes(answer.begin() + 3, answer.end()), Hex("85 02 6F 6B")));
    EXPECT_EQ(DecodeChallengeAnswer(withText.data(), (int)withText.size(), outcome, n1, challenger, n3, name, text), 1);
    EXPECT_EQ(Narrow(text), "ok");
}

TEST(VorlLobbyMessages, HistoryListKeyedItemsInOrder)
{
    const Bytes b = Message(75, [](CVorlElementWriter& w) {
        w.Constructed(0xA0, [](CVorlElementWriter& l) {
            // The fields come as 5, 1, 9, 4, 2 and all the known ones must still be found. An
            // unknown field is skipped here, whereas in a player entry it ends the entry.
            l.Constructed(0x30, [](CVorlElementWriter& item) {
                item.StringField(5, Text("3.12.2010 14:05:09"));
                item.IntegerField(1, 1);
                item.Constructed(0xA9, [](CVorlElementWriter& u) { u.IntegerField(0, 5); });   // stepped over
                item.StringField(4, Text("Ann"));
                item.IntegerField(2, 30);
            });
            // Only the result is given, so the opponent must stay empty and not take over "Ann"
            // from the item before.
            l.Constructed(0x30, [](CVorlElementWriter& item) { item.IntegerField(1, -1); });
        });
    });
    CTarrowPtrList entries;
    ASSERT_EQ(DecodeHistoryList(b.data(), (int)b.size(), entries), 1);
    ASSERT_EQ(entries.count, 2);
    const CVorlHistoryEntry& first = *static_cast<CVorlHistoryEntry*>(entries.items[0]);
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(first.points, 30);
    EXPECT_EQ(Narrow(first.opponent), "Ann");
    EXPECT_EQ(first.playedAt.minute, 5);
    EXPECT_EQ(static_cast<CVorlHistoryEntry*>(entries.items[1])->result, -1);
    EXPECT_EQ(static_cast<CVorlHistoryEntry*>(entries.items[1])->opponent.GetLength(), 0);
    // The decoder adds to the list it is given. The entries are freed and the list emptied here,
    // so the counts below start from zero.
    VorlDeleteRecords<CVorlHistoryEntry>(entries);

    // The list tag is not examined; the message tag is, high form only.
    const Bytes other = Hex("BF 4B (A5 (30 (81 01 01)))");
    EXPECT_EQ(DecodeHistoryList(other.data(), (int)other.size(), entries), 1);
    EXPECT_EQ(entries.count, 1);
    const Bytes low = Hex("AB 02 A0 00");   // 75 has no low form; AB is message 11
    EXPECT_EQ(DecodeHistoryList(low.data(), (int)low.size(), entries), 4);
    // The value claims two bytes and has one. In a history item this fails the message, where a
    // player entry would just end. The entry was already in the list, so the count goes from 1 to
    // 2 in spite of the 0, and the caller has to free it.
    const Bytes cut = Hex("BF 4B (A0 (30 (81 02 01)))");
    EXPECT_EQ(DecodeHistoryList(cut.data(), (int)cut.size(), entries), 0);
    EXPECT_EQ(entries.count, 2);
    VorlDeleteRecords<CVorlHistoryEntry>(entries);
}

TEST(VorlLobbyMessages, AdvertAndImageDataCopyTheirImages)
{
    // The zero in the middle would cut the image short if it were copied as text, so the size has
    // to come from the field's length.
    const uint8_t png[] = { 0x89, 'P', 'N', 'G', 0, 1, 2 };
    const int frames[] = { 100, 250, 400 };
    const Bytes advert = Message(80, [&](CVorlElementWriter& w) {
        w.StringField(0, Text("Play more"));
        w.StringField(1, Text("http://example.invalid/x"));
        w.OctetsField(2, png, sizeof(png));
        w.IntegerField(3, 8);
        w.IntegerField(4, 1500);
        w.IntegerListField(5, frames, 3);
        w.StringField(6, Text("second"));
    });
    CTarrowString text, link, text6;
    uint8_t* image = nullptr;
    int imageSize = -1, display = 0, close = 0;
    CTarrowArray<int> durations;
    // An element put in beforehand shows whether the decoder clears the array. Three durations are
    // added behind it, making four, with 400 at index 3. A caller that reuses an array must empty
    // it first.
    durations.Add(7);
    ASSERT_EQ(DecodeAdvert(advert.data(), (int)advert.size(), text, link, image, imageSize, display, close,
                           durations, text6),
              1);
    EXPECT_EQ(Narrow(link), "http://example.invalid/x");
    ASSERT_EQ(imageSize, (int)sizeof(png));
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image, advert.data() + 0);
    EXPECT_EQ(Bytes(image, image + imageSize), Bytes(png, png + sizeof(png)));
    EXPECT_EQ(display, 8);
    EXPECT_EQ(close, 1500);
    ASSERT_EQ(durations.count, 4);   // appended
    EXPECT_EQ(durations[3], 400);
    EXPECT_EQ(Narrow(text6), "second");
    // The decoder allocates the image with new[], and from then on it belongs to the caller.
    delete[] image;

    // Cut before [6]: the image is still handed over for the caller to free.
    const Bytes noLast = Message(80, [&](CVorlElementWriter& w) {
        w.StringField(0, Text("a"));
        w.StringField(1, Text("b"));
        w.OctetsField(2, png, 2);
        // The last field written, so decoding stops where [4] is due, after the image has been
        // copied.
        w.IntegerField(3, 8);
    });
    // The pointer still holds the block just freed. It is cleared so that a decode that never got
    // as far as the image could not lead to a second delete[].
    image = nullptr;
    EXPECT_EQ(DecodeAdvert(noLast.data(), (int)noLast.size(), text, link, image, imageSize, display, close,
                           durations, text6),
              0);
    EXPECT_EQ(imageSize, 2);
    // Needed although the decode returned 0. A caller that frees the image only on success would
    // leak it.
    delete[] image;

    const Bytes data = Hex("BF 55 (80 01 07 81 01 00 82 03 FF D8 FF)");
    int player = 0, n1 = -1;
    image = nullptr;
    ASSERT_EQ(DecodeImageData(data.data(), (int)data.size(), player, n1, image, imageSize), 1);
    EXPECT_EQ(player, 7);
    EXPECT_EQ(ToHex(Bytes(image, image + imageSize)), "FF D8 FF");
    delete[] image;
    // An image field of length 0 is valid: the decode succeeds, allocates nothing and sets the
    // size from 3 back to 0. Callers must therefore test the pointer or the size, and not just the
    // result, before they use the image.
    const Bytes empty = Hex("BF 55 (80 01 07 81 01 00 82 00)");
    image = nullptr;
    ASSERT_EQ(DecodeImageData(empty.data(), (int)empty.size(), player, n1, image, imageSize), 1);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(imageSize, 0);
}

// The server's own reading of client messages, from the bytes the client
// writes (the encodings its message tables are written for).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../net/VorlTestBytes.h"
#include "VorlServerRequest.h"

namespace {

int Decode(const char* hex, CVorlServerRequest& r)
{
    const Bytes b = Hex(hex);
    return r.Decode(b.data(), (int)b.size());
}

}  // namespace

TEST(VorlServerRequest, ReadsTheClientsEncodings)
{
    CVorlServerRequest r;
    ASSERT_EQ(Decode("BF 26 0B 80 01 3C A1 04 02 02 03 E8 82 00", r), 1);  // MsgChallenge
    EXPECT_EQ(r.GetNumber(), 38);
    EXPECT_EQ(r.Int(0), 60);
    EXPECT_EQ(r.List(1), std::vector<int>{1000});
    EXPECT_EQ(r.Text(2), "");

    CVorlServerRequest join;
    ASSERT_EQ(Decode("BF 2E 12 80 01 01 81 01 05 82 01 02 83 01 01 84 01 07 85 01 3C", join), 1);
    EXPECT_EQ(join.Int64(1), 5u);
    EXPECT_EQ(join.Int(2), 2);
    EXPECT_EQ(join.Int(3), 1);
    EXPECT_EQ(join.Int(4), 7);
    EXPECT_EQ(join.Int(5), 60);

    CVorlServerRequest longId;  // a match id of five content bytes
    ASSERT_EQ(Decode("BF 2E 0A 81 05 01 02 03 04 05 84 01 07", longId), 1);
    EXPECT_EQ(longId.Int64(1), 0x0102030405ull);

    CVorlServerRequest result;
    ASSERT_EQ(Decode("AF 19 80 01 05 81 01 3C 82 01 00 A3 06 02 01 07 02 01 09 A4 06 02 01 01 02 01 02", result), 1);
    EXPECT_EQ(result.GetNumber(), 15);
    EXPECT_EQ(result.List(3), (std::vector<int>{7, 9}));
    EXPECT_EQ(result.List(4), (std::vector<int>{1, 2}));

    struct Case {
        const char* bytes;
        int number;
        int field;
        int value;
    } ints[] = {
        {"BF 46 06 80 01 01 81 01 00", 70, 1, 0},           // MsgLeaveGame: keep 0
        {"A7 09 80 01 3C 81 01 01 82 01 02", 7, 1, 1},      // MsgFindOpponent: mode 1
        {"A9 03 80 01 3C", 9, 0, 60},                       // MsgCancelFind
        {"BF 4A 06 80 01 3C 81 01 05", 74, 1, 5},           // MsgHistoryRequest without [2]
        {"BF 2C 03 80 01 FF", 44, 0, -1},                   // MsgPing
        {"BF 07 09 80 01 3C 81 01 00 82 01 02", 7, 0, 60},  // the high form of a low number
    };
    for (const Case& k : ints) {
        CVorlServerRequest q;
        ASSERT_EQ(Decode(k.bytes, q), 1) << k.bytes;
        EXPECT_EQ(q.GetNumber(), k.number) << k.bytes;
        EXPECT_EQ(q.Int(k.field), k.value) << k.bytes;
    }

    CVorlServerRequest salt;
    ASSERT_EQ(Decode("BF 39 04 80 02 61 62", salt), 1);
    EXPECT_EQ(salt.Text(0), "ab");
    CVorlServerRequest text;  // U+00E9 travels as C3 A9 and is kept as UTF-8
    ASSERT_EQ(Decode("BF 39 04 80 02 C3 A9", text), 1);
    EXPECT_EQ(text.Text(0), "\xC3\xA9");
}

TEST(VorlServerRequest, KeyedFieldsUnknownKindsAndMalformedMessages)
{
    // Fields in another order, and a field the table does not name.
    CVorlServerRequest r;
    ASSERT_EQ(Decode("A5 0B 82 01 01 9E 01 00 80 03 61 62 63", r), 1);
    EXPECT_EQ(r.Text(0), "abc");
    EXPECT_EQ(r.Int(2), 1);
    EXPECT_FALSE(r.Has(1));
    EXPECT_EQ(r.Text(1), "");
    CVorlServerRequest empty;  // an INTEGER without content, as the element layer reads it
    ASSERT_EQ(Decode("A7 02 80 00", empty), 1);
    EXPECT_EQ(empty.Int(0), 0);

    struct Case {
        const char* bytes;
        int result;
        const char* what;
    } cases[] = {
        {"BF 7F 00", 4, "a kind the tables do not hold"},
        {"A5 04 A0 02 02 00", 0, "a list where a text belongs"},
        {"A7 07 80 05 01 02 03 04 05", 0, "an INTEGER of five bytes"},
        {"A5 03 80 7F 41", 0, "a value running past the message"},
        {"A5 05 80 01", 0, "a message shorter than its length"},
        {"BF 26 05 A1 03 30 01 00", 0, "a list item that is not an INTEGER"},
    };
    for (const Case& k : cases) {
        CVorlServerRequest q;
        EXPECT_EQ(Decode(k.bytes, q), k.result) << k.what;
    }
}

// Game-link messages: the game server, joining, game data, results, leaving.
#include "core/TarrowPtrList.h"
#include "net/VorlMessages.h"

#include "VorlTestBytes.h"

#include <gtest/gtest.h>

using namespace VorlCodec;

namespace {

// Builds a game server message from its first `fields` fields, counting the id as the first.
// gameId is the id's length byte and content, so "01 05" gives 80 01 05. A parenthesised group
// becomes a length byte followed by its content, so lengths stay right when fields are left off.
Bytes GameServer(const char* tag, const char* gameId, int fields = 6)
{
    std::string content = std::string("80 ") + gameId;
    const char* rest[] = { " A1 (30 (80 01 07 81 02 41 6E) 30 (80 01 09 81 02 42 6F))", " 82 01 05", " 83 01 00",
                           " 84 (67 61 6D 65 3A 37 30 30 30)", " 85 01 03" };
    // The id is already in content, so one fewer is appended. fields must stay within 1 to 6,
    // because rest has five elements.
    for (int i = 0; i < fields - 1; i++) content += rest[i];
    return Hex((std::string(tag) + " (" + content + ")").c_str());
}

// Owns the player entries the decoder puts in info.players. They are freed in the destructor,
// because a decode that fails after the list still leaves its entries there.
struct ServerOut {
    CVorlGameServerInfo info;
    ~ServerOut() { VorlDeleteRecords<CVorlPlayerEntry>(info.players); }
    int Decode(const Bytes& b) { return DecodeGameServer(b.data(), (int)b.size(), info); }
};

}  // namespace

TEST(VorlGameMessages, EncodersWriteTheGivenBytes)
{
    const uint8_t move[] = { 1, 2 };
    const int players[] = { 7, 9 };
    const int places[] = { 1, 2 };
    struct Case {
        const char* name;
        Bytes bytes;
        const char* expected;
    };
    // The encoders run while this table is built, and the loop below only compares hex. "join" has
    // six fields of three bytes, 18 in all, hence length 12. In "leave keep" the argument 5 goes
    // out as 01. Empty lists still write their tags, as A3 00 and A4 00.
    const Case cases[] = {
        { "game data", Encoded([&](uint8_t* o, int c) { return EncodeGameData(o, c, move, 2); }), "AD 04 80 02 01 02" },
        { "leave", Encoded([](uint8_t* o, int c) { return EncodeLeaveGame(o, c, 1, 0); }), "BF 46 06 80 01 01 81 01 00" },
        { "leave keep", Encoded([](uint8_t* o, int c) { return EncodeLeaveGame(o, c, 1, 5); }),
          "BF 46 06 80 01 01 81 01 01" },
        { "join", Encoded([](uint8_t* o, int c) { return EncodeJoinGame(o, c, 1, 5, 2, 1, 7, 60); }),
          "BF 2E 12 80 01 01 81 01 05 82 01 02 83 01 01 84 01 07 85 01 3C" },
        { "join flag 0", Encoded([](uint8_t* o, int c) { return EncodeJoinGame(o, c, 1, 5, 2, 0, 7, 60); }),
          "BF 2E 12 80 01 01 81 01 05 82 01 02 83 01 00 84 01 07 85 01 3C" },
        { "result",
          Encoded([&](uint8_t* o, int c) { return EncodeGameResult(o, c, 5, 60, 0, players, 2, places, 2); }),
          "AF 19 80 01 05 81 01 3C 82 01 00 A3 06 02 01 07 02 01 09 A4 06 02 01 01 02 01 02" },
        { "result, empty lists",
          Encoded([](uint8_t* o, int c) { return EncodeGameResult(o, c, 5, 60, 0, nullptr, 0, nullptr, 0); }),
          "AF 0D 80 01 05 81 01 3C 82 01 00 A3 00 A4 00" },
        { "player left", Encoded([](uint8_t* o, int c) { return EncodePlayerLeft(o, c, 0x123456789Aull, 9); }),
          "BF 48 0A 80 05 12 34 56 78 9A 81 01 09" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToHex(c.bytes), c.expected);
    }
}

TEST(VorlGameMessages, GameServerInBothForms)
{
    // AC is A0 with the number 12 in its low bits, and BF 0C carries the same 12 in a byte of its
    // own. Both must decode alike.
    for (const char* tag : { "AC", "BF 0C" }) {
        SCOPED_TRACE(tag);
        ServerOut out;
        ASSERT_EQ(out.Decode(GameServer(tag, "01 05")), 1);
        EXPECT_EQ(out.info.gameId, 5u);
        ASSERT_EQ(out.info.players.count, 2);
        EXPECT_EQ(Narrow(static_cast<CVorlPlayerEntry*>(out.info.players.items[1])->name), "Bo");
        EXPECT_EQ(out.info.joinFlag, 1);   // 5 is stored as 1
        EXPECT_EQ(out.info.secondFlag, 0);
        EXPECT_EQ(Narrow(out.info.address), "game:7000");
        EXPECT_EQ(out.info.number, 3);
    }
    ServerOut other;
    // AD carries 13, another message, and gives 4. A message of the right kind with missing fields
    // gives 0 instead.
    EXPECT_EQ(other.Decode(Hex("AD (80 01 05)")), 4);
}

TEST(VorlGameMessages, GameServerNeedsEveryField)
{
    // Each shortened message fails, yet what was read before the gap stays in info: the id in
    // every round, and both players once the list is included.
    for (int fields = 1; fields < 6; fields++) {
        SCOPED_TRACE(fields);
        ServerOut out;
        EXPECT_EQ(out.Decode(GameServer("AC", "01 05", fields)), 0);
        EXPECT_EQ(out.info.gameId, 5u);
        EXPECT_EQ(out.info.players.count, fields > 1 ? 2 : 0);
    }
    // Positional: the field tags are not examined.
    ServerOut out;
    // In order: id 5 under the tag 8A, an empty player list, join flag 0, second flag 1, the
    // address ":" and number 0. Only the position decides which member a value goes to.
    EXPECT_EQ(out.Decode(Hex("AC (8A 01 05 A0 00 80 01 00 80 01 01 80 01 3A 80 01 00)")), 1);
    EXPECT_EQ(out.info.gameId, 5u);
    EXPECT_EQ(out.info.secondFlag, 1);
    EXPECT_EQ(Narrow(out.info.address), ":");
}

TEST(VorlGameMessages, GameIdsAreUnsigned64Bit)
{
    struct Case {
        const char* bytes;
        uint64_t id;
    };
    // 0x80 needs the leading 00, since a lone 80 would have its sign bit set. The id with its top
    // bit set travels in eight bytes with no ninth zero byte in front, so the encoder must treat
    // it as a plain 64-bit pattern.
    const Case cases[] = {
        { "05 12 34 56 78 9A", 0x123456789Aull },
        { "08 FF 00 00 00 00 00 00 01", 0xFF00000000000001ull },   // top bit set: a large positive id
        { "02 00 80", 0x80 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ServerOut out;
        ASSERT_EQ(out.Decode(GameServer("AC", c.bytes)), 1);
        EXPECT_EQ(out.info.gameId, c.id);
        // Sent back as the same bytes.
        const Bytes left = Encoded([&](uint8_t* o, int cap) { return EncodePlayerLeft(o, cap, c.id, 1); });
        uint64_t id = 0;
        int player = 0;
        EXPECT_EQ(DecodePlayerLeft(left.data(), (int)left.size(), id, player), 1);
        EXPECT_EQ(id, c.id);
        // Skips BF 48, the message length and the tag 80, four bytes in all. What follows is the
        // id's own length byte and content, the same span that c.bytes describes.
        EXPECT_EQ(ToHex(Bytes(left.begin() + 4, left.begin() + 4 + Hex(c.bytes).size())), ToHex(Hex(c.bytes)));
    }
    // Nine content bytes do not fit the type.
    ServerOut nine;
    EXPECT_EQ(nine.Decode(GameServer("AC", "09 00 00 00 00 00 00 00 00 05")), 0);
}

TEST(VorlGameMessages, GameDataUpToTheCapacity)
{
    struct Case {
        int length;
        int result;
    };
    const Case cases[] = { { 0, 1 }, { 2, 1 }, { GAME_DATA_CAPACITY, 1 }, { GAME_DATA_CAPACITY + 1, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes data(c.length);
        for (int i = 0; i < c.length; i++) data[i] = (uint8_t)(i * 7);
        const Bytes msg = Encoded([&](uint8_t* o, int cap) { return EncodeGameData(o, cap, data.data(), c.length); });
        // One byte longer than the capacity passed on, so the last 0xEE shows any write past the
        // limit. data[0] is 0, so a partial copy would also show in buffer[0].
        Bytes buffer(GAME_DATA_CAPACITY + 1, 0xEE);
        int copied = -1;
        EXPECT_EQ(DecodeGameData(msg.data(), (int)msg.size(), buffer.data(), GAME_DATA_CAPACITY, copied), c.result);
        if (c.result == 1) {
            EXPECT_EQ(copied, c.length);
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.length), data);
        } else {
            EXPECT_EQ(copied, -1);
            EXPECT_EQ(buffer[0], 0xEE);   // nothing copied
        }
        EXPECT_EQ(buffer[GAME_DATA_CAPACITY], 0xEE);
    }
    // Both forms; the field tag is stepped over.
    for (const char* bytes : { "AD 04 80 02 01 03", "BF 0D 04 81 02 01 03" }) {
        SCOPED_TRACE(bytes);
        const Bytes b = Hex(bytes);
        // Exactly as large as the data: a length equal to the capacity is accepted.
        uint8_t buffer[2];
        int copied = 0;
        EXPECT_EQ(DecodeGameData(b.data(), (int)b.size(), buffer, 2, copied), 1);
        EXPECT_EQ(buffer[1], 3);
    }
    // The field claims five bytes but the message holds only two more, so decoding fails although
    // the buffer has room for five.
    const Bytes cut = Hex("AD 04 80 05 01 03");
    uint8_t buffer[8];
    int copied = 0;
    EXPECT_EQ(DecodeGameData(cut.data(), (int)cut.size(), buffer, 8, copied), 0);
}

TEST(VorlGameMessages, PlayerLeftPositional)
{
    struct Case {
        const char* bytes;
        int result;
        uint64_t id;
        int player;
    };
    // A missing player gives 0 but keeps the id already read. An empty integer, 81 00, counts as
    // present and reads as 0, which the start value -1 tells apart from an untouched player. A
    // wrong message tag changes neither output.
    const Case cases[] = {
        { "BF 48 (80 01 05 81 01 09)", 1, 5, 9 },
        { "BF 48 (80 01 05)", 0, 5, -1 },
        { "BF 48 (80 01 05 81 00)", 1, 5, 0 },
        { "A8 (80 01 05 81 01 09)", 4, 0, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes b = Hex(c.bytes);
        uint64_t id = 0;
        int player = -1;
        EXPECT_EQ(DecodePlayerLeft(b.data(), (int)b.size(), id, player), c.result);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(player, c.player);
    }
}

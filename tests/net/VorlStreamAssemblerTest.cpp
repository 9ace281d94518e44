// Cutting a link's byte stream into whole messages.
#include "net/VorlStreamAssembler.h"

#include "VorlTestBytes.h"

#include <gtest/gtest.h>

namespace {

// Keeps each delivered message as hex text. Handle is static because the assembler calls it
// through a plain function pointer and hands back the object as self.
struct Collector {
    static void Handle(void* self, const uint8_t* bytes, int size)
    {
        Collector* c = static_cast<Collector*>(self);
        c->messages.push_back(ToHex(Bytes(bytes, bytes + size)));
        // Resets the stream from inside its own callback, after the given number of messages; 0
        // turns this off.
        if (c->resetAfter && (int)c->messages.size() == c->resetAfter) c->stream->Reset();
    }
    int Feed(const Bytes& b) { return stream->Feed(b.data(), (int)b.size(), Handle, this); }
    std::vector<std::string> messages;
    CVorlStreamAssembler* stream = nullptr;
    int resetAfter = 0;
};

struct Assembler : ::testing::Test {
    void SetUp() override
    {
        // The assembler must be initialised before the first Feed.
        ASSERT_EQ(stream.Init(), 1);
        out.stream = &stream;
    }
    CVorlStreamAssembler stream;
    Collector out;
};

}  // namespace

TEST_F(Assembler, ElementsAreHandedOnWhenTheirLastByteArrives)
{
    struct Case {
        const char* name;
        std::vector<const char*> blocks;
        std::vector<std::string> expected;
        int buffered;
    };
    // BF announces a second tag byte, so even the tag can be cut. In A5 82 00 02 11 22 the 82 says
    // that two length bytes follow, and 00 02 then means two content bytes.
    const Case cases[] = {
        { "tag split from its length, over three blocks", { "BF", "2C 03 80", "01 FF" }, { "BF 2C 03 80 01 FF" }, 0 },
        { "two whole and the first byte of a third", { "A5 00 BF 2C 01 07 A0" }, { "A5 00", "BF 2C 01 07" }, 1 },
        { "exactly completed by a block", { "A0 03 80", "01 05" }, { "A0 03 80 01 05" }, 0 },
        { "a long-form length cut inside", { "A5 82", "00", "02 11", "22 A6 00" }, { "A5 82 00 02 11 22", "A6 00" }, 0 },
        { "one byte at a time", { "BF", "2C", "03", "80", "01", "FF", "A1" }, { "BF 2C 03 80 01 FF" }, 1 },
        { "a split element followed by whole ones", { "A1 02 80", "00 A2 00 A3 00" }, { "A1 02 80 00", "A2 00", "A3 00" }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases end with an unfinished byte, which would otherwise begin the next case.
        stream.Reset();
        out.messages.clear();
        for (const char* b : c.blocks) ASSERT_EQ(out.Feed(Hex(b)), 1);
        EXPECT_EQ(out.messages, c.expected);
        EXPECT_EQ(stream.GetBuffered(), c.buffered);
    }
}

TEST_F(Assembler, ALargeElementGrowsTheBufferAndTheNextSmallOneShrinksIt)
{
    Bytes big = Hex("A0 83 01 86 9B");   // content of 100000 - 5 bytes
    big.resize(100000, 0x5A);
    ASSERT_EQ(out.Feed(Bytes(big.begin(), big.begin() + 70000)), 1);
    // The header alone gives the size, so the buffer has its full 100000 bytes after the first
    // 70000 arrive.
    EXPECT_EQ(stream.GetCapacity(), 100000);
    ASSERT_EQ(out.Feed(Bytes(big.begin() + 70000, big.end())), 1);
    ASSERT_EQ(out.messages.size(), 1u);
    // Two digits per byte and a space between bytes: 299999 characters.
    EXPECT_EQ(out.messages[0].size(), 100000u * 3 - 1);
    EXPECT_EQ(stream.GetCapacity(), 100000);
    // Four of seven bytes, so the element has to be buffered, and that is when the large buffer is
    // given up.
    ASSERT_EQ(out.Feed(Hex("A1 05 80 03")), 1);
    EXPECT_EQ(stream.GetCapacity(), CVorlStreamAssembler::BUFFER_SIZE);
    ASSERT_EQ(out.Feed(Hex("01 02 03")), 1);
    EXPECT_EQ(out.messages.back(), "A1 05 80 03 01 02 03");
}

TEST_F(Assembler, AResetInsideTheHandlerEndsTheBlock)
{
    // A redirect in the middle of a block: the old server's bytes after it are not parsed.
    out.resetAfter = 1;
    // The rest of the block is dropped, both the whole A2 and the unfinished A3, yet Feed still
    // reports success.
    ASSERT_EQ(out.Feed(Hex("A1 00 A2 00 A3 01")), 1);
    EXPECT_EQ(out.messages, std::vector<std::string>{ "A1 00" });
    EXPECT_EQ(stream.IsPartial(), 0);
    out.resetAfter = 0;
    ASSERT_EQ(out.Feed(Hex("A4 00")), 1);
    EXPECT_EQ(out.messages.back(), "A4 00");
}

// Without a usable length the next element cannot be found, so Feed returns 0 and keeps nothing.
TEST_F(Assembler, AStreamThatCannotBeFramedIsRefused)
{
    // Five length bytes, and a length beyond what the codec accepts.
    for (const char* block : { "A5 85 00 00 00 00 01", "A5 84 7F 00 00 00" }) {
        SCOPED_TRACE(block);
        out.messages.clear();
        EXPECT_EQ(out.Feed(Hex(block)), 0);
        EXPECT_TRUE(out.messages.empty());
        EXPECT_EQ(stream.GetBuffered(), 0);
    }
    ASSERT_EQ(out.Feed(Hex("A5")), 1);
    // The refusal comes with the byte 85 itself, although its tag came in an earlier block and
    // none of the five length bytes are there.
    EXPECT_EQ(out.Feed(Hex("85")), 0);
}

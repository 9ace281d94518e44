/*
 * Tests MD5 over plain bytes and over strings of 16-bit units, and the conversion of digests to
 * hex text. Digests are compared as hex, mostly against known values. The string functions differ
 * in what they digest: TE_MakeMD5Hex takes the low byte of each unit, while TE_MD5Units takes both
 * bytes. Incremental use runs in the order Init, any number of Update calls, then Final, which
 * leaves the result in the context's digest.
 */
#include "core/TarrowMD5.h"
#include "core/TarrowString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string.h>
#include <string>
#include <vector>

#ifdef TARROW_TEST_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

std::string ToStd(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++) out += (char)s[i];
    return out;
}

std::string Hex(const uint8_t digest[16])
{
    CTarrowString s;
    TE_DigestToHex(digest, s);
    return ToStd(s);
}

// TE_MakeMD5Hex replaces its argument with the digest text, so it works on a local string and the
// caller's text stays as it was.
std::string MakeHex(const CTarrowString& text)
{
    CTarrowString s(text);
    TE_MakeMD5Hex(s);
    return ToStd(s);
}

}  // namespace

TEST(TarrowMD5, RfcTestSuite)
{
    struct Case {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
          "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
          "57edf4a22be3c955ac49da2e2107b67a" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MakeHex(CTarrowString(c.text)), c.digest);
        TarrowMD5Context context;
        // The same text again as plain bytes, so the string path and the byte path must agree.
        TE_MD5Block(&context, c.text, strlen(c.text));
        EXPECT_EQ(Hex(context.digest), c.digest);
    }
}

TEST(TarrowMD5, LongTextAndUnitsCutToBytes)
{
    // Longer than any internal chunk: a million 'a'.
    CTarrowString million;
    // The count is one unit more than the million letters; the loop does not touch that last unit.
    TarrowChar* units = million.AllocBuffer(1000001);
    ASSERT_NE(units, nullptr);
    for (int i = 0; i < 1000000; i++) units[i] = 'a';
    EXPECT_EQ(MakeHex(million), "7707d6ae4e027c70eea2a935c2296f21");

    // 0x0161 is digested as the byte 0x61.
    const TarrowChar wide[] = { 0x0161, 0 };
    EXPECT_EQ(MakeHex(CTarrowString(wide)), "0cc175b9c0f1b6a831c399e269772661");
}

TEST(TarrowMD5, SplitUpdatesMatchOneShot)
{
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)i;
    const char* expected = "cbecbdb0fdd5cec1e242493b6008cc79";
    // Sizes around the edges of the algorithm: blocks are 64 bytes, and 55 bytes of data are the
    // most that fit in one block with the 0x80 byte and the 8-byte length (55 + 1 + 8 = 64).
    const size_t pieces[] = { 1, 3, 55, 56, 63, 64, 65, 127, 128, 999 };
    for (size_t piece : pieces) {
        SCOPED_TRACE(piece);
        TarrowMD5Context context;
        TE_MD5Init(&context);
        // The last piece is cut to what is left: pieces of 3 give 333 full ones and a final one of
        // 1 byte.
        for (size_t at = 0; at < data.size(); at += piece)
            TE_MD5Update(&context, data.data() + at, std::min(piece, data.size() - at));
        TE_MD5Final(&context);
        EXPECT_EQ(Hex(context.digest), expected);
    }
}

TEST(TarrowMD5, TransformOfOnePaddedBlock)
{
    // "abc", 0x80, zeros, bit count 24.
    uint32_t words[16] = { 0x80636261u };
    // Words are little-endian, so the bytes 61 62 63 80 form 0x80636261. Word 14 is the low half
    // of the bit count, 3 * 8 = 24.
    words[14] = 24;
    TarrowMD5Context context;
    TE_MD5Init(&context);
    TE_MD5Transform(&context, words);
    // The state words hold the digest of "abc" low byte first: 0x98500190 stands for its opening
    // bytes 90 01 50 98.
    const uint32_t expected[4] = { 0x98500190u, 0xb04fd23cu, 0x7d3f96d6u, 0x727fe128u };
    for (int i = 0; i < 4; i++) EXPECT_EQ(context.state[i], expected[i]);
}

TEST(TarrowMD5, UnitsDigestEveryByte)
{
    TarrowMD5Context context;
    TE_MD5Units(&context, CTarrowString("a"));   // bytes 61 00
    EXPECT_EQ(Hex(context.digest), "4144e195f46de78a3623da7364d04f11");

    const TarrowChar text[] = { 'a', 'b', 0x0161, 0 };   // 61 00 62 00 61 01
    // The context is used again without TE_MD5Init, so TE_MD5Units has to start afresh on each
    // call.
    TE_MD5Units(&context, CTarrowString(text));
    EXPECT_EQ(Hex(context.digest), "0b7e43df5a088ce8476a6d9f57c0e7e5");

    TE_MD5Units(&context, CTarrowString());
    EXPECT_EQ(Hex(context.digest), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(TarrowMD5, HexDigits)
{
    CTarrowString s("x");
    // Appends exactly two lowercase digits, keeping a leading zero, and leaves the text before
    // them in place.
    TE_AppendHexByte(0x0F, s);
    TE_AppendHexByte(0xA0, s);
    EXPECT_EQ(ToStd(s), "x0fa0");
    CTarrowString empty;
    TE_AppendHexByte(0x00, empty);
    EXPECT_EQ(ToStd(empty), "00");

    const uint8_t digest[16] = { 0x00, 0x01, 0x7f, 0x80, 0xff, 0x10, 0xab, 0xcd,
                                 0xef, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde };
    // Unlike the append above, TE_DigestToHex discards what the string held.
    CTarrowString out("replaced");
    TE_DigestToHex(digest, out);
    EXPECT_EQ(ToStd(out), "00017f80ff10abcdef123456789abcde");
}

#ifdef TARROW_TEST_OPENSSL
TEST(TarrowMD5, MatchesOpenSSLForEveryLength)
{
    std::vector<uint8_t> data(300);
    // A fixed seed gives the same data on every run, so a failing length can be reproduced.
    uint32_t seed = 12345;
    for (uint8_t& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = (uint8_t)(seed >> 16);
    }
    // Lengths 0 to 300 cover the empty input and every fill level of a 64-byte block several
    // times.
    for (size_t n = 0; n <= data.size(); n++) {
        uint8_t ref[EVP_MAX_MD_SIZE];
        unsigned refSize = 0;
        ASSERT_EQ(EVP_Digest(data.data(), n, ref, &refSize, EVP_md5(), nullptr), 1);
        TarrowMD5Context context;
        TE_MD5Block(&context, data.data(), n);
        ASSERT_EQ(Hex(context.digest), Hex(ref)) << "length " << n;
    }
}
#endif

#include "core/TarrowHashString.h"

#include <gtest/gtest.h>

TEST(TarrowHashString, KnownHashes)
{
    struct Case {
        const char* text;
        uint32_t hash;
    };
    const Case cases[] = {
        { "", 0x811C1CD9u },      // nothing hashed
        { "a", 0x3F2855D4u },     // one 2-byte tail
        { "abcd", 0xBD387CD2u },  // one 8-byte step
        { "abc", 0x96D1D4A8u },   // a 4-byte and a 2-byte tail
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CTarrowString s(c.text);
        EXPECT_EQ(TE_HashString(s), c.hash);
        EXPECT_EQ(CTarrowHashString(s).GetHash(), c.hash);
        EXPECT_EQ(TE_HashBytes(s.GetBuffer(), (size_t)s.GetLength() * 2), c.hash);
    }
    EXPECT_EQ(CTarrowHashString().hash, 0x811C1CD9u);
    EXPECT_TRUE(CTarrowHashString().string.IsEmpty());
}

TEST(TarrowHashString, OddByteTail)
{
    // "a" as one byte: h = (basis ^ 0x61) * 709607, folded.
    uint32_t h = (0x811C9DC5u ^ 0x61u) * 709607u;
    EXPECT_EQ(TE_HashBytes("a", 1), h ^ (h >> 16));
    // 15 bytes: one step and 4-, 2- and 1-byte tails differ from 14.
    const char text[] = "0123456789abcde";
    EXPECT_NE(TE_HashBytes(text, 15), TE_HashBytes(text, 14));
}

TEST(TarrowHashString, OrderAndEquality)
{
    CTarrowHashString a(CTarrowString("ehszq"));
    CTarrowHashString b(CTarrowString("pdcaa"));
    ASSERT_EQ(a.hash, b.hash);   // a collision: the texts decide
    EXPECT_LT(a.Compare(b), 0);
    EXPECT_GT(b.Compare(a), 0);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a < b);

    CTarrowHashString copy(b);
    EXPECT_TRUE(copy == b);
    EXPECT_EQ(copy.Compare(b), 0);
    CTarrowHashString assigned;
    assigned = a;
    EXPECT_TRUE(assigned == a);
    EXPECT_EQ(assigned.hash, a.hash);

    // Different hashes order by the hash as unsigned, whatever the texts:
    // "z" (0x404C8415) before "abc" (0x96D1D4A8).
    CTarrowHashString z(CTarrowString("z")), abc(CTarrowString("abc"));
    EXPECT_LT(z.Compare(abc), 0);
    EXPECT_GT(abc.Compare(z), 0);
    CTarrowHashString x(CTarrowString("a"));

    // Equal texts with a different hash are not equal keys.
    CTarrowHashString forged(CTarrowString("a"));
    forged.hash ^= 1;
    EXPECT_FALSE(forged == x);
}

TEST(TarrowHashString, MovedFromKeyHashesItsText)
{
    CTarrowHashString a(CTarrowString("abcd"));
    CTarrowHashString b(static_cast<CTarrowHashString&&>(a));
    EXPECT_EQ(b.hash, 0xBD387CD2u);
    EXPECT_EQ(a.hash, TE_HashString(a.string));

    CTarrowHashString c(CTarrowString("abc"));
    b = static_cast<CTarrowHashString&&>(c);
    EXPECT_EQ(b.hash, 0x96D1D4A8u);
    EXPECT_TRUE(b.string == CTarrowString("abc"));
    EXPECT_EQ(c.hash, TE_HashString(c.string));
}

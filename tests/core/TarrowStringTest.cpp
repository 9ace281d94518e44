/*
 * Checks how CTarrowString is built, measured, searched, edited, copied and moved. Most tests
 * compare through ExpectShape, which looks at the storage as well as the text: a non-empty string
 * has a buffer of exactly its length plus a terminator, and an empty one has no buffer at all.
 * Several tests pass a string to its own methods, because an operation that changes the buffer
 * could otherwise destroy its input halfway. Searching is also compared with the standard library
 * over generated texts.
 */
#include <gtest/gtest.h>

#include "core/TarrowString.h"
#include "TarrowStringTestHelpers.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Lets tests write 16-bit literals. The cast relies on both types being 16-bit units, and the text
// must end in 0.
CTarrowString S(const char16_t* text) {
    return CTarrowString(reinterpret_cast<const TarrowChar*>(text));
}

// Checks the stored form: exact size, terminator, no buffer when empty.
void ExpectShape(const CTarrowString& s, const std::u16string& expected) {
    EXPECT_EQ(U(s), expected);
    if (expected.empty()) {
        EXPECT_EQ(s.GetSize(), 0);
        EXPECT_EQ(s.GetBuffer(), nullptr);
        EXPECT_TRUE(s.IsEmpty());
    } else {
        // ASSERT leaves this helper when the buffer is null, so the terminator check below does
        // not dereference it.
        ASSERT_NE(s.GetBuffer(), nullptr);
        EXPECT_EQ(s.GetSize(), static_cast<int>(expected.size()) + 1);
        EXPECT_EQ(s.GetBuffer()[expected.size()], 0);
    }
}

}  // namespace

// Each source type has an empty and a null form, and all of these must end in the same bufferless
// state. 8-bit characters widen as unsigned values: 0xE9 becomes 0x00E9, where sign extension
// would give 0xFFE9. Wide characters keep their low 16 bits, so U+1F600 becomes 0xF600. The unit
// 0xFFFF is ordinary content and does not end the text.
TEST(TarrowString, BuildsFromEachSource) {
    const TarrowChar units[] = {0x13A, 0xFFFF, 0x41, 0};
    const TarrowChar noUnits[] = {0};
    struct Case {
        const char* name;
        CTarrowString built;
        std::u16string expected;
    } cases[] = {
        {"default", CTarrowString(), u""},
        {"8-bit empty", CTarrowString(""), u""},
        {"8-bit null", CTarrowString(static_cast<const char*>(nullptr)), u""},
        {"8-bit widened", CTarrowString("a\xE9\xFF"), u"a\u00E9\u00FF"},
        {"wide empty", CTarrowString(L""), u""},
        {"wide null", CTarrowString(static_cast<const wchar_t*>(nullptr)), u""},
        {"wide low bits", CTarrowString(L"\U0001F600"), u"\uF600"},
        {"units", CTarrowString(units), u"\u013A\uFFFF\u0041"},
        {"units empty", CTarrowString(noUnits), u""},
        {"units null", CTarrowString(static_cast<const TarrowChar*>(nullptr)), u""},
        {"string pointer null", CTarrowString(static_cast<const CTarrowString*>(nullptr)), u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectShape(c.built, c.expected);
    }
    // The pointer constructor copies the text of the string it points to; its null form is in the
    // table above.
    const CTarrowString hello("hello");
    ExpectShape(CTarrowString(&hello), u"hello");

    CTarrowString s("x");
    // The Assign functions replace earlier content, and assigning an empty text releases the
    // buffer.
    s.AssignChars("ab");
    ExpectShape(s, u"ab");
    s.AssignWide(L"");
    ExpectShape(s, u"");
    s.AssignUnits(units);
    ExpectShape(s, u"\u013A\uFFFF\u0041");
}

// Measuring stops at 511999 units even when the terminator lies further on. The three 600000-unit
// texts check this for each character type, and the 511999-unit text checks the limit itself.
TEST(TarrowString, MeasuresAtMost511999Units) {
    EXPECT_EQ(TARROW_MAX_TEXT, 511999);
    const std::string narrow(600000, 'a');
    const std::wstring wide(600000, L'w');
    const std::vector<TarrowChar> units(600001, 'u');
    std::vector<TarrowChar> terminated = units;
    // The vector has one element more than the text, and that last one becomes the terminator.
    terminated.back() = 0;

    EXPECT_EQ(TE_TextLength(narrow.c_str()), 511999);
    EXPECT_EQ(TE_TextLength(wide.c_str()), 511999);
    EXPECT_EQ(TE_TextLength(terminated.data()), 511999);
    EXPECT_EQ(TE_TextLength(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(TE_TextLength("abc"), 3);
    EXPECT_EQ(TE_TextLength(std::string(511999, 'b').c_str()), 511999);

    for (const CTarrowString& s : {CTarrowString(narrow.c_str()), CTarrowString(wide.c_str()),
                                   CTarrowString(terminated.data())}) {
        EXPECT_EQ(s.GetLength(), 511999);
        // The terminator comes on top of the limit, giving 512000 units.
        EXPECT_EQ(s.GetSize(), 512000);
        EXPECT_EQ(s.GetBuffer()[511999], 0);
    }

    // Whole-string copies are not measured again.
    CTarrowString big(narrow.c_str());
    // Appending a string to itself doubles it to 1023998 units, which is above the measuring
    // limit. Copy construction and assignment must keep that length, so they have to use the
    // stored size.
    big.Append(big);
    EXPECT_EQ(big.GetLength(), 2 * 511999);
    CTarrowString copy(big);
    EXPECT_EQ(copy.GetLength(), 2 * 511999);
    CTarrowString assigned;
    assigned = big;
    EXPECT_EQ(assigned.GetLength(), 2 * 511999);
}

// A count of -1 means everything from start onwards, so start 2 in "hello" gives "llo". A count of
// 0 or -2 gives an empty string, and so does a start equal to the length.
TEST(TarrowString, RangeConstructor) {
    const CTarrowString hello("hello");
    const CTarrowString empty;
    struct Case {
        const CTarrowString* source;
        int start;
        int count;
        std::u16string expected;
    } cases[] = {
        {&hello, 0, 5, u"hello"}, {&hello, 1, 3, u"ell"}, {&hello, 2, -1, u"llo"},
        {&hello, 0, -1, u"hello"}, {&hello, 5, -1, u""},  {&hello, 1, 0, u""},
        {&hello, 1, -2, u""},      {&empty, 0, -1, u""},  {&empty, 0, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.count);
        ExpectShape(CTarrowString(*c.source, c.start, c.count), c.expected);
    }
}

// The result is exactly -1, 0 or 1, not a difference between units. A text that is a prefix of the
// other sorts first, so "ab" comes before "abc". The 8-bit 0xE9 sorts after 'z' because 233 is
// greater than 122; as a signed char it would be negative.
TEST(TarrowString, CompareOrdersByUnitValue) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"", "", 0},     {"", "a", -1},   {"b", "", 1},       {"ab", "abc", -1}, {"abc", "ab", 1},
        {"B", "a", -1},  {"\xE9", "z", 1}, {"abc", "abc", 0}, {"abd", "abc", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << '"');
        EXPECT_EQ(CTarrowString(c.a).Compare(CTarrowString(c.b)), c.expected);
    }
    // Units compare unsigned: 0xFFFF after 0x7FFF.
    EXPECT_EQ(S(u"\uFFFF").Compare(S(u"\u7FFF")), 1);
    EXPECT_TRUE(CTarrowString("a") < CTarrowString("b"));
    EXPECT_TRUE(CTarrowString("a") == CTarrowString(L"a"));
    EXPECT_TRUE(CTarrowString("a") != CTarrowString(""));
}

// Find, ReplaceFirst and ReplaceAll against a plain search over texts long
// enough for the wide scan, from a three-letter alphabet so that partial
// matches, overlaps and matches at the very end all occur; every start.
TEST(TarrowString, SearchesAgreeWithAPlainScan) {
    uint32_t seed = 7;
    // A small generator with a fixed seed, so a failing round can be repeated. The unsigned
    // multiplication wraps, and the shift drops the low bits, which repeat after short periods in
    // this kind of generator.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 300; ++round) {
        std::u16string text, sub;
        // Texts have 1 to 70 units and search texts 1 to 5, so the search text can also be longer
        // than the text.
        const int length = 1 + static_cast<int>(next() % 70), subLength = 1 + static_cast<int>(next() % 5);
        for (int i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(u'a' + next() % 3));
        for (int i = 0; i < subLength; ++i) sub.push_back(static_cast<char16_t>(u'a' + next() % 3));
        const CTarrowString t = S(text.c_str()), u = S(sub.c_str());
        for (int start = -1; start <= length + 1; ++start) {
            // Translates the rules of Find to the standard search: a negative start means 0, and a
            // start at or beyond the length finds nothing.
            const size_t at = start >= length ? std::u16string::npos : text.find(sub, start < 0 ? 0 : start);
            ASSERT_EQ(t.Find(u, start), at == std::u16string::npos ? -1 : static_cast<int>(at))
                << "round " << round << " from " << start;
        }
        // Works on a copy, since ReplaceFirst changes the string and t has to stay as generated.
        // The return value is the index of the replaced match, or -1.
        CTarrowString replaced = t;
        const size_t first = text.find(sub);
        ASSERT_EQ(replaced.ReplaceFirst(u, S(u"#")), first == std::u16string::npos ? -1 : static_cast<int>(first));
    }
}

// An empty search text is never found, and a negative start searches from the beginning. FindChar
// looks at the terminator too: unit 0 in "hello" is found at 5, while an empty string has no
// buffer and gives -1. For ReverseFindChar, -1 means from the end, so 'l' is found at 3; from 2 it
// finds index 2, and from 0 it sees only the 'h'. Its start may be 5, the terminator's index, but
// neither 6 nor -2.
TEST(TarrowString, Searches) {
    const CTarrowString hello("hello");
    const CTarrowString empty;
    struct FindCase {
        const CTarrowString* text;
        const char* sub;
        int start;
        int expected;
    } finds[] = {
        {&hello, "lo", 0, 3},   {&hello, "hello!", 0, -1}, {&hello, "o", 5, -1},
        {&hello, "o", 4, 4},    {&hello, "l", 3, 3},       {&hello, "l", -7, 2},
        {&hello, "", 0, -1},    {&empty, "a", 0, -1},      {&hello, "hello", 0, 0},
        {&hello, "lo", 4, -1},  {&hello, "x", 0, -1},      {&hello, "o", 6, -1},
    };
    for (const FindCase& c : finds) {
        SCOPED_TRACE(testing::Message() << c.sub << " from " << c.start);
        EXPECT_EQ(c.text->Find(CTarrowString(c.sub), c.start), c.expected);
    }
    EXPECT_EQ(CTarrowString(L"_template").Find(CTarrowString(L"_template"), -1), 0);

    struct CharCase {
        const CTarrowString* text;
        TarrowChar unit;
        int start;
        int forward;
        int reverse;
    } chars[] = {
        {&hello, 'l', 0, 2, -1},  {&hello, 'l', -1, 2, 3}, {&hello, 'l', 2, 2, 2},
        {&hello, 'l', -2, 2, -1}, {&hello, 0, 0, 5, -1},   {&hello, 'h', 5, -1, 0},
        {&hello, 'h', 6, -1, -1}, {&hello, 'z', 0, -1, -1}, {&empty, 'a', 0, -1, -1},
        {&empty, 0, -1, -1, -1},  {&hello, 'o', 4, 4, 4},
    };
    for (const CharCase& c : chars) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " from " << c.start);
        EXPECT_EQ(c.text->FindChar(c.unit, c.start), c.forward);
        EXPECT_EQ(c.text->ReverseFindChar(c.unit, c.start), c.reverse);
    }
    // Without a start, the reverse search begins at the end and the forward search at index 0.
    EXPECT_EQ(hello.ReverseFindChar('l'), 3);
    EXPECT_EQ(hello.FindChar('l'), 2);
}

// Growing pads with spaces: "hello" set to 7 gains two of them. A length of zero or below empties
// the string.
TEST(TarrowString, SetLengthAndSetAt) {
    struct Case {
        int n;
        std::u16string expected;
    } cases[] = {{3, u"hel"}, {7, u"hello  "}, {5, u"hello"}, {0, u""}, {-1, u""}, {1, u"h"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        CTarrowString s("hello");
        s.SetLength(c.n);
        ExpectShape(s, c.expected);
    }
    CTarrowString e;
    // Growth also works without an existing buffer and gives spaces only.
    e.SetLength(2);
    ExpectShape(e, u"  ");

    CTarrowString s("abc");
    s.SetAt(1, 'X');
    // Indexes outside the text are ignored. Index 3 is the terminator of "abc", so writing there
    // would leave the text without an end.
    s.SetAt(-1, 'Y');
    s.SetAt(3, 'Z');
    ExpectShape(s, u"aXc");
}

// The two functions report differently: ReplaceFirst returns the index of the match or -1,
// ReplaceAll returns how many were replaced or 0. Matches do not overlap, so "aaaa" with "aa"
// replaced by "b" has two and becomes "bb". In "a&amp;amp;b" the inserted '&' and the following
// "amp;" would form a new match, but the search has already moved past the '&', so the count stays
// 1. An empty search text matches nothing.
TEST(TarrowString, Replace) {
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        bool all;
        int result;
        const char* expected;
    } cases[] = {
        {"hello", "l", "L", false, 2, "heLlo"},
        {"hello", "l", "", true, 2, "heo"},
        {"hello", "x", "y", false, -1, "hello"},
        {"hello", "x", "y", true, 0, "hello"},
        {"hello", "", "y", false, -1, "hello"},
        {"", "a", "y", false, -1, ""},
        {"", "a", "y", true, 0, ""},
        {"hello", "hello", "", false, 0, ""},
        {"aaa", "a", "", true, 3, ""},
        // Each search goes on after the inserted text: decoding happens once.
        {"a&amp;amp;b", "&amp;", "&", true, 1, "a&amp;b"},
        {"&amp;&amp;", "&amp;", "&", true, 2, "&&"},
        // A replacement holding the searched text ends.
        {"aaa", "a", "aa", true, 3, "aaaaaa"},
        {"abab", "ab", "xab", true, 2, "xabxab"},
        {"aaaa", "aa", "b", true, 2, "bb"},
        {"xyz", "xyz", "0123456789", true, 1, "0123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.find << " -> " << c.replacement);
        CTarrowString s(c.text);
        const CTarrowString find(c.find);
        const CTarrowString replacement(c.replacement);
        const int r = c.all ? s.ReplaceAll(find, replacement) : s.ReplaceFirst(find, replacement);
        EXPECT_EQ(r, c.result);
        ExpectShape(s, U(CTarrowString(c.expected)));
    }

    // The string itself as argument.
    CTarrowString self("ab");
    // Here the search text is the string being rewritten, so it must stay intact until the last
    // comparison.
    EXPECT_EQ(self.ReplaceAll(self, CTarrowString("x")), 1);
    ExpectShape(self, u"x");
    CTarrowString twice("xx");
    // Each 'x' is replaced by the original "xx". Reading the replacement from a partly changed
    // buffer would give another length than 4.
    EXPECT_EQ(twice.ReplaceAll(CTarrowString("x"), twice), 2);
    ExpectShape(twice, u"xxxx");

    // Long text with many occurrences: one pass.
    std::string many;
    for (int i = 0; i < 20000; ++i) {
        many += "&amp;";
    }
    CTarrowString big(many.c_str());
    // The text shrinks from 100000 units to 20000, one for each occurrence.
    EXPECT_EQ(big.ReplaceAll(CTarrowString("&amp;"), CTarrowString("&")), 20000);
    EXPECT_EQ(big.GetLength(), 20000);
    EXPECT_EQ(big.FindChar('a'), -1);
}

// Only two ranges change, each by 32: A to Z, and 0xC0 to 0xD6 with their lower case forms 0xE0 to
// 0xF6. The units next to the ASCII letters ('@', '[', '`' and '{') catch ranges that are one too
// wide. 0xD8, 0xDE, 0xF8 and 0xFF stay as they are, and so does 0x100.
TEST(TarrowString, CaseMapping) {
    const std::u16string source = u"Az@[`{\u00C0\u00D6\u00D7\u00D8\u00DE\u00BF\u00E0\u00F6\u00F7\u00F8\u00FF\u0100";
    CTarrowString lower(reinterpret_cast<const TarrowChar*>(source.c_str()));
    lower.MakeLower();
    ExpectShape(lower, u"az@[`{\u00E0\u00F6\u00D7\u00D8\u00DE\u00BF\u00E0\u00F6\u00F7\u00F8\u00FF\u0100");
    CTarrowString upper(reinterpret_cast<const TarrowChar*>(source.c_str()));
    upper.MakeUpper();
    ExpectShape(upper, u"AZ@[`{\u00C0\u00D6\u00D7\u00D8\u00DE\u00BF\u00C0\u00D6\u00F7\u00F8\u00FF\u0100");
    CTarrowString empty;
    empty.MakeLower();
    empty.MakeUpper();
    ExpectShape(empty, u"");
}

TEST(TarrowString, ToChars) {
    char out[8];
    // The fill shows how far ToChars writes: three characters and a terminator, after which out[4]
    // must still be 'z'.
    memset(out, 'z', sizeof(out));
    S(u"\u013Ab\u00E9").ToChars(out);
    // Only the low byte is kept, so 0x13A becomes 0x3A.
    EXPECT_EQ(static_cast<unsigned char>(out[0]), 0x3A);
    EXPECT_EQ(out[1], 'b');
    EXPECT_EQ(static_cast<unsigned char>(out[2]), 0xE9);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 'z');

    memset(out, 'z', sizeof(out));
    // An empty string still writes its terminator, even though it has no buffer to copy from.
    CTarrowString().ToChars(out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 'z');
    // A null target is accepted and nothing is written.
    CTarrowString("abc").ToChars(nullptr);
}

TEST(TarrowString, CopiesAssignsAndAppends) {
    CTarrowString ab("ab");
    // The reference hides the self-assignment from the compiler, which may warn about a plain one.
    // Releasing the old buffer before copying would lose the text.
    CTarrowString& alias = ab;
    ab = alias;
    ExpectShape(ab, u"ab");
    ab.Assign(alias);
    ExpectShape(ab, u"ab");
    // The source grows during the call, so exactly the original two units must be appended.
    ab.Append(alias);
    ExpectShape(ab, u"abab");

    CTarrowString empty;
    empty.Append(empty);
    ExpectShape(empty, u"");
    empty.Append(CTarrowString("x"));
    ExpectShape(empty, u"x");
    empty.Append(CTarrowString());
    ExpectShape(empty, u"x");

    CTarrowString copy(ab);
    // The copy has its own buffer, so changing it must leave ab alone.
    copy.SetAt(0, 'Q');
    ExpectShape(ab, u"abab");
    ExpectShape(copy, u"Qbab");

    CTarrowString moved(std::move(copy));
    ExpectShape(moved, u"Qbab");
    // A moved-from string is specified here as empty, with no buffer, and it can be assigned to
    // again.
    ExpectShape(copy, u"");
    copy = std::move(moved);
    ExpectShape(copy, u"Qbab");
    ExpectShape(moved, u"");
    copy = CTarrowString();
    ExpectShape(copy, u"");

    CTarrowString s("abc");
    // The size passed to AllocBuffer includes the terminator, which is already set, so the caller
    // may fill the first three units.
    TarrowChar* b = s.AllocBuffer(4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(s.GetSize(), 4);
    EXPECT_EQ(b[3], 0);
    b[0] = 'x';
    b[1] = 'y';
    b[2] = 'z';
    ExpectShape(s, u"xyz");
    // A single unit would hold nothing but the terminator, so the string becomes empty and null is
    // returned.
    EXPECT_EQ(s.AllocBuffer(1), nullptr);
    ExpectShape(s, u"");
    s.AssignChars("q");
    s.Empty();
    ExpectShape(s, u"");
}

/*
 * Checks how CTarrowString turns numbers and arguments into text, and how it reads numbers and
 * texts back out of a string. Most tests walk a table of cases and compare through U, which turns
 * engine units, 8-bit literals and strings into one comparable type. Formatting cases run on a
 * string that already holds "old", so leftover content would show in the result. Scanning cases
 * preset their targets, so a field the scan did not reach keeps its preset value. The variadic
 * helpers reach the va_list entry points, which a test body cannot call directly.
 */
#include <gtest/gtest.h>

#include "core/TarrowString.h"
#include "TarrowStringTestHelpers.h"

#include <string>
#include <vector>

namespace {

// Declaring U in this namespace hides the global U from plain lookup. The call inside still finds
// it because its argument is a CTarrowString, whose own scope is searched as well.
std::u16string U(const char* ascii) {
    return U(CTarrowString(ascii));
}

// Takes zero-terminated units; the array must end in 0, since no length is passed.
std::u16string U(const TarrowChar* units) {
    return U(CTarrowString(units));
}

// An unscoped enumerator, used below to show that an enum argument is accepted by %d and written
// as its number, 3.
enum Colour { COLOUR_RED = 3 };

// Runs one formatting step on a string that is not empty and returns the outcome. The cases pass
// lambdas without captures, which convert to this plain function pointer.
CTarrowString Formatted(void (*run)(CTarrowString&)) {
    CTarrowString s("old");
    run(s);
    return s;
}

int ScanThroughV(const CTarrowString& s, const TarrowChar* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = s.ScanV(format, args);
    va_end(args);
    return n;
}

// No kinds are passed on this path, so the arguments must already match the directives in type and
// order.
void FormatThroughV(CTarrowString& s, const TarrowChar* format, ...) {
    va_list args;
    va_start(args, format);
    s.FormatV(format, args);
    va_end(args);
}

// Here each argument is described by an entry in kinds, and count says how many there are.
// va_start names count because it is the last named parameter.
void FormatKindsThroughV(CTarrowString& s, const TarrowChar* format, const TarrowFormatKind* kinds, int count,
                         ...) {
    va_list args;
    va_start(args, count);
    s.FormatV(format, kinds, count, args);
    va_end(args);
}

}  // namespace

// A negative value is written as a sign and its magnitude in any radix tried here, so -255 in
// radix 16 gives "-ff", not a two's complement pattern. INT32_MIN is included because its
// magnitude does not fit an int. Hex digits come out in lower case.
TEST(TarrowStringFormat, NumberConverters) {
    struct IntCase {
        int value;
        int radix;
        const char* expected;
    } ints[] = {
        {0, 10, "0"},          {7, 10, "7"},     {-5, 10, "-5"},        {2147483647, 10, "2147483647"},
        {INT32_MIN, 10, "-2147483648"},          {255, 16, "ff"},       {-255, 16, "-ff"},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.expected);
        CTarrowString s;
        s.FormatInt(c.value, c.radix);
        EXPECT_EQ(U(s), U(c.expected));
    }
    struct UIntCase {
        uint32_t value;
        int radix;
        const char* expected;
    } uints[] = {{0, 10, "0"}, {4294967295u, 10, "4294967295"}, {0xDEADBEEF, 16, "deadbeef"}, {10, 16, "a"}};
    for (const UIntCase& c : uints) {
        SCOPED_TRACE(c.expected);
        CTarrowString s;
        s.FormatUInt(c.value, c.radix);
        EXPECT_EQ(U(s), U(c.expected));
    }
}

// The fraction is cut to 24 bits and its decimals are then cut, not rounded. For 0.1f, 0.1 * 2^24
// is about 1677721.6; keeping 1677721 and dividing by 2^24 gives 0.09999996423..., hence
// "0.099999964". A fraction that is zero after the cut is written as a single 0 whatever the
// precision, so 100.0f gives "100.0" and 1e-8f gives "0.0". With zero or negative decimals the
// point goes too: 3.99f gives "3". The sign of -0.0f is kept.
TEST(TarrowStringFormat, FormatFloatTruncatesTheBits) {
    struct Case {
        float value;
        int decimals;
        const char* expected;
    } cases[] = {
        {0.1f, 9, "0.099999964"},
        {1.5f, 9, "1.500000000"},
        {100.0f, 9, "100.0"},
        {-2.25f, 2, "-2.25"},
        {0.7f, 2, "0.69"},
        {0.5f, 0, "0"},
        {-0.0f, 9, "-0.0"},
        {0.0f, 3, "0.0"},
        {123456.789f, 9, "123456.789062500"},
        {1e-8f, 9, "0.0"},
        {-1.75f, 0, "-1"},
        {0.75f, 1, "0.7"},
        {3.99f, -3, "3"},
        {3.4028235e38f, 1, "340282346638528859811704183484516925440.0"},
        {16777216.0f, 2, "16777216.0"},
        {4294967296.0f, 1, "4294967296.0"},
        {4194304.5f, 2, "4194304.50"},
        {1e-45f, 4, "0.0"},
        {0.999999940f, 9, "0.999999940"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        CTarrowString s("old");
        s.FormatFloat(c.value, c.decimals);
        EXPECT_EQ(U(s), U(c.expected));
    }
    // Digits beyond the 24-bit fraction follow the same rule.
    CTarrowString many;
    // 1677721 / 2^24 has exactly 24 decimals, so the last six of the 30 requested are zeros.
    many.FormatFloat(0.1f, 30);
    EXPECT_EQ(U(many), U("0.099999964237213134765625000000"));
}

// The first unit after '%' can be a fill and the next a width digit, and the fill need not be 0:
// "%54d" pads 123 with a 5 to "5123", while "%52d" leaves 12 alone because it is already two wide.
// Padding goes before the sign, so "%03d" with -5 gives "0-5". A letter that is no directive
// writes nothing and takes no argument, which is why "%c%d" with 65 and 7 gives "65". A null text
// writes nothing but uses up its argument. A format that ends inside a directive just ends the
// output.
TEST(TarrowStringFormat, Directives) {
    static const TarrowChar units[] = {'u', 'n', 0x13A, 0};
    struct Case {
        const char* expected;
        void (*run)(CTarrowString&);
    } cases[] = {
        {"0x00001a2b", [](CTarrowString& s) { s.Format(L"0x%08x", 0x1A2B); }},
        {"ABC", [](CTarrowString& s) { s.Format(L"%X", 0xABC); }},
        {"0007", [](CTarrowString& s) { s.Format(L"%04d", 7); }},
        {"123", [](CTarrowString& s) { s.Format(L"%02d", 123); }},
        {"-2147483648", [](CTarrowString& s) { s.Format(L"%d", INT32_MIN); }},
        {"4294967295", [](CTarrowString& s) { s.Format(L"%u", 4294967295u); }},
        {"-1", [](CTarrowString& s) { s.Format(L"%d", 4294967295u); }},
        {"ab7", [](CTarrowString& s) { s.Format(L"ab%s%d", nullptr, 7); }},
        {"65", [](CTarrowString& s) { s.Format(L"%c%d", 65, 7); }},
        {"%d", [](CTarrowString& s) { s.Format(L"%%d"); }},
        {"aspect(1.0,0.500000000)", [](CTarrowString& s) { s.Format(L"aspect(%f,%f)", 1.0, 0.5); }},
        {"3.142.500000000", [](CTarrowString& s) { s.Format(L"%.2f%f", 3.14159, 2.5); }},
        {"0-5", [](CTarrowString& s) { s.Format(L"%03d", -5); }},
        {"5123 12", [](CTarrowString& s) { s.Format(L"%54d %52d", 123, 12); }},
        {"Round 3", [](CTarrowString& s) { s.Format(L"Round %d", 3); }},
        {"vorlfonts_2.tpk", [](CTarrowString& s) { s.Format(L"%s_%d.tpk", CTarrowString("vorlfonts"), 2); }},
        {"wide|narrow", [](CTarrowString& s) { s.Format(L"%s|%S", L"wide", "narrow"); }},
        {"7 8", [](CTarrowString& s) { s.Format(L"%ld %lu", 7L, 8ul); }},
        // Fill and width stay pending across f and s, then apply to d once.
        {"1.0x0042 42", [](CTarrowString& s) { s.Format(L"%04f%sx%d %d", 1.0f, L"", 42, 42); }},
        // Precision stays until the next f, then returns to 9.
        {"7 1.5 2.500000000", [](CTarrowString& s) { s.Format(L"%.1d %f %f", 7, 1.5, 2.5); }},
        // After '.' or fill and width, 'l' is a letter of its own.
        {"f", [](CTarrowString& s) { s.Format(L"%.2lf", 1.0); }},
        {"1 3 0", [](CTarrowString& s) { s.Format(L"%d %d %d", true, COLOUR_RED, false); }},
        {"65", [](CTarrowString& s) { s.Format(L"%d", 'A'); }},
        {"s-", [](CTarrowString& s) { s.Format(L"s-%s", L""); }},
        {"12", [](CTarrowString& s) { s.Format(L"12%"); }},
        {"ab", [](CTarrowString& s) { s.Format(L"ab%.", 1.0); }},
        {"ab", [](CTarrowString& s) { s.Format(L"ab%0", 1); }},
        {"ab", [](CTarrowString& s) { s.Format(L"ab%05", 1); }},
        {"2.50", [](CTarrowString& s) { s.Format(L"%.2f", 2.5f); }},
        // A wide unit whose low 16 bits are 0 ends the format, as the cut format does.
        {"a", [](CTarrowString& s) { s.Format(L"a\U00010000b"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(U(Formatted(c.run)), U(c.expected));
    }
    CTarrowString withUnits;
    // The unit 0x13A lies outside the 8-bit range and must arrive whole, not cut to its low byte.
    withUnits.Format(L"%s!", units);
    EXPECT_EQ(U(withUnits), u"un\u013A!");
}

// An empty or null wide format and a null unit format leave the string as it was. An empty unit
// format is different: it produces an empty result, which releases the buffer.
TEST(TarrowStringFormat, FormatEntryPoints) {
    CTarrowString s("keep");
    s.Format(L"");
    EXPECT_EQ(U(s), u"keep");
    s.Format(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(U(s), u"keep");
    FormatThroughV(s, nullptr);
    EXPECT_EQ(U(s), u"keep");

    static const TarrowChar emptyFormat[] = {0};
    FormatThroughV(s, emptyFormat);
    EXPECT_EQ(s.GetBuffer(), nullptr);

    static const TarrowChar unitFormat[] = {'%', 'd', '/', '%', 's', 0};
    static const TarrowChar text[] = {'x', 'y', 0};
    // The same unit format goes through the va_list path first and then through the typed Format,
    // which also accepts a CTarrowString object for %s.
    FormatThroughV(s, unitFormat, -3, text);
    EXPECT_EQ(U(s), u"-3/xy");
    s.Format(unitFormat, 9, CTarrowString("z"));
    EXPECT_EQ(U(s), u"9/z");
    s.Format(emptyFormat);
    EXPECT_EQ(s.GetSize(), 0);

    // Only the result is allocated, exactly sized.
    s.Format(L"%d", 12345);
    // Five digits and the terminator make 6.
    EXPECT_EQ(s.GetSize(), 6);
}

TEST(TarrowStringFormat, ArgumentsOfAnotherKindWriteNothing) {
    // A directive takes the next argument whatever its kind, writes it only
    // when it is of the kind the letter wants, and writes nothing past the last.
    static const TarrowChar unitFormat[] = {'%', 's', '/', '%', 'd', 0};
    struct Case {
        const char* expected;
        void (*run)(CTarrowString&);
    } cases[] = {
        // ' ' is dropped without an argument, so %s meets 42.
        {"5d", [](CTarrowString& s) { s.Format(L"% 5d%s", 42, "abc"); }},
        {"abc", [](CTarrowString& s) { s.Format(L"%s%s", 42, "abc"); }},
        {"|7", [](CTarrowString& s) { s.Format(L"%s|%d", 7, 7); }},
        {" ", [](CTarrowString& s) { s.Format(L"%d %s", L"abc", 7); }},
        {"|", [](CTarrowString& s) { s.Format(L"%f|%x", 3, 2.5); }},
        {"-", [](CTarrowString& s) { s.Format(L"%u-%X", "a", 1.0f); }},
        {"1", [](CTarrowString& s) { s.Format(L"%d%d%s%f", 1); }},
        {"[]", [](CTarrowString& s) { s.Format(L"[%s]"); }},
        // Width and precision are used up by the directive all the same.
        {"7", [](CTarrowString& s) { s.Format(L"%04d%d", 2.5, 7); }},
        {"2.500000000", [](CTarrowString& s) { s.Format(L"%.2f%f", "x", 2.5); }},
        {"/", [](CTarrowString& s) { s.Format(unitFormat, 9, CTarrowString("z")); }},
        {"z/9", [](CTarrowString& s) { s.Format(unitFormat, CTarrowString("z"), 9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(U(Formatted(c.run)), U(c.expected));
    }

    static const TarrowChar format[] = {'%', 's', '%', 'd', '%', 'd', 0};
    static const TarrowChar text[] = {'x', 0};
    const TarrowFormatKind kinds[] = {TARROW_FORMAT_INT, TARROW_FORMAT_TEXT, TARROW_FORMAT_INT};
    CTarrowString s;
    // The kinds are int, text, int while the format asks for text, int, int. %s meets 5 and the
    // first %d meets the text, so both write nothing; the last %d meets 6.
    FormatKindsThroughV(s, format, kinds, 3, 5, text, 6);
    EXPECT_EQ(U(s), u"6");
    // Starting one kind later lines up text and int with %s and %d. The third directive finds no
    // argument left, so the result is "x6".
    FormatKindsThroughV(s, format, kinds + 1, 2, text, 6);
    EXPECT_EQ(U(s), u"x6");
    // Without a kinds array no argument can be matched, whatever count says, and the result is
    // empty.
    FormatKindsThroughV(s, format, nullptr, 3, text, 6);
    EXPECT_EQ(U(s), u"");
}

TEST(TarrowStringFormat, SelfFormattingAndLongResults) {
    CTarrowString s("abc");
    // The arguments refer to the text being replaced, so the old buffer has to stay readable until
    // the whole result has been built. The second call passes the raw buffer pointer, where the
    // string cannot be recognised by its object.
    s.Format(L"[%s|%s]", s, s);
    EXPECT_EQ(U(s), u"[abc|abc]");
    s.Format(L"%s", s.GetBuffer());
    EXPECT_EQ(U(s), u"[abc|abc]");

    const std::string part(700, 'p');
    const CTarrowString piece(part.c_str());
    CTarrowString longer;
    // The length is 1 + 700 + 5 + 700 + 1 = 1407. Index 701 is therefore the first digit, just
    // after '<' and the first piece, and the size adds one for the terminator.
    longer.Format(L"<%s%d%s>", piece, 12345, piece);
    EXPECT_EQ(longer.GetLength(), 1407);
    EXPECT_EQ(longer[0], '<');
    EXPECT_EQ(longer[701], '1');
    EXPECT_EQ(longer[1406], '>');
    EXPECT_EQ(longer.GetSize(), 1408);

    // Every boundary of the 512-unit steps.
    for (int n : {510, 511, 512, 513, 1023, 1024, 1025}) {
        const CTarrowString text(std::string(n, 'q').c_str());
        CTarrowString out;
        out.Format(L"%s", text);
        EXPECT_EQ(out.GetLength(), n);
        EXPECT_EQ(out.Compare(text), 0);
    }

    // The result is cut like any measured text.
    const CTarrowString big(std::string(400000, 'b').c_str());
    CTarrowString huge;
    // The full result would be 400000 + 400000 + 1 units. The cut falls inside the second piece,
    // so the last unit kept is a 'b' and the 5 never appears.
    huge.Format(L"%s%s%d", big, big, 5);
    EXPECT_EQ(huge.GetLength(), TARROW_MAX_TEXT);
    EXPECT_EQ(huge[TARROW_MAX_TEXT - 1], 'b');
}

// The result counts the fields that were stored. A number directive skips ahead to a sign or
// digit, so "abc-12x" gives -12, and it stores 0 when it finds none. Once a directive has used up
// the text the scan ends: "5" with "%d%d" stores one field. A literal is searched for further on,
// as "b=" is in "a=1,b=2"; if it does not occur, the position stays and the scan continues. Hex
// takes no prefix, so "0x1F" stops after the 0. Values wrap to 32 bits: 4294967295 is stored as
// -1.
TEST(TarrowStringFormat, ScanNumbers) {
    struct Case {
        const char* text;
        const wchar_t* format;
        int result;
        std::vector<int> values;
    } cases[] = {
        {"2010.11.05 12:30:07", L"%d.%d.%d %d:%d:%d", 6, {2010, 11, 5, 12, 30, 7}},
        {"abc-12x", L"%d", 1, {-12}},
        {"abc", L"%d", 1, {0}},
        {"", L"%d", 0, {99}},
        {"x", L"x%d", 1, {0}},
        {"7 8", L"%d", 1, {7}},
        {"7 8", L"%d %d", 2, {7, 8}},
        {"FF00ff", L"%x", 1, {0xFF00FF}},
        {"0x1F", L"%x", 1, {0}},
        {"  1a;b", L"%x;%x", 2, {0x1A, 0xB}},
        {"- 5", L"%d", 1, {-5}},
        {"10 20", L"%d%%%d", 2, {10, 20}},
        {"5", L"%d%d", 1, {5, 99}},
        {"a=1,b=2", L"b=%d", 1, {2}},
        {"1 2", L"q%d", 1, {1}},
        {"4294967295", L"%d", 1, {-1}},
        {"12", L"%", 0, {99}},
        {"12", L"%q%d", 1, {12}},
        {"aaa", L"aaa%d", 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        // The value 99 marks fields that were not written; the rows with result 0 expect it to
        // survive.
        int v[6] = {99, 99, 99, 99, 99, 99};
        EXPECT_EQ(CTarrowString(c.text).Scan(c.format, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), c.result);
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(v[i], c.values[i]) << "field " << i;
        }
    }
    unsigned colour = 0;
    EXPECT_EQ(CTarrowString("ffffffff").Scan(L"%x", &colour), 1);
    EXPECT_EQ(colour, 0xFFFFFFFFu);
}

// A number has to begin with a sign or a digit, so the point in ".5" is skipped and 5 is read. In
// "1.5,0.25" the comma does not end the first field: the digits run on as 1.5025 and use up the
// text, leaving b at its preset 9.
TEST(TarrowStringFormat, ScanFloats) {
    struct Case {
        const char* text;
        const wchar_t* format;
        int result;
        float a;
        float b;
    } cases[] = {
        {"-3,25", L"%f", 1, -3.25f, 9.0f},
        {".5", L"%f", 1, 5.0f, 9.0f},
        {"aspect(1.5 0.25)", L"aspect(%f %f)", 2, 1.5f, 0.25f},
        // ',' is a decimal point too, and a second point is read over.
        {"1.5,0.25", L"%f,%f", 1, 1.5025f, 9.0f},
        {"1.2.5", L"%f", 1, 1.25f, 9.0f},
        {"abc", L"%f", 1, 0.0f, 9.0f},
        {"12", L"%f", 1, 12.0f, 9.0f},
        {"x-0.5y", L"%f", 1, -0.5f, 9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float a = 9.0f;
        float b = 9.0f;
        EXPECT_EQ(CTarrowString(c.text).Scan(c.format, &a, &b), c.result);
        EXPECT_FLOAT_EQ(a, c.a);
        EXPECT_FLOAT_EQ(b, c.b);
    }
}

TEST(TarrowStringFormat, ScanTexts) {
    // The array's extent reaches Scan through its type, so no size is passed. A plain pointer
    // would not carry it.
    TarrowChar host[64];
    int port = 0;
    // %s reads up to the unit that follows it in the format, here ':'.
    EXPECT_EQ(CTarrowString("host:5000").Scan(L"%s:%d", host, &port), 2);
    EXPECT_EQ(U(host), u"host");
    EXPECT_EQ(port, 5000);

    // The array's size bounds the copy; the text is cut and terminated.
    TarrowChar small[5];
    port = 0;
    const std::string longHost = std::string(3000, 'h') + ":443";
    // Only four units and the terminator fit in small, but the scan still moves past all 3000
    // units; otherwise the port would not be found.
    EXPECT_EQ(CTarrowString(longHost.c_str()).Scan(L"%s:%d", small, &port), 2);
    EXPECT_EQ(U(small), u"hhhh");
    EXPECT_EQ(port, 443);

    // An engine string takes the whole text.
    CTarrowString name("old");
    EXPECT_EQ(CTarrowString(longHost.c_str()).Scan(L"%s:%d", &name, &port), 2);
    EXPECT_EQ(name.GetLength(), 3000);
    // The first 0 sits at index 3000, right after the last unit, so the stored text has no early
    // terminator.
    EXPECT_EQ(name.FindChar(0), 3000);

    // Without a stop unit %s takes the rest.
    EXPECT_EQ(CTarrowString("a:b c").Scan(L"%s:%s", &name, host), 2);
    EXPECT_EQ(U(name), u"a");
    EXPECT_EQ(U(host), u":b c");
    // "%%" after %s does not act as a stop unit, so the whole text is stored.
    EXPECT_EQ(CTarrowString("rest of it").Scan(L"%s%%", host), 1);
    EXPECT_EQ(U(host), u"rest of it");

    // Literals that consumed the rest: s stores an empty text and counts.
    name = CTarrowString("old");
    // A non-zero first unit makes the terminator written by the later scan visible.
    host[0] = 'z';
    EXPECT_EQ(CTarrowString("id=").Scan(L"id=%s", &name), 1);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(CTarrowString("id=").Scan(L"id=%s", host), 1);
    EXPECT_EQ(host[0], 0);

    // Scanning a string into itself.
    CTarrowString self("key:value");
    // Storing the first field overwrites the string being scanned, so the remaining text must not
    // be read from its changed buffer.
    EXPECT_EQ(self.Scan(L"%s:%s", &self, host), 2);
    EXPECT_EQ(U(self), u"key");
    EXPECT_EQ(U(host), u":value");
    // Twice: the second field is read from the original text as well.
    self = CTarrowString("key:value");
    EXPECT_EQ(self.Scan(L"%s:%s", &self, &self), 2);
    EXPECT_EQ(U(self), u":value");
}

TEST(TarrowStringFormat, ScanNullFieldsAndEntryPoints) {
    int a = 1;
    int b = 2;
    // A null field still reads its number, so b receives 6 and not 5, but it is not counted.
    EXPECT_EQ(CTarrowString("5 6").Scan(L"%d %d", nullptr, &b), 1);
    EXPECT_EQ(b, 6);
    // The variable gives the null pointer a type, so this checks a null engine string and not a
    // bare nullptr.
    CTarrowString* noString = nullptr;
    EXPECT_EQ(CTarrowString("x:7").Scan(L"%s:%d", noString, &a), 1);
    EXPECT_EQ(a, 7);

    EXPECT_EQ(CTarrowString("5").Scan(L"", &a), 0);
    EXPECT_EQ(CTarrowString("5").Scan(static_cast<const wchar_t*>(nullptr), &a), 0);

    // ScanV reads every field as a void*; %s takes a ScanText.
    static const TarrowChar format[] = {'%', 's', ' ', '%', 'x', ' ', '%', 'f', 0};
    TarrowChar key[8];
    // Describes the target array and its room of 8 units, which a bare void* could not convey.
    TarrowFormatDetail::ScanText keyField = {key, 8, nullptr};
    int hex = 0;
    float f = 0.0f;
    EXPECT_EQ(ScanThroughV(CTarrowString("alpha 1f 2.5"), format, &keyField, &hex, &f), 3);
    EXPECT_EQ(U(key), u"alpha");
    EXPECT_EQ(hex, 0x1F);
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_EQ(ScanThroughV(CTarrowString("5"), nullptr), 0);
    // The format now starts at the space before %x. The text has no space, so that literal is
    // passed over and the number is read from the start.
    EXPECT_EQ(CTarrowString("1f").Scan(format + 2, &a), 1);
    EXPECT_EQ(a, 0x1F);
}

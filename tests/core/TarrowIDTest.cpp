/*
 * Tests object IDs and the zero-terminated name fields written from them. An object without an ID
 * of its own reports its address as text, which AddressForm rebuilds for comparison. The name
 * tests pass fields through a memory stream and place a marker byte behind them, so that a reader
 * consuming too much or too little is noticed as well as a wrong name.
 */
#include <gtest/gtest.h>

#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <string>

#include "core/TarrowFile.h"
#include "core/TarrowID.h"
#include "core/TarrowString.h"

namespace {

// Keeps the low byte of each unit, which is enough for the plain ASCII texts used here.
std::string Narrow(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) out += (char)(s[i] & 0xFF);
    return out;
}

// "0x" and at least 8 hex digits, padded with zeros; larger addresses take more digits. That gives
// the minimum length of 10 checked below.
std::string AddressForm(const void* p)
{
    char text[32];
    snprintf(text, sizeof(text), "0x%08" PRIxPTR, (uintptr_t)p);
    return text;
}

}  // namespace

TEST(TarrowID, DefaultsToTheAddress)
{
    CTarrowID a;
    CTarrowID* b = new CTarrowID;
    EXPECT_EQ(Narrow(a.GetID()), AddressForm(&a));
    EXPECT_EQ(Narrow(b->GetID()), AddressForm(b));
    EXPECT_GE(a.GetID().GetLength(), 10);
    EXPECT_NE(Narrow(a.GetID()), Narrow(b->GetID()));
    delete b;
}

TEST(TarrowID, SetAndReset)
{
    CTarrowID a, b;
    a.SetID(CTarrowString("hero.png"));
    b.SetID(CTarrowString("hero.png"));
    EXPECT_EQ(Narrow(a.GetID()), "hero.png");
    EXPECT_TRUE(a.GetID() == b.GetID());
    // Dropping the set ID brings back the address form, not an empty string.
    a.ResetID();
    EXPECT_EQ(Narrow(a.GetID()), AddressForm(&a));
}

TEST(TarrowName, WriteAndReadBack)
{
    struct Case { std::string id; std::string read; } cases[] = {
        { "mesh01", "mesh01" },
        { std::string(511, 'n'), std::string(511, 'n') },
        { std::string(600, 'm'), std::string(511, 'm') },   // written cut to what a reader keeps
    };
    for (const Case& c : cases) {
        static char block[1024];
        // A nonzero fill, so that a terminating 0 found by the reader must have been written by
        // TE_WriteName.
        memset(block, 0x55, sizeof(block));
        CTarrowFile f;
        ASSERT_EQ(f.OpenMemory(block, sizeof(block), TARROW_FILE_READ | TARROW_FILE_WRITE), TARROW_OK);
        CTarrowID object;
        object.SetID(CTarrowString(c.id.c_str()));
        // The count includes the terminating 0: "mesh01" gives 7. A null object gives an empty
        // name, a single 0 byte.
        EXPECT_EQ(TE_WriteName(&f, &object), (int)c.read.size() + 1);
        EXPECT_EQ(TE_WriteName(&f, nullptr), 1);
        f.Write("T", 1);
        f.Seek(0, 0);
        CTarrowString name;
        TE_ReadName(&f, name);
        EXPECT_EQ(Narrow(name), c.read);
        TE_ReadName(&f, name);
        EXPECT_TRUE(name.IsEmpty());
        char after = 0;
        EXPECT_EQ(f.Read(&after, 1), 1);
        EXPECT_EQ(after, 'T');
    }
}

// A name field ends at its 0 byte or after 512 bytes: 512 bytes without a 0
// give their first 511, and the next field starts after the 512.
TEST(TarrowName, FieldsEndAfter512Bytes)
{
    // In the last case the first field consumes 512 of the 600 letters and keeps 511, so one
    // letter is lost. The other 600 - 512 = 88 letters, up to the 0, form the second name.
    struct Case {
        const char* what;
        std::string bytes;
        std::string first, second;
        char after;
    } cases[] = {
        { "511 and a 0", std::string(511, 'n') + '\0' + "ab" + '\0' + "T", std::string(511, 'n'), "ab", 'T' },
        { "512 without a 0", std::string(512, 'm') + "ab" + '\0' + "T", std::string(511, 'm'), "ab", 'T' },
        { "600 and a 0", std::string(600, 'k') + '\0' + "T", std::string(511, 'k'), std::string(88, 'k'), 'T' },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTarrowFile f;
        ASSERT_EQ(f.OpenMemory(c.bytes.data(), (int)c.bytes.size()), TARROW_OK);
        CTarrowString name;
        EXPECT_EQ(TE_ReadName(&f, name), 1);
        EXPECT_EQ(Narrow(name), c.first);
        EXPECT_EQ(TE_ReadName(&f, name), 1);
        EXPECT_EQ(Narrow(name), c.second);
        char after = 0;
        EXPECT_EQ(f.Read(&after, 1), 1);
        EXPECT_EQ(after, c.after);
    }
}

TEST(TarrowName, EndOfDataEndsTheName)
{
    const char bytes[] = { 'a', 'b', 'c' };
    CTarrowFile f;
    ASSERT_EQ(f.OpenMemory(bytes, 3), TARROW_OK);
    CTarrowString name("old");
    // The result 0 says that the data ended before a terminator, yet the letters read so far are
    // delivered. A further read finds nothing and clears the name.
    EXPECT_EQ(TE_ReadName(&f, name), 0);
    EXPECT_EQ(Narrow(name), "abc");
    EXPECT_EQ(TE_ReadName(&f, name), 0);
    EXPECT_TRUE(name.IsEmpty());
    // A stream that refuses writes reports 0.
    CTarrowID object;
    EXPECT_EQ(TE_WriteName(&f, &object), 0);
}

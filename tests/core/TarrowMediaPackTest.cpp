/*
 * Builds small packs in memory, writes them to scratch files and checks what CTarrowMediaPack
 * makes of them, plus a round trip of the data scrambler. The path is the same in most tests:
 * Build turns name and data pairs into bytes, some tests patch or cut those bytes, Save puts them
 * on disk, and Open reads them back. A successful find returns the entry's size and leaves the
 * pack's one stream at its first data byte, so the read has to come before the next find. The
 * patched offsets rely on the layout: a 4-byte magic, a 4-byte count, then the directory.
 */
#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <utility>
#include <vector>

#include "TarrowPackWriter.h"
#include "core/TarrowDataScrambler.h"
#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowString.h"
#include "support/TestDirs.h"

namespace {

typedef std::vector<std::pair<std::string, std::string>> Entries;

CTarrowString Str(const std::string& s) { return CTarrowString(s.c_str()); }

// Goes by GetLength and not by a terminator, so a 0 unit inside a name survives into the result.
// The zero-byte name test depends on that.
std::string Narrow(const CTarrowString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) out += (char)(s[i] & 0xFF);
    return out;
}

// Uses EXPECT because gtest's ASSERT macros work only in functions returning void. A refused entry
// marks the test failed, but the bytes are still built from the rest.
std::vector<uint8_t> Build(const Entries& entries)
{
    CTarrowPackWriter writer;
    for (const auto& e : entries) EXPECT_EQ(writer.AddEntry(e.first, e.second.data(), e.second.size()), TARROW_OK);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(writer.Build(bytes), TARROW_OK);
    return bytes;
}

// Overwrites a file of the same name, so tests can reuse names. An empty vector still creates an
// empty file, which the truncation test needs for its cut at 0.
std::string Save(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = TestDirs::Path(name);
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}

// Stores v lowest byte first, the order the pack uses: 5 becomes 05 00 00 00. The caller must
// leave four bytes from at on, as nothing is checked or grown here.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = (uint8_t)(v >> (8 * i));
}

// Reads n bytes at the pack stream's position.
std::string ReadFrom(CTarrowFile* f, int n)
{
    // The string shrinks to what was really read, so a short or failed read shows up as a mismatch
    // in the caller's comparison and not as trailing zeros.
    std::string out((size_t)n, '\0');
    int got = f->Read(&out[0], n);
    out.resize(got > 0 ? (size_t)got : 0);
    return out;
}

// Order and overlap matter here: "/img/hero" is also the start of "/img/hero_big", so a search for
// it is ambiguous and directory order decides. "plain" covers a name without a slash. The data
// sizes 5, 12, 8 and 8 are written out in later tests.
const Entries SAMPLE = {
    { "/img/hero", "first" },
    { "/img/hero_big", "second entry" },
    { "/snd/click.wav", "RIFF...." },
    { "plain", "no slash" },
};

class MediaPack : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = Save("sample.tpk", Build(SAMPLE));
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the pack
        // without checking that it is open.
        ASSERT_EQ(pack.Open(Str(path), CTarrowString()), TARROW_OK);
    }
    std::string path;
    CTarrowMediaPack pack;
};

}  // namespace

TEST_F(MediaPack, DirectoryInOrder)
{
    ASSERT_EQ(pack.GetEntryCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Narrow(pack.GetEntry(i)->name), SAMPLE[i].first);
    // An index just outside either end gives null, not a clamped entry. The key is null too, as
    // SetUp passes an empty one.
    EXPECT_EQ(pack.GetEntry(-1), nullptr);
    EXPECT_EQ(pack.GetEntry(4), nullptr);
    EXPECT_EQ(pack.GetKey(), nullptr);
}

TEST_F(MediaPack, FindBySubstringTakesTheFirstInDirectoryOrder)
{
    // With a name given, the match is on any part of the entry name and the index does not select:
    // "o_b" with index 0 still finds entry 1, the only name holding it.
    struct Case { const char* name; int index; const char* data; } cases[] = {
        { "/img/hero", 0, "first" },          // the shorter name comes first
        { "hero", 0, "first" },
        { "img", 0, "first" },
        { "o_b", 0, "second entry" },
        { "/img/hero_big", 0, "second entry" },
        { "click", 0, "RIFF...." },
        { "plain", 0, "no slash" },
        { "hero", -1, "first" },              // a name refuses only an index at or past the count
        { "click", INT_MIN, "RIFF...." },
        { "", 1, "second entry" },            // empty name: by index
        { "", 3, "no slash" },
    };
    for (const Case& c : cases) {
        int size = pack.Find(Str(c.name), c.index);
        ASSERT_EQ(size, (int)strlen(c.data)) << c.name << " " << c.index;
        EXPECT_EQ(ReadFrom(pack.GetStream(), size), c.data) << c.name;
    }
}

TEST_F(MediaPack, MissesLeaveTheStreamWhereItWas)
{
    // "hero" with index 4 misses although the name exists, because the index equals the entry
    // count. "/IMG" misses because case counts.
    struct Case { const char* name; int index; } cases[] = {
        { "", 4 }, { "", -1 }, { "", INT_MIN }, { "", 1000 }, { "hero", 4 }, { "missing", -1 }, { "missing", 0 },
        { "/IMG", 0 },
    };
    // Position 3 lies inside the magic, where no successful find could leave the stream, so seeing
    // it again proves that a miss did not seek.
    pack.GetStream()->Seek(3, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(pack.Find(Str(c.name), c.index), 0) << c.name << " " << c.index;
        EXPECT_EQ(pack.GetStream()->Tell(), 3);
    }
}

TEST_F(MediaPack, FindExactMatchesTheLastPart)
{
    // The text after the last slash must match as a whole. "her" is only a part of it, and
    // "img/hero" and "/hero" hold a slash, which that text cannot contain.
    struct Case { const char* name; const char* data; } cases[] = {
        { "hero", "first" }, { "hero_big", "second entry" }, { "click.wav", "RIFF...." }, { "plain", "no slash" },
        { "her", nullptr }, { "img/hero", nullptr }, { "/hero", nullptr }, { "", nullptr },
    };
    for (const Case& c : cases) {
        int size = pack.FindExact(Str(c.name));
        if (!c.data) {
            EXPECT_EQ(size, 0) << c.name;
            continue;
        }
        ASSERT_EQ(size, (int)strlen(c.data)) << c.name;
        EXPECT_EQ(ReadFrom(pack.GetStream(), size), c.data);
    }
}

// The share starts at the pack's current position and then moves on its own. After "RIFF" it
// stands 4 bytes into the click data, and the pack's jump to "hero_big" does not disturb it, so
// its next read gives the remaining "....".
TEST_F(MediaPack, SharedStreamReadsWhileThePackGoesOn)
{
    int size = pack.Find(Str("click"), 0);
    ASSERT_EQ(size, 8);
    CTarrowFile share;
    ASSERT_EQ(share.Share(pack.GetStream()), TARROW_OK);
    EXPECT_EQ(ReadFrom(&share, 4), "RIFF");
    ASSERT_EQ(pack.Find(Str("hero_big"), 0), 12);
    EXPECT_EQ(ReadFrom(pack.GetStream(), 6), "second");
    EXPECT_EQ(ReadFrom(&share, 4), "....");
    EXPECT_EQ(ReadFrom(pack.GetStream(), 6), " entry");

    // A share left open when the pack closes still reads its entry.
    ASSERT_EQ(pack.Find(Str("plain"), 0), 8);
    CTarrowFile late;
    ASSERT_EQ(late.Share(pack.GetStream()), TARROW_OK);
    pack.Close();
    EXPECT_EQ(pack.GetStream(), nullptr);
    EXPECT_EQ(ReadFrom(&late, 8), "no slash");
}

// These opens fail on the file itself or its first bytes, before the open pack is given up. The
// key passed with the bad magic is dropped as well, so GetKey stays null. A broken directory
// behaves differently and closes the pack.
TEST_F(MediaPack, BadOpensLeaveAnOpenPackUsable)
{
    std::vector<uint8_t> bad = Build(SAMPLE);
    bad[3] = '1';   // "TPK1"
    std::string badPath = Save("badmagic.tpk", bad);
    std::string shortPath = Save("short.tpk", std::vector<uint8_t>{ 'T', 'P' });
    EXPECT_EQ(pack.Open(Str(badPath), CTarrowString("key!")), TARROW_ERR_FORMAT);
    EXPECT_EQ(pack.Open(Str(shortPath), CTarrowString()), TARROW_ERR_FORMAT);
    EXPECT_EQ(pack.Open(Str(TestDirs::Path("missing.tpk")), CTarrowString()), TARROW_ERR_OPEN);
    EXPECT_EQ(pack.Open(Str(TestDirs::Scratch()), CTarrowString()), TARROW_ERR_OPEN);
    EXPECT_EQ(pack.GetEntryCount(), 4);
    EXPECT_EQ(pack.GetKey(), nullptr);
    ASSERT_EQ(pack.Find(Str("hero"), 0), 5);
    EXPECT_EQ(ReadFrom(pack.GetStream(), 5), "first");
}

TEST_F(MediaPack, KeyIsKeptWhenGiven)
{
    // Opens over the pack from SetUp without a Close in between; a successful Open replaces both
    // the contents and the key.
    ASSERT_EQ(pack.Open(Str(path), CTarrowString("k3y-text")), TARROW_OK);
    ASSERT_NE(pack.GetKey(), nullptr);
    EXPECT_EQ(Narrow(*pack.GetKey()), "k3y-text");
    pack.Close();
    EXPECT_EQ(pack.GetKey(), nullptr);
    EXPECT_EQ(pack.GetEntryCount(), 0);
    EXPECT_EQ(pack.Find(CTarrowString(), 0), 0);
    EXPECT_EQ(pack.FindExact(Str("hero")), 0);
}

TEST(MediaPackNames, LongestNameIsReadWhole)
{
    // The slash and 510 letters make 511 bytes, the longest name accepted. The second entry shows
    // that reading goes on at the right place after it.
    const std::string name = "/" + std::string(510, 'n');
    std::vector<uint8_t> bytes = Build({ { name, "data" }, { "/next", "xy" } });
    CTarrowMediaPack pack;
    ASSERT_EQ(pack.Open(Str(Save("longname.tpk", bytes)), CTarrowString()), TARROW_OK);
    EXPECT_EQ(pack.GetEntry(0)->name.GetLength(), 511);
    EXPECT_EQ(Narrow(pack.GetEntry(0)->name), name);
    EXPECT_EQ(pack.Find(Str(name), 0), 4);
    EXPECT_EQ(pack.Find(Str("next"), 0), 2);

    // Every name byte is one unit: a 0 byte inside a name does not end it.
    std::vector<uint8_t> zero = Build({ { "/a?b", "data" } });
    // The writer refuses 0 bytes, so the name is patched afterwards. The 8-byte header, the 2-byte
    // length and "/a" come first, which puts the '?' at byte 12.
    zero[8 + 2 + 2] = 0;
    ASSERT_EQ(pack.Open(Str(Save("zeroname.tpk", zero)), CTarrowString()), TARROW_OK);
    EXPECT_EQ(Narrow(pack.GetEntry(0)->name), std::string("/a\0b", 4));
    // The last part is the three units "a", 0, "b". A comparison that stopped at the 0 would
    // wrongly match "a".
    EXPECT_EQ(pack.FindExact(Str("a")), 0);
    ASSERT_EQ(pack.Open(Str(Save("longname.tpk", bytes)), CTarrowString()), TARROW_OK);

    // A stored length of 512 is refused before anything is read into the name.
    bytes[8] = 0x00;
    bytes[9] = 0x02;
    EXPECT_EQ(pack.Open(Str(Save("toolong.tpk", bytes)), CTarrowString()), TARROW_ERR_FORMAT);
    EXPECT_EQ(pack.GetEntryCount(), 0);
    EXPECT_EQ(pack.GetStream(), nullptr);
}

TEST(MediaPackBroken, BrokenDirectoriesCloseThePack)
{
    const std::vector<uint8_t> good = Build(SAMPLE);
    // The last member is the width of the patched field: 4 for the count at byte 4, 2 for the
    // first name length at byte 8.
    struct Case { const char* what; size_t at; uint32_t value; int bytes; } cases[] = {
        { "entry count 0", 4, 0, 4 },
        { "entry count beyond the file", 4, 0xFFFFFFFFu, 4 },
        { "entry count one too many", 4, 5, 4 },
        { "name length 0", 8, 0, 2 },
        { "name length past the end", 8, 0xFFFF, 2 },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.bytes == 4)
            PutU32(bytes, c.at, c.value);
        else {
            bytes[c.at] = (uint8_t)c.value;
            bytes[c.at + 1] = (uint8_t)(c.value >> 8);
        }
        CTarrowMediaPack pack;
        // A good pack is opened first, so that the count of 0 and the null stream afterwards show
        // the failed Open closing it, and not just a pack that was never open.
        ASSERT_EQ(pack.Open(Str(Save("sample.tpk", good)), CTarrowString()), TARROW_OK);
        EXPECT_EQ(pack.Open(Str(Save("broken.tpk", bytes)), CTarrowString()), TARROW_ERR_FORMAT) << c.what;
        EXPECT_EQ(pack.GetEntryCount(), 0) << c.what;
        EXPECT_EQ(pack.GetStream(), nullptr) << c.what;
    }
}

// Every cut of a pack either fails to open with 4 or opens with only the
// entries whose data block lies whole in the file readable.
TEST(MediaPackBroken, TruncatedPacks)
{
    const std::vector<uint8_t> good = Build(SAMPLE);
    CTarrowMediaPack reference;
    ASSERT_EQ(reference.Open(Str(Save("sample.tpk", good)), CTarrowString()), TARROW_OK);
    // Header of 8, then per entry 2 length bytes, the name and a 4-byte offset. For SAMPLE that is
    // 8 + 4 * 6 + 41 name bytes = 73, so cuts 0 to 72 must fail to open.
    size_t directoryEnd = 8;
    for (const auto& e : SAMPLE) directoryEnd += 2 + e.first.size() + 4;
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + cut);
        CTarrowMediaPack pack;
        TarrowResult r = pack.Open(Str(Save("cut.tpk", bytes)), CTarrowString());
        if (cut < directoryEnd) {
            EXPECT_EQ(r, TARROW_ERR_FORMAT) << cut;
            continue;
        }
        ASSERT_EQ(r, TARROW_OK) << cut;
        for (int i = 0; i < pack.GetEntryCount(); ++i) {
            // A data block has 8 bytes in front of the data, so this is the first byte after the
            // entry. The offset is taken from the uncut pack and holds for the cut one, whose
            // directory is the same.
            size_t end = reference.GetEntry(i)->offset + 8 + SAMPLE[i].second.size();
            // The empty name selects by index; a search by name could land on another entry that
            // contains the text.
            int size = pack.Find(CTarrowString(), i);
            if (end <= cut) {
                ASSERT_EQ(size, (int)SAMPLE[i].second.size()) << cut << " " << i;
                EXPECT_EQ(ReadFrom(pack.GetStream(), size), SAMPLE[i].second);
            } else {
                EXPECT_EQ(size, 0) << cut << " " << i;
            }
        }
    }
}

TEST(MediaPackBroken, HostileSizesAndOffsets)
{
    const std::vector<uint8_t> good = Build(SAMPLE);
    CTarrowMediaPack reference;
    ASSERT_EQ(reference.Open(Str(Save("sample.tpk", good)), CTarrowString()), TARROW_OK);
    const uint32_t offset = reference.GetEntry(0)->offset;
    // The first entry's offset follows its name: 8 + 2 + 9 = byte 19. The size field used below
    // sits 4 bytes into the data block.
    const size_t offsetField = 8 + 2 + SAMPLE[0].first.size();
    struct Case { const char* what; size_t at; uint32_t value; } cases[] = {
        { "size 4 GiB - 1", offset + 4, 0xFFFFFFFFu },
        { "size negative as int", offset + 4, 0x80000000u },
        { "size 2 GiB - 1", offset + 4, 0x7FFFFFFFu },
        { "size one past the file", offset + 4, (uint32_t)(good.size() - offset - 8 + 1) },
        { "offset past the file", offsetField, 0xFFFFFFF0u },
        { "offset negative as int", offsetField, 0x80000000u },
        { "offset at the last byte", offsetField, (uint32_t)(good.size() - 1) },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        PutU32(bytes, c.at, c.value);
        CTarrowMediaPack pack;
        // Open succeeds in these cases: sizes and offsets are checked when an entry is looked up,
        // so one bad entry does not cost the others.
        ASSERT_EQ(pack.Open(Str(Save("hostile.tpk", bytes)), CTarrowString()), TARROW_OK) << c.what;
        pack.GetStream()->Seek(2, 0);
        EXPECT_EQ(pack.Find(CTarrowString(), 0), 0) << c.what;
        EXPECT_EQ(pack.Find(Str("/img/hero"), 0), 0) << c.what;
        EXPECT_EQ(pack.GetStream()->Tell(), 2) << c.what;
        // The other entries are untouched.
        EXPECT_EQ(pack.Find(Str("plain"), 0), 8) << c.what;
    }
    // The largest size that fits is accepted.
    std::vector<uint8_t> bytes = good;
    // This size runs to the end of the file, across the blocks of the later entries. Only the
    // file's end limits it; overlap is not refused.
    PutU32(bytes, offset + 4, (uint32_t)(good.size() - offset - 8));
    CTarrowMediaPack pack;
    ASSERT_EQ(pack.Open(Str(Save("fits.tpk", bytes)), CTarrowString()), TARROW_OK);
    EXPECT_EQ(pack.Find(CTarrowString(), 0), (int)(good.size() - offset - 8));
}

TEST(DataScrambler, RoundTripAndRefusals)
{
    CTarrowDataScrambler scrambler;
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7);
    std::vector<uint8_t> original = data;
    const CTarrowString key("pack-key");
    // Scrambling works in place and is its own inverse: the second call with the same key, further
    // down, restores the data. Changing one letter of the key must give different bytes.
    ASSERT_EQ(scrambler.Scramble(key, data.data(), (int)data.size()), TARROW_OK);
    EXPECT_NE(data, original);
    std::vector<uint8_t> other = original;
    scrambler.Scramble(CTarrowString("pack-kez"), other.data(), (int)other.size());
    EXPECT_NE(data, other);
    ASSERT_EQ(scrambler.Scramble(key, data.data(), (int)data.size()), TARROW_OK);
    EXPECT_EQ(data, original);

    EXPECT_EQ(scrambler.Scramble(CTarrowString("abc"), data.data(), 10), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(scrambler.Scramble(CTarrowString(), data.data(), 10), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(scrambler.Scramble(key, nullptr, 10), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(scrambler.Scramble(key, data.data(), 0), TARROW_ERR_ARGUMENT);
    // The refused calls must leave the buffer as it was.
    EXPECT_EQ(data, original);
}

/*
 * Runs the achievement station against real files: a pack holding the achievements' text, and an
 * unlock file whose bytes the tests write and read back. A test goes through MakePack, often
 * WriteAll of an unlock file, then Start, and looks at the achievements through Set; SaveUnlocks
 * writes them out and another Start loads them again. The order matters, as Start reads both
 * files. The later tests give it damaged, huge or foreign unlock files and check the line on
 * standard error, the copy set aside and what the next save writes.
 */
#include <gtest/gtest.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TarrowPackWriter.h"
#include "client/VorlAchievement.h"
#include "client/VorlAchievementSet.h"
#include "client/VorlAchievementStation.h"
#include "client/VorlFileWriter.h"
#include "RefusingFileCalls.h"
#include "support/TestDirs.h"
#include "support/TestKeptCopies.h"

namespace {

// The station is started for this game, and Set looks its achievements up under the same id.
const int kGame = 60;

std::string Chars(const CTarrowString& s)
{
    std::string out;
    // Each character is cut to one byte, which is enough for the ASCII texts used here.
    for (int i = 0; i < s.GetLength(); i++) out.push_back((char)s[i]);
    return out;
}

// The text as "ach_EN.txt" holds it: UTF-16LE, with or without a mark.
std::vector<uint8_t> Utf16(const std::string& text, bool bom)
{
    std::vector<uint8_t> out;
    if (bom) {
        out.push_back(0xFF);
        out.push_back(0xFE);
    }
    // One byte becomes one unit with a zero high byte, so 'A' gives 41 00. Characters past 0xFF
    // cannot be written this way.
    for (unsigned char c : text) {
        out.push_back(c);
        out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, just as an empty file does. Where a test
    // must tell the two apart it asks stat or lstat.
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Truncating matters where a test writes the same path again: no bytes of a longer earlier
    // file stay behind the new ones.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

// Gives each test its own pack and unlock file and a fresh station. Within a test both paths stay
// the same, so a second Start finds what the first one saved.
class AchievementStationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int n = 0;
        // The count is shared by the tests of one run: the first gets achievements1.tpk and
        // ach1.dat, the next the pair with 2. No test finds an unlock file left by another.
        const std::string tag = std::to_string(++n);
        packPath = TestDirs::Path("achievements" + tag + ".tpk");
        datPath = TestDirs::Path("ach" + tag + ".dat");
    }
    void TearDown() override
    {
        station.Clear();
    }

    // Writes the pack anew at the same path, so a loop can change the text between two calls of
    // Start. Another entry name gives a pack that opens but lacks the text the station looks for.
    void MakePack(const std::vector<uint8_t>& text, const char* entry = "/ach_EN.txt")
    {
        CTarrowPackWriter writer;
        ASSERT_EQ(writer.AddEntry(entry, text.data(), text.size()), 1);
        ASSERT_EQ(writer.Write(packPath), 1);
    }
    TarrowResult Start()
    {
        // Clearing first makes this a restart: what the achievements hold afterwards comes from
        // the files, not from the round before. The unlock path has to be set before Init, after
        // which the saved unlocks are in place. Tests look their achievements up again after each
        // Start.
        station.Clear();
        station.SetUnlockPath(CTarrowString(datPath.c_str()));
        return station.Init(nullptr, kGame, CTarrowString(packPath.c_str()));
    }
    CVorlAchievementSet* Set() { return station.FindSet(kGame); }
    // "id:name:description:surface" of every achievement, in order.
    std::vector<std::string> Listing()
    {
        std::vector<std::string> out;
        CVorlAchievementSet* set = Set();
        // With no set loaded the loop does not run, and the listing is empty as for a text without
        // achievements.
        for (int i = 0; set && i < set->GetCount(); i++) {
            CVorlAchievement* a = set->GetAchievement(i);
            out.push_back(std::to_string(a->id) + ":" + Chars(a->name) + ":" + Chars(a->description) + ":" +
                          Chars(a->surfaceName));
        }
        return out;
    }

    std::string packPath;
    std::string datPath;
    CVorlAchievementStation station;
};

// One text and the lines Listing must give for it. A word the text lacks leaves its field empty,
// so an achievement 2 with just the name B is "2:B::".
struct ParseCase {
    const char* what;
    const char* text;
    std::vector<std::string> listing;
};

TEST_F(AchievementStationTest, TextParserTable)
{
    // Braces and quotes decide what counts. In the case without a brace after id 5, "name" stands
    // where the brace should be and is used up; "Lost" and the stray closing brace are then loose
    // words, and achievement 6 is found as usual. In the text that is cut off, the open quote ends
    // with the text and the name is still taken.
    const ParseCase cases[] = {
        { "one block on one line", "achievement 3 { name \"Winner\" description \"Win one\" surfaceName \"a.png\" }",
          { "3:Winner:Win one:a.png" } },
        { "closing brace on a line of its own",
          "achievement 3\n{\n\tname \"Winner\"\n  description \"Win one\"\n  surfaceName \"a.png\"\n}\n",
          { "3:Winner:Win one:a.png" } },
        { "quoted text keeps spaces and line breaks", "achievement 1 { name \"Two\nlines  here\" }",
          { "1:Two\nlines  here::" } },
        { "a block without a name adds nothing",
          "achievement 1 { surfaceName \"x.png\" } achievement 2 { name \"B\" }", { "2:B::" } },
        { "a nested block's name does not change the outer one",
          "achievement 4 { name \"Outer\" { name \"Inner\" { x } } description \"D\" }", { "4:Outer:D:" } },
        { "no brace after the id: skipped, parsing goes on after the token in its place",
          "achievement 5 name \"Lost\" } achievement 6 { name \"Kept\" }", { "6:Kept::" } },
        { "blocks of other words are skipped whole",
          "group { achievement 7 { name \"Hidden\" } } achievement 8 { name \"Seen\" }", { "8:Seen::" } },
        { "an id that is no number gives 0; repeated words replace",
          "achievement x { name \"A\" name \"B\" }", { "0:B::" } },
        { "a block cut off by the end of the text still counts", "achievement 9 { name \"Cut",
          { "9:Cut::" } },
        { "unknown top-level words are ignored; ids are not checked for repeats",
          "hello achievement 1 { name \"A\" } achievement 1 { name \"B\" }", { "1:A::", "1:B::" } },
        { "only separators", " \n\t ", {} },
    };
    for (const ParseCase& c : cases) {
        // The listing must be the same both ways: a mark taken for text would join the first word
        // and hide the first achievement.
        for (bool bom : { false, true }) {
            SCOPED_TRACE(std::string(c.what) + (bom ? " (with mark)" : ""));
            MakePack(Utf16(c.text, bom));
            // A text with no achievements at all is a success too, with an empty set.
            ASSERT_EQ(Start(), 1);
            EXPECT_EQ(Listing(), c.listing);
        }
    }
}

TEST_F(AchievementStationTest, TextEndsAtTheFirstZeroUnitAndAnOddByteIsIgnored)
{
    std::vector<uint8_t> text = Utf16("achievement 1 { name \"A\" }", true);
    std::vector<uint8_t> tail = Utf16(" achievement 2 { name \"B\" }", false);
    // Two zero bytes make one zero unit. Achievement 2 behind it is well formed, so it would be
    // listed if reading went on.
    text.push_back(0);
    text.push_back(0);
    text.insert(text.end(), tail.begin(), tail.end());
    MakePack(text);
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(Listing(), (std::vector<std::string>{ "1:A::" }));

    text = Utf16("achievement 1 { name \"A\" }", false);
    // The text is 26 units, 52 bytes; this 53rd byte is half a unit and must neither fail the load
    // nor add a character.
    text.push_back('x');
    MakePack(text);
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(Listing(), (std::vector<std::string>{ "1:A::" }));
}

TEST_F(AchievementStationTest, MissingPackOrTextFails)
{
    // Nothing has been written at the pack's path yet, which gives 10. A pack that opens but has
    // no "/ach_EN.txt" gives 8, so the two failures can be told apart.
    EXPECT_EQ(Start(), 10);
    MakePack(Utf16("x", false), "/other.txt");
    EXPECT_EQ(Start(), 8);
}

TEST_F(AchievementStationTest, TwoUnlocksWriteFortyBytesAndReadBack)
{
    MakePack(Utf16("achievement 1 { name \"A\" } achievement 2 { name \"B\" } achievement 3 { name \"C\" }", true));
    ASSERT_EQ(Start(), 1);
    CVorlAchievement* a = Set()->FindAchievement(1);
    CVorlAchievement* c = Set()->FindAchievement(3);
    CTarrowDateTime t;
    // The month goes to the file as it is set: 11 here and 0 below come out as 11 and 0 in the
    // expected bytes.
    t.Set(2010, 11, 31, 23, 59, 59);
    a->SetUnlocked(1);
    a->SetUnlockTime(t);
    t.Set(2011, 0, 2, 8, 5, 1);
    c->SetUnlocked(1);
    c->SetUnlockTime(t);
    ASSERT_EQ(station.SaveUnlocks(), 1);
    // Numbers are little-endian. The header is two of 32 bits, a leading 1 and the count of
    // entries; each entry is a 32-bit id and six 16-bit fields from year to second, 16 bytes in
    // all. So two unlocks take 8 + 2 * 16 = 40 bytes, and 0xDA, 0x07 is 0x07DA, the year 2010.
    // Achievement 2 is locked and has no entry.
    const std::vector<uint8_t> expected = {
        1, 0, 0, 0, 2, 0, 0, 0,
        1, 0, 0, 0, 0xDA, 0x07, 11, 0, 31, 0, 23, 0, 59, 0, 59, 0,
        3, 0, 0, 0, 0xDB, 0x07, 0, 0, 2, 0, 8, 0, 5, 0, 1, 0,
    };
    EXPECT_EQ(ReadAll(datPath), expected);

    ASSERT_EQ(Start(), 1);
    CVorlAchievement* back = Set()->FindAchievement(1);
    EXPECT_EQ(back->unlocked, 1);
    EXPECT_EQ(Set()->FindAchievement(2)->unlocked, 0);
    EXPECT_EQ(Set()->FindAchievement(3)->unlocked, 1);
    EXPECT_EQ(back->unlockTime->year, 2010);
    EXPECT_EQ(back->unlockTime->month, 11);
    EXPECT_EQ(back->unlockTime->day, 31);
    EXPECT_EQ(back->unlockTime->hour, 23);
    EXPECT_EQ(back->unlockTime->minute, 59);
    EXPECT_EQ(back->unlockTime->second, 59);
}

TEST_F(AchievementStationTest, UnknownIdsAreSkippedWholeDateIncluded)
{
    MakePack(Utf16("achievement 5 { name \"E\" }", false));
    // The first entry's id, 9, is not in the pack. If its id alone were skipped, the next one
    // would be read from its date, DA 07 01 00, and achievement 5 would be missed or given the
    // wrong time.
    WriteAll(datPath, { 1, 0, 0, 0, 2, 0, 0, 0,
                        9, 0, 0, 0, 0xDA, 0x07, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0,
                        5, 0, 0, 0, 0xDB, 0x07, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0 });
    ASSERT_EQ(Start(), 1);
    CVorlAchievement* e = Set()->FindAchievement(5);
    EXPECT_EQ(e->unlocked, 1);
    EXPECT_EQ(e->unlockTime->year, 2011);
    EXPECT_EQ(e->unlockTime->month, 6);
    EXPECT_EQ(e->unlockTime->second, 10);
}

// A foreign "ach.dat" leaves the station working with nothing unlocked, and
// the file as it was until something new is unlocked.
TEST_F(AchievementStationTest, ForeignUnlockFileKeepsTheStation)
{
    // A whole header, but it begins with 2 where the station writes 1; that makes the file
    // foreign, not damaged.
    const std::vector<uint8_t> foreign = { 2, 0, 0, 0, 0, 0, 0, 0 };
    MakePack(Utf16("achievement 1 { name \"A\" }", false));
    WriteAll(datPath, foreign);
    ASSERT_EQ(Start(), 1);
    ASSERT_NE(Set(), nullptr);
    EXPECT_EQ(Set()->FindAchievement(1)->unlocked, 0);
    // With nothing unlocked the save succeeds without touching the file.
    EXPECT_EQ(station.SaveUnlocks(), 1);
    EXPECT_EQ(ReadAll(datPath), foreign);
    Set()->FindAchievement(1)->SetUnlocked(1);
    EXPECT_EQ(station.SaveUnlocks(), 1);
    // The header and one entry, 8 + 16: the foreign bytes are gone.
    EXPECT_EQ(ReadAll(datPath).size(), 24u);
}

// A damaged "ach.dat" keeps the unlocks of the entries before the damage;
// the file is kept as "ach.dat.damaged" first, and the next unlock is saved
// with the earlier ones.
TEST_F(AchievementStationTest, DamagedUnlockFileKeepsTheUnlocksBeforeTheDamage)
{
    // Two whole entries under a count of 3. The cases below change the count or add bytes, so that
    // the length no longer agrees with the header.
    const std::vector<uint8_t> two = { 1, 0, 0, 0, 3, 0, 0, 0,
                                       1, 0, 0, 0, 0xDA, 0x07, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0,
                                       2, 0, 0, 0, 0xDB, 0x07, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0 };
    struct Case {
        const char* what;
        // What the unlock file holds before the start; the copy must hold exactly the same.
        std::vector<uint8_t> bytes;
        std::vector<int> unlocked;
    };
    std::vector<Case> cases = {
        { "empty", {}, {} },
        { "cut in the header", { 1, 0 }, {} },
        { "cut in the count", { 1, 0, 0, 0, 2, 0 }, {} },
        { "absurd count", { 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF }, {} },
        { "cut in the first entry", { 1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0xDA, 0x07 }, {} },
        { "two whole and a cut third", two, { 1, 2 } },
    };
    // Seven bytes of a third entry: its id, its year and half of its month. This relies on the
    // last case still being the one with the cut third entry, so it has to come before the
    // push_back calls.
    cases.back().bytes.insert(cases.back().bytes.end(), { 3, 0, 0, 0, 0xDC, 0x07, 1 });
    cases.push_back({ "two whole, the count says three", two, { 1, 2 } });
    // A count below the entries: those past it count too.
    std::vector<uint8_t> three = two;
    three.insert(three.end(), { 3, 0, 0, 0, 0xDC, 0x07, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0 });
    // Byte 4 is the low byte of the count, so the header now says 2 while three entries follow.
    three[4] = 2;
    cases.push_back({ "three whole, the count says two", three, { 1, 2, 3 } });
    std::vector<uint8_t> stray = two;
    stray[4] = 2;
    // Three bytes are too few for an entry: they make the file damaged but add no unlock.
    stray.insert(stray.end(), { 9, 9, 9 });
    cases.push_back({ "two whole and stray bytes after them", stray, { 1, 2 } });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Achievement 4 is in none of the damaged files, so it can serve as the new unlock in each
        // case.
        MakePack(Utf16("achievement 1 { name \"A\" } achievement 2 { name \"B\" } achievement 3 { name \"C\" } "
                       "achievement 4 { name \"D\" }",
                       false));
        WriteAll(datPath, c.bytes);
        // The copy of the case before would take the name, and this case's copy would go to
        // another one.
        remove((datPath + ".damaged").c_str());
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(Start(), 1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(Set(), nullptr);
        std::vector<int> unlocked;
        for (int id = 1; id <= 4; id++)
            if (Set()->FindAchievement(id)->unlocked) unlocked.push_back(id);
        EXPECT_EQ(unlocked, c.unlocked);
        // Where unlocks survive, id 2 is among them; its year shows that the date was read from
        // the right place.
        if (!c.unlocked.empty()) EXPECT_EQ(Set()->FindAchievement(2)->unlockTime->year, 2011);
        EXPECT_EQ(ReadAll(datPath + ".damaged"), c.bytes);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(datPath + ".damaged"), std::string::npos) << said;

        // the next unlock is saved with those before it; the copy stays
        Set()->FindAchievement(4)->SetUnlocked(1);
        ASSERT_EQ(station.SaveUnlocks(), 1);
        // Two kept unlocks and the new one give 8 + 16 * 3 = 56 bytes; with none kept it is 24.
        EXPECT_EQ(ReadAll(datPath).size(), 8 + 16 * (c.unlocked.size() + 1));
        EXPECT_EQ(ReadAll(datPath + ".damaged"), c.bytes);
        // This start reads the file just saved, so it shows that the kept unlocks reached the disk
        // and were not just in memory.
        ASSERT_EQ(Start(), 1);
        unlocked.clear();
        for (int id = 1; id <= 4; id++)
            if (Set()->FindAchievement(id)->unlocked) unlocked.push_back(id);
        std::vector<int> expected = c.unlocked;
        expected.push_back(4);
        EXPECT_EQ(unlocked, expected);
    }
}

// An "ach.dat" far larger than the program writes is read only to the limit
// and is damaged: the unlocks there count, and the file is put aside as it
// is, an 8 GiB sparse one without copying its bytes; the next save is small.
TEST_F(AchievementStationTest, UnlockFilesFarLargerThanTheProgramWritesAreDamaged)
{
    // 16 MiB and 8 GiB. The casts come before the shifts because 8 << 30 does not fit a 32-bit
    // int.
    for (uint64_t size : { (uint64_t)16 << 20, (uint64_t)8 << 30 }) {
        SCOPED_TRACE(size);
        MakePack(Utf16("achievement 1 { name \"A\" } achievement 2 { name \"B\" }", false));
        // one unlock of id 2, then entries of id 0 (none such) up to the size
        const std::vector<uint8_t> head = { 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                            2, 0, 0, 0, 0xDA, 0x07, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0 };
        WriteAll(datPath, head);
        // Growing a file this way fills it with zeros that read as entries of id 0, and on file
        // systems with sparse files it takes up hardly any disk space.
        ASSERT_EQ(truncate(datPath.c_str(), (off_t)size), 0);
        remove((datPath + ".damaged").c_str());
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(Start(), 1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(datPath + ".damaged"), std::string::npos) << said;
        EXPECT_FALSE(Set()->FindAchievement(1)->unlocked);
        EXPECT_TRUE(Set()->FindAchievement(2)->unlocked);
        struct stat st;
        ASSERT_EQ(stat((datPath + ".damaged").c_str(), &st), 0);
        // The copy is checked by its size, as reading it back would load up to 8 GiB into memory.
        EXPECT_EQ((uint64_t)st.st_size, size);
        Set()->FindAchievement(1)->SetUnlocked(1);
        ASSERT_EQ(station.SaveUnlocks(), 1);
        EXPECT_EQ(ReadAll(datPath).size(), 8u + 2 * 16);
        ASSERT_EQ(stat((datPath + ".damaged").c_str(), &st), 0);
        EXPECT_EQ((uint64_t)st.st_size, size);
        remove((datPath + ".damaged").c_str());
    }
}

// When no copy can be made while a name for one is free (the last way to a
// copy, a file made anew, cannot be written, or the file cannot be read for
// it), the damaged file is not written over, and the line names what could
// not be written or read; once a save can make the copy (the disk has room
// again), it does, and the unlocks are saved.
TEST_F(AchievementStationTest, ADamagedUnlockFileThatCannotBeCopiedIsLeftAlone)
{
    MakePack(Utf16("achievement 1 { name \"A\" } achievement 2 { name \"B\" }", false));
    // The count says 2, but after one whole entry a single byte is left, 25 bytes in all.
    const std::vector<uint8_t> cut = { 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0xDA, 0x07, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 2 };
    for (const RefusingFileCalls::NoCopy& c : RefusingFileCalls::NoCopies(datPath)) {
        SCOPED_TRACE(c.what);
        // The round before ended with a good file of 40 bytes, so the damaged one is written
        // again.
        WriteAll(datPath, cut);
        struct stat st;
        {
            // The refusals last until the end of this block; after it the real calls are back,
            // which stands for the disk having room again.
            RefusingFileCalls calls(c.refusals);
            ::testing::internal::CaptureStderr();
            ASSERT_EQ(Start(), 1);
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(said, datPath + " could not be read whole: the 1 unlocks before the damage are kept; " + c.why +
                                ", so the file is left as it is and nothing is saved over it\n");
            EXPECT_EQ(Set()->FindAchievement(1)->unlocked, 1);
            Set()->FindAchievement(2)->SetUnlocked(1);
            // The save tries the copy again, fails and returns 10. The unlock stays in memory for
            // the save after the block.
            EXPECT_EQ(station.SaveUnlocks(), 10);
            EXPECT_EQ(ReadAll(datPath), cut);
            // lstat rather than stat, so that even a dangling link at the name would be noticed. A
            // failed copy must leave neither the name nor its ".tmp" behind.
            EXPECT_NE(lstat(TestCopyName(datPath, 1).c_str(), &st), 0);
            EXPECT_NE(lstat((TestCopyName(datPath, 1) + ".tmp").c_str(), &st), 0);
        }
        ::testing::internal::CaptureStderr();
        // No Start comes between, so the same station has to remember that the copy is still owed
        // and make it before it writes over the file.
        EXPECT_EQ(station.SaveUnlocks(), 1) << "saved once the copy can be made";
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  datPath + ": the file as it was is kept in " + TestCopyName(datPath, 1) + " now, and the saves go on\n");
        EXPECT_EQ(ReadAll(TestCopyName(datPath, 1)), cut);
        EXPECT_EQ(ReadAll(datPath).size(), 8u + 2 * 16) << "both unlocks";
        EXPECT_NE(lstat((TestCopyName(datPath, 1) + ".tmp").c_str(), &st), 0);
        remove(TestCopyName(datPath, 1).c_str());
    }
}

// With every name for a copy taken, the unlocks are saved all the same,
// without a new copy: no copy is written over, and the line names what was
// not kept.
TEST_F(AchievementStationTest, UnlocksAreSavedWhenEveryNameForACopyIsTaken)
{
    MakePack(Utf16("achievement 1 { name \"A\" } achievement 2 { name \"B\" }", false));
    const std::vector<uint8_t> cut = { 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0xDA, 0x07, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 2 };
    WriteAll(datPath, cut);
    const int names = CVorlFileWriter::KEPT_COPIES;
    // Folders take the names, since a taken name counts whatever is there.
    for (int n = 1; n <= names; n++) ASSERT_EQ(mkdir(TestCopyName(datPath, n).c_str(), 0700), 0);
    const std::string beside = TestCopiesBeside(datPath, names + 1);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(Start(), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, datPath + " could not be read whole: the 1 unlocks before the damage are kept; the " +
                        std::to_string(names) + " names for its copies, " + datPath + ".damaged to " + datPath +
                        ".damaged." + std::to_string(names) +
                        ", are all taken, so the file as it was is not kept, and the next save writes over it\n");
    EXPECT_EQ(Set()->FindAchievement(1)->unlocked, 1);
    Set()->FindAchievement(2)->SetUnlocked(1);
    // Here the save succeeds, unlike the one that waits for a copy while a name is free: with all
    // names taken a later try would fare no better, and waiting would just lose the unlocks.
    EXPECT_EQ(station.SaveUnlocks(), 1);
    EXPECT_EQ(ReadAll(datPath).size(), 8u + 2 * 16);
    // The same before and after: none of the folders was replaced.
    EXPECT_EQ(TestCopiesBeside(datPath, names + 1), beside);
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(Set()->FindAchievement(2)->unlocked, 1);
    TestRemoveCopies(datPath, names);
}

// The file system may refuse hard links (FAT, exFAT, some network and FUSE
// file systems: EPERM) and renames that replace nothing (NFS, FUSE without
// them: EINVAL). A damaged "ach.dat", and one far larger than the program
// writes, are kept all the same, as they were, and the unlocks are saved at
// every start; a large file moved to its copy's name is written anew at
// once with the unlocks read.
TEST_F(AchievementStationTest, CopiesOfUnlockFilesAreKeptWhereLinksAreRefused)
{
    MakePack(Utf16("achievement 1 { name \"A\" } achievement 2 { name \"B\" } achievement 3 { name \"C\" }",
                   false));
    const uint64_t large = 16u << 20;
    struct File {
        const char* what;
        std::vector<uint8_t> bytes;
        // With 0 the file keeps the length of its bytes.
        uint64_t size;   // truncated to it, when larger than the bytes
    };
    const File files[] = {
        { "a damaged file", { 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0xDA, 0x07, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 2 }, 0 },
        { "a file far larger than the program writes",
          { 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xDA, 0x07, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0 }, large },
    };
    const std::string copy = TestCopyName(datPath, 1);
    for (const File& f : files) {
        for (const RefusingFileCalls::FileSystem& fs : RefusingFileCalls::WithoutLinks()) {
            SCOPED_TRACE(std::string(f.what) + ", " + fs.what);
            TestRemoveCopies(datPath, CVorlFileWriter::KEPT_COPIES);
            WriteAll(datPath, f.bytes);
            if (f.size) {
                ASSERT_EQ(truncate(datPath.c_str(), (off_t)f.size), 0);
            }
            // Made inside the loop so that it is gone before the next one is made, as there may be
            // one at a time. It covers all three starts and their saves.
            RefusingFileCalls calls(fs.refusals);
            // The first start meets the damaged file, the second and third the files saved in
            // between. With one more unlock each time, a save that failed quietly would show at
            // the next start.
            for (int start = 1; start <= 3; start++) {
                SCOPED_TRACE(start);
                ::testing::internal::CaptureStderr();
                ASSERT_EQ(Start(), 1);
                const std::string said = ::testing::internal::GetCapturedStderr();
                if (start == 1) {
                    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
                    EXPECT_NE(said.find("the file as it was is in " + copy + "\n"), std::string::npos) << said;
                } else {
                    // The file is whole by now, so nothing is said and no further copy is made.
                    EXPECT_EQ(said, "");
                }
                // Ids 1 and on: those read, and one more at each start.
                for (int id = 1; id <= 3; id++) EXPECT_EQ(Set()->FindAchievement(id)->unlocked, id <= start) << id;
                struct stat st;
                ASSERT_EQ(stat(datPath.c_str(), &st), 0) << "no file before the save";
                if (f.size) {
                    // At the first start this is 24 bytes before any save: the large file was
                    // moved away, and a small one with its single unlock took its place. After the
                    // saves it is 40 and then 56.
                    EXPECT_EQ((uint64_t)st.st_size, 8u + 16 * (uint64_t)start);
                }
                if (start < 3) {
                    Set()->FindAchievement(start + 1)->SetUnlocked(1);
                    ASSERT_EQ(station.SaveUnlocks(), 1);
                }
                ASSERT_EQ(stat(copy.c_str(), &st), 0);
                const std::vector<uint8_t> held = ReadAll(copy);
                if (f.size) {
                    EXPECT_EQ((uint64_t)st.st_size, f.size);
                    // Of the large copy just the leading 24 bytes are compared; the zeros behind
                    // them are covered by the size.
                    EXPECT_TRUE(std::equal(f.bytes.begin(), f.bytes.end(), held.begin()));
                } else {
                    EXPECT_EQ(held, f.bytes);
                }
                // Still one copy after each start, and no temporary file left from the copy or the
                // save.
                EXPECT_NE(lstat(TestCopyName(datPath, 2).c_str(), &st), 0);
                EXPECT_NE(lstat((copy + ".tmp").c_str(), &st), 0);
                EXPECT_NE(lstat((datPath + ".tmp").c_str(), &st), 0);
            }
        }
    }
    TestRemoveCopies(datPath, CVorlFileWriter::KEPT_COPIES);
}

// A damaged "ach.dat" goes beside the copies already there (of an earlier
// damaged file, or a name taken by a folder or a link), never over one, and
// the line names its copy; one kept already is not kept again.
TEST_F(AchievementStationTest, CopiesOfDamagedUnlockFilesAreNeverWrittenOver)
{
    MakePack(Utf16("achievement 1 { name \"A\" } achievement 2 { name \"B\" }", false));
    const std::vector<uint8_t> cut = { 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0xDA, 0x07, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 2 };
    const std::vector<uint8_t> earlier = { 1, 0, 0, 0, 9, 0 };
    struct Case {
        const char* what;
        // The first goes to name 1, the second to name 2, as the copies are numbered from 1.
        std::vector<std::vector<uint8_t>> copies;   // the files beside it; empty: a folder
        int copy;                                    // the name the file goes to
    };
    // In the second case a folder has name 1 and an earlier file name 2, so the new copy must go
    // to 3. In the third the same bytes are already at name 2, so the line has to name that one
    // and name 3 has to stay free.
    const Case cases[] = {
        { "beside the copy of an earlier damaged file", { earlier }, 2 },
        { "beside a folder and an earlier copy", { {}, earlier }, 3 },
        { "kept already, after an earlier copy", { earlier, cut }, 2 },
    };
    const int names = CVorlFileWriter::KEPT_COPIES;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestRemoveCopies(datPath, names);
        for (size_t n = 0; n < c.copies.size(); n++) {
            const std::string name = TestCopyName(datPath, (int)n + 1);
            if (c.copies[n].empty()) ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
            else WriteAll(name, c.copies[n]);
        }
        WriteAll(datPath, cut);
        // Taken before the start, so that the comparison after it shows any change to what was
        // there.
        const std::string before = TestCopiesBeside(datPath, (int)c.copies.size());
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(Start(), 1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string copy = TestCopyName(datPath, c.copy);
        EXPECT_NE(said.find("the file as it was is in " + copy + "\n"), std::string::npos) << said;
        EXPECT_EQ(ReadAll(copy), cut);
        EXPECT_EQ(TestCopiesBeside(datPath, (int)c.copies.size()), before);
        struct stat st;
        // The name after the expected one is free: exactly one place holds the damaged file.
        EXPECT_NE(lstat(TestCopyName(datPath, c.copy + 1).c_str(), &st), 0);
        Set()->FindAchievement(2)->SetUnlocked(1);
        ASSERT_EQ(station.SaveUnlocks(), 1);
        EXPECT_EQ(ReadAll(datPath).size(), 8u + 2 * 16);
    }
    TestRemoveCopies(datPath, names);
}

TEST_F(AchievementStationTest, FailedSaveKeepsTheOldFile)
{
    MakePack(Utf16("achievement 1 { name \"A\" }", false));
    ASSERT_EQ(Start(), 1);
    Set()->FindAchievement(1)->SetUnlocked(1);
    ASSERT_EQ(station.SaveUnlocks(), 1);
    const std::vector<uint8_t> before = ReadAll(datPath);
    // The folder does not exist, so the file cannot be made and the save returns 10; the one at
    // the old path keeps its bytes.
    station.SetUnlockPath(CTarrowString((TestDirs::Path("no-such-folder") + "/ach.dat").c_str()));
    EXPECT_EQ(station.SaveUnlocks(), 10);
    EXPECT_EQ(ReadAll(datPath), before);
    // No achievements were loaded for game 61, and the save gives 8 for that instead of the 10 of
    // a file it cannot write.
    station.gameId = 61;
    EXPECT_EQ(station.SaveUnlocks(), 8);
}

}  // namespace

// The settings store and its file "stats.dat": the byte layout, every value
// type, damaged files, and saves that a crash or a full disk cannot spoil.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "client/VorlFileWriter.h"
#include "client/VorlSettings.h"
#include "RefusingFileCalls.h"
#include "support/TestDirs.h"
#include "support/TestKeptCopies.h"
#include "support/TestSaveImage.h"

// Simulated crash: while set, the next rename ends the process before it happens.
static volatile int g_crashAtRename = 0;

extern "C" int rename(const char* from, const char* to)
{
    typedef int (*RenameFn)(const char*, const char*);
    static RenameFn real = (RenameFn)dlsym(RTLD_NEXT, "rename");
    if (g_crashAtRename) _exit(42);
    return real(from, to);
}

namespace {

typedef std::vector<uint8_t> Bytes;

CTarrowString S(const char* text) { return CTarrowString(text); }

Bytes ReadAll(const std::string& path)
{
    Bytes out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back((uint8_t)c);
    fclose(f);
    return out;
}

void WriteAll(const std::string& path, const Bytes& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    fclose(f);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = TestDirs::Path(std::string(info->name()) + ".dat");
        store.SetPath(CTarrowString(path.c_str()));
    }
    void TearDown() override { store.DeleteEntries(); }

    // A store holding one entry of every type, a duplicate name and an empty string.
    void Fill(CVorlSettings& s)
    {
        s.AddEntry(S("__Vorl_Sounds_Volume"))->SetInt(-2000);
        s.AddEntry(S("__Vorl_Vibrations"))->SetBool(7);
        s.AddEntry(S("__Vorl_Username"))->SetString(S("player"));
        s.AddEntry(S("__Vorl_Password"))->SetString(CTarrowString());
        s.AddEntry(S("NightOwlTime"))->SetFloat(1.5f);
        s.AddEntry(S("Wins"))->SetInt(3);
        s.AddEntry(S("Wins"))->SetInt(9);
        CTarrowString wide;
        TarrowChar* u = wide.AllocBuffer(4);
        u[0] = 0x4E2D;
        u[1] = 0x00E9;
        u[2] = 0xFFFF;
        s.AddEntry(wide)->SetString(wide);
    }
    // Every entry of b equals the entry of a at the same place.
    static void ExpectSame(const CVorlSettings& a, const CVorlSettings& b)
    {
        ASSERT_EQ(a.GetEntryCount(), b.GetEntryCount());
        for (int i = 0; i < a.GetEntryCount(); i++) {
            const CVorlSettingsEntry* x = a.GetEntry(i);
            const CVorlSettingsEntry* y = b.GetEntry(i);
            EXPECT_TRUE(x->name == y->name) << i;
            EXPECT_EQ(x->type, y->type) << i;
            EXPECT_EQ(x->intValue, y->intValue) << i;
            EXPECT_EQ(x->boolValue, y->boolValue) << i;
            EXPECT_TRUE(x->stringValue == y->stringValue) << i;
            EXPECT_EQ(x->floatValue, y->floatValue) << i;
        }
    }

    // A start of the program on the file: Load (its result `loaded`), the
    // start-up's additions and its launch counted, Save (1). What it said on
    // standard error.
    std::string Start(int loaded)
    {
        CVorlSettings run;
        run.SetPath(store.GetPath());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run.Load(), loaded);
        run.AddPlatformDefaults();
        run.CountLaunch();
        EXPECT_EQ(run.Save(), 1);
        run.DeleteEntries();
        return ::testing::internal::GetCapturedStderr();
    }
    // The launch count the file holds (before its damage, if any); -1 without one.
    int LaunchesSaved() const
    {
        const Bytes bytes = ReadAll(path);
        CVorlSettings saved;
        saved.Read(bytes.data(), (int)bytes.size());
        const int n = saved.GetInt(S("__Vorl_TimesLaunched"), -1);
        saved.DeleteEntries();
        return n;
    }

    std::string path;
    CVorlSettings store;
};

TEST_F(Settings, SavesTheFileLayoutByteForByte)
{
    store.AddEntry(S("__Vorl_Sounds_Volume"))->SetInt(-2000);
    store.AddEntry(S("NightOwlTime"))->SetFloat(1.5f);
    store.AddEntry(S("s"))->SetString(CTarrowString());
    store.AddEntry(S("b"))->SetBool(1);
    store.AddEntry(CTarrowString())->SetInt(5);   // never written
    ASSERT_EQ(store.Save(), 1);

    TestSaveImage expected;
    expected.U32(1).U32(4);
    expected.Text("__Vorl_Sounds_Volume").U16(0).U32((uint32_t)-2000);
    expected.Text("NightOwlTime").U16(3).U32(0x3FC00000);
    expected.Text("s").U16(2).U32(0);
    expected.Text("b").U16(1).U32(1);
    EXPECT_EQ(ReadAll(path), expected.bytes);
    EXPECT_FALSE(Exists(path + ".tmp"));

    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Settings, EveryTypeRoundTrips)
{
    Fill(store);
    ASSERT_EQ(store.Save(), 1);
    CVorlSettings loaded;
    loaded.SetPath(store.GetPath());
    ASSERT_EQ(loaded.Load(), 1);
    ExpectSame(store, loaded);
    // duplicates both survive; lookups take the first
    EXPECT_EQ(loaded.FindEntry(S("Wins"))->GetInt(), 3);
    EXPECT_EQ(loaded.GetInt(S("Wins"), 0), 3);
    EXPECT_EQ(loaded.GetBool(S("__Vorl_Vibrations"), 0), 7);
    EXPECT_EQ(loaded.GetFloat(S("NightOwlTime"), 0.0f), 1.5f);
    EXPECT_TRUE(loaded.GetString(S("__Vorl_Password"), S("x")).IsEmpty());
    // lookups are exact and case-sensitive
    EXPECT_EQ(loaded.FindEntry(S("wins")), nullptr);
    EXPECT_EQ(loaded.GetInt(S("Win"), -1), -1);
    loaded.DeleteEntries();
}

TEST_F(Settings, SettersClearTheOtherValues)
{
    CVorlSettingsEntry e;
    e.SetString(S("text"));
    e.SetInt(4);
    EXPECT_EQ(e.type, VORL_SETTING_INT);
    EXPECT_TRUE(e.stringValue.IsEmpty());
    e.SetFloat(2.0f);
    EXPECT_EQ(e.intValue, 0);
    e.SetString(S("again"));
    EXPECT_EQ(e.floatValue, 0.0f);
    e.SetString(e.stringValue);   // its own value
    EXPECT_TRUE(e.GetString() == S("again"));
}

// "name=value" of every entry, in order (ints, bools and strings).
std::vector<std::string> Listing(const CVorlSettings& s)
{
    std::vector<std::string> out;
    for (int i = 0; i < s.GetEntryCount(); i++) {
        const CVorlSettingsEntry* e = s.GetEntry(i);
        std::string line;
        for (int k = 0; k < e->name.GetLength(); k++) line += (char)e->name[k];
        line += "=" + std::to_string(e->type) + ":";
        if (e->type == VORL_SETTING_STRING)
            for (int k = 0; k < e->stringValue.GetLength(); k++) line += (char)e->stringValue[k];
        else
            line += std::to_string(e->type == VORL_SETTING_BOOL ? e->boolValue : e->intValue);
        out.push_back(line);
    }
    return out;
}

TEST_F(Settings, OtherVersionsKeepTheEntries)
{
    const std::vector<Bytes> files = {
        TestSaveImage().U32(2).U32(1).Text("Wins").U16(0).U32(12).bytes,
        TestSaveImage().U32(0).U32(0).bytes,
        Bytes{ 'n', 'o', 't', ' ', 's', 't', 'a', 't', 's' },
    };
    for (const Bytes& bytes : files) {
        SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
        store.DeleteEntries();
        store.AddEntry(S("Wins"))->SetInt(41);
        WriteAll(path, bytes);
        EXPECT_EQ(store.Load(), 11);
        EXPECT_EQ(store.Read(bytes.data(), (int)bytes.size()), 11);
        EXPECT_EQ(Listing(store), std::vector<std::string>({ "Wins=0:41" }));
        EXPECT_FALSE(Exists(path + ".damaged"));
        EXPECT_EQ(store.Save(), 1);   // and the next save writes version 1
    }
}

// An entry of another type is added with no value, and no value bytes are
// read for it: the entry after it starts right after its type.
TEST_F(Settings, AnEntryOfAnotherTypeGetsNoValue)
{
    TestSaveImage file;
    file.U32(1).U32(4).Text("A").U16(0).U32(1).Text("B").U16(9).Text("C").U16(2).Text("xy").Text("D").U16(0xFFFF);
    WriteAll(path, file.bytes);
    store.AddEntry(S("old"))->SetInt(5);
    ASSERT_EQ(store.Load(), 1);
    EXPECT_EQ(Listing(store), std::vector<std::string>({ "A=0:1", "B=0:0", "C=2:xy", "D=0:0" }));
    EXPECT_FALSE(Exists(path + ".damaged"));
    // saved, they are ints of value 0
    ASSERT_EQ(store.Save(), 1);
    TestSaveImage saved;
    saved.U32(1).U32(4).Text("A").U16(0).U32(1).Text("B").U16(0).U32(0).Text("C").U16(2).Text("xy");
    saved.Text("D").U16(0).U32(0);
    EXPECT_EQ(ReadAll(path), saved.bytes);
}

// A damaged file keeps the entries that read whole before the damage, and
// Load keeps the file as "<path>.damaged" before anything is saved over it.
TEST_F(Settings, DamagedFilesKeepTheEntriesBeforeTheDamage)
{
    TestSaveImage good;
    good.U32(1).U32(3).Text("Wins").U16(0).U32(42).Text("__Vorl_Username").U16(2).Text("abc");
    good.Text("__Vorl_TimesLaunched").U16(0).U32(5);
    const size_t afterWins = 8 + 4 + 8 + 2 + 4;
    const size_t afterName = afterWins + 4 + 30 + 2 + 4 + 6;
    struct Case {
        std::string what;
        Bytes bytes;
        std::vector<std::string> kept;
    };
    std::vector<Case> cases;
    const std::vector<std::string> all = { "Wins=0:42", "__Vorl_Username=2:abc", "__Vorl_TimesLaunched=0:5" };
    for (size_t n = 0; n < good.bytes.size(); n++) {
        std::vector<std::string> kept;
        if (n >= afterWins) kept.push_back(all[0]);
        if (n >= afterName) kept.push_back(all[1]);
        cases.push_back({ "cut to " + std::to_string(n), Bytes(good.bytes.begin(), good.bytes.begin() + (long)n), kept });
    }
    cases.push_back({ "name longer than the file",
                      TestSaveImage().U32(1).U32(2).Text("A").U16(0).U32(1).U32(0x7FFFFFFF).U16('A').bytes, { "A=0:1" } });
    cases.push_back({ "string longer than the file",
                      TestSaveImage().U32(1).U32(2).Text("A").U16(1).U32(1).Text("S").U16(2).U32(0xFFFFFFFF).U16('x').bytes,
                      { "A=1:1" } });
    cases.push_back({ "count beyond the entries",
                      TestSaveImage().U32(1).U32(0xFFFFFFFF).Text("A").U16(0).U32(1).bytes, { "A=0:1" } });
    // A count that disagrees with the entries: every whole entry is kept, past the count too.
    cases.push_back({ "count 3 with 6 whole entries",
                      TestSaveImage().U32(1).U32(3).Text("__Vorl_FirstRun").U16(1).U32(1).Text("A").U16(0).U32(1)
                          .Text("B").U16(2).Text("b").Text("Wins").U16(0).U32(42).Text("C").U16(3).U32(0)
                          .Text("__Vorl_TimesLaunched").U16(0).U32(5).bytes,
                      { "__Vorl_FirstRun=1:1", "A=0:1", "B=2:b", "Wins=0:42", "C=3:0", "__Vorl_TimesLaunched=0:5" } });
    cases.push_back(
        { "count 0 with an entry", TestSaveImage().U32(1).U32(0).Text("A").U16(0).U32(1).bytes, { "A=0:1" } });
    cases.push_back({ "bytes past the count's entries",
                      TestSaveImage().U32(1).U32(1).Text("A").U16(0).U32(1).U16(7).bytes, { "A=0:1" } });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.DeleteEntries();
        store.AddEntry(S("Wins"))->SetInt(41);
        WriteAll(path, c.bytes);
        unlink((path + ".damaged").c_str());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(store.Load(), 4);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(Listing(store), c.kept);
        EXPECT_EQ(ReadAll(path + ".damaged"), c.bytes);
        EXPECT_TRUE(Exists(path + ".damaged"));
        // one line naming the file and its copy
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(path + ".damaged"), std::string::npos) << said;
        EXPECT_EQ(said.find(path + " could not be read whole"), 0u) << said;
        // an exact-size heap copy: the reader must not look past it
        store.AddEntry(S("extra"));
        uint8_t* exact = new uint8_t[c.bytes.size() + (c.bytes.empty() ? 1 : 0)];
        if (!c.bytes.empty()) memcpy(exact, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(store.Read(exact, (int)c.bytes.size()), 4);
        delete[] exact;
        EXPECT_EQ(Listing(store), c.kept);
        // the save keeps what was read, and the copy stays as it was
        ASSERT_EQ(store.Save(), 1);
        CVorlSettings back;
        back.SetPath(store.GetPath());
        EXPECT_EQ(back.Load(), 1);
        EXPECT_EQ(Listing(back), c.kept);
        back.DeleteEntries();
        EXPECT_EQ(ReadAll(path + ".damaged"), c.bytes);
    }

    // a newer damaged file is kept beside the older copy, which stays
    const Bytes older = ReadAll(path + ".damaged");
    const Bytes newer(good.bytes.begin(), good.bytes.begin() + (long)afterName + 3);
    WriteAll(path, newer);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(store.Load(), 4);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadAll(path + ".damaged"), older);
    EXPECT_EQ(ReadAll(path + ".damaged.2"), newer);
}

// A start of the program in a child process, after `prepare`: Load, an entry
// added, Save. Its wait status: it exits with Load's result times 16 plus
// Save's. With said, what it wrote on standard error.
int StartInAChild(const std::string& path, const std::function<void()>& prepare, std::string* said = nullptr)
{
    int pipeFds[2] = { -1, -1 };
    if (said && pipe(pipeFds) != 0) return -1;
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (said) {
            dup2(pipeFds[1], 2);
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        prepare();
        CVorlSettings s;
        s.SetPath(CTarrowString(path.c_str()));
        const int loaded = s.Load();
        s.AddEntry(S("More"))->SetInt(1);
        const int saved = s.Save();
        s.DeleteEntries();
        _exit(loaded * 16 + saved);
    }
    if (said) {
        close(pipeFds[1]);
        said->clear();
        char chunk[4096];
        for (ssize_t got; child > 0 && (got = read(pipeFds[0], chunk, sizeof chunk)) != 0;)
            if (got > 0) said->append(chunk, (size_t)got);
            else if (errno != EINTR) break;
        close(pipeFds[0]);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return status;
}

// Every name for a copy taken, by folders and by copies of other files.
void TakeEveryCopyName(const std::string& path)
{
    for (int n = 1; n <= CVorlFileWriter::KEPT_COPIES; n++) {
        if (n % 2) {
            ASSERT_EQ(mkdir(TestCopyName(path, n).c_str(), 0700), 0);
        } else {
            WriteAll(TestCopyName(path, n), Bytes{ 1, 0, 0, 0, (uint8_t)n });
        }
    }
}

// When no copy can be made while a name for one is free (the disk is too
// full for it, the last way to one, a file made anew, cannot be written, or
// the file cannot be read for it), the damaged file is never written over,
// nothing of a copy is left, and the line says why, naming what could not be
// written or read.
TEST_F(Settings, ADamagedFileThatCannotBeCopiedIsLeftAlone)
{
    const Bytes cut = TestSaveImage().U32(1).U32(2).Text("Wins").U16(0).U32(42).Text("Lo").bytes;
    struct Case {
        const char* what;
        rlim_t fileSizeLimit;   // a full disk's stand-in: writes past it fail; 0 none
        RefusingFileCalls::Refusals refusals;
        std::string why;
    };
    std::vector<Case> cases = {
        { "a disk too full for the copy", 8, {}, path + ".damaged could not be written (" + strerror(EFBIG) + ")" },
    };
    for (const RefusingFileCalls::NoCopy& no : RefusingFileCalls::NoCopies(path))
        cases.push_back({ no.what, 0, no.refusals, no.why });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, cut);
        std::string said;
        const int status = StartInAChild(path, [&c] {
            if (c.fileSizeLimit) {
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit = { c.fileSizeLimit, c.fileSizeLimit };
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            new RefusingFileCalls(c.refusals);   // for the child's life
        }, &said);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4 * 16 + 10) << status;
        EXPECT_EQ(said, path + " could not be read whole: the 1 entries before the damage are kept; " + c.why +
                            ", so the file is left as it is and nothing is saved over it\n");
        EXPECT_EQ(ReadAll(path), cut);
        for (int n = 1; n <= CVorlFileWriter::KEPT_COPIES; n++) {
            EXPECT_FALSE(Exists(TestCopyName(path, n))) << n;
            EXPECT_FALSE(Exists(TestCopyName(path, n) + ".tmp")) << n;
        }
        EXPECT_FALSE(Exists(path + ".tmp"));
    }
}

// A damaged file, and one a save must cut to fit, whose copy cannot be made
// while a name is free are left alone only while that lasts: a later save of
// the same run that can make the copy (the disk has room again) makes it and
// saves, and standard error names the copy.
TEST_F(Settings, AFileLeftAloneForWantOfItsCopyIsSavedOnceTheCopyCanBeMade)
{
    const Bytes damaged = TestSaveImage().U32(1).U32(2).Text("Wins").U16(0).U32(42).Text("Lo").bytes;
    // Within the limit until the start's own entries come: a save must cut it.
    const Bytes large = TestSaveImage().U32(1).U32(2).Text("Wins").U16(0).U32(42).Text("Big").U16(2)
                            .Text(std::string((size_t)(CVorlFileWriter::READ_LIMIT - 48) / 2, 'x')).bytes;
    struct Case {
        const char* what;
        Bytes file;
        int loaded;   // Load's result
    } cases[] = { { "a damaged file", damaged, 4 }, { "a file a save must cut to fit", large, 1 } };
    for (const Case& k : cases) {
        for (const RefusingFileCalls::NoCopy& no : RefusingFileCalls::NoCopies(path)) {
            SCOPED_TRACE(std::string(k.what) + ", " + no.what);
            WriteAll(path, k.file);
            CVorlSettings run;
            run.SetPath(store.GetPath());
            {
                RefusingFileCalls calls(no.refusals);
                ::testing::internal::CaptureStderr();
                EXPECT_EQ(run.Load(), k.loaded);
                run.AddPlatformDefaults();
                run.CountLaunch();
                EXPECT_EQ(run.Save(), 10);
                EXPECT_EQ(run.Save(), 10) << "tried again, still refused";
                const std::string said = ::testing::internal::GetCapturedStderr();
                EXPECT_NE(said.find(no.why), std::string::npos) << said;
                EXPECT_EQ(ReadAll(path), k.file);
            }
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(run.Save(), 1) << "saved once the copy can be made";
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find(path + ": the file as it was is kept in " + TestCopyName(path, 1) +
                                " now, and the saves go on\n"),
                      std::string::npos)
                << said;
            EXPECT_EQ(ReadAll(TestCopyName(path, 1)), k.file);
            EXPECT_EQ(LaunchesSaved(), 1);
            EXPECT_FALSE(Exists(TestCopyName(path, 2)));
            EXPECT_FALSE(Exists(path + ".tmp"));
            run.DeleteEntries();
            remove(TestCopyName(path, 1).c_str());
        }
    }
}

// The file system may refuse hard links (FAT, exFAT, some network and FUSE
// file systems: EPERM) and renames that replace nothing (NFS, FUSE without
// them: EINVAL). A damaged file, one a save must cut to fit and one far
// larger than the program writes are kept all the same, as they were, at
// the first start, and every start saves: the launch count goes from 5 to
// 6 and 7, with nothing more kept and no temporary left.
TEST_F(Settings, KeptCopiesAreMadeWhereLinksAreRefused)
{
    const int limit = CVorlFileWriter::READ_LIMIT;
    const uint64_t large = 16u << 20;
    struct File {
        const char* what;
        Bytes bytes;
        uint64_t size;   // truncated to it, when larger than the bytes
        int loaded;
    };
    const File files[] = {
        { "a damaged file",
          TestSaveImage().U32(1).U32(3).Text("Wins").U16(0).U32(42).Text("__Vorl_TimesLaunched").U16(0).U32(5)
              .Text("Lo").bytes,
          0, 4 },
        { "a file the save must cut to fit",
          TestSaveImage().U32(1).U32(2).Text("__Vorl_TimesLaunched").U16(0).U32(5).Text("Big").U16(2)
              .Text(std::string((size_t)(limit - 74) / 2, 'x')).bytes,
          0, 1 },
        { "a file far larger than the program writes",
          TestSaveImage().U32(1).U32(0xFFFFFFFFu).Text("__Vorl_TimesLaunched").U16(0).U32(5).bytes, large, 4 },
    };
    for (const File& f : files) {
        for (const RefusingFileCalls::FileSystem& fs : RefusingFileCalls::WithoutLinks()) {
            SCOPED_TRACE(std::string(f.what) + ", " + fs.what);
            TestRemoveCopies(path, CVorlFileWriter::KEPT_COPIES);
            WriteAll(path, f.bytes);
            if (f.size) {
                ASSERT_EQ(truncate(path.c_str(), (off_t)f.size), 0);
            }
            RefusingFileCalls calls(fs.refusals);
            // What the copy must hold: the file's bytes, or its size and first bytes.
            auto held = [&] {
                struct stat st;
                if (stat(TestCopyName(path, 1).c_str(), &st) != 0) return false;
                const Bytes copy = ReadAll(TestCopyName(path, 1));
                if (!f.size) return copy == f.bytes;
                return (uint64_t)st.st_size == f.size && std::equal(f.bytes.begin(), f.bytes.end(), copy.begin());
            };
            for (int start = 1; start <= 2; start++) {
                SCOPED_TRACE(start);
                const std::string said = Start(start == 1 ? f.loaded : 1);
                if (start == 1) {
                    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
                    EXPECT_NE(said.find("the file as it was is in " + TestCopyName(path, 1) + "\n"), std::string::npos)
                        << said;
                } else {
                    EXPECT_EQ(said, "");
                }
                EXPECT_EQ(LaunchesSaved(), 5 + start);
                EXPECT_TRUE(held());
                EXPECT_FALSE(Exists(TestCopyName(path, 2)));
                EXPECT_FALSE(Exists(TestCopyName(path, 1) + ".tmp"));
                EXPECT_FALSE(Exists(path + ".tmp"));
            }
        }
    }
    TestRemoveCopies(path, CVorlFileWriter::KEPT_COPIES);
}

// With every name for a copy taken, the player's progress is saved all the
// same, at every start, without a new copy: no copy is written over, and the
// line names what was not kept.
TEST_F(Settings, WhenEveryNameForACopyIsTakenTheSavesGoOn)
{
    const int limit = CVorlFileWriter::READ_LIMIT;
    const int names = CVorlFileWriter::KEPT_COPIES;
    const std::string taken = "the " + std::to_string(names) + " names for its copies, " + path + ".damaged to " +
                              path + ".damaged." + std::to_string(names) + ", are all taken";
    struct Case {
        const char* what;
        Bytes file;
        int loaded;
        std::string said;
    };
    const Case cases[] = {
        { "a damaged file",
          TestSaveImage().U32(1).U32(3).Text("Wins").U16(0).U32(42).Text("__Vorl_TimesLaunched").U16(0).U32(5)
              .Text("Lo").bytes,
          4,
          path + " could not be read whole: the 2 entries before the damage are kept; " + taken +
              ", so the file as it was is not kept, and the next save writes over it\n" },
        { "a file the save must cut to fit",
          TestSaveImage().U32(1).U32(2).Text("__Vorl_TimesLaunched").U16(0).U32(5).Text("Big").U16(2)
              .Text(std::string((size_t)(limit - 74) / 2, 'x')).bytes,
          1,
          path + ": 1 entries (0 of them the program's own) are left out to stay within the " +
              std::to_string(limit) + " bytes read back; " + taken + ", so the file as it was is not kept\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestRemoveCopies(path, names);
        WriteAll(path, c.file);
        TakeEveryCopyName(path);
        const std::string beside = TestCopiesBeside(path, names + 1);
        EXPECT_EQ(Start(c.loaded), c.said);
        EXPECT_EQ(LaunchesSaved(), 6);
        EXPECT_EQ(Start(1), "");
        EXPECT_EQ(LaunchesSaved(), 7);
        EXPECT_EQ(TestCopiesBeside(path, names + 1), beside);
    }
    TestRemoveCopies(path, names);
}

// A copy kept beside the file is never written over: a damaged file, or one
// a save cuts to fit, goes beside the copies already there (of an earlier
// damaged file, of a cut in an earlier run, a link to a large file), under
// the first name that nothing takes (a folder, a FIFO or a link there stays
// as it was, its target too), and the line on standard error names that
// copy. A file kept already (a start that ended before its first save) is
// not kept again.
TEST_F(Settings, KeptCopiesAreNeverWrittenOver)
{
    const int limit = CVorlFileWriter::READ_LIMIT;
    const Bytes damaged = TestSaveImage().U32(1).U32(2).Text("Wins").U16(0).U32(42).Text("Lo").bytes;
    const Bytes earlier = TestSaveImage().U32(1).U32(5).Text("Old").bytes;
    // Whole and exactly the read limit: the start-up's additions make the save cut it.
    auto full = [limit](char fill) {
        return TestSaveImage().U32(1).U32(1).Text("Big").U16(2).Text(std::string((size_t)(limit - 24) / 2, fill)).bytes;
    };
    const std::string other = path + ".other";
    struct Case {
        const char* what;
        std::function<void()> before;   // what is beside the file
        Bytes file;
        int loaded;   // 4: damaged; 1: whole, and the save cuts it
        int copy;     // the name the file goes to
    };
    const Case cases[] = {
        { "a damaged file beside the copy of an earlier one", [&] { WriteAll(TestCopyName(path, 1), earlier); },
          damaged, 4, 2 },
        { "a cut beside the copy of an earlier damaged file", [&] { WriteAll(TestCopyName(path, 1), earlier); },
          full('x'), 1, 2 },
        { "a cut beside the copy of a cut in an earlier run",
          [&] {
              WriteAll(path, full('y'));
              Start(1);
          },
          full('x'), 1, 2 },
        { "a damaged file beside a copy that is a link to a large file",
          [&] {
              WriteAll(other, earlier);
              ASSERT_EQ(truncate(other.c_str(), 16 << 20), 0);
              ASSERT_EQ(link(other.c_str(), TestCopyName(path, 1).c_str()), 0);
          },
          damaged, 4, 2 },
        { "names taken by what is no regular file",
          [&] {
              WriteAll(other, earlier);
              ASSERT_EQ(mkdir(TestCopyName(path, 1).c_str(), 0700), 0);
              ASSERT_EQ(mkfifo(TestCopyName(path, 2).c_str(), 0600), 0);
              ASSERT_EQ(symlink(other.c_str(), TestCopyName(path, 3).c_str()), 0);
              ASSERT_EQ(symlink("/nonexistent/x", TestCopyName(path, 4).c_str()), 0);
          },
          damaged, 4, 5 },
        { "a cut beside names taken by what is no regular file",
          [&] {
              ASSERT_EQ(mkdir(TestCopyName(path, 1).c_str(), 0700), 0);
              ASSERT_EQ(symlink("/nonexistent/x", TestCopyName(path, 2).c_str()), 0);
          },
          full('x'), 1, 3 },
        { "a damaged file kept already, after another copy",
          [&] {
              WriteAll(TestCopyName(path, 1), earlier);
              WriteAll(TestCopyName(path, 2), damaged);
          },
          damaged, 4, 2 },
    };
    const int names = CVorlFileWriter::KEPT_COPIES;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestRemoveCopies(path, names);
        unlink(other.c_str());
        c.before();
        WriteAll(path, c.file);
        const std::string before = TestCopiesBeside(path, names);
        const Bytes otherBefore = ReadAll(other);
        const std::string said = Start(c.loaded);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        const std::string copy = TestCopyName(path, c.copy);
        EXPECT_NE(said.find("the file as it was is in " + copy + "\n"), std::string::npos) << said;
        EXPECT_EQ(ReadAll(copy), c.file);
        EXPECT_FALSE(Exists(TestCopyName(path, c.copy + 1)));
        // every other name holds what it held
        std::string after = TestCopiesBeside(path, names);
        const std::string line = copy + ": ";
        const size_t at = before.find(line), was = after.find(line);
        ASSERT_NE(at, std::string::npos);
        after.replace(was, after.find('\n', was) - was, before.substr(at, before.find('\n', at) - at));
        EXPECT_EQ(after, before);
        EXPECT_EQ(ReadAll(other), otherBefore);
        // the next start finds the saved file whole, and keeps nothing more
        EXPECT_EQ(Start(1), "");
        EXPECT_FALSE(Exists(TestCopyName(path, c.copy + 1)));
    }
    TestRemoveCopies(path, names);
    unlink(other.c_str());
}

// A FIFO in the store's place reads as no file (the open is not waited on),
// and a stale temporary that is no regular file is removed, never followed,
// before the save: a FIFO, a link to another file (which stays as it was), a
// dangling link, an empty folder. A folder that cannot be removed fails the
// save, said once on standard error however often it is tried.
TEST_F(Settings, StaleTemporariesThatAreNoFilesMakeWayForTheSave)
{
    const std::string temp = path + ".tmp", other = path + ".other";
    WriteAll(other, Bytes{ 1, 2, 3 });
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(temp.c_str(), 0600), 0);
    // a blocked open ends the child instead of the test run
    const int status = StartInAChild(path, [] { alarm(20); });
    EXPECT_TRUE(WIFEXITED(status)) << "an open blocked";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 10 * 16 + 1);

    struct Case {
        const char* what;
        int (*make)(const std::string& temp, const std::string& other);
    };
    const Case cases[] = {
        { "fifo", [](const std::string& t, const std::string&) { return mkfifo(t.c_str(), 0600); } },
        { "link to a file", [](const std::string& t, const std::string& o) { return symlink(o.c_str(), t.c_str()); } },
        { "dangling link", [](const std::string& t, const std::string&) { return symlink("/nonexistent/x", t.c_str()); } },
        { "empty folder", [](const std::string& t, const std::string&) { return mkdir(t.c_str(), 0700); } },
    };
    int wins = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.make(temp, other), 0);
        if (!store.FindEntry(S("Wins"))) store.AddEntry(S("Wins"));
        store.FindEntry(S("Wins"))->SetInt(wins);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(store.Save(), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_NE(lstat(temp.c_str(), &st), 0);
        EXPECT_EQ(ReadAll(other), (Bytes{ 1, 2, 3 }));
        CVorlSettings again;
        again.SetPath(CTarrowString(path.c_str()));
        EXPECT_EQ(again.Load(), 1);
        EXPECT_EQ(again.GetInt(S("Wins"), 0), wins++);
        again.DeleteEntries();
    }

    ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
    WriteAll(temp + "/inside", Bytes{ 9 });
    const Bytes before = ReadAll(path);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(store.Save(), 10);
    EXPECT_EQ(store.Save(), 10);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find(temp + " is in the way"), said.rfind(temp + " is in the way")) << said;
    EXPECT_NE(said.find(path + " cannot be saved: " + temp + " is in the way"), std::string::npos) << said;
    EXPECT_EQ(ReadAll(path), before);
    unlink((temp + "/inside").c_str());
    rmdir(temp.c_str());
    EXPECT_EQ(store.Save(), 1);
    unlink(other.c_str());
}

// A file far larger than the program writes is read only as far as the limit,
// in time linear in what is read, and is damaged: the entries that read whole
// there are kept and the file itself is put aside, a sparse file of 8 GiB as
// well (without copying its bytes).
TEST_F(Settings, FilesFarLargerThanTheProgramWritesAreDamaged)
{
    struct Case {
        const char* what;
        uint64_t size;
    };
    const Case cases[] = { { "16 MiB", 16u << 20 }, { "8 GiB, sparse", 8ull << 30 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A named entry, then entries of an empty name (10 bytes each) up to the size.
        const Bytes head = TestSaveImage().U32(1).U32(0xFFFFFFFFu).Text("Wins").U16(0).U32(42).bytes;
        WriteAll(path, head);
        ASSERT_EQ(truncate(path.c_str(), (off_t)c.size), 0);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(store.Load(), 4);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(path + ".damaged"), std::string::npos) << said;
        EXPECT_EQ(store.GetInt(S("Wins"), 0), 42);
        // what the first MiB holds whole: the named entry and the empty ones after it
        EXPECT_EQ(store.GetEntryCount(), 1 + (int)((CVorlFileWriter::READ_LIMIT - head.size()) / 10));
        struct stat st;
        ASSERT_EQ(stat((path + ".damaged").c_str(), &st), 0);
        EXPECT_EQ((uint64_t)st.st_size, c.size);
        Bytes start(head.size());
        FILE* f = fopen((path + ".damaged").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(fread(start.data(), 1, start.size(), f), start.size());
        fclose(f);
        EXPECT_EQ(start, head);
        // The save goes on: a small file, the copy aside untouched.
        EXPECT_EQ(store.Save(), 1);
        EXPECT_LT(ReadAll(path).size(), 100u);
        ASSERT_EQ(stat((path + ".damaged").c_str(), &st), 0);
        EXPECT_EQ((uint64_t)st.st_size, c.size);
        store.DeleteEntries();
        unlink((path + ".damaged").c_str());
    }
}

// What a save writes always reads back whole: a valid file of exactly the read
// limit (one huge entry the program does not write) gains the program's own
// entries at start-up, and the save leaves the huge one out, saying so and
// keeping the file as it was aside, rather than write a file that every later
// start would call damaged and cut.
TEST_F(Settings, SavesStayWithinWhatIsReadBack)
{
    const int limit = CVorlFileWriter::READ_LIMIT;
    // header 8, name "Big" 4 + 6, type 2, string length 4: the units fill the rest
    const std::string big((size_t)(limit - 24) / 2, 'x');
    const Bytes file = TestSaveImage().U32(1).U32(1).Text("Big").U16(2).Text(big).bytes;
    ASSERT_EQ(file.size(), (size_t)limit);
    WriteAll(path, file);
    ASSERT_EQ(store.Load(), 1);
    ASSERT_EQ(store.GetString(S("Big"), CTarrowString()).GetLength(), (int)big.size());
    store.AddPlatformDefaults();
    store.CountLaunch();
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(store.Save(), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_LE(ReadAll(path).size(), (size_t)limit);
    CVorlSettings back;
    back.SetPath(store.GetPath());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(back.Load(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(back.GetInt(S("__Vorl_TimesLaunched"), 0), 1);
    EXPECT_EQ(back.GetInt(S("__Vorl_Sounds_Volume"), 0), -2000);
    EXPECT_EQ(back.FindEntry(S("Big")), nullptr);
    EXPECT_EQ(ReadAll(path + ".damaged"), file);
    back.DeleteEntries();
    // a store that fits is saved whole, nothing said
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(store.Save(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// One entry of a fixture file.
struct FileEntry {
    std::string name;
    int type;
    uint32_t bits;      // int, bool or float bits
    std::string text;   // string value
};

void Put(TestSaveImage& image, const FileEntry& e)
{
    image.Text(e.name).U16((uint32_t)e.type);
    if (e.type == VORL_SETTING_STRING) image.Text(e.text);
    else image.U32(e.bits);
}

// The hosted game's keys, counted as the program's own before its first save.
void AddGameKeys(CVorlSettings& s)
{
    for (const char* key : { "ConsecutiveRockWins", "ConsecutivePaperWins", "ConsecutiveScissorsWins",
                             "NightOwlTime", "Wins", "WinsInARow", "LossesInARow" })
        ASSERT_EQ(s.AddProgramKey(key), 1);
}

std::string Junk(int i)
{
    char name[16];
    snprintf(name, sizeof name, "junk%06d", i);
    return name;
}

// A whole file just under the read limit: the player's own entries (without
// the preferences the start-up adds), junk entries of 30 bytes each around
// them, and entries of other sizes that the program does not write. After the
// start-up's own additions the save is more than the limit, and leaves out
// what the program does not write, largest first and in list order among
// equal sizes, until 4 KiB are free besides; every entry of the player's
// stays, the file as it was is kept as "<path>.damaged", and one line on
// standard error says so. The program's own entries then grow into that room
// without another cut.
TEST_F(Settings, SavesOverTheLimitLeaveOutWhatTheProgramDoesNotWrite)
{
    const std::vector<FileEntry> player = {
        { "__Vorl_AutoLogin", VORL_SETTING_BOOL, 1, "" },
        { "__Vorl_Username", VORL_SETTING_STRING, 0, "player1" },
        { "__Vorl_Password", VORL_SETTING_STRING, 0, std::string(44, 's') },
        { "__Vorl_FirstRun", VORL_SETTING_BOOL, 0, "" },
        { "__Vorl_TimesLoggedIn", VORL_SETTING_INT, 7, "" },
        { "ConsecutiveRockWins", VORL_SETTING_INT, 1, "" },
        { "ConsecutivePaperWins", VORL_SETTING_INT, 0, "" },
        { "ConsecutiveScissorsWins", VORL_SETTING_INT, 5, "" },
        { "NightOwlTime", VORL_SETTING_FLOAT, 0x41480000u, "" },   // 12.5
        { "Wins", VORL_SETTING_INT, 42, "" },
        { "WinsInARow", VORL_SETTING_INT, 2, "" },
        { "LossesInARow", VORL_SETTING_INT, 0, "" },
    };
    struct Case {
        const char* what;
        std::vector<FileEntry> others;   // after the player's entries
        int over;                        // the least bytes past the limit after start-up
        std::vector<std::string> leftOut;
        bool junkLeftOut;                // the first junk entries, as many as the excess takes
    };
    const Case cases[] = {
        // The save of old left out the three largest: the remembered login's
        // password (128 bytes) and name (54) and ConsecutiveScissorsWins (56).
        { "only junk beside the player's entries", {}, 190, {}, true },
        // 4300, 4300 and 3000 bytes, for 4197 to 4226 to free; a second
        // "Wins", which nothing reads.
        { "the largest foreign entry first, the earlier of two",
          { { "early", VORL_SETTING_STRING, 0, std::string(2140, 'e') },
            { "later", VORL_SETTING_STRING, 0, std::string(2140, 'l') },
            { "mid", VORL_SETTING_STRING, 0, std::string(1492, 'm') },
            { "Wins", VORL_SETTING_INT, 7, "" } },
          100, { "early" }, false },
        // 2200, 2200 and 1000 bytes, for 4287 to 4316 to free.
        { "two of them", { { "early", VORL_SETTING_STRING, 0, std::string(1090, 'e') },
                           { "later", VORL_SETTING_STRING, 0, std::string(1090, 'l') },
                           { "mid", VORL_SETTING_STRING, 0, std::string(492, 'm') } },
          190, { "early", "later" }, false },
    };
    const int limit = CVorlFileWriter::READ_LIMIT, junkBytes = 30, room = 4096;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file without junk, as the start-up leaves it: its size sets how much junk makes the case.
        auto image = [&](int junk) {
            TestSaveImage out;
            out.U32(1).U32((uint32_t)(junk + player.size() + c.others.size()));
            for (int i = 0; i < junk / 2; i++) out.Text(Junk(i)).U16(0).U32((uint32_t)i);
            for (const FileEntry& e : player) Put(out, e);
            for (const FileEntry& e : c.others) Put(out, e);
            for (int i = junk / 2; i < junk; i++) out.Text(Junk(i)).U16(0).U32((uint32_t)i);
            return out.bytes;
        };
        auto startUp = [](CVorlSettings& s) {
            s.AddPlatformDefaults();
            s.CountLaunch();
        };
        CVorlSettings bare;
        AddGameKeys(bare);
        Bytes bytes = image(0);
        ASSERT_EQ(bare.Read(bytes.data(), (int)bytes.size()), 1);
        startUp(bare);
        uint8_t* data = nullptr;
        const int started = bare.Write(&data);
        delete[] data;
        bare.DeleteEntries();
        const int junk = (limit + c.over - started) / junkBytes + 1;
        const Bytes file = image(junk);
        ASSERT_LE(file.size(), (size_t)limit);
        const int over = started + junk * junkBytes - limit;
        ASSERT_GT(over, c.over);

        WriteAll(path, file);
        unlink((path + ".damaged").c_str());
        CVorlSettings run;   // a store of its own, as each start of the program has
        AddGameKeys(run);
        run.SetPath(store.GetPath());
        ASSERT_EQ(run.Load(), 1);
        startUp(run);
        // What the save must keep: everything but the entries named and the first junk.
        std::vector<std::string> kept;
        const int junkOut = c.junkLeftOut ? (over + room + junkBytes - 1) / junkBytes : 0;
        std::vector<std::string> named = c.leftOut;
        for (const std::string& line : Listing(run)) {
            const std::string name = line.substr(0, line.find('='));
            auto n = std::find(named.begin(), named.end(), name);
            if (n != named.end()) {
                named.erase(n);
                continue;
            }
            if (name.compare(0, 4, "junk") == 0 && atoi(name.c_str() + 4) < junkOut) continue;
            kept.push_back(line);
        }
        ASSERT_TRUE(named.empty());

        ::testing::internal::CaptureStderr();
        ASSERT_EQ(run.Save(), 1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.find(path + ": " + std::to_string(junkOut + (int)c.leftOut.size()) +
                            " entries (0 of them the program's own) are left out"),
                  0u)
            << said;
        EXPECT_NE(said.find("the file as it was is in " + path + ".damaged"), std::string::npos) << said;
        EXPECT_EQ(ReadAll(path + ".damaged"), file);
        EXPECT_LE(ReadAll(path).size(), (size_t)limit);
        EXPECT_EQ(Listing(run), kept);

        CVorlSettings back;
        back.SetPath(store.GetPath());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(back.Load(), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(Listing(back), kept);
        EXPECT_EQ(back.GetInt(S("ConsecutiveScissorsWins"), 0), 5);
        EXPECT_TRUE(back.GetString(S("__Vorl_Password"), CTarrowString()) == S(std::string(44, 's').c_str()));
        EXPECT_TRUE(back.GetString(S("__Vorl_Username"), CTarrowString()) == S("player1"));
        EXPECT_EQ(back.GetFloat(S("NightOwlTime"), 0.0f), 12.5f);
        EXPECT_EQ(back.GetInt(S("__Vorl_TimesLaunched"), 0), 1);
        back.DeleteEntries();
        // the password grows by 4000 bytes (a sealed one is 264 more): saved
        // without a word, and the copy stays
        CVorlSettingsEntry* password = run.FindEntry(S("__Vorl_Password"));
        ASSERT_NE(password, nullptr);
        password->SetString(S(std::string(2044, 'S').c_str()));
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(run.Save(), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(ReadAll(path + ".damaged"), file);
        EXPECT_EQ(Listing(run).size(), kept.size());
        run.DeleteEntries();
    }
}

// The program's own entries go only when leaving out every other entry is not
// enough, largest first; a second entry of a name the program writes is not
// its own (nothing reads it). Without a file on disk there is nothing to keep
// aside, and the line says so.
TEST_F(Settings, SavesOverTheLimitLeaveOutTheirOwnEntriesLast)
{
    const int limit = CVorlFileWriter::READ_LIMIT;
    CTarrowString huge;   // alone larger than the limit
    TarrowChar* units = huge.AllocBuffer(limit / 2 + 1);
    for (int i = 0; i < limit / 2; i++) units[i] = 'u';
    AddGameKeys(store);
    store.AddEntry(S("Wins"))->SetInt(42);
    store.AddEntry(S("__Vorl_Username"))->SetString(huge);
    store.AddEntry(S("junk"))->SetInt(1);
    store.AddEntry(S("Wins"))->SetInt(7);
    store.AddEntry(S("__Vorl_Password"))->SetString(S("digest"));
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(store.Save(), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, path + ": 3 entries (1 of them the program's own) are left out to stay within the " +
                        std::to_string(limit) + " bytes read back; there was no file to keep\n");
    EXPECT_FALSE(Exists(path + ".damaged"));
    EXPECT_EQ(Listing(store), std::vector<std::string>({ "Wins=0:42", "__Vorl_Password=2:digest" }));
    CVorlSettings back;
    back.SetPath(store.GetPath());
    EXPECT_EQ(back.Load(), 1);
    EXPECT_EQ(Listing(back), Listing(store));
    back.DeleteEntries();
}

// A text of n units.
CTarrowString Units(int n, TarrowChar unit)
{
    CTarrowString text;
    TarrowChar* units = text.AllocBuffer(n + 1);
    for (int i = 0; i < n; i++) units[i] = unit;
    return text;
}

// Each cut keeps the file as it is on disk then: the first save after a
// damaged file was loaded cuts what is still that file, which its copy holds
// already; a later cut keeps, beside that copy, the file as the run saved it,
// with what the run added since (an entry only that file holds).
TEST_F(Settings, EachCutKeepsTheFileAsItIsThen)
{
    const Bytes damaged = TestSaveImage().U32(1).U32(3).Text("Wins").U16(0).U32(42).Text("Big").U16(2)
                              .Text(std::string(400000, 'x')).Text("Cut").bytes;
    WriteAll(path, damaged);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(store.Load(), 4);
    ::testing::internal::GetCapturedStderr();
    store.AddEntry(S("__Vorl_Username"))->SetString(Units(150000, 'n'));
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(store.Save(), 1);   // 1.1 MB: "Big" goes
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find(path + ": 1 entries (0 of them the program's own) are left out"), 0u) << said;
    EXPECT_NE(said.find("the file as it was is in " + path + ".damaged\n"), std::string::npos) << said;
    EXPECT_EQ(ReadAll(path + ".damaged"), damaged);
    EXPECT_FALSE(Exists(path + ".damaged.2"));
    EXPECT_EQ(store.FindEntry(S("Big")), nullptr);

    store.AddEntry(S("Later"))->SetString(Units(300000, 'l'));
    ASSERT_EQ(store.Save(), 1);   // 900 kB: fits
    const Bytes saved = ReadAll(path);
    store.FindEntry(S("__Vorl_Username"))->SetString(Units(250000, 'n'));
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(store.Save(), 1);   // 1.1 MB: "Later" goes
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find(path + ": 1 entries (0 of them the program's own) are left out"), 0u) << said;
    EXPECT_NE(said.find("the file as it was is in " + path + ".damaged.2\n"), std::string::npos) << said;
    EXPECT_EQ(ReadAll(path + ".damaged"), damaged);
    EXPECT_EQ(ReadAll(path + ".damaged.2"), saved);
    EXPECT_EQ(store.FindEntry(S("Later")), nullptr);
    EXPECT_EQ(store.GetString(S("__Vorl_Username"), CTarrowString()).GetLength(), 250000);
    TestRemoveCopies(path, CVorlFileWriter::KEPT_COPIES);
}

// When the file as it was cannot be kept aside while a name for its copy is
// free (the last way to a copy, a file made anew, cannot be written, or the
// file cannot be read for it), a save over the limit leaves nothing out and
// writes nothing, says so once, naming what could not be written or read,
// and later saves leave the file alone too.
TEST_F(Settings, ASaveOverTheLimitThatCannotKeepTheFileLeavesItAlone)
{
    const int limit = CVorlFileWriter::READ_LIMIT;
    const Bytes file = TestSaveImage().U32(1).U32(2).Text("Wins").U16(0).U32(42).Text("Big").U16(2)
                           .Text(std::string((size_t)(limit - 48) / 2, 'x')).bytes;
    ASSERT_LE(file.size(), (size_t)limit);
    for (const RefusingFileCalls::NoCopy& c : RefusingFileCalls::NoCopies(path)) {
        SCOPED_TRACE(c.what);
        RefusingFileCalls calls(c.refusals);
        CVorlSettings run;
        run.SetPath(store.GetPath());
        WriteAll(path, file);
        ASSERT_EQ(run.Load(), 1);
        run.AddPlatformDefaults();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run.Save(), 10);
        EXPECT_EQ(run.Save(), 10);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(", and " + c.why + ", so the file is left as it is"), std::string::npos) << said;
        EXPECT_EQ(ReadAll(path), file);
        EXPECT_NE(run.FindEntry(S("Big")), nullptr);
        EXPECT_FALSE(Exists(TestCopyName(path, 1)));
        EXPECT_FALSE(Exists(TestCopyName(path, 1) + ".tmp"));
        run.DeleteEntries();
    }
}

// A FIFO in the store's place counts as no file for a cut too: there is
// nothing to keep, and the save over the limit goes on with a regular file.
TEST_F(Settings, ACutOverAFifoInTheStoresPlaceIsSaved)
{
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    store.AddEntry(S("Wins"))->SetInt(42);
    store.AddEntry(S("Big"))->SetString(Units(CVorlFileWriter::READ_LIMIT / 2, 'x'));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(store.Save(), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, path + ": 1 entries (0 of them the program's own) are left out to stay within the " +
                        std::to_string(CVorlFileWriter::READ_LIMIT) + " bytes read back; there was no file to keep\n");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    ASSERT_TRUE(S_ISREG(st.st_mode));   // a FIFO left would hold the read
    EXPECT_EQ(ReadAll(path), TestSaveImage().U32(1).U32(1).Text("Wins").U16(0).U32(42).bytes);
    EXPECT_FALSE(Exists(TestCopyName(path, 1)));
}

// The keys the program writes, and only those, are its own.
TEST(SettingsKeys, TheProgramsOwnKeys)
{
    const char* own[] = { "__Vorl_Sounds_Mute", "__Vorl_Sounds_Volume", "__Vorl_Music_Mute", "__Vorl_Music_Volume",
                          "__Vorl_Vibrations", "__Vorl_TimesLaunched", "__Vorl_TimesLoggedIn", "__Vorl_AutoLogin",
                          "__Vorl_Username", "__Vorl_Password", "__Vorl_FirstRun" };
    const char* foreign[] = { "", "wins", "Wins ", "Win", "__Vorl_", "__Vorl_Username2", "junk" };
    CVorlSettings store;
    for (const char* key : own) EXPECT_EQ(store.IsProgramKey(S(key)), 1) << key;
    for (const char* key : foreign) EXPECT_EQ(store.IsProgramKey(S(key)), 0) << key;
    EXPECT_EQ(store.IsProgramKey(S("Wins")), 0);   // a game's keys are its to add
    EXPECT_EQ(store.AddProgramKey("Wins"), 1);
    EXPECT_EQ(store.AddProgramKey("Wins"), 1);
    EXPECT_EQ(store.AddProgramKey(""), 2);
    EXPECT_EQ(store.AddProgramKey(nullptr), 2);
    EXPECT_EQ(store.IsProgramKey(S("Wins")), 1);
    for (const char* key : own) EXPECT_EQ(store.IsProgramKey(S(key)), 1) << key;
    for (const char* key : foreign) EXPECT_EQ(store.IsProgramKey(S(key)), 0) << key;
}

// A damaged file of more than the limit that is put aside twice before anything
// replaces it (the program ended before its first save) is kept once, and
// leaves no temporary beside its copy.
TEST_F(Settings, ALargeDamagedFilePutAsideTwiceLeavesNoTemporary)
{
    const Bytes head = TestSaveImage().U32(1).U32(0xFFFFFFFFu).Text("Wins").U16(0).U32(42).bytes;
    WriteAll(path, head);
    ASSERT_EQ(truncate(path.c_str(), (off_t)(4u << 20)), 0);
    for (int start = 0; start < 2; start++) {
        SCOPED_TRACE(start);
        CVorlSettings again;
        again.SetPath(store.GetPath());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(again.Load(), 4);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("the file as it was is in " + path + ".damaged"), std::string::npos) << said;
        again.DeleteEntries();
        struct stat st;
        ASSERT_EQ(stat((path + ".damaged").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, (off_t)(4u << 20));
        EXPECT_FALSE(Exists(path + ".damaged.tmp"));
        EXPECT_FALSE(Exists(path + ".damaged.2"));
    }
    unlink((path + ".damaged").c_str());
}

TEST_F(Settings, MissingFileAndAttach)
{
    store.AddEntry(S("Wins"))->SetInt(2);
    EXPECT_EQ(store.Load(), 10);
    EXPECT_EQ(store.GetEntryCount(), 1);
    // Attach without an application keeps the path and still returns 1
    EXPECT_EQ(store.Attach(nullptr), 1);
    EXPECT_EQ(store.GetEntryCount(), 1);
    // a folder that does not exist cannot be saved into; nothing is left behind
    const std::string folder = TestDirs::Path("no-such-folder");
    store.SetPath(CTarrowString((folder + "/stats.dat").c_str()));
    EXPECT_EQ(store.Save(), 10);
    EXPECT_FALSE(Exists(folder));
}

TEST_F(Settings, CrashBeforeRenameLeavesTheOldFileWhole)
{
    Fill(store);
    ASSERT_EQ(store.Save(), 1);
    const Bytes before = ReadAll(path);

    store.FindEntry(S("Wins"))->SetInt(1000);
    store.AddEntry(S("Extra"))->SetString(S("more than before"));
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        g_crashAtRename = 1;
        store.Save();
        _exit(0);   // not reached: the rename ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    // the new contents went to the temporary file only
    EXPECT_TRUE(Exists(path + ".tmp"));
    EXPECT_EQ(ReadAll(path), before);

    CVorlSettings reloaded;
    reloaded.SetPath(store.GetPath());
    ASSERT_EQ(reloaded.Load(), 1);
    EXPECT_EQ(reloaded.GetInt(S("Wins"), 0), 3);
    EXPECT_EQ(reloaded.FindEntry(S("Extra")), nullptr);
    reloaded.DeleteEntries();

    // the next save replaces the leftover and the file
    ASSERT_EQ(store.Save(), 1);
    EXPECT_FALSE(Exists(path + ".tmp"));
    reloaded.SetPath(store.GetPath());
    ASSERT_EQ(reloaded.Load(), 1);
    ExpectSame(store, reloaded);
    reloaded.DeleteEntries();
}

TEST_F(Settings, FullDiskLeavesTheOldFileWhole)
{
    Fill(store);
    ASSERT_EQ(store.Save(), 1);
    const Bytes before = ReadAll(path);
    for (int i = 0; i < 50; i++) store.AddEntry(S("padding entry that makes the file larger"))->SetInt(i);

    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file size limit stands in for a full disk: writes past it fail.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = { 64, 64 };
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(store.Save());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 10);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_FALSE(Exists(path + ".tmp"));
}

TEST_F(Settings, PlatformDefaultsAndLaunchCount)
{
    store.AddEntry(S("__Vorl_Vibrations"))->SetBool(0);
    store.AddEntry(S("__Vorl_TimesLaunched"))->SetInt(4);
    store.AddPlatformDefaults();
    EXPECT_EQ(store.GetBool(S("__Vorl_Vibrations"), 1), 0);   // an existing choice stays
    EXPECT_EQ(store.GetBool(S("__Vorl_Sounds_Mute"), 1), 0);
    EXPECT_EQ(store.GetInt(S("__Vorl_Sounds_Volume"), 0), -2000);
    EXPECT_EQ(store.GetBool(S("__Vorl_Music_Mute"), 1), 0);
    EXPECT_EQ(store.GetInt(S("__Vorl_Music_Volume"), 0), -2000);
    EXPECT_EQ(store.FindEntry(S("__Vorl_Music_Volume"))->type, VORL_SETTING_INT);
    EXPECT_EQ(store.FindEntry(S("__Vorl_Music_Mute"))->type, VORL_SETTING_BOOL);
    EXPECT_EQ(store.GetEntryCount(), 6);
    EXPECT_EQ(store.CountLaunch(), 5);
    EXPECT_EQ(store.GetInt(S("__Vorl_TimesLaunched"), 0), 5);

    CVorlSettings fresh;
    fresh.AddPlatformDefaults();
    EXPECT_EQ(fresh.GetBool(S("__Vorl_Vibrations"), 0), 1);
    EXPECT_EQ(fresh.CountLaunch(), 1);
    fresh.DeleteEntries();
}

TEST_F(Settings, RemovalByNameIndexAndPointer)
{
    CVorlSettingsEntry* a = store.AddEntry(S("a"));
    store.AddEntry(S("b"));
    CVorlSettingsEntry* c = store.AddEntry(S("c"));
    store.AddEntry(S("a"));
    EXPECT_EQ(store.RemoveEntry(S("a")), 1);   // the first "a"
    EXPECT_EQ(store.GetEntry(0)->name, S("b"));
    EXPECT_EQ(store.RemoveEntry(a), 0);        // already gone
    EXPECT_EQ(store.RemoveEntry(c), 1);
    EXPECT_EQ(store.RemoveEntryAt(5), 0);
    EXPECT_EQ(store.RemoveEntryAt(-1), 0);
    EXPECT_EQ(store.RemoveEntryAt(1), 1);      // the second "a"
    EXPECT_EQ(store.RemoveEntry(S("zzz")), 0);
    EXPECT_EQ(store.GetEntryCount(), 1);
    EXPECT_EQ(store.GetEntry(1), nullptr);
    EXPECT_EQ(store.GetOrAddEntry(S("b")), store.GetEntry(0));
    CVorlSettingsEntry* added = store.GetOrAddEntry(S("new"));
    EXPECT_EQ(added, store.GetEntry(1));
    EXPECT_EQ(added->type, VORL_SETTING_INT);
}

}

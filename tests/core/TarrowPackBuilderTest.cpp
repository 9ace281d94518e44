/*
 * Tests the writing side of packs: CTarrowPackWriter, TE_ExtractPack and the command line tool.
 * Most tests make a folder tree in the scratch directory, pack it, and check the result through
 * CTarrowMediaPack or by extracting it again. Names the writer refuses are written byte by byte by
 * RawPack, so that extraction meets them too. The rule behind many refusals is that the reader
 * takes the first entry whose name contains the text sought, so the order of entries decides which
 * names are allowed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "TarrowPackWriter.h"
#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowString.h"
#include "support/TestDirs.h"

namespace fs = std::filesystem;

namespace {

CTarrowString Str(const std::string& s) { return CTarrowString(s.c_str()); }

// Creates the parent folders first, so callers can name deep paths at once. ASSERT leaves only
// this helper on failure; the calling test runs on, marked as failed.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// The marker text keeps a file that is missing apart from one that is empty.
std::string ReadFile(const fs::path& path)
{
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    // An int, so that a 0xFF byte stays distinct from EOF.
    int c;
    while ((c = fgetc(f)) != EOF) out += (char)c;
    fclose(f);
    return out;
}

// The entry found by "/" + name, read through the pack.
std::string Entry(CTarrowMediaPack& pack, const std::string& name)
{
    // The leading slash narrows the match to the start of a path part. Find gives 0 for an entry
    // without data as well as for a miss, so "" stands for both.
    int size = pack.Find(Str("/" + name), 0);
    std::string out((size_t)size, '\0');
    if (size > 0 && pack.GetStream()->Read(&out[0], size) != size) return "<short>";
    return out;
}

// Runs the tool; its exit status, with its error output in err.
int Tool(const std::string& args, std::string* err = nullptr)
{
    // Both output files have fixed names and are overwritten by each run, so a test must read
    // tool.out before it runs the tool again.
    std::string log = TestDirs::Path("tool.err");
    // The line goes through the shell. The tool path and the redirections are quoted here, but
    // args is pasted in unchanged, so callers quote their own paths.
    std::string cmd = std::string("'") + TARROW_PACK_TOOL + "' " + args + " >'" + TestDirs::Path("tool.out") +
                      "' 2>'" + log + "'";
    int status = system(cmd.c_str());
    if (err) *err = ReadFile(log);
    // A tool that was killed by a signal gives -1, which still counts as non-zero. Tests that care
    // about the exact status compare with 0 or 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A pack written byte by byte, for names the writer refuses: each entry holds "x".
std::string RawPack(const std::vector<std::string>& names)
{
    std::string out = "TPK2";
    auto u32 = [&out](size_t v) {
        for (int i = 0; i < 4; ++i) out += (char)(v >> (8 * i));
    };
    u32(names.size());
    // The blocks start right after the directory. For "/a" and "/fine.txt" that is 8 + (2 + 2 + 4)
    // + (2 + 9 + 4) = 31.
    size_t data = 8;
    for (const std::string& n : names) data += 2 + n.size() + 4;
    for (size_t i = 0; i < names.size(); ++i) {
        out += (char)names[i].size();
        out += (char)(names[i].size() >> 8);
        out += names[i];
        // A block is 4 + 4 + 1 = 9 bytes long, so with data at 31 the second entry's offset is 40.
        // A longer payload in the loop below would need this step changed too.
        u32(data + 9 * i);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // The first field is written as 0, the second is the data size. The blocks must follow in
        // the same order as the names, because the offsets are already fixed.
        u32(0);
        u32(1);
        out += 'x';
    }
    std::string path = TestDirs::Path("raw.tpk");
    WriteFile(fs::path(path), out);
    return path;
}

// Tests pass different names so that their trees stay apart in the shared scratch directory. The
// tree includes an empty file and one with a 0 byte in its data; the explicit length 6 keeps the
// bytes after that 0.
fs::path MakeTree(const std::string& name)
{
    fs::path root = fs::path(TestDirs::Scratch()) / name;
    WriteFile(root / "layouts/main.xml", "<layout/>");
    WriteFile(root / "images/hero.png", std::string("\x89PNG\0\1", 6));
    WriteFile(root / "images/hero_alpha.png", "alpha");
    WriteFile(root / "tpk.meta", "<meta/>");
    WriteFile(root / "empty.txt", "");
    return root;
}

}  // namespace

TEST(PackWriter, FolderBecomesSortedSlashNames)
{
    fs::path root = MakeTree("folder");
    CTarrowPackWriter writer;
    ASSERT_EQ(writer.AddFolder(root.string()), TARROW_OK);
    std::string pack = TestDirs::Path("folder.tpk");
    ASSERT_EQ(writer.Write(pack), TARROW_OK);

    CTarrowMediaPack reader;
    ASSERT_EQ(reader.Open(Str(pack), CTarrowString()), TARROW_OK);
    // The order is by byte value and so does not depend on how the file system lists the folder:
    // "hero.png" precedes "hero_alpha.png" because '.' is below '_'.
    const char* expected[] = { "/empty.txt", "/images/hero.png", "/images/hero_alpha.png", "/layouts/main.xml",
                               "/tpk.meta" };
    ASSERT_EQ(reader.GetEntryCount(), 5);
    for (int i = 0; i < 5; ++i) {
        CTarrowString name = reader.GetEntry(i)->name;
        EXPECT_TRUE(name == CTarrowString(expected[i])) << expected[i];
    }
    EXPECT_EQ(Entry(reader, "layouts/main.xml"), "<layout/>");
    EXPECT_EQ(Entry(reader, "images/hero.png"), std::string("\x89PNG\0\1", 6));
    EXPECT_EQ(Entry(reader, "images/hero_alpha.png"), "alpha");
    EXPECT_EQ(Entry(reader, "tpk.meta"), "<meta/>");
    EXPECT_EQ(Entry(reader, "empty.txt"), "");
}

TEST(PackWriter, FileListKeepsItsOrder)
{
    fs::path root = MakeTree("list");
    CTarrowPackWriter writer;
    // Three ways to name a file under the root: relative, absolute, and with a ".." that stays
    // inside. All end up as slash names relative to the root, in the order given and not sorted.
    std::vector<std::string> files = { "tpk.meta", (root / "layouts/main.xml").string(), "images/../images/hero.png" };
    ASSERT_EQ(writer.AddFiles(root.string(), files), TARROW_OK);
    std::vector<uint8_t> bytes;
    // Build before Write shows that building does not use up the entries.
    ASSERT_EQ(writer.Build(bytes), TARROW_OK);
    std::string pack = TestDirs::Path("list.tpk");
    ASSERT_EQ(writer.Write(pack), TARROW_OK);
    CTarrowMediaPack reader;
    ASSERT_EQ(reader.Open(Str(pack), CTarrowString()), TARROW_OK);
    ASSERT_EQ(reader.GetEntryCount(), 3);
    EXPECT_TRUE(reader.GetEntry(0)->name == CTarrowString("/tpk.meta"));
    EXPECT_TRUE(reader.GetEntry(1)->name == CTarrowString("/layouts/main.xml"));
    EXPECT_TRUE(reader.GetEntry(2)->name == CTarrowString("/images/hero.png"));
}

TEST(PackWriter, RefusesWhatTheReaderCannotRead)
{
    fs::path root = MakeTree("refuse");
    CTarrowPackWriter w;
    // With the slash this is 512 bytes, one over the limit of 511. The same name with 510 letters
    // is accepted below.
    EXPECT_EQ(w.AddEntry("/" + std::string(511, 'a'), "x", 1), TARROW_ERR_ARGUMENT);
    EXPECT_NE(w.GetError().find("511"), std::string::npos);
    EXPECT_EQ(w.AddEntry("", "x", 1), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(w.AddEntry(std::string("/a\0b", 4), "x", 1), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(w.AddEntry("/" + std::string(510, 'a'), "x", 1), TARROW_OK);
    EXPECT_EQ(w.AddEntry("/dup", "x", 1), TARROW_OK);
    EXPECT_EQ(w.AddEntry("/dup", "y", 1), TARROW_ERR_ARGUMENT);
    EXPECT_NE(w.GetError().find("duplicate entry name: /dup"), std::string::npos) << w.GetError();
    EXPECT_EQ(w.AddFile("/gone", TestDirs::Path("no-such-file")), TARROW_ERR_OPEN);
    // A path that leaves the root, upwards or by an absolute path elsewhere, is refused with an
    // argument error, unlike the open error for a file that cannot be found.
    EXPECT_EQ(w.AddFiles(root.string(), { "../outside.txt" }), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(w.AddFiles(root.string(), { "/etc/hostname" }), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(w.AddEntry("/null", nullptr, 4), TARROW_ERR_ARGUMENT);
    // A name inside an earlier one would be found as that one.
    EXPECT_EQ(w.AddEntry("/sub/click.wav", "s", 1), TARROW_OK);
    EXPECT_EQ(w.AddEntry("/click.wav", "c", 1), TARROW_ERR_ARGUMENT);
    EXPECT_NE(w.GetError().find("/sub/click.wav"), std::string::npos) << w.GetError();
    // "/du" is contained in the earlier "/dup", so a search for it would stop at "/dup".
    // "/dup/more" may follow "/dup", since the shorter name does not contain the longer one.
    EXPECT_EQ(w.AddEntry("/du", "x", 1), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(w.AddEntry("/dup/more", "x", 1), TARROW_OK);   // the other way round is found
    // Only the accepted names count: the 511-byte one, "/dup", "/sub/click.wav" and "/dup/more". A
    // refused call adds nothing, and the writer stays usable after it.
    EXPECT_EQ(w.GetEntryCount(), 4);
    std::string pack = TestDirs::Path("refuse.tpk");
    ASSERT_EQ(w.Write(pack), TARROW_OK);
    CTarrowMediaPack reader;
    ASSERT_EQ(reader.Open(Str(pack), CTarrowString()), TARROW_OK);
    for (int i = 0; i < reader.GetEntryCount(); ++i) {
        CTarrowString name = reader.GetEntry(i)->name;
        // Looks up each stored name and checks that the stream stands at that entry's own data, 8
        // bytes past its offset. This is what the containment rule is there to guarantee.
        EXPECT_GT(reader.Find(name, 0), 0);
        EXPECT_TRUE(reader.GetStream()->Tell() == (int)reader.GetEntry(i)->offset + 8) << i;
    }
    fs::path clash = MakeTree("clash");
    // AddFolder sorts, which puts "/a/tpk.meta" before "/tpk.meta", and the second is contained in
    // the first, so the folder is refused. AddFiles keeps the caller's order and can pack the same
    // two files with the shorter name first.
    WriteFile(clash / "a" / "tpk.meta", "inner");
    CTarrowPackWriter folder;
    EXPECT_EQ(folder.AddFolder(clash.string()), TARROW_ERR_ARGUMENT);
    CTarrowPackWriter ordered;
    EXPECT_EQ(ordered.AddFiles(clash.string(), { "tpk.meta", "a/tpk.meta" }), TARROW_OK);

    CTarrowPackWriter empty;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(empty.Build(bytes), TARROW_ERR_EMPTY);
    EXPECT_EQ(empty.Write(TestDirs::Path("empty.tpk")), TARROW_ERR_EMPTY);
    // The refusal comes without leaving an empty file behind.
    EXPECT_FALSE(fs::exists(TestDirs::Path("empty.tpk")));
}

TEST(PackTool, CreateListExtractRoundTrip)
{
    fs::path root = MakeTree("tool");
    std::string pack = TestDirs::Path("tool.tpk");
    ASSERT_EQ(Tool("create '" + pack + "' --root '" + root.string() + "'"), 0);
    ASSERT_EQ(Tool("list '" + pack + "'"), 0);
    // Read at once, before the extract run overwrites the listing. The 9 expected below is the
    // length of "<layout/>".
    std::string listing = ReadFile(TestDirs::Path("tool.out"));
    EXPECT_NE(listing.find("9  /layouts/main.xml"), std::string::npos) << listing;
    EXPECT_NE(listing.find("0  /empty.txt"), std::string::npos) << listing;

    fs::path out = fs::path(TestDirs::Scratch()) / "tool-out";
    ASSERT_EQ(Tool("extract '" + pack + "' '" + out.string() + "'"), 0);
    for (const char* name : { "layouts/main.xml", "images/hero.png", "images/hero_alpha.png", "tpk.meta", "empty.txt" })
        EXPECT_EQ(ReadFile(out / name), ReadFile(root / name)) << name;

    // A list file and explicit files.
    WriteFile(fs::path(TestDirs::Path("files.txt")), "tpk.meta\nimages/hero.png\n");
    std::string listed = TestDirs::Path("listed.tpk");
    // The two files from the list and the one named on the command line add up to the three
    // entries checked below.
    ASSERT_EQ(Tool("create '" + listed + "' --root '" + root.string() + "' --list '" + TestDirs::Path("files.txt") +
                   "' layouts/main.xml"),
              0);
    CTarrowMediaPack reader;
    ASSERT_EQ(reader.Open(Str(listed), CTarrowString()), TARROW_OK);
    ASSERT_EQ(reader.GetEntryCount(), 3);
    EXPECT_EQ(Entry(reader, "layouts/main.xml"), "<layout/>");

    // A pack written inside its own root leaves itself out, run after run.
    const std::string inside = (root / "self.tpk").string();
    // In the first run self.tpk does not exist yet, in the second it lies in the folder being
    // packed. Equal bytes both times, and equal to the pack made outside the root, show that it
    // was not taken in.
    ASSERT_EQ(Tool("create '" + inside + "' --root '" + root.string() + "'"), 0);
    const std::string first = ReadFile(inside);
    ASSERT_EQ(Tool("create '" + inside + "' --root '" + root.string() + "'"), 0);
    EXPECT_EQ(ReadFile(inside), first);
    EXPECT_EQ(first, ReadFile(pack));
}

TEST(PackTool, FailuresExitNonZeroWithAMessage)
{
    fs::path emptyDir = fs::path(TestDirs::Scratch()) / "nothing";
    fs::create_directories(emptyDir);
    fs::path longDir = fs::path(TestDirs::Scratch()) / "long";
    // Each part is short enough for common file systems, but together with the slashes they make
    // an entry name of 3 * 201 = 603 bytes, over the limit of 511.
    WriteFile(longDir / std::string(200, 'a') / std::string(200, 'b') / std::string(200, 'c'), "x");
    std::string bad = TestDirs::Path("notapack.tpk");
    WriteFile(fs::path(bad), "TPK1 and more");
    struct Case { std::string args; const char* message; } cases[] = {
        { "create '" + TestDirs::Path("e.tpk") + "' --root '" + emptyDir.string() + "'", "at least one entry" },
        { "create '" + TestDirs::Path("l.tpk") + "' --root '" + longDir.string() + "'", "longer than 511" },
        { "create '" + TestDirs::Path("m.tpk") + "' --root '" + emptyDir.string() + "' missing.png", "cannot read" },
        { "list '" + bad + "'", "not a readable TPK2 pack" },
        { "list '" + TestDirs::Path("absent.tpk") + "'", "cannot open" },
        { "extract '" + bad + "' '" + TestDirs::Path("x") + "'", "not a readable" },
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_NE(Tool(c.args, &err), 0) << c.args;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
    }
    EXPECT_FALSE(fs::exists(TestDirs::Path("e.tpk")));
    EXPECT_FALSE(fs::exists(TestDirs::Path("l.tpk")));
    // An unknown command and a missing one both exit with 2; for the failures above, only a
    // non-zero status is required.
    EXPECT_EQ(Tool("frobnicate"), 2);
    EXPECT_EQ(Tool(""), 2);
}

TEST(PackTool, ExtractRefusesNamesThatLeaveTheFolder)
{
    fs::path outside = fs::path(TestDirs::Scratch()) / "outside";
    fs::create_directories(outside);
    fs::path target = fs::path(TestDirs::Scratch()) / "target";
    fs::create_directories(target);
    // The link sits inside the target but leads out of it, so "/link/escaped" must be refused
    // although it has no "..". Comparing the text of the path alone would not catch it.
    fs::create_directory_symlink(outside, target / "link");
    // In the second name, "a" goes one level down and the two ".." go two up, ending beside the
    // target. "/" names no file at all and gets the same refusal.
    const char* names[] = { "/../escaped", "/a/../../escaped", "/link/escaped", "/..", "/" };
    for (const char* name : names) {
        CTarrowPackWriter w;
        ASSERT_EQ(w.AddEntry(name, "bad", 3), TARROW_OK);   // first: "/" is inside every later name
        ASSERT_EQ(w.AddEntry("/fine.txt", "ok", 2), TARROW_OK);
        std::string pack = TestDirs::Path("hostile.tpk");
        ASSERT_EQ(w.Write(pack), TARROW_OK);
        std::string err, error;
        // Each pack is tried through the function and through the tool, since the tool has to pass
        // on both the failure and its message.
        EXPECT_EQ(TE_ExtractPack(pack, target.string(), error), TARROW_ERR_ARGUMENT) << name;
        EXPECT_NE(Tool("extract '" + pack + "' '" + target.string() + "'", &err), 0) << name;
        EXPECT_NE(err.find("leaves the target folder"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(outside / "escaped")) << name;
        EXPECT_FALSE(fs::exists(fs::path(TestDirs::Scratch()) / "escaped")) << name;
        EXPECT_FALSE(fs::exists(target / "fine.txt")) << name;   // nothing written
    }

    // Two names for one file would lose one of the entries.
    CTarrowPackWriter w;
    ASSERT_EQ(w.AddEntry("/twice.txt", "one", 3), TARROW_OK);
    // The trailing slash keeps this name from being contained in "/twice.txt", so the writer takes
    // it. On extraction both names lead to the same file, and the whole pack is refused.
    ASSERT_EQ(w.AddEntry("twice.txt/", "two", 3), TARROW_OK);
    std::string pack = TestDirs::Path("twice.tpk");
    ASSERT_EQ(w.Write(pack), TARROW_OK);
    std::string error;
    EXPECT_EQ(TE_ExtractPack(pack, target.string(), error), TARROW_ERR_ARGUMENT);
    EXPECT_NE(error.find("one file"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(target / "twice.txt"));
}

TEST(PackTool, ExtractSaysWhatIsWrongWithAName)
{
    fs::path target = fs::path(TestDirs::Scratch()) / "named";
    fs::create_directories(target);
    // The limit on one path part depends on the file system, so it is asked for on the target
    // folder itself. pathconf returns -1 on an error or where there is no limit, hence the check.
    const long longest = pathconf(target.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 0);
    const std::string tooLong(longest + 1, 'n');
    struct Case { std::string name; std::string message; } cases[] = {
        { "/" + std::string(510, 'a'), "has a part longer than " + std::to_string(longest) + " bytes" },
        { "/dir/" + tooLong + "/file", "has a part longer than" },
        { std::string("/a\0b", 4), "entry name holds a 0 byte: /a\\0b" },
        { "/../up", "leaves the target folder: /../up" },
    };
    for (const Case& c : cases) {
        // The printable form writes a 0 byte as \0, so the trace shows the whole name and not just
        // the text before it.
        SCOPED_TRACE(TE_PrintableName(c.name));
        const std::string pack = RawPack({ c.name, "/fine.txt" });
        std::string error, err;
        EXPECT_EQ(TE_ExtractPack(pack, target.string(), error), TARROW_ERR_ARGUMENT);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(Tool("extract '" + pack + "' '" + target.string() + "'", &err), 0);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(target / "fine.txt"));
        // If the name were cut at its 0 byte, the data would have been written to a file called
        // "a".
        EXPECT_FALSE(fs::exists(target / "a"));
    }
    // A name just as long as the folder allows is extracted.
    const std::string fits(longest, 'f');
    std::string error;
    EXPECT_EQ(TE_ExtractPack(RawPack({ "/" + fits }), target.string(), error), TARROW_OK) << error;
    EXPECT_EQ(ReadFile(target / fits), "x");
}

TEST(PackTool, NamesHoldingAZeroByteAreRefusedWhenPacking)
{
    fs::path root = MakeTree("zero");
    CTarrowPackWriter w;
    // 8 bytes, a 0 and 4 more make 13. Cut at the 0, the name would be tpk.meta, which exists in
    // the tree, so a wrong file would be packed without any error.
    EXPECT_EQ(w.AddFiles(root.string(), { std::string("tpk.meta\0.png", 13) }), TARROW_ERR_ARGUMENT);
    EXPECT_NE(w.GetError().find("holds a 0 byte: tpk.meta\\0.png"), std::string::npos) << w.GetError();
    // Here the entry name is fine and the 0 byte is in the path of the source file, which is
    // checked as well.
    EXPECT_EQ(w.AddFile("/meta", (root / "tpk.meta").string() + std::string("\0x", 2)), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(w.AddEntry(std::string("/tpk.meta\0.png", 14), "x", 1), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(w.GetEntryCount(), 0);

    // A list line holding a 0 byte names no file that exists: the tool says so.
    WriteFile(fs::path(TestDirs::Path("zero.txt")), std::string("layouts/main.xml\ntpk.meta\0.png\n", 32));
    const std::string pack = TestDirs::Path("zero.tpk");
    std::string err;
    EXPECT_NE(Tool("create '" + pack + "' --root '" + root.string() + "' --list '" + TestDirs::Path("zero.txt") + "'",
                   &err),
              0);
    EXPECT_NE(err.find("holds a 0 byte"), std::string::npos) << err;
    // The first line of the list names a real file, yet no pack with just that entry is left
    // behind.
    EXPECT_FALSE(fs::exists(pack));
}

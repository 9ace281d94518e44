/*
 * Tests byte streams over memory blocks and disk files, and the stored form of strings sent
 * through them. The memory tests open a local array, place the stream with Seek and then check the
 * returned byte counts, the position and the array itself. The disk tests prepare and inspect
 * files through WriteRaw and ReadRaw, which go straight to stdio, so a stream error cannot hide
 * behind a matching error in the check. Sharing is tested on both kinds, with the origin destroyed
 * first. The string tests save and load through memory streams, including blocks that end too
 * early.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "core/TarrowFile.h"
#include "core/TarrowString.h"
#include "support/TestDirs.h"

namespace {

CTarrowString Str(const std::string& s) { return CTarrowString(s.c_str()); }

// A failed open is recorded as fatal but returns from this helper alone, so the calling test
// carries on. The ASSERT macros also require the void return type.
void WriteRaw(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// A file that cannot be opened gives an empty string, the same result as an empty file.
std::string ReadRaw(const std::string& path)
{
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    // An int, because a char could not tell the byte 0xFF from EOF.
    int c;
    while ((c = fgetc(f)) != EOF) out += (char)c;
    fclose(f);
    return out;
}

}  // namespace

TEST(TarrowFileMemory, ReadStopsAtTheEnd)
{
    char block[10] = { '0', '1', '2', '3', '4', '5', '6', '7', '8', '9' };
    CTarrowFile f;
    ASSERT_EQ(f.OpenMemory(block, 10), TARROW_OK);
    f.Seek(8, 0);
    char out[5] = {};
    // From position 8 of 10 two bytes remain, so a request for 5 returns 2 and stops at 10. The
    // next read returns 0 and leaves the position there.
    EXPECT_EQ(f.Read(out, 5), 2);
    EXPECT_EQ(memcmp(out, "89", 2), 0);
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_EQ(f.Read(out, 5), 0);
    EXPECT_EQ(f.Tell(), 10);
}

TEST(TarrowFileMemory, SeekForms)
{
    // Whence 1 counts back from the last byte and 2 from the current position, the reverse of the
    // usual SEEK_CUR and SEEK_END numbers. With size 10 and start 4, offset 3 gives 3, then 10 - 3
    // - 1 = 6, then 4 + 3 = 7. Results beyond the int range saturate: 10 - INT_MIN - 1 and INT_MAX
    // + 1 both end at INT_MAX.
    struct Case { int start, offset, whence, expected; } cases[] = {
        { 4, 3, 0, 3 },
        { 4, 3, 1, 6 },          // size - offset - 1
        { 4, 3, 2, 7 },
        { 4, -5, 2, -1 },        // not clamped
        { 4, 3, 7, 4 },          // unknown whence leaves the position
        { 4, INT_MIN, 1, INT_MAX },
        { INT_MAX, 1, 2, INT_MAX },
    };
    char block[10] = {};
    for (const Case& c : cases) {
        CTarrowFile f;
        ASSERT_EQ(f.OpenMemory(block, 10), TARROW_OK);
        f.Seek(c.start, 0);
        // Seek returns the new position, so the -1 in the table is a position and not an error
        // code.
        EXPECT_EQ(f.Seek(c.offset, c.whence), c.expected) << c.start << " " << c.offset << " " << c.whence;
        EXPECT_EQ(f.Tell(), c.expected);
    }
}

// Positions outside the block move no bytes either way (ASan watches the
// guard bytes around the block).
TEST(TarrowFileMemory, PositionsOutsideTheBlockMoveNothing)
{
    // An 8-byte read at -1 or -4 would overlap the start of the block, yet 0 is expected: a range
    // that begins before the block is refused whole and not clipped to the part inside. Position
    // 10 is the first one past the end.
    const int positions[] = { -1, -4, -100, INT_MIN, 10, 11, 1000, INT_MAX };
    for (int position : positions) {
        // Ten guard bytes lie on each side of the 10-byte block. Comparing all 30 bytes at the end
        // shows a stray write before, inside or after it.
        char storage[30];
        memset(storage, 'g', sizeof(storage));
        char* block = storage + 10;
        memset(block, 'b', 10);
        CTarrowFile f;
        ASSERT_EQ(f.OpenMemory(block, 10, TARROW_FILE_READ | TARROW_FILE_WRITE), TARROW_OK);
        f.Seek(position, 0);
        char out[8];
        memset(out, 'x', sizeof(out));
        EXPECT_EQ(f.Read(out, 8), 0) << position;
        EXPECT_EQ(std::string(out, 8), "xxxxxxxx");
        EXPECT_EQ(f.Write("zzzz", 4), 0) << position;
        EXPECT_EQ(std::string(storage, 30), std::string(10, 'g') + std::string(10, 'b') + std::string(10, 'g'));
    }
}

TEST(TarrowFileMemory, WritesNeverGrowTheBlock)
{
    char block[10] = {};
    CTarrowFile f;
    ASSERT_EQ(f.OpenMemory(block, 10, TARROW_FILE_READ | TARROW_FILE_WRITE), TARROW_OK);
    f.Seek(8, 0);
    // Two bytes fit between position 8 and the end, so "ab" is stored, "cde" is dropped and the
    // count is 2.
    EXPECT_EQ(f.Write("abcde", 5), 2);
    EXPECT_EQ(f.GetSize(), 10);
    EXPECT_EQ(memcmp(block + 8, "ab", 2), 0);
}

TEST(TarrowFileMemory, BadOpenLeavesTheStreamAsItWas)
{
    char block[4] = { 1, 2, 3, 4 };
    CTarrowFile f;
    ASSERT_EQ(f.OpenMemory(block, 4), TARROW_OK);
    f.Seek(1, 0);
    EXPECT_EQ(f.OpenMemory((void*)nullptr, 4), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(f.OpenMemory(block, 0), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(f.OpenMemory(block, -3), TARROW_ERR_ARGUMENT);
    // After three refused opens the first block is still attached with its size, and the position
    // is still 1, so the read gives the second byte, 2.
    EXPECT_EQ(f.GetSize(), 4);
    char c = 0;
    EXPECT_EQ(f.Read(&c, 1), 1);
    EXPECT_EQ(c, 2);
}

TEST(TarrowFileMemory, CopyOrInPlace)
{
    char block[3] = { 'a', 'b', 'c' };
    CTarrowFile copy, inPlace;
    ASSERT_EQ(copy.OpenMemory(block, 3, TARROW_FILE_READ | TARROW_FILE_COPY), TARROW_OK);
    ASSERT_EQ(inPlace.OpenMemory(block, 3), TARROW_OK);
    // Changing the block after both opens tells the streams apart: the copy still reads 'a', while
    // the stream working in place sees 'z'.
    block[0] = 'z';
    char a = 0, b = 0;
    copy.Read(&a, 1);
    inPlace.Read(&b, 1);
    EXPECT_EQ(a, 'a');
    EXPECT_EQ(b, 'z');

    // A const block is writable only through a copy.
    static const char constant[2] = { 'k', 'l' };
    CTarrowFile f;
    EXPECT_EQ(f.OpenMemory(constant, 2, TARROW_FILE_READ | TARROW_FILE_WRITE), TARROW_ERR_ARGUMENT);
    EXPECT_EQ(f.OpenMemory(constant, 2, TARROW_FILE_WRITE | TARROW_FILE_COPY), TARROW_OK);
    // The write lands in the stream's own copy, which is why the constant array still begins with
    // 'k' afterwards.
    EXPECT_EQ(f.Write("m", 1), 1);
    EXPECT_EQ(constant[0], 'k');
}

TEST(TarrowFileMemory, WriteNeedsTheWriteFlag)
{
    char block[4] = { 1, 2, 3, 4 };
    CTarrowFile f;
    ASSERT_EQ(f.OpenMemory(block, 4), TARROW_OK);
    // Without the write flag the call returns 0, and neither the position nor the block changes.
    EXPECT_EQ(f.Write("zz", 2), 0);
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_EQ(block[0], 1);
    CTarrowFile g;
    ASSERT_EQ(g.OpenMemory(block, 4, TARROW_FILE_WRITE), TARROW_OK);
    // Even on a writable stream, a null source or a count of zero writes nothing and returns 0.
    EXPECT_EQ(g.Write(nullptr, 2), 0);
    EXPECT_EQ(g.Write("zz", 0), 0);
}

TEST(TarrowFileMemory, SharedCopyOutlivesItsOrigin)
{
    char block[4] = { 'p', 'q', 'r', 's' };
    // On the heap so that it can be destroyed while the share is still in use.
    CTarrowFile* origin = new CTarrowFile;
    ASSERT_EQ(origin->OpenMemory(block, 4, TARROW_FILE_READ | TARROW_FILE_COPY), TARROW_OK);
    origin->Seek(2, 0);
    CTarrowFile share;
    // The share starts at the origin's position, 2, and sees the same bytes, but does not report
    // the copy flag. The copied bytes must stay alive until the last stream using them is gone, or
    // the read after the delete would touch freed memory.
    ASSERT_EQ(share.Share(origin), TARROW_OK);
    EXPECT_EQ(share.GetFlags() & TARROW_FILE_COPY, 0);
    delete origin;
    char out[2] = {};
    EXPECT_EQ(share.Read(out, 2), 2);
    EXPECT_EQ(memcmp(out, "rs", 2), 0);
}

TEST(TarrowFileMemory, ClosedStreamMovesNothing)
{
    CTarrowFile f;
    char c;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Read(&c, 1), 0);
    EXPECT_EQ(f.GetSize(), 0);
    EXPECT_EQ(f.Share(nullptr), TARROW_ERR_ARGUMENT);
    CTarrowFile g;
    // Sharing a closed stream succeeds and gives another stream that moves no bytes, whereas a
    // null origin is an argument error.
    EXPECT_EQ(g.Share(&f), TARROW_OK);
    EXPECT_EQ(g.Read(&c, 1), 0);
}

TEST(TarrowFileDisk, OpenFailures)
{
    CTarrowFile f;
    EXPECT_EQ(f.Open(Str(TestDirs::Path("missing.bin"))), TARROW_ERR_OPEN);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Open(Str(TestDirs::Scratch())), TARROW_ERR_OPEN);   // a folder
    EXPECT_FALSE(f.IsOpen());
    // An empty path fails like a missing file does, with the same error code.
    EXPECT_EQ(f.Open(CTarrowString()), TARROW_ERR_OPEN);
    EXPECT_EQ(CTarrowFile::Exists(Str(TestDirs::Path("missing.bin"))), 0);
    WriteRaw(TestDirs::Path("present.bin"), "x");
    EXPECT_EQ(CTarrowFile::Exists(Str(TestDirs::Path("present.bin"))), 1);
}

// Runs open (an open or Exists in mode) on another thread; false when it
// did not return within a generous wait. A FIFO open that blocked is then
// released by opening the FIFO's other end until it returns.
template <typename F> bool ReturnsAtOnce(F open, int mode, const std::string* fifo)
{
    // The launch::async policy forces a real thread. Under the default policy the call could be
    // deferred until get, and wait_for would never report it as ready.
    std::future<void> done = std::async(std::launch::async, open);
    const bool atOnce = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Runs only after a timeout on a FIFO. Each round opens the other end once and then waits 50
    // ms, since the blocked thread needs a moment to return.
    while (!atOnce && fifo && done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // A blocked reader needs a writer and a blocked writer needs a reader, hence the opposite
        // access mode. O_NONBLOCK keeps this call from blocking in turn; opening for writing while
        // no reader is present then fails, so the descriptor is checked before it is closed.
        const int other = ::open(fifo->c_str(), (mode == TARROW_FILE_READ ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
        if (other >= 0) close(other);
    }
    // The lambdas passed in capture the caller's locals by reference, so the thread must have
    // finished before this function returns. An exception thrown in the thread is rethrown here.
    done.get();
    return atOnce;
}

// Anything but a regular file is refused in every mode, at once: a FIFO
// without a partner, devices, a folder, and a link to a FIFO.
TEST(TarrowFileDisk, OnlyRegularFilesOpenAndNothingBlocks)
{
    const std::string fifo = TestDirs::Path("pipe");
    const std::string link = TestDirs::Path("pipe-link");
    // Nobody opens the other end of this FIFO, so a plain blocking open of it for reading alone or
    // writing alone would wait for a partner indefinitely.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    const std::string folder = TestDirs::Path("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const struct {
        std::string path;
        bool isFifo;
    } targets[] = {
        { fifo, true }, { link, true }, { "/dev/null", false }, { "/dev/zero", false }, { folder, false },
    };
    const int modes[] = { TARROW_FILE_READ, TARROW_FILE_WRITE, TARROW_FILE_READ | TARROW_FILE_WRITE };
    for (const auto& target : targets) {
        // The link leads to the same FIFO, so both targets are released through fifo. The devices
        // and the folder have no other end to open.
        const std::string* release = target.isFifo ? &fifo : nullptr;
        for (int mode : modes) {
            SCOPED_TRACE(target.path + " mode " + std::to_string(mode));
            CTarrowFile f;
            TarrowResult result = 0;
            EXPECT_TRUE(ReturnsAtOnce([&] { result = f.Open(Str(target.path), mode); }, mode, release))
                << "the open blocked";
            EXPECT_EQ(result, TARROW_ERR_OPEN);
            EXPECT_FALSE(f.IsOpen());
            // Close is called here on a stream that never opened, so it has to accept that state.
            f.Close();
        }
        // Neither of the two answers Exists gives, so a result that was never stored fails the
        // check below.
        int exists = -1;
        EXPECT_TRUE(ReturnsAtOnce([&] { exists = CTarrowFile::Exists(Str(target.path)); }, TARROW_FILE_READ, release))
            << target.path;
        EXPECT_EQ(exists, 0) << target.path;
    }
    // a link to a regular file still opens
    WriteRaw(TestDirs::Path("plain.bin"), "abc");
    ASSERT_EQ(symlink(TestDirs::Path("plain.bin").c_str(), TestDirs::Path("plain-link").c_str()), 0);
    CTarrowFile f;
    ASSERT_EQ(f.Open(Str(TestDirs::Path("plain-link"))), TARROW_OK);
    EXPECT_EQ(f.GetSize(), 3);
}

TEST(TarrowFileDisk, WriteCreatesAndMeasures)
{
    const std::string path = TestDirs::Path("written.bin");
    WriteRaw(path, "old contents that get truncated");
    CTarrowFile f;
    // Write mode on its own truncates: the old text is gone and the size is 0 as soon as the file
    // is open. The size then follows the writes, 4 after "abcd", without waiting for Close.
    ASSERT_EQ(f.Open(Str(path), TARROW_FILE_WRITE), TARROW_OK);
    EXPECT_EQ(f.GetSize(), 0);
    EXPECT_EQ(f.Write("abcd", 4), 4);
    EXPECT_EQ(f.GetSize(), 4);
    EXPECT_EQ(f.Tell(), 4);
    f.Close();
    EXPECT_EQ(ReadRaw(path), "abcd");
}

TEST(TarrowFileDisk, ReadOnlyRefusesWrites)
{
    const std::string path = TestDirs::Path("readonly.bin");
    WriteRaw(path, "1234");
    CTarrowFile f;
    ASSERT_EQ(f.Open(Str(path)), TARROW_OK);
    // A refused write leaves the position at 0 as well as the file contents.
    EXPECT_EQ(f.Write("zz", 2), 0);
    EXPECT_EQ(f.Tell(), 0);
    f.Close();
    EXPECT_EQ(ReadRaw(path), "1234");
}

TEST(TarrowFileDisk, ReadWriteKeepsTheContents)
{
    const std::string path = TestDirs::Path("update.bin");
    WriteRaw(path, "hello world");
    CTarrowFile f;
    // Adding the read flag to the write flag keeps the old contents, unlike write mode alone.
    ASSERT_EQ(f.Open(Str(path), TARROW_FILE_READ | TARROW_FILE_WRITE), TARROW_OK);
    EXPECT_EQ(f.GetSize(), 11);
    char out[5];
    // This read ends at position 5, the write replaces the space there, and the next read takes
    // positions 6 to 10. No Seek separates them, so the stream itself must handle the change of
    // direction.
    EXPECT_EQ(f.Read(out, 5), 5);
    EXPECT_EQ(f.Write("_", 1), 1);          // a write right after a read
    EXPECT_EQ(f.Read(out, 5), 5);           // and a read right after a write
    EXPECT_EQ(memcmp(out, "world", 5), 0);
    f.Seek(11, 0);
    // Position 11 is the old end, so the two bytes extend the file to 13. A memory block would
    // have refused them.
    EXPECT_EQ(f.Write("!!", 2), 2);
    EXPECT_EQ(f.GetSize(), 13);
    f.Close();
    EXPECT_EQ(ReadRaw(path), "hello_world!!");

    // A missing file is created.
    const std::string fresh = TestDirs::Path("update-new.bin");
    // The same stream object is opened again after Close, now on another path.
    ASSERT_EQ(f.Open(Str(fresh), TARROW_FILE_READ | TARROW_FILE_WRITE), TARROW_OK);
    EXPECT_EQ(f.Write("n", 1), 1);
    f.Close();
    EXPECT_EQ(ReadRaw(fresh), "n");
}

TEST(TarrowFileDisk, NegativePositionReadsNothing)
{
    const std::string path = TestDirs::Path("negative.bin");
    WriteRaw(path, "abcdef");
    CTarrowFile f;
    ASSERT_EQ(f.Open(Str(path)), TARROW_OK);
    char c = 'x';
    // Moves the file to position 1 first. If the later move to -3 were simply ignored, the next
    // read would return 'b' instead of nothing.
    f.Read(&c, 1);
    f.Seek(-3, 0);
    EXPECT_EQ(f.Read(&c, 1), 0);
    f.Seek(100, 0);
    EXPECT_EQ(f.Read(&c, 1), 0);
    // A position outside the file is not a lasting error: moving back to 3 makes reads work again
    // and gives 'd'.
    f.Seek(3, 0);
    EXPECT_EQ(f.Read(&c, 1), 1);
    EXPECT_EQ(c, 'd');
}

TEST(TarrowFileDisk, SharedStreamsKeepTheirOwnPositions)
{
    const std::string path = TestDirs::Path("shared.bin");
    WriteRaw(path, "0123456789");
    CTarrowFile a;
    ASSERT_EQ(a.Open(Str(path)), TARROW_OK);
    a.Seek(5, 0);
    CTarrowFile b;
    ASSERT_EQ(b.Share(&a), TARROW_OK);
    EXPECT_EQ(b.Tell(), 5);
    // Moving the origin after the share was made must not move the share, which stays at 5.
    a.Seek(0, 0);
    std::string seenA, seenB;
    // The reads alternate byte by byte, so a position common to both streams would show at once: a
    // would read '0' and b would read '1' where '5' is due.
    for (int i = 0; i < 5; ++i) {
        char c;
        ASSERT_EQ(a.Read(&c, 1), 1);
        seenA += c;
        ASSERT_EQ(b.Read(&c, 1), 1);
        seenB += c;
    }
    EXPECT_EQ(seenA, "01234");
    EXPECT_EQ(seenB, "56789");

    // Closing the share leaves the origin usable, and the other way round.
    b.Close();
    char c;
    a.Seek(9, 0);
    EXPECT_EQ(a.Read(&c, 1), 1);
    EXPECT_EQ(c, '9');
    CTarrowFile* origin = new CTarrowFile;
    ASSERT_EQ(origin->Open(Str(path)), TARROW_OK);
    origin->Seek(7, 0);
    // The share, closed above, is used again. It takes position 7 from the origin and must keep
    // the file open after the origin is deleted.
    ASSERT_EQ(b.Share(origin), TARROW_OK);
    delete origin;
    EXPECT_EQ(b.Read(&c, 1), 1);
    EXPECT_EQ(c, '7');
}

TEST(TarrowStringStoredForm, SaveAndLoad)
{
    // The stored form is a 4-byte count of units, low byte first, followed by the units at 2 bytes
    // each, also low byte first: "ab" takes 4 + 2 * 2 = 8 bytes. The explicit length keeps the
    // zero bytes in the expected string.
    struct Case { const char* text; std::string bytes; } cases[] = {
        { "ab", std::string("\x02\0\0\0a\0b\0", 8) },
        { "", std::string(4, '\0') },
    };
    for (const Case& c : cases) {
        char block[16] = {};
        CTarrowFile f;
        ASSERT_EQ(f.OpenMemory(block, sizeof(block), TARROW_FILE_READ | TARROW_FILE_WRITE), TARROW_OK);
        EXPECT_EQ(CTarrowString(c.text).Save(&f), (int)c.bytes.size());
        EXPECT_EQ(std::string(block, c.bytes.size()), c.bytes);
        f.Seek(0, 0);
        // Starts with other text to show that Load replaces the contents, also when the stored
        // string is empty.
        CTarrowString back("junk");
        EXPECT_EQ(back.Load(&f), (int)c.bytes.size());
        EXPECT_TRUE(back == CTarrowString(c.text));
    }
}

TEST(TarrowStringStoredForm, ShortAndHostileCounts)
{
    // Three units announced, one present: the rest stay spaces.
    const char shortForm[] = { 3, 0, 0, 0, 'x', 0 };
    CTarrowFile f;
    ASSERT_EQ(f.OpenMemory(shortForm, 6), TARROW_OK);
    CTarrowString s;
    // Load returns the bytes it really read: 4 for the count and 2 for the one unit present, not
    // the 10 that a count of 3 implies.
    EXPECT_EQ(s.Load(&f), 6);
    EXPECT_TRUE(s == CTarrowString("x  "));

    // A read that ends inside a unit still lands its low byte.
    const char oddForm[] = { 2, 0, 0, 0, 'x', 0, 'y' };
    CTarrowFile odd;
    ASSERT_EQ(odd.OpenMemory(oddForm, 7), TARROW_OK);
    // Four count bytes and three text bytes. The missing high byte of the second unit stays 0, as
    // in the space that filled it, so the unit reads as 'y'.
    EXPECT_EQ(s.Load(&odd), 7);
    EXPECT_TRUE(s == CTarrowString("xy"));

    // A count no buffer can hold leaves the string empty.
    const uint8_t hostile[] = { 0xFF, 0xFF, 0xFF, 0xFF, 'x', 0 };
    CTarrowFile g;
    ASSERT_EQ(g.OpenMemory(hostile, 6), TARROW_OK);
    CTarrowString t("keep");
    // Reading stops after the 4 count bytes, leaving the 'x' unread, and the previous text is
    // dropped.
    EXPECT_EQ(t.Load(&g), 4);
    EXPECT_TRUE(t.IsEmpty());

    // A truncated count.
    CTarrowFile h;
    ASSERT_EQ(h.OpenMemory(shortForm, 2), TARROW_OK);
    EXPECT_EQ(t.Load(&h), 2);
    EXPECT_TRUE(t.IsEmpty());
}

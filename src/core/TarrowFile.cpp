/*
 * Moves bytes between callers and either a regular file or a memory block, behind a position that
 * each stream keeps for itself. Opening fills either memory or handle, and Read and Write branch
 * on memory first. File access goes through PlaceHandle, which seeks only when the common handle
 * stands elsewhere or changes between reading and writing. A counted Shared block owns the handle
 * or private copy, and the Close that drops the last count frees it.
 */
#include "core/TarrowFile.h"

#include <atomic>
#include <errno.h>
#include <limits.h>
#include <new>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/TarrowString.h"

// What a stream and the streams shared from it use together. handlePos is
// where the C library handle stands (-1 unknown), so consecutive reads of
// one stream need no seek; lastWrite tells whether its last operation was a
// write, or -1 right after a seek (an update stream must seek between
// reading and writing).
struct CTarrowFile::Shared {
    // Number of streams pointing at this block: it starts at 1, Share adds one and Close takes one
    // away.
    std::atomic<int> refs;
    FILE* handle;
    uint8_t* copy;
    long handlePos;
    int lastWrite;
};

namespace {

int ClampToInt(int64_t v)
{
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

// Opens name as a C library file in the stream's mode, only when it is a
// regular file. The open itself does not block (a FIFO without a writer, a
// device), and nothing else is opened: null then, and for a missing file.
FILE* OpenRegular(const char* name, int openFlags)
{
    struct stat st;
    // A failed stat falls through, since a missing name may still have to be created below.
    if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) return nullptr;
    const char* mode = "rb";
    int access = O_RDONLY;
    if ((openFlags & TARROW_FILE_WRITE) && (openFlags & TARROW_FILE_READ)) {
        mode = "r+b";
        access = O_RDWR;
    } else if (openFlags & TARROW_FILE_WRITE) {
        mode = "wb";
        access = O_WRONLY | O_CREAT | O_TRUNC;
    }
    const int quiet = O_NONBLOCK | O_NOCTTY;
    int fd = open(name, access | quiet, 0666);
    // Updating must keep existing contents, so creation with O_TRUNC is tried only after the plain
    // open reports that the name does not exist.
    if (fd < 0 && errno == ENOENT && access == O_RDWR) {
        mode = "w+b";
        fd = open(name, O_RDWR | O_CREAT | O_TRUNC | quiet, 0666);
    }
    if (fd < 0) return nullptr;
    FILE* f = nullptr;
    // The name may refer to something else by the time it is opened, so the type is checked again
    // on the descriptor. O_NONBLOCK served only the open and is cleared before stdio takes over.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
        f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

}  // namespace

CTarrowFile::CTarrowFile()
    : memory(nullptr), size(0), position(0), flags(TARROW_FILE_READ), handle(nullptr),
      shared(nullptr)
{
}

CTarrowFile::~CTarrowFile()
{
    Close();
}

TarrowResult CTarrowFile::Open(const CTarrowString& path, int openFlags)
{
    Close();
    int n = path.GetLength();
    char* name = new (std::nothrow) char[n + 1];
    if (!name) return TARROW_ERR_MEMORY;
    path.ToChars(name);

    FILE* f = OpenRegular(name, openFlags);
    delete[] name;
    if (!f) return TARROW_ERR_OPEN;

    Shared* s = new (std::nothrow) Shared;
    if (!s) {
        fclose(f);
        return TARROW_ERR_MEMORY;
    }
    s->refs = 1;
    s->handle = f;
    s->copy = nullptr;
    s->handlePos = 0;
    s->lastWrite = -1;

    shared = s;
    handle = f;
    flags = openFlags;
    position = 0;
    // Needs handle and shared in place; it also sets handlePos and lastWrite for the first access.
    MeasureSize();
    return TARROW_OK;
}

TarrowResult CTarrowFile::OpenMemory(void* buffer, int bytes, int openFlags)
{
    if (!buffer || bytes <= 0) return TARROW_ERR_ARGUMENT;
    uint8_t* block = static_cast<uint8_t*>(buffer);
    Shared* s = nullptr;
    if (openFlags & TARROW_FILE_COPY) {
        s = new (std::nothrow) Shared;
        uint8_t* copy = new (std::nothrow) uint8_t[bytes];
        if (!s || !copy) {
            delete s;
            delete[] copy;
            return TARROW_ERR_MEMORY;
        }
        memcpy(copy, buffer, bytes);
        s->refs = 1;
        s->handle = nullptr;
        s->copy = copy;
        s->handlePos = -1;
        s->lastWrite = 0;
        block = copy;
    }
    // The old stream is closed only now, so a failed copy leaves it open, and the source of a copy
    // may be this stream's own private block.
    if (IsOpen()) Close();
    shared = s;
    memory = block;
    size = bytes;
    flags = openFlags;
    return TARROW_OK;
}

TarrowResult CTarrowFile::OpenMemory(const void* buffer, int bytes, int openFlags)
{
    if ((openFlags & TARROW_FILE_WRITE) && !(openFlags & TARROW_FILE_COPY)) return TARROW_ERR_ARGUMENT;
    return OpenMemory(const_cast<void*>(buffer), bytes, openFlags);
}

TarrowResult CTarrowFile::Share(const CTarrowFile* other)
{
    if (!other) return TARROW_ERR_ARGUMENT;
    if (other == this) return TARROW_OK;
    // If both streams already use the same Shared, the other's count keeps it alive through this
    // Close.
    Close();
    memory = other->memory;
    handle = other->handle;
    size = other->size;
    position = other->position;
    flags = other->flags & ~TARROW_FILE_COPY;
    shared = other->shared;
    if (shared) shared->refs.fetch_add(1);
    return TARROW_OK;
}

// Puts the handle at the stream's position; false when the position is
// unusable or the seek fails.
bool CTarrowFile::PlaceHandle(int write)
{
    if (position < 0) return false;
    // No seek is needed when the handle already stands here and the direction is unchanged or a
    // seek came last. Two streams reading in turn at 10 and 50 therefore seek each time.
    if (shared->handlePos == position && (shared->lastWrite == write || shared->lastWrite < 0)) {
        shared->lastWrite = write;
        return true;
    }
    if (fseek(handle, position, SEEK_SET) != 0) {
        shared->handlePos = -1;
        return false;
    }
    shared->handlePos = position;
    shared->lastWrite = write;
    return true;
}

int CTarrowFile::Read(void* destination, int length)
{
    if (!destination || length <= 0) return 0;
    if (memory) {
        if (position < 0 || position >= size) return 0;
        // At position 8 of 10 bytes, a request for 5 moves 2 and leaves the position at 10.
        int n = size - position;
        if (length < n) n = length;
        memcpy(destination, memory + position, n);
        position += n;
        return n;
    }
    if (!handle || !PlaceHandle(0)) return 0;
    // Keeps position + got within int; at INT_MAX the request shrinks to 0.
    int room = INT_MAX - position;
    if (length > room) length = room;
    size_t got = fread(destination, 1, (size_t)length, handle);
    if (ferror(handle)) {
        clearerr(handle);
        // After an error the handle's place is uncertain, and -1 forces a seek before the next
        // access.
        shared->handlePos = -1;
    } else {
        shared->handlePos = position + (long)got;
    }
    position += (int)got;
    return (int)got;
}

int CTarrowFile::Write(const void* source, int length)
{
    if (!(flags & TARROW_FILE_WRITE) || length <= 0 || !source) return 0;
    if (memory) {
        if (position < 0 || position >= size) return 0;
        int n = size - position;
        if (length < n) n = length;
        // memmove allows the source to lie inside this same block.
        memmove(memory + position, source, n);
        position += n;
        return n;
    }
    if (!handle || !PlaceHandle(1)) return 0;
    int room = INT_MAX - position;
    if (length > room) length = room;
    size_t put = fwrite(source, 1, (size_t)length, handle);
    if (ferror(handle)) {
        clearerr(handle);
        shared->handlePos = -1;
    } else {
        shared->handlePos = position + (long)put;
    }
    position += (int)put;
    // Updates this stream's size only; others sharing the handle keep the size they had.
    MeasureSize();
    return (int)put;
}

// Size of a file stream: seek to the end, tell, seek back.
void CTarrowFile::MeasureSize()
{
    long back = ftell(handle);
    long end = -1;
    if (fseek(handle, 0, SEEK_END) == 0) end = ftell(handle);
    if (back < 0 || fseek(handle, back, SEEK_SET) != 0) back = -1;
    shared->handlePos = back;
    shared->lastWrite = -1;
    size = end < 0 ? 0 : (end > INT_MAX ? INT_MAX : (int)end);
}

int CTarrowFile::Seek(int offset, int whence)
{
    switch (whence) {
    case 0: position = offset; break;
    // Computed in 64 bits and clamped so that extreme offsets cannot overflow: size 100 with
    // offset 0 gives 99, the last byte.
    case 1: position = ClampToInt((int64_t)size - offset - 1); break;
    case 2: position = ClampToInt((int64_t)position + offset); break;
    default: break;
    }
    return position;
}

void CTarrowFile::Close()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last user.
    if (shared && shared->refs.fetch_sub(1) == 1) {
        if (shared->handle) fclose(shared->handle);
        delete[] shared->copy;
        delete shared;
    }
    shared = nullptr;
    handle = nullptr;
    memory = nullptr;
    size = 0;
    position = 0;
    flags = 0;
}

int CTarrowFile::Exists(const CTarrowString& path)
{
    CTarrowFile f;
    return f.Open(path, TARROW_FILE_READ) == TARROW_OK ? 1 : 0;
}

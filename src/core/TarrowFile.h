#ifndef TARROW_CORE_TARROWFILE_H
#define TARROW_CORE_TARROWFILE_H

#include <stdio.h>

#include "core/TarrowTypes.h"

class CTarrowString;

// Stream flags.
enum {
    TARROW_FILE_READ = 1,
    TARROW_FILE_WRITE = 2,
    TARROW_FILE_COPY = 8      // OpenMemory: keep a private copy of the block
};

// Byte stream over a C library file or a memory block. The stream keeps its
// own position, so several streams may share one open file (Share): each
// read or write first puts the handle at the reading stream's position.
//
// A stream is closed (no memory, no handle), a file stream or a memory
// stream. Read and Write return the number of bytes moved, which may be
// short or 0 (end of data, a position outside the data, a closed stream);
// they never fail with a code. A memory stream never grows.
//
// A file handle and a private memory copy live as long as any stream that
// uses them: a stream made with Share stays readable after the stream it
// was shared from is closed. Streams that share one handle are used from
// one thread at a time.
class CTarrowFile {
public:
    CTarrowFile();
    virtual ~CTarrowFile();

    // Opens a file, "rb" for reading. With TARROW_FILE_WRITE alone the file
    // is created or truncated ("wb"); with read and write an existing file is
    // opened for update without truncation ("r+b"), a missing one created.
    // 10 when the file cannot be opened or is not a regular file (a folder,
    // a FIFO, a device); such a path is never opened, and the call does not block.
    TarrowResult Open(const CTarrowString& path, int flags = TARROW_FILE_READ);
    // Memory stream over size bytes. With TARROW_FILE_COPY the block is
    // copied (7 when that fails); otherwise it is used in place and must
    // outlive the stream. 2 for a null block or a size <= 0. A const block
    // can be written only through a copy (2 otherwise).
    TarrowResult OpenMemory(void* buffer, int size, int flags = TARROW_FILE_READ);
    TarrowResult OpenMemory(const void* buffer, int size, int flags = TARROW_FILE_READ);
    // Closes this stream and reads the other's bytes from the other's current
    // position on, with a position of its own. 2 for null.
    TarrowResult Share(const CTarrowFile* other);

    int Read(void* destination, int length);
    // 0 unless the stream was opened for writing. File streams measure their
    // size again after each write.
    int Write(const void* source, int length);
    // whence 0: offset from the start; 1: size - offset - 1; 2: from the
    // current position; others leave the position alone. Not clamped.
    // Returns the new position.
    int Seek(int offset, int whence);
    int Tell() const { return position; }
    int GetSize() const { return size; }
    int GetFlags() const { return flags; }
    bool IsOpen() const { return memory != nullptr || handle != nullptr; }
    bool IsMemory() const { return memory != nullptr; }

    void Close();

    // 1 when the file can be opened for reading, else 0.
    static int Exists(const CTarrowString& path);

private:
    struct Shared;   // the handle or private copy, counted by its users

    CTarrowFile(const CTarrowFile&) = delete;
    CTarrowFile& operator=(const CTarrowFile&) = delete;

    void MeasureSize();
    bool PlaceHandle(int write);

    uint8_t* memory;     // memory stream bytes, null for a file stream
    int size;
    int position;
    int flags;
    FILE* handle;        // null for a memory stream
    Shared* shared;      // null for an in-place memory block
};

#endif

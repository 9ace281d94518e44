#ifndef TARROW_CLIENT_VORLFILEWRITER_H
#define TARROW_CLIENT_VORLFILEWRITER_H

#include <stdint.h>
#include <sys/types.h>

#include "core/TarrowString.h"
#include "core/TarrowTypes.h"

// Replaces a user-data file whole: the bytes go to "<path>.tmp" (owner-only),
// reach the disk, and the temporary is renamed over the file. A crash or a
// full disk leaves the previous file as it was. Copies of damaged files are
// kept beside them, each under a name of its own (PutAside), by whatever
// the file system offers. Main thread only.
class CVorlFileWriter {
public:
    // The most bytes read of a saved file: far more than any the program
    // writes. A larger file is damaged: what its first READ_LIMIT bytes hold
    // whole is kept, and KeepDamaged puts it aside.
    enum { READ_LIMIT = 1 << 20 };

    // --- the file-system calls ---

    // Every call the writer makes that a file system may refuse, each as
    // the C library's own (-1 and errno on failure). The real ones unless
    // SetCalls gave others, such as a test's that refuse links as FAT does.
    struct Calls {
        int (*open)(const char* path, int flags, mode_t mode);
        ssize_t (*read)(int fd, void* out, size_t size);
        ssize_t (*write)(int fd, const void* data, size_t size);
        int (*fsync)(int fd);
        // A hard link `to` of the file `from` (a link at `from` followed).
        int (*link)(const char* from, const char* to);
        // Renames `from` to `to` only when nothing is there (EEXIST else).
        int (*renameNoReplace)(const char* from, const char* to);
        int (*rename)(const char* from, const char* to);
        int (*unlink)(const char* path);
    };
    // The C library's calls.
    static const Calls& RealCalls();
    // The calls used from now on (kept, not copied: they must stay valid
    // while in use); null for the real ones again.
    static void SetCalls(const Calls* calls);

    // --- saves ---

    // A stale temporary that is not a regular file (a FIFO, a link, a
    // folder) is removed first, without following it; when it cannot be, the
    // save says so on standard error, once for that temporary.
    // 1; 10 when the temporary cannot be written or renamed, or is in the way
    // (nothing changed).
    static TarrowResult Replace(const CTarrowString& path, const uint8_t* data, int size);

    // --- kept copies ---

    // How many copies of one file are kept at most: DamagedPath 1 to
    // KEPT_COPIES. Each holds at most READ_LIMIT bytes (a larger file is
    // linked or moved there, which takes no room).
    enum { KEPT_COPIES = 16 };
    // The n-th name for a copy of a damaged file, or of one cut to fit:
    // "<path>.damaged" for 1, "<path>.damaged.<n>" after it.
    static CTarrowString DamagedPath(const CTarrowString& path, int n);
    // What PutAside did with a file.
    struct Kept {
        enum How {
            COPIED,        // copy holds the file: made now, or holding it already
            MOVED,         // the file itself is now copy: nothing is left at its path
            NO_FILE,       // no regular file there: nothing to keep
            NAMES_TAKEN,   // every name for a copy is taken: none was made
            NOT_WRITTEN,   // copy could not be made (nothing of it is left)
            UNREADABLE,    // the file could not be read for its copy
        };
        How how = NO_FILE;
        CTarrowString copy;   // the copy's name, for COPIED, MOVED and NOT_WRITTEN
        int error = 0;        // errno of the call that failed, for the last two

        // 1 when the file may be written over: it is kept, there is none, or
        // no name is left for a copy (the player's saves go on, and no copy
        // is written over); 0 when it must be left as it is.
        int MayWriteOver() const { return how != NOT_WRITTEN && how != UNREADABLE; }
    };
    // Keeps the file as it is under a name of its own, never written over: a
    // copy that already holds it (the same file, or the same bytes) serves;
    // else the first of the names 1 to KEPT_COPIES that nothing takes (a
    // folder, a FIFO or a link there is left alone) gets it. A copy is
    // published without replacing anything: a hard link to it where the file
    // system makes them; else a rename that replaces nothing; else, where
    // that is refused too, a new file made only if the name is free, written
    // and synced (removed again when that fails). The bytes go to the copy;
    // a file larger than READ_LIMIT, never read whole, is linked, or else
    // moved there itself (MOVED: the caller then writes a new file). 1
    // (COPIED, MOVED); 8 (NO_FILE); 10 otherwise. Says nothing.
    static TarrowResult PutAside(const CTarrowString& path, Kept& kept);
    // Why PutAside gave 10, for a line on standard error: "<copy> could not
    // be written (<why>)", "<path> could not be read for its copy (<why>)",
    // or that every name is taken.
    static void NoCopyReason(const CTarrowString& path, const Kept& kept, char* out, int capacity);
    // For a file that did not read whole: PutAside, and one line on standard
    // error names the file, how many records of the kind (e.g. "entries")
    // were kept from before the damage, and the copy, or why there is none.
    // 1 when the caller may write over the file (Kept::MayWriteOver; when
    // every name is taken, the line says that the file as it was is not
    // kept); 10 when it must not: the line then says why and that the file
    // is left as it is.
    static TarrowResult KeepDamaged(const CTarrowString& path, const char* kind, int count, Kept& kept);
    // For a file left as it is because its copy could not be made: PutAside
    // again (the disk may have room by now). 1 when the caller may now write
    // over the file, one line on standard error then naming the copy; 10,
    // saying nothing, when it must still leave the file alone.
    static TarrowResult KeepAgain(const CTarrowString& path);
    // The path as 8-bit text.
    static void ToChars(const CTarrowString& path, char* out, int capacity);
};

#endif

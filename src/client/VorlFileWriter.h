#ifndef TARROW_CLIENT_VORLFILEWRITER_H
#define TARROW_CLIENT_VORLFILEWRITER_H

#include <stdint.h>

#include "core/TarrowString.h"
#include "core/TarrowTypes.h"

// Replaces a user-data file whole: the bytes go to "<path>.tmp" (owner-only),
// reach the disk, and the temporary is renamed over the file. A crash or a
// full disk leaves the previous file as it was. Copies of damaged files are
// kept beside them, each under a name of its own (PutAside).
class CVorlFileWriter {
public:
    // The most bytes read of a saved file: far more than any the program
    // writes. A larger file is damaged: what its first READ_LIMIT bytes hold
    // whole is kept, and KeepDamaged puts it aside.
    enum { READ_LIMIT = 1 << 20 };

    // A stale temporary that is not a regular file (a FIFO, a link, a
    // folder) is removed first, without following it; when it cannot be, the
    // save says so on standard error, once for that temporary.
    // 1; 10 when the temporary cannot be written or renamed, or is in the way
    // (nothing changed).
    static TarrowResult Replace(const CTarrowString& path, const uint8_t* data, int size);
    // How many copies of one file are kept at most: DamagedPath 1 to
    // KEPT_COPIES. Each holds at most READ_LIMIT bytes (a larger file is
    // linked, which takes no room).
    enum { KEPT_COPIES = 16 };
    // The n-th name for a copy of a damaged file, or of one cut to fit:
    // "<path>.damaged" for 1, "<path>.damaged.<n>" after it.
    static CTarrowString DamagedPath(const CTarrowString& path, int n);
    // Keeps the file as it is under a name of its own (its name in copy),
    // never written over: a copy that already holds it (the same file, or
    // the same bytes) serves; else the first of the names 1 to KEPT_COPIES
    // that nothing takes (a folder, a FIFO or a link there is left alone)
    // gets its bytes, or, for a file larger than READ_LIMIT, which is never
    // read whole, a link to it (no time, no room). 1; 8 when there is no
    // file; 10 when no copy could be made: copy is then the name that could
    // not be written, or empty when every name is taken. Says nothing.
    static TarrowResult PutAside(const CTarrowString& path, CTarrowString& copy);
    // Why PutAside gave 10, for a line on standard error: "<copy> could not
    // be written", or that every name is taken.
    static void NoCopyReason(const CTarrowString& path, const CTarrowString& copy, char* out, int capacity);
    // For a file that did not read whole: PutAside, and one line on standard
    // error names the file, how many records of the kind (e.g. "entries")
    // were kept from before the damage, and the copy. 1; 10 when no copy
    // could be made: the line then says why and that the file is left as it
    // is, and the caller must not write over it.
    static TarrowResult KeepDamaged(const CTarrowString& path, const char* kind, int kept);
    // The path as 8-bit text.
    static void ToChars(const CTarrowString& path, char* out, int capacity);
};

#endif

#ifndef TARROW_CLIENT_VORLFILEWRITER_H
#define TARROW_CLIENT_VORLFILEWRITER_H

#include <stdint.h>

#include "core/TarrowString.h"
#include "core/TarrowTypes.h"

// Replaces a user-data file whole: the bytes go to "<path>.tmp" (owner-only),
// reach the disk, and the temporary is renamed over the file. A crash or a
// full disk leaves the previous file as it was.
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
    // "<path>.damaged": where a file that is damaged, or cut to fit, is kept.
    static CTarrowString DamagedPath(const CTarrowString& path);
    // Keeps the file as it is in DamagedPath (its name in copy): its
    // bytes are copied through Replace, so a newer copy takes the place of an
    // older one; a file larger than READ_LIMIT, which is never read whole, is
    // linked there instead, which takes no time and no room. 1; 8 when there
    // is no file; 10 when no copy could be made. Says nothing.
    static TarrowResult PutAside(const CTarrowString& path, CTarrowString& copy);
    // For a file that did not read whole: PutAside, and one line on standard
    // error names the file, how many records of the kind (e.g. "entries")
    // were kept from before the damage, and the copy. 1; 10 when no copy
    // could be made: the line then says the file is left as it is, and the
    // caller must not write over it.
    static TarrowResult KeepDamaged(const CTarrowString& path, const char* kind, int kept);
    // The path as 8-bit text.
    static void ToChars(const CTarrowString& path, char* out, int capacity);
};

#endif

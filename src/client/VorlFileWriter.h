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
    // 1; 10 when the temporary cannot be written or renamed, or is there as
    // something other than a regular file (nothing changed).
    static TarrowResult Replace(const CTarrowString& path, const uint8_t* data, int size);
    // For a file that did not read whole: its bytes are copied to
    // "<path>.damaged" (through Replace, so a newer copy takes the place of an
    // older one), and one line on standard error names the file, how many
    // records of the kind (e.g. "entries") were kept from before the damage,
    // and the copy. 1; 10 when no copy could be made: the line then says the
    // file is left as it is, and the caller must not write over it.
    static TarrowResult KeepDamaged(const CTarrowString& path, const char* kind, int kept);
    // The path as 8-bit text.
    static void ToChars(const CTarrowString& path, char* out, int capacity);
};

#endif

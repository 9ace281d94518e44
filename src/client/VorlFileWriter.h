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
    // 1; 10 when the temporary cannot be written or renamed (nothing changed).
    static TarrowResult Replace(const CTarrowString& path, const uint8_t* data, int size);
    // The path as 8-bit text.
    static void ToChars(const CTarrowString& path, char* out, int capacity);
};

#endif

#ifndef TARROW_CORE_TARROWDATASCRAMBLER_H
#define TARROW_CORE_TARROWDATASCRAMBLER_H

#include "core/TarrowTypes.h"

class CTarrowString;

// Keyed byte transform of pack entries. It hides bytes from casual reading;
// it is no encryption. Applying it twice with the same key restores the bytes.
class CTarrowDataScrambler {
public:
    enum { MIN_KEY_LENGTH = 4 };

    virtual ~CTarrowDataScrambler() {}

    // Transforms length bytes in place. 1, or 2 (nothing done) for no data,
    // a length <= 0 or a key shorter than MIN_KEY_LENGTH units.
    TarrowResult Scramble(const CTarrowString& key, uint8_t* data, int length);
};

#endif

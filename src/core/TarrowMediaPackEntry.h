#ifndef TARROW_CORE_TARROWMEDIAPACKENTRY_H
#define TARROW_CORE_TARROWMEDIAPACKENTRY_H

#include "core/TarrowString.h"

// One directory record of a media pack.
class CTarrowMediaPackEntry {
public:
    CTarrowMediaPackEntry() : offset(0) {}

    uint32_t offset;        // file offset of the entry's data block
    CTarrowString name;     // each stored byte widened to one unit
};

#endif

#ifndef TARROW_CORE_ITARROWRESOURCEREADER_H
#define TARROW_CORE_ITARROWRESOURCEREADER_H

#include "core/TarrowTypes.h"

class CTarrowString;

// Source of named resources (the platform's resource manager): hands out
// the whole bytes of a resource by name.
class ITarrowResourceReader {
public:
    virtual ~ITarrowResourceReader() {}

    // Byte count of the named resource, with a new[] buffer holding the
    // bytes stored in *data; the caller frees it with delete[]. 0 when there
    // is nothing to read, *data then being untouched or an empty buffer.
    virtual int ReadFile(const CTarrowString& name, uint8_t** data) = 0;
};

#endif

#ifndef TARROW_CORE_TARROWID_H
#define TARROW_CORE_TARROWID_H

#include "core/TarrowString.h"

class CTarrowFile;

// Root of the engine's named objects. The id defaults to the object's
// address as "0x" and at least eight lowercase hexadecimal digits (all the
// address's digits on 64 bits: "0x%08x" of the full address).
class CTarrowID {
public:
    CTarrowID();
    virtual ~CTarrowID();

    const CTarrowString& GetID() const { return id; }
    void SetID(const CTarrowString& text) { id = text; }
    // Back to the address form.
    void ResetID();

    CTarrowString id;
};

// Writes the object's id as 8-bit text, cut to 511 characters, and a 0 byte
// (a lone 0 byte for null); returns what the file's Write returns.
int TE_WriteName(CTarrowFile* file, const CTarrowID* object);
// Reads a name field: 8-bit characters one at a time up to and including a
// 0 byte, at most 512 bytes; out gets the text before the 0, or the first
// 511 of 512 bytes that hold no 0 (the next field starts after them).
// Returns 1 for a whole field, 0 when the data ended first (out then holds
// what was read).
int TE_ReadName(CTarrowFile* file, CTarrowString& out);

#endif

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

// Writes the object's id as 8-bit text and a 0 byte (a lone 0 byte for
// null); returns what the file's Write returns.
int TE_WriteName(CTarrowFile* file, const CTarrowID* object);
// Reads 8-bit characters up to and including a 0 byte (or the end of the
// data) and stores the text before it in out, keeping at most 511
// characters; a longer name is read over to its 0.
void TE_ReadName(CTarrowFile* file, CTarrowString& out);

#endif

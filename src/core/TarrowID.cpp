#include "core/TarrowID.h"

#include <new>
#include <stdint.h>

#include "core/TarrowFile.h"

namespace {

const int NAME_MAX_CHARS = 511;

}  // namespace

CTarrowID::CTarrowID()
{
    ResetID();
}

CTarrowID::~CTarrowID() {}

void CTarrowID::ResetID()
{
    uint64_t address = (uint64_t)(uintptr_t)this;
    unsigned high = (unsigned)(address >> 32);
    unsigned low = (unsigned)(address & 0xFFFFFFFFu);
    if (high)
        id.Format(L"0x%x%08x", high, low);
    else
        id.Format(L"0x%08x", low);
}

int TE_WriteName(CTarrowFile* file, const CTarrowID* object)
{
    if (!file) return 0;
    if (!object) {
        char zero = 0;
        return file->Write(&zero, 1);
    }
    // A reader keeps at most NAME_MAX_CHARS characters of a field, so a
    // longer id is cut to them and the field stays readable.
    const CTarrowString& name = object->GetID();
    int n = name.GetLength();
    if (n > NAME_MAX_CHARS) n = NAME_MAX_CHARS;
    char text[NAME_MAX_CHARS + 1];
    for (int i = 0; i < n; i++) text[i] = (char)name[i];
    text[n] = 0;
    return file->Write(text, n + 1);
}

int TE_ReadName(CTarrowFile* file, CTarrowString& out)
{
    // The field ends at its 0 byte or after NAME_MAX_CHARS + 1 bytes.
    char text[NAME_MAX_CHARS + 1];
    int n = 0;
    int complete = 0;
    while (file && n < NAME_MAX_CHARS + 1) {
        if (file->Read(&text[n], 1) != 1) break;
        if (text[n] == 0) {
            complete = 1;
            break;
        }
        n++;
    }
    if (n > NAME_MAX_CHARS) {
        n = NAME_MAX_CHARS;
        complete = 1;
    }
    text[n] = 0;
    out = CTarrowString(text);
    return complete;
}

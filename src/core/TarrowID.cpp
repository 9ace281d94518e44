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
    const CTarrowString& name = object->GetID();
    int n = name.GetLength();
    char* text = new (std::nothrow) char[n + 1];
    if (!text) return 0;
    name.ToChars(text);
    int written = file->Write(text, n + 1);
    delete[] text;
    return written;
}

void TE_ReadName(CTarrowFile* file, CTarrowString& out)
{
    char text[NAME_MAX_CHARS + 1];
    int n = 0;
    char c = 0;
    while (file && file->Read(&c, 1) == 1 && c != 0) {
        if (n < NAME_MAX_CHARS) text[n++] = c;
    }
    text[n] = 0;
    out = CTarrowString(text);
}

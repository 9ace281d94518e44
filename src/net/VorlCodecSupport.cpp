/*
 * Opens messages and reads fields for the codecs by moving a CVorlElementReader cursor. A codec
 * calls Open or OpenAny first, then takes fields in wire order. Results are ints: 1 for success,
 * with 0, 4 and 7 telling failures apart.
 */
#include "net/VorlCodecSupport.h"

#include <string.h>

using namespace VorlElement;

namespace VorlCodec {

int Open(CVorlElementReader& r, const uint8_t* bytes, int size, int number, TagForms forms)
{
    if (!bytes || size < 1) return 4;
    if (forms == HIGH_FORM) {
        // The unqualified name is the TagForms value here, so the tag byte needs its namespace.
        if (bytes[0] != VorlElement::HIGH_FORM || size < 2 || bytes[1] != number) return 4;
    } else if (ReadMessageTag(bytes, size) != number) {
        return 4;
    }
    return OpenAny(r, bytes, size);
}

int OpenAny(CVorlElementReader& r, const uint8_t* bytes, int size)
{
    return r.SkipMessageHeader(bytes, size) ? 1 : 0;
}

void CopyBlock(const uint8_t* data, int size, uint8_t*& block, int& blockSize)
{
    block = nullptr;
    blockSize = 0;
    if (size <= 0) return;
    block = new (std::nothrow) uint8_t[size];
    if (!block) return;
    memcpy(block, data, size);
    blockSize = size;
}

int CopyOctetsField(CVorlElementReader& r, void* buffer, int capacity, int& copied)
{
    // Work on a copy, so a failed read leaves r at the field's tag.
    CVorlElementReader at = r;
    const uint8_t* data = nullptr;
    int size = 0;
    if (!at.SkipByte() || !at.Octets(data, size) || size > capacity) return 0;
    if (size) memcpy(buffer, data, size);
    copied = size;
    r = at;
    return 1;
}

int ReadIntegerList(CVorlElementReader& list, CTarrowArray<int>& values)
{
    while (!list.AtEnd()) {
        int value = 0;
        if (!Field(list, value)) return 0;
        // Values appended before a failure stay in the array.
        if (values.Add(value) != TARROW_OK) return 7;
    }
    return 1;
}

}  // namespace VorlCodec

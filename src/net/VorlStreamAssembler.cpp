/*
 * Turns received blocks into handler calls, one for each complete element. Feed first finishes an
 * element begun in earlier blocks, then passes whole elements straight from the new block and lets
 * Keep store an unfinished rest. Fit sizes the buffer for both. The generation count tells Feed
 * that the handler called Reset or Free.
 */
#include "net/VorlStreamAssembler.h"

#include <string.h>

#include <new>

#include "net/VorlElement.h"

namespace {
// The longest tag and length: BF n, 84 and four length bytes.
const int MAX_HEADER = 7;
}

int CVorlStreamAssembler::Init()
{
    Free();
    buffer = new (std::nothrow) uint8_t[BUFFER_SIZE];
    if (!buffer) return TARROW_ERR_MEMORY;
    capacity = BUFFER_SIZE;
    return TARROW_OK;
}

void CVorlStreamAssembler::Free()
{
    delete[] buffer;
    buffer = nullptr;
    capacity = 0;
    length = 0;
    partial = 0;
    generation++;
}

void CVorlStreamAssembler::Reset()
{
    length = 0;
    partial = 0;
    generation++;
}

// A size of 70000 gets exactly 70000 bytes, and a later size of 100 goes back to 65536. When
// memory runs out, the old buffer and its bytes stay.
int CVorlStreamAssembler::Fit(int size)
{
    int wanted = capacity;
    if (size > capacity) wanted = size;
    else if (size >= 0 && size < BUFFER_SIZE && capacity > BUFFER_SIZE) wanted = BUFFER_SIZE;
    // The buffer must hold a full header, since Feed appends header bytes before it knows the
    // element's size.
    if (wanted < MAX_HEADER) wanted = BUFFER_SIZE;
    if (wanted == capacity && buffer) return TARROW_OK;
    uint8_t* fresh = new (std::nothrow) uint8_t[wanted];
    if (!fresh) return TARROW_ERR_MEMORY;
    if (length > 0) memcpy(fresh, buffer, length);
    delete[] buffer;
    buffer = fresh;
    capacity = wanted;
    return TARROW_OK;
}

int CVorlStreamAssembler::Keep(const uint8_t* bytes, int n)
{
    const int size = VorlElement::GetElementSize(bytes, n);
    // Cleared first so that Fit carries over no old bytes; the new ones come from the caller's
    // block.
    length = 0;
    const int fitted = Fit(size > n ? size : n);
    if (fitted != TARROW_OK) return fitted;
    memcpy(buffer, bytes, n);
    length = n;
    partial = 1;
    return TARROW_OK;
}

int CVorlStreamAssembler::Feed(const uint8_t* bytes, int n, Handler handler, void* context)
{
    const unsigned fed = generation;
    int result = TARROW_OK;
    while (n > 0 && partial) {
        int size = VorlElement::GetElementSize(buffer, length);
        if (size == VorlElement::INCOMPLETE) {
            // Header bytes one by one, so that no byte of the next element
            // joins the buffer.
            buffer[length++] = *bytes++;
            n--;
            size = VorlElement::GetElementSize(buffer, length);
            if (size == VorlElement::INCOMPLETE) continue;
        }
        if (size < 0) {
            result = 0;
            break;
        }
        if ((result = Fit(size)) != TARROW_OK) break;
        int take = size - length;
        if (take > n) take = n;
        memcpy(buffer + length, bytes, take);
        length += take;
        bytes += take;
        n -= take;
        if (length < size) return TARROW_OK;
        // Cleared before the call, so the handler already sees an assembler without a partial
        // element.
        partial = 0;
        length = 0;
        handler(context, buffer, size);
        if (generation != fed) return TARROW_OK;
    }
    while (result == TARROW_OK && n > 0) {
        const int size = VorlElement::GetElementSize(bytes, n);
        if (size == VorlElement::REFUSED) {
            result = 0;
            break;
        }
        // With 10 bytes left of a 30-byte element, the 10 are kept and the next Feed waits for 20
        // more.
        if (size == VorlElement::INCOMPLETE || size > n) return Keep(bytes, n) == TARROW_OK ? TARROW_OK : TARROW_ERR_MEMORY;
        handler(context, bytes, size);
        if (generation != fed) return TARROW_OK;
        bytes += size;
        n -= size;
    }
    if (result != TARROW_OK) Reset();
    return result;
}

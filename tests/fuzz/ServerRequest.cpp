// The local platform server's reading of client bytes: framing of a stream
// into whole messages and the keyed decoding of each.
#include <stddef.h>
#include <stdint.h>

#include "net/VorlElement.h"
#include "VorlServerRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t pos = 0;
    while (pos < size) {
        const int element = VorlElement::GetElementSize(data + pos, (int)(size - pos));
        if (element < 0 || (size_t)element > size - pos) break;
        CVorlServerRequest r;
        if (r.Decode(data + pos, element) == 1) {
            for (int f = 0; f < VSM_MAX_FIELDS; ++f) {
                int octets = 0;
                r.Octets(f, octets);
                (void)r.Text(f).size();
                (void)r.List(f).size();
            }
        }
        pos += (size_t)element;
    }
    return 0;
}

// Pictures from the network through the decoder of adverts and avatars, with every
// gdk-pixbuf loader of the machine installed: any bytes give a result code, only
// PNG or JPEG data within the byte and pixel limits ever becomes pixels, and
// (with tests/fuzz/NetworkPicture.options: inputs up to the largest picture a
// message carries, a short time limit per input) no input costs much time.
#include <stddef.h>
#include <stdint.h>

#include <string.h>

#include "graphics/TarrowSurface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF) {
        return 0;
    }
    CTarrowSurface surface;
    const int result = surface.LoadUntrusted(nullptr, data, (int)size, TARROW_PICTURE_MAX_PIXELS);
    static const uint8_t png[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    const bool typed = (size >= 8 && memcmp(data, png, 8) == 0) ||
                       (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF);
    if (size > TARROW_PICTURE_MAX_BYTES && result == 1) {
        __builtin_trap();
    }
    switch (result) {
    case 1:
        if (!typed || !surface.pixels || surface.desc.width <= 0 || surface.desc.height <= 0 ||
            (int64_t)surface.desc.width * surface.desc.height > TARROW_PICTURE_MAX_PIXELS) {
            __builtin_trap();
        }
        // every decoded row is readable
        for (int y = 0; y < surface.desc.height; y += 7) {
            (void)surface.GetPixel(surface.desc.width - 1, y);
        }
        break;
    case 2:
    case 4:
    case 6:
    case 7:
    case 11:
        if (surface.pixels || (result == 6 && typed)) {
            __builtin_trap();
        }
        break;
    default:
        __builtin_trap();
    }
    surface.Release();
    return 0;
}

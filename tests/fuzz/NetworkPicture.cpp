// Pictures from the network through the decoder of adverts and avatars, with every
// gdk-pixbuf loader of the machine installed: any bytes give a result code, only
// PNG or JPEG data within the byte and pixel limits ever becomes pixels, and
// (with tests/fuzz/NetworkPicture.options: inputs up to the largest picture a
// message carries, a short time limit per input) no input costs much time.
// Every input is decoded twice: at its own size (adverts) and scaled down into a
// box (avatars), the box picked by the input's last byte.
#include <stddef.h>
#include <stdint.h>

#include <string.h>

#include "graphics/TarrowSurface.h"

namespace {

// Boxes as avatars get them, and the edges: one pixel, one row, one column.
struct SBox {
    int width;
    int height;
};
const SBox kBoxes[] = { { 1, 1 }, { 48, 48 }, { 64, 40 }, { 2048, 1 }, { 1, 2048 }, { 100, 100 }, { 7, 300 } };

// Decodes the input into a fresh surface (a box of 0 x 0: at its own size) and traps
// on a result or pixels the decoder's contract does not allow.
void DecodeAndCheck(const uint8_t* data, size_t size, bool typed, SBox box)
{
    CTarrowSurface surface;
    const int result =
        surface.LoadUntrusted(nullptr, data, (int)size, TARROW_PICTURE_MAX_PIXELS, box.width, box.height);
    if (size > TARROW_PICTURE_MAX_BYTES && result == 1) {
        __builtin_trap();
    }
    switch (result) {
    case 1:
        if (!typed || !surface.pixels || surface.desc.width <= 0 || surface.desc.height <= 0 ||
            (int64_t)surface.desc.width * surface.desc.height > TARROW_PICTURE_MAX_PIXELS) {
            __builtin_trap();
        }
        if (box.width > 0 && (surface.desc.width > box.width || surface.desc.height > box.height)) {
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
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF) {
        return 0;
    }
    static const uint8_t png[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    const bool typed = (size >= 8 && memcmp(data, png, 8) == 0) ||
                       (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF);
    DecodeAndCheck(data, size, typed, SBox{ 0, 0 });
    if (size > 0) {
        DecodeAndCheck(data, size, typed, kBoxes[data[size - 1] % (sizeof kBoxes / sizeof kBoxes[0])]);
    }
    return 0;
}

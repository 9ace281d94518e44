// Corrupt images through the decoder: every input must come back as a result code.
// The first byte picks the decode: bit 0 a scaled decode, bits 1-2 the pixel format,
// bit 3 a power-of-two surface.
#include <stddef.h>
#include <stdint.h>

#include <string.h>

#include "graphics/TarrowSurface.h"

namespace {

// Only PNG and JPEG data (the image types of the packs) go to the decoder, and only
// when their header claims at most this many pixels: a forged size makes gdk-pixbuf
// ask for gigabytes at once, which measures the allocator, not our code.
const int64_t kMaxPixels = 1 << 20;

uint32_t Be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
uint32_t Be16(const uint8_t* p) { return (uint32_t)p[0] << 8 | p[1]; }

bool Acceptable(const uint8_t* d, size_t n)
{
    static const uint8_t png[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    if (n >= 24 && memcmp(d, png, 8) == 0) {
        if (memcmp(d + 12, "IHDR", 4) != 0) {
            return true;   // refused before any allocation
        }
        return (uint64_t)Be32(d + 16) * Be32(d + 20) <= (uint64_t)kMaxPixels;
    }
    if (n >= 2 && d[0] == 0xFF && d[1] == 0xD8) {
        size_t i = 2;
        while (i + 4 <= n) {
            if (d[i] != 0xFF) {
                return false;
            }
            const uint8_t m = d[i + 1];
            if (m == 0xFF) {
                i++;
                continue;
            }
            if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
                i += 2;
                continue;
            }
            if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
                if (i + 9 > n) {
                    return false;
                }
                return (int64_t)Be16(d + i + 5) * Be16(d + i + 7) <= kMaxPixels;
            }
            i += 2 + Be16(d + i + 2);
        }
        return true;   // no frame header: nothing is allocated for pixels
    }
    return false;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1 << 20)) {
        return 0;
    }
    const uint8_t mode = data[0];
    data++;
    size--;
    if (!Acceptable(data, size)) {
        return 0;
    }
    static const int formats[4] = { 7, 6, 4, 1 };
    CTarrowSurfaceDesc desc = { 0, 0, 0, formats[(mode >> 1) & 3], (mode & 8) ? TARROW_SURFACE_POW2 : 0 };
    if (mode & 1) {
        desc.width = 1 + (mode >> 4);
        desc.height = 1 + ((mode * 7) & 15);
    }
    CTarrowSurface surface;
    const int result = surface.LoadFromMemory(nullptr, data, (int)size, &desc);
    if (result == 1) {
        // the decoded pixels must be readable and stretchable
        uint32_t sum = 0;
        for (int y = 0; y < surface.GetHeight(); y++) {
            for (int x = 0; x < surface.GetWidth(); x++) {
                sum += surface.GetPixel(x, y);
            }
        }
        CTarrowSurface half;
        CTarrowSurfaceDesc hd = { surface.GetWidth() / 2 + 1, surface.GetHeight() / 2 + 1, 0, 7, 0 };
        if (half.Create(nullptr, &hd) == 1) {
            half.StretchBlit(nullptr, &surface, nullptr, TARROW_BLIT_FILTER);
        }
        half.Release();
        (void)sum;
    } else if (surface.pixels != nullptr && result != 1) {
        __builtin_trap();
    }
    surface.Release();
    return 0;
}

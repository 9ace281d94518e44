#include "core/TarrowString.h"

#include <limits.h>
#include <new>

#include "core/TarrowFile.h"

// Stored form: u32 little-endian unit count, then the units as u16
// little-endian, no terminator.

TarrowResult CTarrowString::Save(CTarrowFile* file) const
{
    if (!file) return 0;
    const int n = GetLength();
    uint8_t count[4];
    TE_WriteU32LE(count, (uint32_t)n);
    int written = file->Write(count, 4);
    if (n == 0) return written;
    uint8_t* bytes = new (std::nothrow) uint8_t[2 * (size_t)n];
    if (!bytes) return written;
    for (int i = 0; i < n; ++i) {
        bytes[2 * i] = (uint8_t)(buffer[i] & 0xFF);
        bytes[2 * i + 1] = (uint8_t)(buffer[i] >> 8);
    }
    written += file->Write(bytes, 2 * n);
    delete[] bytes;
    return written;
}

TarrowResult CTarrowString::Load(CTarrowFile* file)
{
    Empty();
    if (!file) return 0;
    uint8_t count[4];
    int got = file->Read(count, 4);
    if (got != 4) return got;
    uint32_t n = TE_ReadU32LE(count);
    // 2n bytes must fit the stream's int counts.
    if (n == 0 || n > (uint32_t)(INT_MAX / 2 - 1)) return got;
    SetLength((int)n);
    if (GetLength() != (int)n) {
        Empty();
        return got;
    }
    // Read in chunks straight over the units; a short read stops.
    int read = 0;
    int unit = 0;
    uint8_t chunk[4096];
    while (unit < (int)n) {
        int want = 2 * ((int)n - unit);
        if (want > (int)sizeof(chunk)) want = (int)sizeof(chunk);
        int part = file->Read(chunk, want);
        if (part <= 0) break;
        read += part;
        for (int i = 0; i + 1 < part; i += 2) buffer[unit++] = (TarrowChar)(chunk[i] | chunk[i + 1] << 8);
        if (part < want) {
            // An odd byte count ends inside a unit: its low byte was read.
            if (part & 1) buffer[unit] = (TarrowChar)((buffer[unit] & 0xFF00) | chunk[part - 1]);
            break;
        }
    }
    return got + read;
}

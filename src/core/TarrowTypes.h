#ifndef TARROW_CORE_TARROWTYPES_H
#define TARROW_CORE_TARROWTYPES_H

#include <stdint.h>
#include <stddef.h>

// Result codes of engine operations. 1 is success; callers compare with 1.
typedef int TarrowResult;

enum {
    TARROW_OK = 1,
    TARROW_ERR_ARGUMENT = 2,       // bad argument
    TARROW_ERR_EMPTY = 3,          // empty input, or not created
    TARROW_ERR_FORMAT = 4,         // bad format
    TARROW_ERR_UNSUPPORTED = 6,    // not supported
    TARROW_ERR_MEMORY = 7,         // out of memory
    TARROW_ERR_NOT_FOUND = 8,      // not found
    TARROW_ERR_PLATFORM = 9,       // X11, XShm, EGL or ALSA failure
    TARROW_ERR_OPEN = 10,          // cannot open file
    TARROW_ERR_BAD_FORMAT = 11,    // unsupported (pixel, sound) format
    TARROW_ERR_DUPLICATE_AREA = 13,
    TARROW_ERR_LOCKED = 1000       // sound buffer already locked
};

// One 16-bit code unit of an engine string.
typedef uint16_t TarrowChar;

// Little-endian byte order, as every stored engine format uses.
inline uint32_t TE_ReadU16LE(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}
inline uint32_t TE_ReadU32LE(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline void TE_WriteU32LE(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

#endif

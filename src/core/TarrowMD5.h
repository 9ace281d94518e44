#ifndef TARROW_CORE_TARROWMD5_H
#define TARROW_CORE_TARROWMD5_H

#include "core/TarrowTypes.h"

class CTarrowString;

// Running state of one MD5 digest (RFC 1321).
struct TarrowMD5Context {
    uint32_t state[4];    // A, B, C, D
    uint32_t bits[2];     // bits processed so far: low, high
    uint8_t buffer[64];   // bytes of the block being collected
    uint8_t digest[16];   // the result, after TE_MD5Final
};

void TE_MD5Init(TarrowMD5Context* context);
// Collects bytes; every full 64-byte block runs the transform.
void TE_MD5Update(TarrowMD5Context* context, const void* data, size_t byteCount);
// Pads (0x80, zeros to 56 mod 64, the bit count little-endian) and stores the
// four state words little-endian in context->digest.
void TE_MD5Final(TarrowMD5Context* context);
// One block transform over 16 words.
void TE_MD5Transform(TarrowMD5Context* context, const uint32_t words[16]);
// Init, update and final in one call; the digest is left in the context.
void TE_MD5Block(TarrowMD5Context* context, const void* data, size_t byteCount);
// The same over the string's units as 16-bit little-endian values
// (2 x length bytes).
void TE_MD5Units(TarrowMD5Context* context, const CTarrowString& string);

// Replaces string by the 32 lowercase hexadecimal digits of the digest.
void TE_DigestToHex(const uint8_t digest[16], CTarrowString& string);
// Appends a byte as two lowercase hexadecimal digits, high nibble first.
void TE_AppendHexByte(uint8_t byte, CTarrowString& string);
// Replaces string by the lowercase hexadecimal MD5 of its text, every unit
// cut to its low 8 bits.
void TE_MakeMD5Hex(CTarrowString& string);

#endif

/*
 * Folds bytes into a 32-bit value by xor and multiply, so that equal texts give equal hashes
 * whatever the machine's byte order. Strings are hashed either as raw little-endian bytes or
 * through a loop that builds the same words from the units.
 */
#include "core/TarrowHashString.h"

namespace {

const uint32_t kHashBasis = 0x811C9DC5u;
const uint32_t kHashPrime = 709607u;

inline uint32_t Rotl5(uint32_t v)
{
    return (v << 5) | (v >> 27);
}

}  // namespace

uint32_t TE_HashBytes(const void* data, size_t byteCount)
{
    const uint8_t* p = (const uint8_t*)data;
    uint32_t h = kHashBasis;
    if (!p) byteCount = 0;
    for (; byteCount >= 8; byteCount -= 8, p += 8)
        h = (h ^ TE_ReadU32LE(p + 4) ^ Rotl5(TE_ReadU32LE(p))) * kHashPrime;
    // Fewer than 8 bytes remain, so the low three bits of the count select the tail: 15 bytes go
    // as 8 + 4 + 2 + 1.
    if (byteCount & 4) {
        h = (h ^ TE_ReadU32LE(p)) * kHashPrime;
        p += 4;
    }
    if (byteCount & 2) {
        h = (h ^ ((uint32_t)p[0] | ((uint32_t)p[1] << 8))) * kHashPrime;
        p += 2;
    }
    if (byteCount & 1) h = (h ^ p[0]) * kHashPrime;
    // With no input this gives 0x811C9DC5 ^ 0x811C = 0x811C1CD9.
    return h ^ (h >> 16);
}

uint32_t TE_HashString(const CTarrowString& string)
{
    const TarrowChar* units = string.GetBuffer();
    int n = string.GetLength();
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return TE_HashBytes(units, (size_t)n * 2);
#else
    // Hash the little-endian form of the units.
    uint32_t h = kHashBasis;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t w0 = units[i] | ((uint32_t)units[i + 1] << 16);
        uint32_t w1 = units[i + 2] | ((uint32_t)units[i + 3] << 16);
        h = (h ^ w1 ^ Rotl5(w0)) * kHashPrime;
    }
    if (n - i >= 2) {
        h = (h ^ (units[i] | ((uint32_t)units[i + 1] << 16))) * kHashPrime;
        i += 2;
    }
    if (n - i == 1) h = (h ^ units[i]) * kHashPrime;
    return h ^ (h >> 16);
#endif
}

CTarrowHashString::CTarrowHashString() : hash(TE_HashBytes(nullptr, 0))
{
}

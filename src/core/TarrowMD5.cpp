/*
 * Computes MD5 digests of byte blocks and strings and turns them into lowercase hexadecimal text.
 * Init sets the state, Update may then be called with pieces of any size, and Final pads the
 * message and writes the digest. The context carries the running state, the message length in bits
 * and the bytes of an unfinished block, so how the input is split does not change the result. Both
 * string functions pass their text through a small stack buffer.
 */
#include "core/TarrowMD5.h"

#include "core/TarrowString.h"

#include <string.h>

namespace {

// s must lie in 1 .. 31, since a shift by 32 is undefined; the steps use 4 to 23.
inline uint32_t Rotl(uint32_t v, int s)
{
    return (v << s) | (v >> (32 - s));
}

// Picks y where a bit of x is 1 and z where it is 0, with one operation fewer than (x & y) | (~x &
// z).
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define MD5_STEP(f, a, b, c, d, x, t, s) \
    (a) += f((b), (c), (d)) + (x) + (uint32_t)(t); \
    (a) = Rotl((a), (s)) + (b)
// G as two disjoint halves added apart: the half without b (the word just
// made) is ready early, which shortens the chain through each step.
#define MD5_STEP_G(a, b, c, d, x, t, s) \
    (a) += ((c) & ~(d)) + (x) + (uint32_t)(t); \
    (a) += (b) & (d); \
    (a) = Rotl((a), (s)) + (b)

// Runs the transform over n consecutive 64-byte blocks; W(i) reads word i
// of the current block.
template <typename Words>
inline void TransformBlocks(uint32_t state[4], Words words, size_t n)
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (size_t k = 0; k < n; k++) {
        uint32_t x[16];
        for (int i = 0; i < 16; i++) x[i] = words(k, i);
        const uint32_t sa = a, sb = b, sc = c, sd = d;

        // Each step rewrites one word, in the order a, d, c, b, so the arguments rotate and four
        // steps renew the whole state. This round takes the message words in order.
        MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

        // The later rounds step the word index by 5, 3 and 7 modulo 16; this one starts at 1 and
        // goes 1, 6, 11, 0.
        MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562, 5);
        MD5_STEP_G(d, a, b, c, x[6], 0xc040b340, 9);
        MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51, 14);
        MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20);
        MD5_STEP_G(a, b, c, d, x[5], 0xd62f105d, 5);
        MD5_STEP_G(d, a, b, c, x[10], 0x02441453, 9);
        MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14);
        MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20);
        MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5);
        MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6, 9);
        MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14);
        MD5_STEP_G(b, c, d, a, x[8], 0x455a14ed, 20);
        MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5);
        MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9);
        MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9, 14);
        MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20);

        MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

        MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

        a += sa;
        b += sb;
        c += sc;
        d += sd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef MD5_F
#undef MD5_H
#undef MD5_I
#undef MD5_STEP
#undef MD5_STEP_G

struct ByteWords {
    const uint8_t* p;
    // Word 3 of block 2 starts at byte 2 * 64 + 3 * 4 = 140.
    uint32_t operator()(size_t block, int i) const { return TE_ReadU32LE(p + block * 64 + i * 4); }
};

struct PlainWords {
    const uint32_t* w;
    // Ignores the block number, so it serves a run of one block only.
    uint32_t operator()(size_t, int i) const { return w[i]; }
};

inline void TransformBytes(TarrowMD5Context* context, const uint8_t* blocks, size_t n)
{
    TransformBlocks(context->state, ByteWords{ blocks }, n);
}

const char kHexDigits[] = "0123456789abcdef";

}  // namespace

void TE_MD5Init(TarrowMD5Context* context)
{
    context->state[0] = 0x67452301u;
    context->state[1] = 0xEFCDAB89u;
    context->state[2] = 0x98BADCFEu;
    context->state[3] = 0x10325476u;
    context->bits[0] = 0;
    context->bits[1] = 0;
}

void TE_MD5Update(TarrowMD5Context* context, const void* data, size_t byteCount)
{
    if (byteCount == 0) return;
    const uint8_t* in = (const uint8_t*)data;
    // Bytes waiting in buffer, read before the count changes: after 70 bytes bits[0] is 560, and
    // 70 & 63 = 6.
    size_t used = (context->bits[0] >> 3) & 63;

    uint64_t total = ((uint64_t)context->bits[1] << 32 | context->bits[0]) + ((uint64_t)byteCount << 3);
    context->bits[0] = (uint32_t)total;
    context->bits[1] = (uint32_t)(total >> 32);

    if (used) {
        size_t room = 64 - used;
        // A piece that exactly fills the block goes on to be transformed, so buffer never waits
        // with 64 bytes, which used could not tell from 0.
        if (byteCount < room) {
            memcpy(context->buffer + used, in, byteCount);
            return;
        }
        memcpy(context->buffer + used, in, room);
        TransformBytes(context, context->buffer, 1);
        in += room;
        byteCount -= room;
    }
    // With 6 bytes waiting, a piece of 130 gives 58 to the buffer, one whole block here and 8
    // bytes to the tail.
    size_t blocks = byteCount / 64;
    if (blocks) {
        TransformBytes(context, in, blocks);
        in += blocks * 64;
        byteCount -= blocks * 64;
    }
    if (byteCount) memcpy(context->buffer, in, byteCount);
}

void TE_MD5Final(TarrowMD5Context* context)
{
    uint8_t length[8];
    // The length is saved first because feeding the padding through Update changes bits.
    TE_WriteU32LE(length, context->bits[0]);
    TE_WriteU32LE(length + 4, context->bits[1]);

    static const uint8_t padding[64] = { 0x80 };
    size_t used = (context->bits[0] >> 3) & 63;
    // Padding runs up to byte 56 of a block, leaving 8 for the length: 3 used bytes take 53, while
    // 60 take 60 and spill into another block. The result is 1 to 64, within the array.
    size_t pad = used < 56 ? 56 - used : 120 - used;
    TE_MD5Update(context, padding, pad);
    TE_MD5Update(context, length, 8);

    for (int i = 0; i < 4; i++) TE_WriteU32LE(context->digest + i * 4, context->state[i]);
}

// Runs the rounds on the state alone, without padding and without touching the bit count or
// buffer, so the state must have been set beforehand.
void TE_MD5Transform(TarrowMD5Context* context, const uint32_t words[16])
{
    TransformBlocks(context->state, PlainWords{ words }, 1);
}

void TE_MD5Block(TarrowMD5Context* context, const void* data, size_t byteCount)
{
    TE_MD5Init(context);
    TE_MD5Update(context, data, byteCount);
    TE_MD5Final(context);
}

// Hashes two bytes per unit, so "A" counts as 41 00 and its digest differs from the one
// TE_MakeMD5Hex makes from the single byte 41.
void TE_MD5Units(TarrowMD5Context* context, const CTarrowString& string)
{
    TE_MD5Init(context);
    const TarrowChar* units = string.GetBuffer();
    int n = string.GetLength();
    // Every unit as two bytes, low byte first.
    uint8_t chunk[256];
    int i = 0;
    while (i < n) {
        // 128 units fill the 256-byte chunk; 300 units go as 128, 128 and 44.
        int take = n - i < 128 ? n - i : 128;
        for (int k = 0; k < take; k++) {
            chunk[2 * k] = (uint8_t)units[i + k];
            chunk[2 * k + 1] = (uint8_t)(units[i + k] >> 8);
        }
        TE_MD5Update(context, chunk, (size_t)take * 2);
        i += take;
    }
    TE_MD5Final(context);
}

void TE_DigestToHex(const uint8_t digest[16], CTarrowString& string)
{
    // Built apart and moved in at the end, so string keeps its old text when the allocation fails.
    // The 33 units are 32 digits and one more.
    CTarrowString hex;
    TarrowChar* out = hex.AllocBuffer(33);
    if (!out) return;
    for (int i = 0; i < 16; i++) {
        out[2 * i] = (TarrowChar)kHexDigits[digest[i] >> 4];
        out[2 * i + 1] = (TarrowChar)kHexDigits[digest[i] & 15];
    }
    string = static_cast<CTarrowString&&>(hex);
}

void TE_AppendHexByte(uint8_t byte, CTarrowString& string)
{
    int n = string.GetLength();
    CTarrowString grown;
    // Room for the old text, two digits and one more unit. The old text is copied on each call.
    TarrowChar* out = grown.AllocBuffer(n + 3);
    if (!out) return;
    if (n) memcpy(out, string.GetBuffer(), (size_t)n * sizeof(TarrowChar));
    out[n] = (TarrowChar)kHexDigits[byte >> 4];
    out[n + 1] = (TarrowChar)kHexDigits[byte & 15];
    string = static_cast<CTarrowString&&>(grown);
}

void TE_MakeMD5Hex(CTarrowString& string)
{
    TarrowMD5Context context;
    TE_MD5Init(&context);
    const TarrowChar* units = string.GetBuffer();
    int n = string.GetLength();
    // The 8-bit form of the text, a chunk at a time.
    uint8_t chunk[256];
    int i = 0;
    while (i < n) {
        int take = n - i < 256 ? n - i : 256;
        // Only the low byte of each unit is hashed: 0x0141 counts as 0x41.
        for (int k = 0; k < take; k++) chunk[k] = (uint8_t)units[i + k];
        TE_MD5Update(&context, chunk, (size_t)take);
        i += take;
    }
    TE_MD5Final(&context);
    TE_DigestToHex(context.digest, string);
}

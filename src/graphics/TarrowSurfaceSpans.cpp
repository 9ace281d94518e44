// Row operations of the software rasteriser.
#include "graphics/TarrowSurfaceSpans.h"

namespace {

// Changes rows of raw pixels for fills, blends, raster operations, tints, multiplies, gradients
// and scaling. The 32-bit and 565 forms split a pixel into channels, compute and pack again; the
// 8-bit forms look colours up in a palette and turn the result back into an index through an
// inverse table addressed by 4 bits per channel. Keyed source pixels leave the target untouched.
// There is no shared state, so everything a span needs comes in as arguments, and buffer sizes are
// the caller's duty.
inline uint32_t Sub0(uint32_t d, uint32_t s) { return d > s ? d - s : 0; }

// The weights add up to 255 but the shift divides by 256, and both terms truncate: w = 128, s =
// 200, d = 100 gives 100 + 49 = 149, and full weight turns 255 into 254. With w in 0..255 the
// result cannot outgrow its channel; a larger w would wrap 255 - w.
inline uint32_t Mix(uint32_t w, uint32_t s, uint32_t d) { return ((w * s) >> 8) + ((d * (255 - w)) >> 8); }

inline uint32_t Index444(uint32_t rgb)
{
    // Keeps the top four bits of each channel, so 0xFF8040 becomes 0xF84 and the index stays below
    // 4096.
    return (((rgb >> 20) & 0xF) << 8) | (((rgb >> 12) & 0xF) << 4) | ((rgb >> 4) & 0xF);
}

}

TARROW_SPAN_VECTORIZE
void TE_SpanFill16(uint16_t* TARROW_RESTRICT dst, int n, uint16_t v)
{
    for (int i = 0; i < n; i++) {
        dst[i] = v;
    }
}

TARROW_SPAN_VECTORIZE
void TE_SpanFill32(uint32_t* TARROW_RESTRICT dst, int n, uint32_t v)
{
    for (int i = 0; i < n; i++) {
        dst[i] = v;
    }
}

// Eight pixels in one vector (two or one registers, as the target has them).
typedef uint32_t TarrowPixels8 __attribute__((vector_size(32)));

// Eight pixels of TE_Blend32. All clear they stay and all opaque they take the
// source's colour bytes, which is what the blend gives for a = 0 and a = 255.
static inline __attribute__((always_inline)) void Blend8(uint32_t* TARROW_RESTRICT dst,
                                                         const uint32_t* TARROW_RESTRICT src)
{
    // Each 64-bit word holds two pixels, so four words test eight alpha bytes at once. memcpy
    // allows rows that are not aligned to the vector.
    uint64_t w[4];
    memcpy(w, src, sizeof w);
    const uint64_t alpha = 0xFF000000FF000000ull;
    // The OR is zero only if all eight alphas are 0; the target is then not even written.
    if (((w[0] | w[1] | w[2] | w[3]) & alpha) == 0) {
        return;
    }
    TarrowPixels8 s, d;
    memcpy(&s, src, sizeof s);
    memcpy(&d, dst, sizeof d);
    // The AND keeps all alpha bits only if all eight pixels are opaque. The target's own alpha
    // byte survives here as in the general blend.
    if ((w[0] & w[1] & w[2] & w[3] & alpha) == alpha) {
        d = (s & 0x00FFFFFFu) | (d & 0xFF000000u);
    } else {
        d = TE_BlendPremultiplied32(d, s);
    }
    memcpy(dst, &d, sizeof d);
}

TARROW_SPAN_VECTORIZE
void TE_SpanBlend32Rows(uint8_t* dstRow, ptrdiff_t dstPitch, const uint8_t* srcRow, ptrdiff_t srcPitch, int n,
                        int rows)
{
    for (int r = 0; r < rows; r++, dstRow += dstPitch, srcRow += srcPitch) {
        // The target's next row of a narrow blit: its lines are fetched while this row
        // blends (the hardware follows long rows by itself, not the jump between rows).
        if (r + 1 < rows && n <= 256) {
            // One prefetch per 64 bytes of the row, with 1 meaning the lines are wanted for
            // writing.
            for (int b = 0; b < n * 4; b += 64) {
                __builtin_prefetch(dstRow + dstPitch + b, 1);
            }
        }
        uint32_t* TARROW_RESTRICT dst = (uint32_t*)dstRow;
        const uint32_t* TARROW_RESTRICT src = (const uint32_t*)srcRow;
        int i = 0;
        // Whole groups of eight go through Blend8 and the rest one by one: n = 19 makes two groups
        // and three single pixels. Both paths use the same formula, so the split does not show.
        for (; i + 8 <= n; i += 8) {
            Blend8(dst + i, src + i);
        }
        for (; i < n; i++) {
            dst[i] = TE_Blend32(dst[i], src[i]);
        }
    }
}

void TE_SpanBlend32(uint32_t* TARROW_RESTRICT dst, const uint32_t* TARROW_RESTRICT src, int n)
{
    // With a single row the pitches have no effect on what is read or written.
    TE_SpanBlend32Rows((uint8_t*)dst, 0, (const uint8_t*)src, 0, n, 1);
}

void TE_SpanBlend32Ex(uint32_t* dst, const uint32_t* src, int n, int step, int keyed, uint32_t key)
{
    for (int i = 0; i < n; i++) {
        const uint32_t s = src[i * step];
        // The key is compared without the alpha byte, so it must have its own top byte clear to
        // match.
        if ((s >> 24) == 0 || (keyed && (s & 0x00FFFFFFu) == key)) {
            continue;
        }
        dst[i] = TE_Blend32(dst[i], s);
    }
}

void TE_SpanRasterOp32(uint32_t* dst, const uint32_t* src, int n, int op, int keyed, uint32_t key)
{
    for (int i = 0; i < n; i++) {
        const uint32_t s = src[i], d = dst[i];
        if (keyed && (s & 0x00FFFFFFu) == key) {
            continue;
        }
        uint32_t out;
        // Values other than 0 to 3 fall through to OR.
        switch (op) {
        case 0:
            // Add and subtract leave the result's alpha byte 0.
            out = (TE_Min255(((d >> 16) & 0xFF) + ((s >> 16) & 0xFF)) << 16) |
                  (TE_Min255(((d >> 8) & 0xFF) + ((s >> 8) & 0xFF)) << 8) | TE_Min255((d & 0xFF) + (s & 0xFF));
            break;
        case 1:
            // Each channel stops at 0, so 0x10 minus 0x20 gives 0 and borrows nothing from its
            // neighbour.
            out = (Sub0((d >> 16) & 0xFF, (s >> 16) & 0xFF) << 16) |
                  (Sub0((d >> 8) & 0xFF, (s >> 8) & 0xFF) << 8) | Sub0(d & 0xFF, s & 0xFF);
            break;
        // The bitwise cases work on the whole pixel, alpha included: two alpha bytes of 255 XOR to
        // 0.
        case 2: out = d ^ s; break;
        case 3: out = d & s; break;
        default: out = d | s; break;
        }
        dst[i] = out;
    }
}

void TE_SpanRasterOp565(uint16_t* dst, const uint16_t* src, int n, int op, int keyed, uint32_t key)
{
    for (int i = 0; i < n; i++) {
        const uint32_t s = src[i], d = dst[i];
        if (keyed && s == key) {
            continue;
        }
        uint32_t out;
        switch (op) {
        case 0: {
            // The fields are added unpacked and then held at their maximum, or a carry would run
            // into the next field: red 20 + 15 = 35 is stored as 31.
            uint32_t r = (d >> 11) + (s >> 11), g = ((d >> 5) & 0x3F) + ((s >> 5) & 0x3F), b = (d & 0x1F) + (s & 0x1F);
            out = ((r > 31 ? 31 : r) << 11) | ((g > 63 ? 63 : g) << 5) | (b > 31 ? 31 : b);
            break;
        }
        case 1:
            out = (Sub0(d >> 11, s >> 11) << 11) | (Sub0((d >> 5) & 0x3F, (s >> 5) & 0x3F) << 5) |
                  Sub0(d & 0x1F, s & 0x1F);
            break;
        case 2: out = d ^ s; break;
        case 3: out = d & s; break;
        default: out = d | s; break;
        }
        dst[i] = (uint16_t)out;
    }
}

void TE_SpanRasterOp8(uint8_t* dst, const uint8_t* src, int n, int op, int keyed, uint32_t key,
                      const uint32_t* palette, const uint8_t* inverse)
{
    for (int i = 0; i < n; i++) {
        const uint32_t s = src[i];
        // The key is a palette index here, so another index with the same colour is still drawn.
        if (keyed && s == key) {
            continue;
        }
        const uint32_t S = palette[s], D = palette[dst[i]];
        uint32_t out;
        switch (op) {
        case 0:
            out = (TE_Min255(((D >> 16) & 0xFF) + ((S >> 16) & 0xFF)) << 16) |
                  (TE_Min255(((D >> 8) & 0xFF) + ((S >> 8) & 0xFF)) << 8) | TE_Min255((D & 0xFF) + (S & 0xFF));
            break;
        case 1:  // on palette targets: source minus target
            out = (Sub0((S >> 16) & 0xFF, (D >> 16) & 0xFF) << 16) | (Sub0((S >> 8) & 0xFF, (D >> 8) & 0xFF) << 8) |
                  Sub0(S & 0xFF, D & 0xFF);
            break;
        case 2: out = D ^ S; break;
        case 3: out = D & S; break;
        default: out = D | S; break;
        }
        // The inverse table sees only four bits per channel, so colours that differ in the low
        // bits land on the same index.
        dst[i] = inverse[Index444(out)];
    }
}

void TE_SpanTint32(uint32_t* dst, const uint32_t* src, int n, uint32_t w0, uint32_t w1, uint32_t w2, int keyed,
                   uint32_t key, int reverse)
{
    for (int i = 0; i < n; i++) {
        const uint32_t s = src[i];
        if (keyed && (s & 0x00FFFFFFu) == key) {
            continue;
        }
        // The source is always read forwards; reverse mirrors the row by filling the target from
        // its end, so with n = 4 the first source pixel goes to dst[3].
        uint32_t* p = dst + (reverse ? n - 1 - i : i);
        const uint32_t d = *p;
        // The tinted pixel's alpha byte is 0.
        *p = (Mix(w2, (s >> 16) & 0xFF, (d >> 16) & 0xFF) << 16) |
             (Mix(w1, (s >> 8) & 0xFF, (d >> 8) & 0xFF) << 8) | Mix(w0, s & 0xFF, d & 0xFF);
    }
}

void TE_SpanTint565(uint16_t* dst, const uint16_t* src, int n, uint32_t wr, uint32_t wg, uint32_t wb, int keyed,
                    uint32_t key, int reverse)
{
    // The weights stay on the 0..255 scale although the fields have 5 or 6 bits: red 31 at weight
    // 255 gives 30. The mix cannot exceed the field, so packing needs no clamp.
    for (int i = 0; i < n; i++) {
        const uint32_t s = src[i];
        if (keyed && s == key) {
            continue;
        }
        uint16_t* p = dst + (reverse ? n - 1 - i : i);
        const uint32_t d = *p;
        *p = (uint16_t)((Mix(wr, s >> 11, d >> 11) << 11) | (Mix(wg, (s >> 5) & 0x3F, (d >> 5) & 0x3F) << 5) |
                        Mix(wb, s & 0x1F, d & 0x1F));
    }
}

void TE_SpanTint8(uint8_t* dst, const uint8_t* src, int n, uint32_t wr, uint32_t wg, uint32_t wb, int keyed,
                  uint32_t key, int reverse, const uint32_t* palette, const uint8_t* inverse)
{
    for (int i = 0; i < n; i++) {
        const uint32_t s = src[i];
        if (keyed && s == key) {
            continue;
        }
        uint8_t* p = dst + (reverse ? n - 1 - i : i);
        // The old target index is resolved to its colour before the same byte is overwritten.
        const uint32_t S = palette[s], D = palette[*p];
        const uint32_t r = Mix(wr, (S >> 16) & 0xFF, (D >> 16) & 0xFF);
        const uint32_t g = Mix(wg, (S >> 8) & 0xFF, (D >> 8) & 0xFF);
        const uint32_t b = Mix(wb, S & 0xFF, D & 0xFF);
        *p = inverse[(((r >> 4) << 8) | (g & 0xF0) | (b >> 4)) & 0xFFF];
    }
}

// Scales the colour bytes and keeps alpha. A weight of 256 leaves a channel unchanged and 128
// turns 200 into 100; weights up to 256 keep every product inside its byte, which matters because
// nothing is clamped.
TARROW_SPAN_VECTORIZE
void TE_SpanMultiply32(uint32_t* TARROW_RESTRICT dst, int n, uint32_t w0, uint32_t w1, uint32_t w2)
{
    for (int i = 0; i < n; i++) {
        const uint32_t d = dst[i];
        dst[i] = (d & 0xFF000000u) | (((((d >> 16) & 0xFF) * w2) >> 8) << 16) | (((((d >> 8) & 0xFF) * w1) >> 8) << 8) |
                 (((d & 0xFF) * w0) >> 8);
    }
}

TARROW_SPAN_VECTORIZE
void TE_SpanMultiply565(uint16_t* TARROW_RESTRICT dst, int n, uint32_t wr, uint32_t wg, uint32_t wb)
{
    for (int i = 0; i < n; i++) {
        const uint32_t d = dst[i];
        dst[i] = (uint16_t)((((d >> 11) * wr) >> 8) << 11 | (((((d >> 5) & 0x3F) * wg) >> 8) << 5) |
                            (((d & 0x1F) * wb) >> 8));
    }
}

void TE_SpanMultiply8(uint8_t* dst, int n, uint32_t wr, uint32_t wg, uint32_t wb, const uint32_t* palette,
                      const uint8_t* inverse)
{
    for (int i = 0; i < n; i++) {
        const uint32_t D = palette[dst[i]];
        // The shift by 12 removes the weight's 8 bits and the low 4 bits of the channel together:
        // 255 at weight 128 gives 7. Green keeps its nibble in place instead, as it already sits
        // in the middle of the index.
        const uint32_t r4 = (((D >> 16) & 0xFF) * wr) >> 12;
        const uint32_t g = ((((D >> 8) & 0xFF) * wg) >> 8) & 0xF0;
        const uint32_t b4 = ((D & 0xFF) * wb) >> 12;
        dst[i] = inverse[((r4 << 8) | g | b4) & 0xFFF];
    }
}

void TE_SpanGradient32(uint8_t* dst, int n, int64_t r, int64_t g, int64_t b, int64_t dr, int64_t dg, int64_t db)
{
    // The channels advance by addition alone, so negative steps work too. Byte 3 of each pixel is
    // not written.
    for (int i = 0; i < n; i++, r += dr, g += dg, b += db) {
        dst[i * 4] = (uint8_t)(b >> 16);
        dst[i * 4 + 1] = (uint8_t)(g >> 16);
        dst[i * 4 + 2] = (uint8_t)(r >> 16);
    }
}

void TE_SpanGradient565(uint16_t* dst, int n, int64_t r, int64_t g, int64_t b, int64_t dr, int64_t dg, int64_t db)
{
    for (int i = 0; i < n; i++, r += dr, g += dg, b += db) {
        // 16 bits of fraction plus the 3 or 2 bits the field lacks are shifted out, so a full 255
        // becomes 31 or 63. Channels must stay within 0 to 255, or their bits would spill into
        // neighbouring fields.
        dst[i] = (uint16_t)(((uint32_t)(r >> 19) << 11) | ((uint32_t)(g >> 18) << 5) | (uint32_t)(b >> 19));
    }
}

void TE_SpanGradient8(uint8_t* dst, int n, int64_t r, int64_t g, int64_t b, int64_t dr, int64_t dg, int64_t db,
                      const uint8_t* inverse)
{
    for (int i = 0; i < n; i++, r += dr, g += dg, b += db) {
        // The mask keeps the index inside 4096 entries even if a channel strays out of range.
        dst[i] = inverse[(((uint32_t)(r >> 20) << 8) | ((uint32_t)(g >> 20) << 4) | (uint32_t)(b >> 20)) & 0xFFF];
    }
}

TARROW_SPAN_VECTORIZE
void TE_SpanBoxAdd32(uint32_t* TARROW_RESTRICT acc, const uint8_t* TARROW_RESTRICT src, int n)
{
    // The accumulator holds 4 x n entries, one for each byte. This form only adds, so it must hold
    // valid sums beforehand.
    const int bytes = n * 4;
    for (int i = 0; i < bytes; i++) {
        acc[i] += src[i];
    }
}

TARROW_SPAN_VECTORIZE
void TE_SpanBoxAdd16(uint16_t* TARROW_RESTRICT acc, const uint8_t* TARROW_RESTRICT src, int n, int first)
{
    const int bytes = n * 4;
    // The first row overwrites the accumulator, which saves clearing it between boxes.
    if (first) {
        for (int i = 0; i < bytes; i++) {
            acc[i] = src[i];
        }
        return;
    }
    for (int i = 0; i < bytes; i++) {
        // 257 rows of 255 add up to 65535, the largest value a 16-bit sum can hold.
        acc[i] = (uint16_t)(acc[i] + src[i]);
    }
}

void TE_SpanStretch32(uint32_t* TARROW_RESTRICT dst, const uint32_t* TARROW_RESTRICT src, int count, uint64_t step)
{
    uint64_t pos = 0;
    int i = 0;
    // Four pixels per turn, each position taken from pos, so the result equals that of the single
    // loop below. A step of 0x18000 (1.5) reads source pixels 0, 1, 3 and 4. The source must reach
    // (count - 1) x step >> 16.
    for (; i + 4 <= count; i += 4, pos += 4 * step) {
        dst[i] = src[pos >> 16];
        dst[i + 1] = src[(pos + step) >> 16];
        dst[i + 2] = src[(pos + 2 * step) >> 16];
        dst[i + 3] = src[(pos + 3 * step) >> 16];
    }
    for (; i < count; i++, pos += step) {
        dst[i] = src[pos >> 16];
    }
}

namespace {

// Byte-wise average of four pixels: even and odd bytes summed in 16-bit lanes.
inline uint32_t Average4(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    const uint32_t m = 0x00FF00FFu;
    // Four bytes add up to at most 1020, which fits a 16-bit lane, so no carry reaches the next
    // one. The mask after the shift removes bits that came down from the lane above.
    const uint32_t lo = (a & m) + (b & m) + (c & m) + (d & m);
    const uint32_t hi = ((a >> 8) & m) + ((b >> 8) & m) + ((c >> 8) & m) + ((d >> 8) & m);
    return ((lo >> 2) & m) | (((hi >> 2) & m) << 8);
}

}

TARROW_SPAN_VECTORIZE
void TE_SpanHalve32(uint32_t* TARROW_RESTRICT dst, const uint32_t* TARROW_RESTRICT r0,
                    const uint32_t* TARROW_RESTRICT r1, int n, int swap)
{
    // The choice is made once outside the loops, so neither tests swap per pixel. Both source rows
    // must hold 2 x n pixels.
    if (!swap) {
        for (int i = 0; i < n; i++) {
            dst[i] = Average4(r0[2 * i], r0[2 * i + 1], r1[2 * i], r1[2 * i + 1]);
        }
        return;
    }
    for (int i = 0; i < n; i++) {
        const uint32_t v = Average4(r0[2 * i], r0[2 * i + 1], r1[2 * i], r1[2 * i + 1]);
        // Bytes 1 and 3 stay in place while 0 and 2 trade places: 0x11223344 becomes 0x11443322.
        dst[i] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    }
}

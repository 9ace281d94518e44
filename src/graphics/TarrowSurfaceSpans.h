#ifndef TARROW_GRAPHICS_TARROWSURFACESPANS_H
#define TARROW_GRAPHICS_TARROWSURFACESPANS_H

// Row operations of the software rasteriser. Each processes one row of `n` pixels
// (n >= 1) on raw memory; callers clip, check formats and pick the operation.
// Source rows are read in the target's format. A source step of -1 reads the
// source right to left (the pointer then names the row's last pixel).

#include <stdint.h>
#include <stddef.h>
#include <string.h>

#define TARROW_RESTRICT __restrict__
// The hot spans are written for the vectoriser; ask for it whatever the build's level
// (on x86-64 with an AVX2 clone chosen at run time).
#if defined(__clang__)
#define TARROW_SPAN_VECTORIZE
#elif defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
// (Sanitizer builds skip the run-time clones: their resolvers run before the sanitizer is up.)
#define TARROW_SPAN_VECTORIZE                                                                          \
    __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"), target_clones("avx2", "default")))
#else
#define TARROW_SPAN_VECTORIZE __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#endif

// 16-bit layouts: field shifts and widths of red, green and blue.
struct TarrowLayout565 { enum { RS = 11, GS = 5, BS = 0, RM = 0x1F, GM = 0x3F, BM = 0x1F }; };
struct TarrowLayout555 { enum { RS = 10, GS = 5, BS = 0, RM = 0x1F, GM = 0x1F, BM = 0x1F }; };
struct TarrowLayout444 { enum { RS = 8, GS = 4, BS = 0, RM = 0xF, GM = 0xF, BM = 0xF }; };

static inline uint32_t TE_Min255(uint32_t v) { return v > 255 ? 255 : v; }
static inline int TE_Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Formats with the channel operations (tints, multiplies, gradients, raster ops):
// palette, 565 and the two 32-bit orders.
static inline bool TE_SpanChannelFormat(int f) { return f == 1 || f == 4 || f == 6 || f == 7; }

// --- Plain rows -----------------------------------------------------------------

template <typename T>
static inline void TE_SpanCopy(T* dst, const T* src, int n, int step)
{
    if (step > 0) {
        memmove(dst, src, (size_t)n * sizeof(T));
        return;
    }
    for (int i = 0; i < n; i++) {
        dst[i] = src[-i];
    }
}

// Skips source values whose low bits (`keyMask`) equal the key.
template <typename T>
static inline void TE_SpanCopyKeyed(T* dst, const T* src, int n, int step, uint32_t key, uint32_t keyMask)
{
    for (int i = 0; i < n; i++) {
        const T s = src[i * step];
        if (((uint32_t)s & keyMask) != key) {
            dst[i] = s;
        }
    }
}

// d = ((m & s) >> 1) + ((m & d) >> 1), optionally keyed.
template <typename T>
static inline void TE_SpanHalf(T* dst, const T* src, int n, int step, uint32_t m, int keyed, uint32_t key,
                               uint32_t keyMask)
{
    for (int i = 0; i < n; i++) {
        const uint32_t s = src[i * step];
        if (keyed && (s & keyMask) == key) {
            continue;
        }
        dst[i] = (T)(((m & s) >> 1) + ((m & (uint32_t)dst[i]) >> 1));
    }
}

// 8-bit half copy: only the columns whose parity is `parity`.
static inline void TE_SpanChecker8(uint8_t* dst, const uint8_t* src, int n, int step, int parity, int keyed,
                                   uint32_t key)
{
    for (int i = parity; i < n; i += 2) {
        const uint8_t s = src[i * step];
        if (!keyed || s != key) {
            dst[i] = s;
        }
    }
}

// 24-bit rows: three bytes red, green, blue.
static inline void TE_Span24(uint8_t* dst, const uint8_t* src, int n, int step, int keyed, uint32_t key, int half)
{
    for (int i = 0; i < n; i++) {
        const uint8_t* s = src + i * step * 3;
        uint8_t* d = dst + i * 3;
        if (keyed && (((uint32_t)s[0] << 16) | ((uint32_t)s[1] << 8) | s[2]) == key) {
            continue;
        }
        if (half) {
            d[0] = (uint8_t)(((s[0] & 0xFE) >> 1) + ((d[0] & 0xFE) >> 1));
            d[1] = (uint8_t)(((s[1] & 0xFE) >> 1) + ((d[1] & 0xFE) >> 1));
            d[2] = (uint8_t)(((s[2] & 0xFE) >> 1) + ((d[2] & 0xFE) >> 1));
        } else {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

// 32-bit: the source's alpha byte over the target's colour, source read forwards.
static inline void TE_SpanAlphaByte32(uint32_t* TARROW_RESTRICT dst, const uint32_t* TARROW_RESTRICT src, int n)
{
    for (int i = 0; i < n; i++) {
        dst[i] = (src[i] & 0xFF000000u) | (dst[i] & 0x00FFFFFFu);
    }
}

void TE_SpanFill16(uint16_t* TARROW_RESTRICT dst, int n, uint16_t v);
void TE_SpanFill32(uint32_t* TARROW_RESTRICT dst, int n, uint32_t v);

static inline void TE_SpanFill24(uint8_t* dst, int n, uint32_t v)
{
    const uint8_t r = (uint8_t)(v >> 16), g = (uint8_t)(v >> 8), b = (uint8_t)v;
    for (int i = 0; i < n; i++) {
        dst[i * 3] = r;
        dst[i * 3 + 1] = g;
        dst[i * 3 + 2] = b;
    }
}

// --- Blends of a premultiplied source ----------------------------------------------

// c = s + ((d x (255 - a)) >> 8) per colour byte, held at 255, the target's alpha
// byte kept; a = 0 leaves d, a = 255 copies the colour. P is one 32-bit pixel or a
// vector of them (each lane blended on its own).
template <typename P>
static inline P TE_BlendPremultiplied32(P d, P s)
{
    const P k = 255 - (s >> 24);
    P c0 = (s & 0xFF) + (((d & 0xFF) * k) >> 8);
    P c1 = ((s >> 8) & 0xFF) + ((((d >> 8) & 0xFF) * k) >> 8);
    P c2 = ((s >> 16) & 0xFF) + ((((d >> 16) & 0xFF) * k) >> 8);
    c0 = c0 > 255 ? 255 : c0;
    c1 = c1 > 255 ? 255 : c1;
    c2 = c2 > 255 ? 255 : c2;
    const P out = (d & 0xFF000000u) | (c2 << 16) | (c1 << 8) | c0;
    return k == 255 ? d : out;
}

// One 32-bit pixel of TE_BlendPremultiplied32.
static inline uint32_t TE_Blend32(uint32_t d, uint32_t s)
{
    return TE_BlendPremultiplied32<uint32_t>(d, s);
}

// 32-bit rows of TE_Blend32.
void TE_SpanBlend32(uint32_t* TARROW_RESTRICT dst, const uint32_t* TARROW_RESTRICT src, int n);
// The same over `rows` rows of n pixels, pitches in bytes (negative: rows upwards).
void TE_SpanBlend32Rows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int n, int rows);
void TE_SpanBlend32Ex(uint32_t* dst, const uint32_t* src, int n, int step, int keyed, uint32_t key);

// 16-bit with the source's alpha plane (alpha read with the same step as the pixels).
template <typename L>
static inline void TE_SpanBlend16(uint16_t* dst, const uint16_t* src, const uint8_t* alpha, int n, int step,
                                  int keyed, uint32_t key)
{
    for (int i = 0; i < n; i++) {
        const uint32_t s = src[i * step];
        const uint32_t a = alpha[i * step];
        if (a == 0 || (keyed && s == key)) {
            continue;
        }
        if (a == 255) {
            dst[i] = (uint16_t)s;
            continue;
        }
        const uint32_t d = dst[i], k = 255 - a;
        const uint32_t r = ((s >> L::RS) & L::RM) + ((((d >> L::RS) & L::RM) * k) >> 8);
        const uint32_t g = ((s >> L::GS) & L::GM) + ((((d >> L::GS) & L::GM) * k) >> 8);
        const uint32_t b = ((s >> L::BS) & L::BM) + ((((d >> L::BS) & L::BM) * k) >> 8);
        dst[i] = (uint16_t)((r << L::RS) | (g << L::GS) | (b << L::BS));
    }
}

// 8-bit through the palette with the source's alpha plane; channel sums are held at 255.
static inline void TE_SpanBlend8(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int n, int step, int keyed,
                                 uint32_t key, const uint32_t* palette, const uint8_t* inverse)
{
    for (int i = 0; i < n; i++) {
        const uint32_t s = src[i * step];
        const uint32_t a = alpha[i * step];
        if (a == 0 || (keyed && s == key)) {
            continue;
        }
        if (a == 255) {
            dst[i] = (uint8_t)s;
            continue;
        }
        const uint32_t S = palette[s], D = palette[dst[i]], k = 255 - a;
        const uint32_t r = TE_Min255(((S >> 16) & 0xFF) + ((((D >> 16) & 0xFF) * k) >> 8));
        const uint32_t g = TE_Min255(((S >> 8) & 0xFF) + ((((D >> 8) & 0xFF) * k) >> 8));
        const uint32_t b = TE_Min255((S & 0xFF) + (((D & 0xFF) * k) >> 8));
        dst[i] = inverse[(((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)) & 0xFFF];
    }
}

// --- Raster operations (0 add, 1 subtract: target minus source, on palette targets source
//     minus target, 2 xor, 3 and, 4 or) ---

void TE_SpanRasterOp32(uint32_t* dst, const uint32_t* src, int n, int op, int keyed, uint32_t key);
void TE_SpanRasterOp565(uint16_t* dst, const uint16_t* src, int n, int op, int keyed, uint32_t key);
void TE_SpanRasterOp8(uint8_t* dst, const uint8_t* src, int n, int op, int keyed, uint32_t key,
                      const uint32_t* palette, const uint8_t* inverse);

// --- Tint: c = ((w x s) >> 8) + ((d x (255 - w)) >> 8) --------------------------------
// 32-bit weights are given per byte position (w0 for byte 0 ...); the target's alpha
// byte is kept. `reverse` writes the target from its last pixel back.

void TE_SpanTint32(uint32_t* dst, const uint32_t* src, int n, uint32_t w0, uint32_t w1, uint32_t w2, int keyed,
                   uint32_t key, int reverse);
void TE_SpanTint565(uint16_t* dst, const uint16_t* src, int n, uint32_t wr, uint32_t wg, uint32_t wb, int keyed,
                    uint32_t key, int reverse);
void TE_SpanTint8(uint8_t* dst, const uint8_t* src, int n, uint32_t wr, uint32_t wg, uint32_t wb, int keyed,
                  uint32_t key, int reverse, const uint32_t* palette, const uint8_t* inverse);

// --- Multiply fill: c = (c x w) >> 8 ---------------------------------------------------

void TE_SpanMultiply32(uint32_t* TARROW_RESTRICT dst, int n, uint32_t w0, uint32_t w1, uint32_t w2);
void TE_SpanMultiply565(uint16_t* TARROW_RESTRICT dst, int n, uint32_t wr, uint32_t wg, uint32_t wb);
void TE_SpanMultiply8(uint8_t* dst, int n, uint32_t wr, uint32_t wg, uint32_t wb, const uint32_t* palette,
                      const uint8_t* inverse);

// --- Gradient: channels in 16.16 fixed point, starting values and per-pixel steps -------
// 32-bit writes c0 = B >> 16, c1 = G >> 16, c2 = R >> 16 and leaves the alpha byte.

void TE_SpanGradient32(uint8_t* dst, int n, int64_t r, int64_t g, int64_t b, int64_t dr, int64_t dg, int64_t db);
void TE_SpanGradient565(uint16_t* dst, int n, int64_t r, int64_t g, int64_t b, int64_t dr, int64_t dg, int64_t db);
void TE_SpanGradient8(uint8_t* dst, int n, int64_t r, int64_t g, int64_t b, int64_t dr, int64_t dg, int64_t db,
                      const uint8_t* inverse);

// --- Box filter -------------------------------------------------------------------------

// Adds the four bytes of each of `n` 32-bit pixels to four accumulators per pixel, in
// memory order.
void TE_SpanBoxAdd32(uint32_t* TARROW_RESTRICT acc, const uint8_t* TARROW_RESTRICT src, int n);
// The same into 16-bit accumulators (sums of up to 257 rows); `first` stores instead of
// adding.
void TE_SpanBoxAdd16(uint16_t* TARROW_RESTRICT acc, const uint8_t* TARROW_RESTRICT src, int n, int first);
// Nearest-pixel row of `count` 32-bit pixels: target pixel i is source pixel
// (i x step) >> 16.
void TE_SpanStretch32(uint32_t* TARROW_RESTRICT dst, const uint32_t* TARROW_RESTRICT src, int count, uint64_t step);
// Exact halving of 32-bit pixels: target pixel i is the byte-wise average (truncated) of
// pixels 2i and 2i + 1 of the rows r0 and r1. `swap` exchanges bytes 0 and 2 of the result
// (between the formats 6 and 7).
void TE_SpanHalve32(uint32_t* TARROW_RESTRICT dst, const uint32_t* TARROW_RESTRICT r0,
                    const uint32_t* TARROW_RESTRICT r1, int n, int swap);

#endif

// StretchBlit of the software surface: the box-filtered stretch and the row stretch.
#include "graphics/TarrowSurface.h"

#include <stdlib.h>
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "graphics/TarrowPixelCodec.h"
#include "graphics/TarrowSurfaceOwner.h"
#include "graphics/TarrowSurfacePixels.h"
#include "graphics/TarrowSurfaceSpans.h"

namespace {

// One row of the row stretch.
struct StretchRow {
    const uint8_t* src;        // source row at column L
    uint8_t* dst;              // target row at column left
    int srcWidth;              // negative: write the row mirrored
    int count;
    uint32_t key;
    const uint8_t* srcAlpha;   // source alpha-plane row at column L, or null
    uint8_t* dstAlpha;         // target alpha-plane row at column left, or null
};

enum RowOp { ROW_COPY, ROW_KEYED, ROW_ALPHA_PLANE, ROW_ALPHA_BYTE, ROW_BLEND32, ROW_BLEND565, ROW_BLEND8, ROW_NONE };

uint32_t KeyOf(TarrowPixelFormat f, uint32_t v)
{
    return (f == 6 || f == 7) ? (v & 0xFFFFFFu) : v;
}

// Target pixel i of a row reads source pixel (i x step) >> 16; a mirrored row writes
// it at count - 1 - i. Each pixel is read before it is written, in order, so a source
// overlapping the target behaves as pixel-by-pixel code would.
template <typename T, typename Op>
inline void StretchRowLoop(const StretchRow& row, Op op)
{
    const T* src = (const T*)row.src;
    T* dst = (T*)row.dst;
    const bool mirror = row.srcWidth < 0;
    const int64_t w = mirror ? -(int64_t)row.srcWidth : row.srcWidth;
    const int64_t step = (w << 16) / row.count;
    int64_t pos = 0;
    if (mirror) {
        for (int i = 0; i < row.count; i++, pos += step) {
            const int index = (int)(pos >> 16);
            op(dst + (row.count - 1 - i), src[index], index, row.count - 1 - i);
        }
    } else {
        for (int i = 0; i < row.count; i++, pos += step) {
            const int index = (int)(pos >> 16);
            op(dst + i, src[index], index, i);
        }
    }
}

template <typename T>
void RunRowTyped(RowOp op, const StretchRow& row, uint32_t keyMask, const uint32_t* palette, const uint8_t* inverse)
{
    switch (op) {
    case ROW_COPY:
        StretchRowLoop<T>(row, [](T* d, T s, int, int) { *d = s; });
        break;
    case ROW_KEYED: {
        const uint32_t key = row.key;
        StretchRowLoop<T>(row, [key, keyMask](T* d, T s, int, int) {
            if (((uint32_t)s & keyMask) != key) {
                *d = s;
            }
        });
        break;
    }
    case ROW_ALPHA_PLANE: {
        const uint8_t* sa = row.srcAlpha;
        uint8_t* da = row.dstAlpha;
        StretchRowLoop<T>(row, [sa, da](T*, T, int index, int t) { da[t] = sa[index]; });
        break;
    }
    case ROW_ALPHA_BYTE:
        StretchRowLoop<T>(row, [](T* d, T s, int, int) {
            *d = (T)(((uint32_t)s & 0xFF000000u) | ((uint32_t)*d & 0x00FFFFFFu));
        });
        break;
    case ROW_BLEND32:
        StretchRowLoop<T>(row, [](T* dp, T sv, int, int) {
            const uint32_t s = sv, a = s >> 24;
            if (a == 0) {
                return;
            }
            const uint32_t d = *dp;
            if (a == 255) {
                *dp = (T)((s & 0x00FFFFFFu) | (d & 0xFF000000u));
                return;
            }
            const uint32_t k = 255 - a;
            const uint32_t c0 = TE_Min255((s & 0xFF) + (((d & 0xFF) * k) >> 8));
            const uint32_t c1 = TE_Min255(((s >> 8) & 0xFF) + ((((d >> 8) & 0xFF) * k) >> 8));
            const uint32_t c2 = TE_Min255(((s >> 16) & 0xFF) + ((((d >> 16) & 0xFF) * k) >> 8));
            *dp = (T)((d & 0xFF000000u) | (c2 << 16) | (c1 << 8) | c0);
        });
        break;
    case ROW_BLEND565: {
        const uint8_t* sa = row.srcAlpha;
        StretchRowLoop<T>(row, [sa](T* dp, T sv, int index, int) {
            const uint32_t a = sa[index];
            if (a == 0) {
                return;
            }
            const uint32_t s = sv;
            if (a == 255) {
                *dp = (T)s;
                return;
            }
            const uint32_t d = *dp, k = 255 - a;
            const uint32_t r5 = (s >> 11) + (((d >> 11) * k) >> 8);
            const uint32_t g6 = ((s >> 5) & 0x3F) + ((((d >> 5) & 0x3F) * k) >> 8);
            const uint32_t b5 = (s & 0x1F) + (((d & 0x1F) * k) >> 8);
            *dp = (T)(((r5 << 11) | (g6 << 5) | b5) & 0xFFFFu);
        });
        break;
    }
    case ROW_BLEND8: {
        const uint8_t* sa = row.srcAlpha;
        StretchRowLoop<T>(row, [sa, palette, inverse](T* dp, T sv, int index, int) {
            const uint32_t a = sa[index];
            if (a == 0) {
                return;
            }
            if (a == 255) {
                *dp = sv;
                return;
            }
            const uint32_t S = palette ? palette[(uint32_t)sv & 0xFF] : 0;
            const uint32_t D = palette ? palette[(uint32_t)*dp & 0xFF] : 0;
            const uint32_t k = 255 - a;
            const uint32_t r = ((S >> 20) & 0xF) + ((((D >> 20) & 0xF) * k) >> 8);
            const uint32_t g = ((S >> 12) & 0xF) + ((((D >> 12) & 0xF) * k) >> 8);
            const uint32_t b = ((S >> 4) & 0xF) + ((((D >> 4) & 0xF) * k) >> 8);
            const uint32_t idx = ((r << 8) | (g << 4) | b) & 0xFFF;
            *dp = (T)(inverse ? inverse[idx] : 0);
        });
        break;
    }
    case ROW_NONE:
        break;
    }
}

void RunRow(RowOp op, TarrowPixelFormat f, const StretchRow& row, const uint32_t* palette, const uint8_t* inverse)
{
    switch (TE_PixelFormatBytes(f)) {
    case 1: RunRowTyped<uint8_t>(op, row, 0xFFFFFFFFu, palette, inverse); break;
    case 2: RunRowTyped<uint16_t>(op, row, 0xFFFFFFFFu, palette, inverse); break;
    case 4: RunRowTyped<uint32_t>(op, row, 0x00FFFFFFu, palette, inverse); break;
    default: break;
    }
}

RowOp ChooseRowOp(TarrowPixelFormat f, int flags, const CTarrowSurface* src, const CTarrowSurface* dst)
{
    const bool srcPlane = src->alphaPlane != nullptr;
    const bool bothPlanes = srcPlane && dst->alphaPlane != nullptr;
    switch (f) {
    case 1: case 2: case 3: case 4:
        if (flags & TARROW_BLIT_COLORKEY) return ROW_KEYED;
        if ((flags & TARROW_BLIT_PREMULTIPLIED) && srcPlane) {
            return f == 1 ? ROW_BLEND8 : (f == 4 ? ROW_BLEND565 : ROW_NONE);
        }
        if ((flags & TARROW_BLIT_ALPHA_ONLY) && bothPlanes) return ROW_ALPHA_PLANE;
        return ROW_COPY;
    case 6: case 7:
        if (flags & TARROW_BLIT_COLORKEY) return ROW_KEYED;
        if (flags & TARROW_BLIT_PREMULTIPLIED) return ROW_BLEND32;
        if (flags & TARROW_BLIT_ALPHA_ONLY) return ROW_ALPHA_BYTE;
        return ROW_COPY;
    default:
        return ROW_NONE;
    }
}

// --- Filtered stretch -------------------------------------------------------------

// One axis of the box filter: target pixel t of the rectangle that starts at `origin`
// and is `tw` long covers the source pixels [First (t), End (t)) of the `sw` long
// source run that starts at `start`. In 64 bits: a rectangle of ints is at most
// 2^32 - 1 long and the source at most 2^31 - 1, so the products stay below 2^63.
struct BoxAxis {
    int64_t origin, tw, sw;
    int start;

    int First(int t) const { return start + (int)(((int64_t)t - origin) * sw / tw); }
    int End(int t) const { return start + (int)((((int64_t)t - origin + 1) * sw + tw - 1) / tw); }
    int Size(int t) const { return End(t) - First(t); }
};

BoxAxis MakeAxis(int targetStart, int targetEnd, int sourceStart, int sourceEnd)
{
    return BoxAxis{ targetStart, (int64_t)targetEnd - targetStart, (int64_t)sourceEnd - sourceStart, sourceStart };
}

// Pixel-by-pixel form through GetPixel, for a source that shares memory with the target
// (it then reads what it has already written) and for sources the row form cannot read.
void FilterByPixel(CTarrowSurface* dst, CTarrowSurface* src, const BoxAxis& ax, const BoxAxis& ay,
                   const CTarrowRect& v)
{
    const TarrowPixelFormat f = dst->desc.format;
    const int bpp = TE_PixelFormatBytes(f);
    const bool ownAlpha = TE_PixelFormatHasAlpha(f);
    for (int y = v.top; y < v.bottom; y++) {
        const int j0 = ay.First(y);
        const int j1 = ay.End(y);
        for (int x = v.left; x < v.right; x++) {
            const int k0 = ax.First(x);
            const int k1 = ax.End(x);
            uint32_t sum[4] = { 0, 0, 0, 0 };
            uint32_t n = 0;
            for (int j = j0; j < j1; j++) {
                for (int k = k0; k < k1; k++) {
                    const uint32_t c = src->GetPixel(k, j);
                    sum[0] += c >> 24;
                    sum[1] += (c >> 16) & 0xFF;
                    sum[2] += (c >> 8) & 0xFF;
                    sum[3] += c & 0xFF;
                    n++;
                }
            }
            uint32_t c = 0;
            if (n) {
                for (int i = 0; i < 4; i++) {
                    const uint32_t avg = sum[i] / n;
                    c = (c << 8) | (avg > 255 ? 255 : avg);
                }
            }
            uint8_t* p = dst->pixels + (size_t)y * dst->desc.pitch + (size_t)x * bpp;
            TE_WritePixelValue(f, p, TE_ARGBToPixelValue(f, c, nullptr));
            if (!ownAlpha && dst->alphaPlane) {
                dst->alphaPlane[(size_t)y * dst->desc.width + x] = (uint8_t)(c >> 24);
            }
        }
    }
}

bool Overlap(const void* a, size_t an, const void* b, size_t bn)
{
    if (!a || !b || !an || !bn) {
        return false;
    }
    const uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
    return x < y + bn && y < x + an;
}

bool SharesMemory(const CTarrowSurface* dst, const CTarrowSurface* src)
{
    const size_t dp = (size_t)dst->desc.height * dst->desc.pitch, sp = (size_t)src->desc.height * src->desc.pitch;
    const size_t da = (size_t)dst->desc.width * dst->desc.height, sa = (size_t)src->desc.width * src->desc.height;
    return dst == src || Overlap(dst->pixels, dp, src->pixels, sp) || Overlap(dst->pixels, dp, src->alphaPlane, sa) ||
           Overlap(dst->alphaPlane, da, src->pixels, sp) || Overlap(dst->alphaPlane, da, src->alphaPlane, sa);
}

// Adds the colours of source row j, columns [c0, c1), to four accumulators per column:
// red, green, blue, alpha (format 6: blue, green, red, alpha, its byte order), as
// GetPixel reads them.
void AddSourceRow(const CTarrowSurface* src, int j, int c0, int c1, uint32_t* acc, const uint32_t* palette)
{
    const TarrowPixelFormat f = src->desc.format;
    const uint8_t* p = src->pixels + (size_t)j * src->desc.pitch + (size_t)c0 * TE_PixelFormatBytes(f);
    const int n = c1 - c0;
    if (f == 6 || f == 7) {
        TE_SpanBoxAdd32(acc, p, n);
        return;
    }
    const uint8_t* plane = src->alphaPlane ? src->alphaPlane + (size_t)j * src->desc.width + c0 : nullptr;
    for (int i = 0; i < n; i++, acc += 4) {
        uint32_t r, g, b;
        switch (f) {
        case 1: {
            const uint32_t c = palette ? palette[p[i]] : 0;
            r = (c >> 16) & 0xFF;
            g = (c >> 8) & 0xFF;
            b = c & 0xFF;
            break;
        }
        case 2: {
            const uint32_t w = (uint32_t)p[2 * i] | ((uint32_t)p[2 * i + 1] << 8);
            r = ((w >> 8) & 0xF) << 4;
            g = ((w >> 4) & 0xF) << 4;
            b = (w & 0xF) << 4;
            break;
        }
        case 3: {
            const uint32_t w = (uint32_t)p[2 * i] | ((uint32_t)p[2 * i + 1] << 8);
            r = ((w >> 10) & 0x1F) << 3;
            g = ((w >> 5) & 0x1F) << 3;
            b = (w & 0x1F) << 3;
            break;
        }
        case 4: {
            const uint32_t w = (uint32_t)p[2 * i] | ((uint32_t)p[2 * i + 1] << 8);
            r = ((w >> 11) & 0x1F) << 3;
            g = ((w >> 5) & 0x3F) << 2;
            b = (w & 0x1F) << 3;
            break;
        }
        default:
            r = p[3 * i];
            g = p[3 * i + 1];
            b = p[3 * i + 2];
            break;
        }
        acc[0] += r;
        acc[1] += g;
        acc[2] += b;
        acc[3] += plane ? plane[i] : 255;
    }
}

// Division by a box's pixel count. Counts up to 4096 divide exactly by a multiply
// (the sums stay below 255 x count, so the error stays below one count).
enum { kExactBox = 4096 };

// For counts up to 4096 the float form is exact too: with sum = q x count + r, the
// value (sum + 0.5) / count lies at least 0.5 / count (1.2e-4) inside (q, q + 1), and
// two float roundings of a value below 256 move it by less than 3.1e-5.
struct BoxDivisor {
    uint32_t n;
    float inverse;
    uint64_t magic;

    void Set(uint32_t count)
    {
        n = count;
        inverse = count ? 1.0f / (float)count : 0.0f;
        magic = count && count <= kExactBox ? ((1ull << 32) + count - 1) / count : 0;
    }
};

// Turns per-column sums (four per column, after four zeros) into running sums, so that
// columns [k0, k1) sum to prefix[k1] - prefix[k0] (exact also when a sum wraps).
void PrefixSums(uint32_t* prefix, size_t columns)
{
    for (size_t k = 1; k <= columns; k++) {
        prefix[4 * k] += prefix[4 * k - 4];
        prefix[4 * k + 1] += prefix[4 * k - 3];
        prefix[4 * k + 2] += prefix[4 * k - 2];
        prefix[4 * k + 3] += prefix[4 * k - 1];
    }
}

// Lane sums of the source columns [k0, k1): from running sums (32-bit lanes) or by
// adding the column sums (16-bit lanes, boxes of a few columns).
inline void BoxSums(const uint32_t* prefix, int k0, int k1, uint32_t* l)
{
    const uint32_t* a = prefix + 4 * (size_t)k0;
    const uint32_t* e = prefix + 4 * (size_t)k1;
    l[0] = e[0] - a[0];
    l[1] = e[1] - a[1];
    l[2] = e[2] - a[2];
    l[3] = e[3] - a[3];
}

inline void BoxSums(const uint16_t* columns, int k0, int k1, uint32_t* l)
{
    uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (const uint16_t* c = columns + 4 * (size_t)k0; c < columns + 4 * (size_t)k1; c += 4) {
        s0 += c[0];
        s1 += c[1];
        s2 += c[2];
        s3 += c[3];
    }
    l[0] = s0;
    l[1] = s1;
    l[2] = s2;
    l[3] = s3;
}

// One target row: column x of `count` averages the source columns [k0[x], k1[x]) of the
// sums (lanes red, green, blue, alpha; Swap: blue, green, red, alpha), written in the
// target's format F (the alpha plane for formats 2 to 5). Exact: every box count
// divides by a multiply.
template <int F, bool Swap, bool Exact, typename Acc>
void WriteBoxRow(uint8_t* dst, uint8_t* dstAlpha, const Acc* sums, const int* k0, const int* k1, int count,
                 const BoxDivisor* divisors)
{
#ifdef __SSE2__
    if (Exact && (F == 6 || F == 7) && sizeof(Acc) == 2) {
        // Four lanes at once: memory order in and out, the lanes swapped between
        // formats 6 and 7 (Swap: the sums are 6's, the target 7, or the reverse).
        const bool exchange = Swap != (F == 6);
        const __m128i zero = _mm_setzero_si128();
        const __m128 half = _mm_set1_ps(0.5f);
        for (int x = 0; x < count; x++) {
            const uint16_t* c = (const uint16_t*)sums + 4 * (size_t)k0[x];
            const uint16_t* e = (const uint16_t*)sums + 4 * (size_t)k1[x];
            __m128i l = zero;
            for (; c < e; c += 4) {
                l = _mm_add_epi32(l, _mm_unpacklo_epi16(_mm_loadl_epi64((const __m128i*)c), zero));
            }
            const __m128 inverse = _mm_set1_ps(divisors[k1[x] - k0[x]].inverse);
            __m128i q = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(l), half), inverse));
            if (exchange) {
                q = _mm_shuffle_epi32(q, _MM_SHUFFLE(3, 0, 1, 2));
            }
            q = _mm_packus_epi16(_mm_packs_epi32(q, zero), zero);
            const uint32_t word = (uint32_t)_mm_cvtsi128_si32(q);
            memcpy(dst + (size_t)x * 4, &word, 4);
        }
        return;
    }
#endif
    for (int x = 0; x < count; x++) {
        uint32_t lane[4];
        BoxSums(sums, k0[x], k1[x], lane);
        const uint32_t l0 = lane[0], l1 = lane[1], l2 = lane[2], l3 = lane[3];
        const BoxDivisor& q = divisors[k1[x] - k0[x]];
        uint32_t r, g, b, al;
        if (Exact) {
            r = (uint32_t)(((Swap ? l2 : l0) * q.magic) >> 32);
            g = (uint32_t)((l1 * q.magic) >> 32);
            b = (uint32_t)(((Swap ? l0 : l2) * q.magic) >> 32);
            al = (uint32_t)((l3 * q.magic) >> 32);
        } else if (q.n) {
            r = TE_Min255((Swap ? l2 : l0) / q.n);
            g = TE_Min255(l1 / q.n);
            b = TE_Min255((Swap ? l0 : l2) / q.n);
            al = TE_Min255(l3 / q.n);
        } else {
            r = g = b = al = 0;
        }
        if (F == 7 || F == 6) {
            uint8_t* p = dst + (size_t)x * 4;
            p[0] = (uint8_t)(F == 7 ? r : b);
            p[1] = (uint8_t)g;
            p[2] = (uint8_t)(F == 7 ? b : r);
            p[3] = (uint8_t)al;
        } else {
            const uint32_t c = (al << 24) | (r << 16) | (g << 8) | b;
            TE_WritePixelValue(F, dst + (size_t)x * TE_PixelFormatBytes(F), TE_ARGBToPixelValue(F, c, nullptr));
            if (dstAlpha) {
                dstAlpha[x] = (uint8_t)al;
            }
        }
    }
}

template <typename Acc>
using BoxRowWriter = void (*)(uint8_t*, uint8_t*, const Acc*, const int*, const int*, int, const BoxDivisor*);

template <int F, typename Acc>
BoxRowWriter<Acc> BoxWriterOf(bool swap, bool exact)
{
    if (exact) {
        return swap ? WriteBoxRow<F, true, true, Acc> : WriteBoxRow<F, false, true, Acc>;
    }
    return swap ? WriteBoxRow<F, true, false, Acc> : WriteBoxRow<F, false, false, Acc>;
}

template <typename Acc>
BoxRowWriter<Acc> ChooseBoxWriter(TarrowPixelFormat f, bool swap, bool exact)
{
    switch (f) {
    case 2: return BoxWriterOf<2, Acc>(swap, exact);
    case 3: return BoxWriterOf<3, Acc>(swap, exact);
    case 4: return BoxWriterOf<4, Acc>(swap, exact);
    case 5: return BoxWriterOf<5, Acc>(swap, exact);
    case 6: return BoxWriterOf<6, Acc>(swap, exact);
    default: return BoxWriterOf<7, Acc>(swap, exact);
    }
}

// Exact halving between 32-bit formats, one span per target row.
void FilterHalve32(CTarrowSurface* dst, const CTarrowSurface* src, const BoxAxis& ax, const BoxAxis& ay,
                   const CTarrowRect& v)
{
    const int sx = ax.First(v.left);
    const int swap = dst->desc.format != src->desc.format;
    for (int y = v.top; y < v.bottom; y++) {
        const uint8_t* r0 = src->pixels + (size_t)ay.First(y) * src->desc.pitch + (size_t)sx * 4;
        TE_SpanHalve32((uint32_t*)(dst->pixels + (size_t)y * dst->desc.pitch + (size_t)v.left * 4),
                       (const uint32_t*)r0, (const uint32_t*)(r0 + src->desc.pitch), v.right - v.left, swap);
    }
}

// Row form: per target row, the covered source rows are summed per column once; each
// target pixel then adds the sums of its columns: 32-bit sources of boxes up to 257 rows
// tall in 16-bit lanes, others in 32-bit lanes run into running sums across the columns,
// so that a pixel takes the difference of two. The same sums and counts as the pixel
// form, so the same averages. Returns false when its scratch memory cannot be had.
bool FilterByRows(CTarrowSurface* dst, const CTarrowSurface* src, const BoxAxis& ax, const BoxAxis& ay,
                  const CTarrowRect& v)
{
    const int count = v.right - v.left;
    const int c0 = ax.First(v.left);
    const int c1 = ax.End(v.right - 1);
    int widest = 0, tallest = 0;
    for (int x = v.left; x < v.right; x++) {
        widest = ax.Size(x) > widest ? ax.Size(x) : widest;
    }
    for (int y = v.top; y < v.bottom; y++) {
        tallest = ay.Size(y) > tallest ? ay.Size(y) : tallest;
    }
    const TarrowPixelFormat sf = src->desc.format;
    const bool narrow = (sf == 6 || sf == 7) && tallest <= 257;
    const size_t columns = (size_t)(c1 - c0);
    const size_t laneBytes = narrow ? columns * 4 * sizeof(uint16_t) : (columns + 1) * 4 * sizeof(uint32_t);
    const size_t bytes = ((size_t)widest + 1) * sizeof(BoxDivisor) + ((laneBytes + 7) & ~(size_t)7) +
                         (size_t)count * 2 * sizeof(int);
    void* scratch = malloc(bytes);
    if (!scratch) {
        return false;
    }
    BoxDivisor* divisors = (BoxDivisor*)scratch;
    uint8_t* lanes = (uint8_t*)(divisors + widest + 1);
    uint32_t* acc = (uint32_t*)lanes;
    uint16_t* acc16 = (uint16_t*)lanes;
    int* k0 = (int*)(lanes + ((laneBytes + 7) & ~(size_t)7));
    int* k1 = k0 + count;
    for (int x = v.left; x < v.right; x++) {
        k0[x - v.left] = ax.First(x) - c0;
        k1[x - v.left] = ax.End(x) - c0;
    }
    const bool exact = (int64_t)widest * tallest <= kExactBox;
    const bool swap = sf == 6;
    const BoxRowWriter<uint32_t> write = ChooseBoxWriter<uint32_t>(dst->desc.format, swap, exact);
    const BoxRowWriter<uint16_t> write16 = ChooseBoxWriter<uint16_t>(dst->desc.format, swap, exact);
    const uint32_t* palette = sf == 1 ? TE_OwnerPalette(src->owner) : nullptr;
    const int bpp = TE_PixelFormatBytes(dst->desc.format);
    int lastJ0 = -1, lastJ1 = -1;
    for (int y = v.top; y < v.bottom; y++) {
        const int j0 = ay.First(y);
        const int j1 = ay.End(y);
        if (j0 != lastJ0 || j1 != lastJ1) {
            if (j1 - j0 != lastJ1 - lastJ0) {
                for (int m = 0; m <= widest; m++) {
                    divisors[m].Set((uint32_t)(j1 - j0) * (uint32_t)m);
                }
            }
            if (narrow) {
                for (int j = j0; j < j1; j++) {
                    TE_SpanBoxAdd16(acc16, src->pixels + (size_t)j * src->desc.pitch + (size_t)c0 * 4,
                                    (int)columns, j == j0);
                }
            } else {
                memset(acc, 0, (columns + 1) * 4 * sizeof(uint32_t));
                for (int j = j0; j < j1; j++) {
                    AddSourceRow(src, j, c0, c1, acc + 4, palette);
                }
                PrefixSums(acc, columns);
            }
            lastJ0 = j0;
            lastJ1 = j1;
        }
        uint8_t* row = dst->pixels + (size_t)y * dst->desc.pitch + (size_t)v.left * bpp;
        uint8_t* alpha = dst->alphaPlane ? dst->alphaPlane + (size_t)y * dst->desc.width + v.left : nullptr;
        if (narrow) {
            write16(row, alpha, acc16, k0, k1, count, divisors);
        } else {
            write(row, alpha, acc, k0, k1, count, divisors);
        }
    }
    free(scratch);
    return true;
}

// The box filter over the visible part v of the target rectangle d, from the source
// rectangle s (inside the source); the target's format is 2 to 7 and it has pixels.
void FilterStretch(CTarrowSurface* dst, CTarrowSurface* src, const CTarrowRect& s, const CTarrowRect& d,
                   const CTarrowRect& v)
{
    const BoxAxis ax = MakeAxis(d.left, d.right, s.left, s.right);
    const BoxAxis ay = MakeAxis(d.top, d.bottom, s.top, s.bottom);
    const TarrowPixelFormat sf = src->desc.format, tf = dst->desc.format;
    if (!src->pixels || !TE_IsPixelFormat(sf) || SharesMemory(dst, src)) {
        FilterByPixel(dst, src, ax, ay, v);
        return;
    }
    if (ax.sw == 2 * ax.tw && ay.sw == 2 * ay.tw && (sf == 6 || sf == 7) && (tf == 6 || tf == 7)) {
        FilterHalve32(dst, src, ax, ay, v);
    } else if (!FilterByRows(dst, src, ax, ay, v)) {
        FilterByPixel(dst, src, ax, ay, v);
        return;
    }
    src->lockMode = 1;   // read, as GetPixel marks it
}

}

int CTarrowSurface::StretchBlit(const CTarrowRect* dstRect, CTarrowSurface* src, const CTarrowRect* srcRect, int flags)
{
    if (!src) {
        return TARROW_ERR_ARGUMENT;
    }
    const CTarrowRect srcBounds = { 0, 0, src->desc.width, src->desc.height };
    CTarrowRect s = (srcRect ? *srcRect : srcBounds).Intersect(srcBounds);
    CTarrowRect d = dstRect ? *dstRect : CTarrowRect{ 0, 0, desc.width, desc.height };
    if (s.IsEmpty() || d.IsEmpty()) {
        return TARROW_OK;
    }
    // Target rectangles may span more than the int range: sizes in 64 bits.
    const int64_t sw = (int64_t)s.right - s.left, sh = (int64_t)s.bottom - s.top;
    const int64_t tw = (int64_t)d.right - d.left, th = (int64_t)d.bottom - d.top;
    if (sw == tw && sh == th) {
        return Blit(d.left, d.top, src, &s, flags);
    }
    const TarrowPixelFormat f = desc.format;
    if (!TE_IsPixelFormat(f)) {
        return TARROW_ERR_BAD_FORMAT;
    }
    lockMode = 0;
    src->lockMode = 0;

    // The area that may be written: the clip (or, with NOCLIP, the whole target).
    const CTarrowRect bounds = { 0, 0, desc.width, desc.height };
    const CTarrowRect area = (flags & TARROW_BLIT_NOCLIP) ? bounds : TE_SurfaceDrawArea(this);

    if ((flags & TARROW_BLIT_FILTER) && f != TARROW_FORMAT_PAL8) {
        // Each target pixel averages exactly the source pixels that its area covers.
        const CTarrowRect v = d.Intersect(area);
        if (v.IsEmpty() || !pixels) {
            return TARROW_OK;
        }
        FilterStretch(this, src, s, d, v);
        lockMode = 0;
        Unlock();
        return TARROW_OK;
    }

    // Row stretch: the source is read in the target's format. 24-bit targets
    // have no row operation and take nothing.
    if (f == TARROW_FORMAT_RGB888) {
        return TARROW_OK;
    }
    if (src->desc.format != f) {
        return TARROW_ERR_BAD_FORMAT;
    }
    const float sx = (float)sw / (float)tw, sy = (float)sh / (float)th;
    const bool mx = (flags & TARROW_BLIT_MIRROR_X) != 0, my = (flags & TARROW_BLIT_MIRROR_Y) != 0;
    // Each cut of the target moves a source edge by the cut times the scale; a cut
    // beyond the source's size leaves nothing to draw.
    const auto cutOf = [](int64_t targetCut, float scale, int sourceSize) {
        const float c = (float)targetCut * scale;
        return c >= (float)sourceSize ? sourceSize : (int)c;
    };
    if (d.left < area.left) {
        const int cut = cutOf((int64_t)area.left - d.left, sx, (int)sw);
        if (mx) s.right -= cut; else s.left += cut;
        d.left = area.left;
    }
    if (d.right > area.right) {
        const int cut = cutOf((int64_t)d.right - area.right, sx, (int)sw);
        if (mx) s.left += cut; else s.right -= cut;
        d.right = area.right;
    }
    if (d.top < area.top) {
        const int cut = cutOf((int64_t)area.top - d.top, sy, (int)sh);
        if (my) s.bottom -= cut; else s.top += cut;
        d.top = area.top;
    }
    if (d.bottom > area.bottom) {
        const int cut = cutOf((int64_t)d.bottom - area.bottom, sy, (int)sh);
        if (my) s.top += cut; else s.bottom -= cut;
        d.bottom = area.bottom;
    }
    if (s.IsEmpty() || d.IsEmpty() || !pixels || !src->pixels) {
        return TARROW_OK;
    }
    const RowOp op = ChooseRowOp(f, flags, src, this);
    if (op == ROW_NONE) {
        return TARROW_OK;
    }
    const int bpp = TE_PixelFormatBytes(f);
    const uint32_t* palette = f == 1 ? TE_OwnerPalette(owner) : nullptr;
    const uint8_t* inverse = f == 1 ? TE_OwnerInversePalette(owner) : nullptr;
    const int rows = d.bottom - d.top;
    const int64_t stepY = ((int64_t)(s.bottom - s.top) << 16) / rows;
    StretchRow row;
    row.srcWidth = mx ? -(s.right - s.left) : (s.right - s.left);
    row.count = d.right - d.left;
    row.key = KeyOf(f, src->colorKey);
    // A plain copy from separate memory gives equal target rows for equal source rows:
    // a row that reads the source row of the row before copies that target row.
    const bool repeatRows = op == ROW_COPY && !SharesMemory(this, src);
    const uint8_t* lastRow = nullptr;
    int lastSource = -1;
    for (int i = 0; i < rows; i++) {
        const int sy0 = (int)((((int64_t)s.top << 16) + i * stepY) >> 16);
        const int ty = my ? d.bottom - 1 - i : d.top + i;
        row.src = src->pixels + (size_t)sy0 * src->desc.pitch + (size_t)s.left * bpp;
        row.dst = pixels + (size_t)ty * desc.pitch + (size_t)d.left * bpp;
        if (repeatRows && sy0 == lastSource) {
            memcpy(row.dst, lastRow, (size_t)row.count * bpp);
            continue;
        }
        row.srcAlpha = src->alphaPlane ? src->alphaPlane + (size_t)sy0 * src->desc.width + s.left : nullptr;
        row.dstAlpha = alphaPlane ? alphaPlane + (size_t)ty * desc.width + d.left : nullptr;
        if (op == ROW_COPY && bpp == 4 && !mx) {
            TE_SpanStretch32((uint32_t*)row.dst, (const uint32_t*)row.src, row.count,
                             ((uint64_t)row.srcWidth << 16) / (uint64_t)row.count);
        } else {
            RunRow(op, f, row, palette, inverse);
        }
        lastRow = row.dst;
        lastSource = sy0;
    }
    lockMode = 0;
    Unlock();
    if (src != this) {
        src->lockMode = 0;
        src->Unlock();
    }
    return TARROW_OK;
}

// The software rasteriser's hot operations next to pixman (the compositor of X servers
// and cairo) and memcpy: premultiplied OVER, opaque copy, solid fill and the filtered
// 2:1 downscale, at 64 x 64 and 800 x 480, on 32-bit RGBA pixels; also the filtered
// rescale by 1.6 (an image imported for the screen) and the nearest 2x upscale.
// Every benchmark is paired (engine and peer in one run) and prints ratio =
// engine / peer; each says whether both sides write the same pixels.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "TarrowBenchPair.h"

#include <pixman.h>

#include "graphics/TarrowSurface.h"

namespace {

struct Surface : CTarrowSurface {
    ~Surface() { Release(); }
};

using bench::Hash;

// Premultiplied RGBA bytes: a third transparent, a third opaque, the rest in between.
void FillPremultiplied(CTarrowSurface& s, uint32_t seed)
{
    for (int y = 0; y < s.desc.height; y++) {
        uint8_t* p = s.pixels + (size_t)y * s.desc.pitch;
        for (int x = 0; x < s.desc.width; x++, p += 4) {
            const uint32_t h = Hash((uint32_t)(y * s.desc.width + x) ^ seed);
            uint32_t a = h >> 24;
            a = a < 85 ? 0 : (a > 170 ? 255 : a);
            p[0] = (uint8_t)((h & 0xFF) * a / 255);
            p[1] = (uint8_t)(((h >> 8) & 0xFF) * a / 255);
            p[2] = (uint8_t)(((h >> 16) & 0xFF) * a / 255);
            p[3] = (uint8_t)a;
        }
    }
}

void Make(CTarrowSurface& s, int w, int h, uint32_t seed)
{
    CTarrowSurfaceDesc d = { w, h, 0, TARROW_FORMAT_RGBA8888, 0 };
    s.Create(nullptr, &d);
    FillPremultiplied(s, seed);
}

pixman_image_t* Wrap(CTarrowSurface& s)
{
    return pixman_image_create_bits(PIXMAN_a8b8g8r8, s.desc.width, s.desc.height, (uint32_t*)s.pixels, s.desc.pitch);
}

bool SamePixels(const CTarrowSurface& a, const CTarrowSurface& b)
{
    for (int y = 0; y < a.desc.height; y++) {
        if (memcmp(a.pixels + (size_t)y * a.desc.pitch, b.pixels + (size_t)y * b.desc.pitch, (size_t)a.desc.width * 4))
            return false;
    }
    return true;
}

// Largest difference of one byte between the two surfaces (colourOnly: not
// counting the alpha bytes).
int MaxDifference(const CTarrowSurface& a, const CTarrowSurface& b, bool colourOnly = false)
{
    int most = 0;
    for (int y = 0; y < a.desc.height; y++) {
        const uint8_t* p = a.pixels + (size_t)y * a.desc.pitch;
        const uint8_t* q = b.pixels + (size_t)y * b.desc.pitch;
        for (int i = 0; i < a.desc.width * 4; i++) {
            if (colourOnly && (i & 3) == 3) continue;
            const int d = abs((int)p[i] - (int)q[i]);
            most = d > most ? d : most;
        }
    }
    return most;
}

void Rate(benchmark::State& state, int64_t pixels)
{
    const double ns = state.counters["engine_ns"];
    state.counters["engine_MP/s"] = ns > 0 ? (double)pixels / ns * 1e3 : 0;
}

// One target surface per side, the same source, so that both sides start alike.
struct Scene {
    Surface mine, theirs, src;
    pixman_image_t* d = nullptr;
    pixman_image_t* s = nullptr;

    Scene(int w, int h, int sw, int sh)
    {
        Make(mine, w, h, 1);
        Make(theirs, w, h, 1);
        Make(src, sw, sh, 2);
        d = Wrap(theirs);
        s = Wrap(src);
    }
    ~Scene()
    {
        pixman_image_unref(s);
        pixman_image_unref(d);
    }
    void Scale(double factor, pixman_filter_t filter)
    {
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(factor), pixman_double_to_fixed(factor));
        pixman_image_set_transform(s, &t);
        pixman_image_set_filter(s, filter, nullptr, 0);
    }
    void Composite(pixman_op_t op)
    {
        pixman_image_composite32(op, s, nullptr, d, 0, 0, 0, 0, 0, 0, mine.desc.width, mine.desc.height);
    }
};

// --- premultiplied OVER ---
// Not bit-equal: the engine scales the target by (255 - a) >> 8 and keeps its
// alpha bytes, pixman divides by 255 with rounding and composes the alpha too.
// The same pixels are read and written; colour bytes differ by at most 2
// (max_colour_difference, measured on the first pass).
void Over(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Scene sc(w, h, w, h);
    sc.mine.Blit(0, 0, &sc.src, nullptr, TARROW_BLIT_PREMULTIPLIED);
    sc.Composite(PIXMAN_OP_OVER);
    state.counters["max_colour_difference"] = MaxDifference(sc.mine, sc.theirs, true);
    bench::Pair(
        state,
        [&] {
            sc.mine.Blit(0, 0, &sc.src, nullptr, TARROW_BLIT_PREMULTIPLIED);
            benchmark::ClobberMemory();
        },
        [&] {
            sc.Composite(PIXMAN_OP_OVER);
            benchmark::ClobberMemory();
        });
    Rate(state, (int64_t)w * h);
}

// --- opaque copy (a source rectangle, so the clipped path runs) ---
// Both write the source's pixels: the outputs are checked equal. memcpy copies into
// the engine's own target: the time of a 16 KB copy depends on where the target lies
// against the source (177 ns 32 KB below it, 250 ns 16 KB below it on one machine),
// so the floor moves the same bytes between the same addresses.
void Copy(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Scene sc(w, h, w, h);
    const CTarrowRect r = { 0, 0, w, h };
    const auto engine = [&] {
        sc.mine.Blit(0, 0, &sc.src, &r, 0);
        benchmark::ClobberMemory();
    };
    engine();
    sc.Composite(PIXMAN_OP_SRC);
    if (!SamePixels(sc.mine, sc.theirs)) return state.SkipWithError("outputs differ");
    if (state.range(2)) {
        bench::Pair(state, engine, [&] {
            memcpy(sc.mine.pixels, sc.src.pixels, (size_t)sc.src.byteSize);
            benchmark::ClobberMemory();
        });
    } else {
        bench::Pair(state, engine, [&] {
            sc.Composite(PIXMAN_OP_SRC);
            benchmark::ClobberMemory();
        });
    }
    Rate(state, (int64_t)w * h);
}

// --- solid fill ---
// The same colour word on both sides: checked equal.
void Fill(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Scene sc(w, h, 1, 1);
    const CTarrowRect r = { 0, 0, w, h };
    const auto engine = [&] {
        CTarrowRect area = r;
        sc.mine.Clear(0xFF336699u, &area);
        benchmark::ClobberMemory();
    };
    const auto peer = [&] {
        pixman_fill((uint32_t*)sc.theirs.pixels, sc.theirs.desc.pitch / 4, 32, 0, 0, w, h, 0xFF996633u);
        benchmark::ClobberMemory();
    };
    engine();
    peer();
    if (!SamePixels(sc.mine, sc.theirs)) return state.SkipWithError("outputs differ");
    bench::Pair(state, engine, peer);
    Rate(state, (int64_t)w * h);
}

// --- filtered 2:1 downscale (target pixels counted) ---
// Both average each 2 x 2 block (pixman's bilinear filter samples the middle of
// the four): the engine truncates, pixman rounds, so bytes differ by at most 1
// (checked).
void Downscale(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Scene sc(w, h, w * 2, h * 2);
    sc.Scale(2, PIXMAN_FILTER_BILINEAR);
    const auto engine = [&] {
        sc.mine.StretchBlit(nullptr, &sc.src, nullptr, TARROW_BLIT_FILTER);
        benchmark::ClobberMemory();
    };
    const auto peer = [&] {
        sc.Composite(PIXMAN_OP_SRC);
        benchmark::ClobberMemory();
    };
    engine();
    peer();
    if (MaxDifference(sc.mine, sc.theirs) > 1) return state.SkipWithError("outputs differ by more than rounding");
    bench::Pair(state, engine, peer);
    Rate(state, (int64_t)w * h);
}

// --- filtered rescale by 1.6 (target pixels counted) ---

// The engine's box filter written plainly: each target pixel sums the source
// pixels its area touches, [x sw / tw, ceil ((x + 1) sw / tw)) on each axis, and
// divides each byte's sum by their count.
void ReferenceBox(CTarrowSurface& dst, const CTarrowSurface& src)
{
    const int64_t tw = dst.desc.width, th = dst.desc.height, sw = src.desc.width, sh = src.desc.height;
    for (int64_t y = 0; y < th; y++) {
        const int64_t j0 = y * sh / th, j1 = ((y + 1) * sh + th - 1) / th;
        uint8_t* out = dst.pixels + (size_t)y * dst.desc.pitch;
        for (int64_t x = 0; x < tw; x++) {
            const int64_t k0 = x * sw / tw, k1 = ((x + 1) * sw + tw - 1) / tw;
            uint32_t sum[4] = { 0, 0, 0, 0 };
            for (int64_t j = j0; j < j1; j++) {
                const uint8_t* p = src.pixels + (size_t)j * src.desc.pitch + (size_t)k0 * 4;
                for (int64_t k = k0; k < k1; k++, p += 4) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    sum[3] += p[3];
                }
            }
            const uint32_t n = (uint32_t)((j1 - j0) * (k1 - k0));
            for (int i = 0; i < 4; i++) out[x * 4 + i] = (uint8_t)(sum[i] / n);
        }
    }
}

// Peer 0: the reference loop above, the same output (checked equal).
// Peer 1: pixman's separable convolution with a box kernel 1.6 source pixels
// wide, the box filter of cairo's downscaling: the same boxes, but pixman
// weights the pixels an edge cuts by their coverage where the engine counts
// them whole, so the bytes differ, much at the hard edges of this noise source
// (max_byte_difference); unlike work, so times only, no ratio. pixman's
// default, bilinear, is not a peer: it reads 4 pixels per target pixel where
// a 1.6 box reads 4 to 9, and averages none.
void Rescale(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Scene sc(w, h, w * 8 / 5, h * 8 / 5);
    const auto engine = [&] {
        sc.mine.StretchBlit(nullptr, &sc.src, nullptr, TARROW_BLIT_FILTER);
        benchmark::ClobberMemory();
    };
    engine();
    if (state.range(2) == 0) {
        ReferenceBox(sc.theirs, sc.src);
        if (!SamePixels(sc.mine, sc.theirs)) return state.SkipWithError("outputs differ");
        bench::Pair(state, engine, [&] {
            ReferenceBox(sc.theirs, sc.src);
            benchmark::ClobberMemory();
        });
    } else {
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(1.6), pixman_double_to_fixed(1.6));
        pixman_image_set_transform(sc.s, &t);
        int n = 0;
        pixman_fixed_t* params = pixman_filter_create_separable_convolution(
            &n, pixman_double_to_fixed(1.6), pixman_double_to_fixed(1.6), PIXMAN_KERNEL_IMPULSE,
            PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
        pixman_image_set_filter(sc.s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
        free(params);
        sc.Composite(PIXMAN_OP_SRC);
        state.counters["max_byte_difference"] = MaxDifference(sc.mine, sc.theirs);
        bench::Beside(state, engine, [&] {
            sc.Composite(PIXMAN_OP_SRC);
            benchmark::ClobberMemory();
        });
    }
    Rate(state, (int64_t)w * h);
}

// --- nearest 2x upscale (target pixels counted) ---
// pixman's nearest filter samples pixel centres, which picks source pixel x / 2
// as the engine's row stretch does: checked equal.
void Stretch(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Scene sc(w, h, w / 2, h / 2);
    sc.Scale(0.5, PIXMAN_FILTER_NEAREST);
    const auto engine = [&] {
        sc.mine.StretchBlit(nullptr, &sc.src, nullptr, 0);
        benchmark::ClobberMemory();
    };
    const auto peer = [&] {
        sc.Composite(PIXMAN_OP_SRC);
        benchmark::ClobberMemory();
    };
    engine();
    peer();
    if (!SamePixels(sc.mine, sc.theirs)) return state.SkipWithError("outputs differ");
    bench::Pair(state, engine, peer);
    Rate(state, (int64_t)w * h);
}

#define RASTER_SIZES ->Args({ 64, 64 })->Args({ 800, 480 })

BENCHMARK(Over) RASTER_SIZES;
// Third argument: 0 pixman, 1 memcpy of the whole block into the same target (a floor:
// no clipping, no rows).
BENCHMARK(Copy)->ArgNames({ "w", "h", "memcpy" })->Args({ 64, 64, 0 })->Args({ 800, 480, 0 })->Args({ 64, 64, 1 })->Args({ 800, 480, 1 });
BENCHMARK(Fill) RASTER_SIZES;
BENCHMARK(Downscale) RASTER_SIZES;
// Third argument: 0 the reference loop, 1 pixman's box convolution.
BENCHMARK(Rescale)->ArgNames({ "w", "h", "pixman" })->Args({ 64, 64, 0 })->Args({ 800, 480, 0 })->Args({ 64, 64, 1 })->Args({ 800, 480, 1 });
BENCHMARK(Stretch) RASTER_SIZES;

}

TARROW_BENCH_MAIN()

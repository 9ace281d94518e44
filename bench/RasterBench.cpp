// The software rasteriser's hot operations next to pixman (the compositor of X servers
// and cairo) and memcpy: premultiplied OVER, opaque copy, solid fill and the filtered
// 2:1 downscale, at 64 x 64 and 800 x 480, on 32-bit RGBA pixels; also the filtered
// rescale by 1.6 (an image imported for the screen) and the plain row stretch.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>

#include <pixman.h>

#include "graphics/TarrowSurface.h"

namespace {

struct Surface : CTarrowSurface {
    ~Surface() { Release(); }
};

uint32_t Hash(uint32_t i)
{
    i ^= i >> 16;
    i *= 0x7feb352du;
    i ^= i >> 15;
    i *= 0x846ca68bu;
    return i ^ (i >> 16);
}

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

void Rate(benchmark::State& state, int64_t pixels)
{
    state.counters["MP/s"] = benchmark::Counter((double)pixels * (double)state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}

// --- premultiplied OVER ---

void Tarrow_Over(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Surface dst, src;
    Make(dst, w, h, 1);
    Make(src, w, h, 2);
    for (auto _ : state) {
        dst.Blit(0, 0, &src, nullptr, TARROW_BLIT_PREMULTIPLIED);
        benchmark::ClobberMemory();
    }
    Rate(state, (int64_t)w * h);
}

void Pixman_Over(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Surface dst, src;
    Make(dst, w, h, 1);
    Make(src, w, h, 2);
    pixman_image_t* d = Wrap(dst);
    pixman_image_t* s = Wrap(src);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    Rate(state, (int64_t)w * h);
}

// --- opaque copy (a source rectangle, so the row path runs) ---

void Tarrow_Copy(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Surface dst, src;
    Make(dst, w, h, 1);
    Make(src, w, h, 2);
    const CTarrowRect r = { 0, 0, w, h };
    for (auto _ : state) {
        dst.Blit(0, 0, &src, &r, 0);
        benchmark::ClobberMemory();
    }
    Rate(state, (int64_t)w * h);
}

void Pixman_Copy(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Surface dst, src;
    Make(dst, w, h, 1);
    Make(src, w, h, 2);
    pixman_image_t* d = Wrap(dst);
    pixman_image_t* s = Wrap(src);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    Rate(state, (int64_t)w * h);
}

void Memcpy_Copy(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Surface dst, src;
    Make(dst, w, h, 1);
    Make(src, w, h, 2);
    for (auto _ : state) {
        memcpy(dst.pixels, src.pixels, (size_t)src.byteSize);
        benchmark::ClobberMemory();
    }
    Rate(state, (int64_t)w * h);
}

// --- solid fill ---

void Tarrow_Fill(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Surface dst;
    Make(dst, w, h, 1);
    CTarrowRect r = { 0, 0, w, h };
    for (auto _ : state) {
        dst.Clear(0xFF336699u, &r);
        benchmark::ClobberMemory();
    }
    Rate(state, (int64_t)w * h);
}

void Pixman_Fill(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Surface dst;
    Make(dst, w, h, 1);
    for (auto _ : state) {
        pixman_fill((uint32_t*)dst.pixels, dst.desc.pitch / 4, 32, 0, 0, w, h, 0xFF996633u);
        benchmark::ClobberMemory();
    }
    Rate(state, (int64_t)w * h);
}

// --- filtered 2:1 downscale (target pixels counted) ---

void Tarrow_Downscale(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Surface dst, src;
    Make(dst, w, h, 1);
    Make(src, w * 2, h * 2, 2);
    for (auto _ : state) {
        dst.StretchBlit(nullptr, &src, nullptr, TARROW_BLIT_FILTER);
        benchmark::ClobberMemory();
    }
    Rate(state, (int64_t)w * h);
}

void Pixman_Downscale(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Surface dst, src;
    Make(dst, w, h, 1);
    Make(src, w * 2, h * 2, 2);
    pixman_image_t* d = Wrap(dst);
    pixman_image_t* s = Wrap(src);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_int_to_fixed(2), pixman_int_to_fixed(2));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    Rate(state, (int64_t)w * h);
}

// --- filtered rescale by 1.6 and plain 2:1 upscale (target pixels counted) ---

void Tarrow_Rescale(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Surface dst, src;
    Make(dst, w, h, 1);
    Make(src, w * 8 / 5, h * 8 / 5, 2);
    for (auto _ : state) {
        dst.StretchBlit(nullptr, &src, nullptr, TARROW_BLIT_FILTER);
        benchmark::ClobberMemory();
    }
    Rate(state, (int64_t)w * h);
}

void Pixman_Rescale(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Surface dst, src;
    Make(dst, w, h, 1);
    Make(src, w * 8 / 5, h * 8 / 5, 2);
    pixman_image_t* d = Wrap(dst);
    pixman_image_t* s = Wrap(src);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(1.6), pixman_double_to_fixed(1.6));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    Rate(state, (int64_t)w * h);
}

void Tarrow_Stretch(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Surface dst, src;
    Make(dst, w, h, 1);
    Make(src, w / 2, h / 2, 2);
    for (auto _ : state) {
        dst.StretchBlit(nullptr, &src, nullptr, 0);
        benchmark::ClobberMemory();
    }
    Rate(state, (int64_t)w * h);
}

void Pixman_Stretch(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    Surface dst, src;
    Make(dst, w, h, 1);
    Make(src, w / 2, h / 2, 2);
    pixman_image_t* d = Wrap(dst);
    pixman_image_t* s = Wrap(src);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    Rate(state, (int64_t)w * h);
}

#define RASTER_SIZES ->Args({ 64, 64 })->Args({ 800, 480 })

BENCHMARK(Tarrow_Over) RASTER_SIZES;
BENCHMARK(Pixman_Over) RASTER_SIZES;
BENCHMARK(Tarrow_Copy) RASTER_SIZES;
BENCHMARK(Pixman_Copy) RASTER_SIZES;
BENCHMARK(Memcpy_Copy) RASTER_SIZES;
BENCHMARK(Tarrow_Fill) RASTER_SIZES;
BENCHMARK(Pixman_Fill) RASTER_SIZES;
BENCHMARK(Tarrow_Downscale) RASTER_SIZES;
BENCHMARK(Pixman_Downscale) RASTER_SIZES;
BENCHMARK(Tarrow_Rescale) RASTER_SIZES;
BENCHMARK(Pixman_Rescale) RASTER_SIZES;
BENCHMARK(Tarrow_Stretch) RASTER_SIZES;
BENCHMARK(Pixman_Stretch) RASTER_SIZES;

}

BENCHMARK_MAIN();

// Image decode into a surface: gdk-pixbuf's PNG decoder plus the engine's
// conversion into a premultiplied RGBA surface, beside gdk-pixbuf's decoder
// followed by a plain premultiplying copy into a buffer of the same layout
// (the least a program needs to get premultiplied pixels from gdk-pixbuf).
// Both give the same bytes (checked). Both sides decode with gdk-pixbuf,
// which takes most of either time, so no ratio is printed: it would not
// compare the engine with another decoder.
#include <benchmark/benchmark.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <stdint.h>
#include <string.h>
#include <vector>

#include "TarrowBenchPair.h"
#include "graphics/TarrowSurface.h"

namespace {

struct Surface : CTarrowSurface {
    ~Surface() { Release(); }
};

// A PNG of size x size with alpha: gradients, a soft round mask and some
// noise, as artwork of a user interface.
std::vector<uint8_t> MakePng(int size)
{
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    uint8_t* p = gdk_pixbuf_get_pixels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            uint8_t* q = p + (size_t)y * stride + (size_t)x * 4;
            const int dx = x - size / 2, dy = y - size / 2;
            const int r2 = (dx * dx + dy * dy) * 1024 / (size * size / 4);
            const uint32_t noise = bench::Hash((uint32_t)(y * size + x)) & 15;
            q[0] = (uint8_t)(x * 255 / size);
            q[1] = (uint8_t)(y * 255 / size);
            q[2] = (uint8_t)(128 + noise);
            q[3] = (uint8_t)(r2 < 800 ? 255 : (r2 < 1024 ? (1024 - r2) * 255 / 224 : 0));
        }
    }
    gchar* buffer = nullptr;
    gsize length = 0;
    std::vector<uint8_t> png;
    if (gdk_pixbuf_save_to_buffer(image, &buffer, &length, "png", nullptr, nullptr)) {
        png.assign((const uint8_t*)buffer, (const uint8_t*)buffer + length);
        g_free(buffer);
    }
    g_object_unref(image);
    return png;
}

// The peer: decode, then premultiply as the engine does ((c x a) >> 8 below full alpha).
bool PeerDecode(const std::vector<uint8_t>& png, std::vector<uint8_t>& out, int* width, int* height)
{
    GInputStream* stream = g_memory_input_stream_new_from_data(png.data(), (gssize)png.size(), nullptr);
    GdkPixbuf* image = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
    g_input_stream_close(stream, nullptr, nullptr);
    g_object_unref(stream);
    if (!image) return false;
    const int w = gdk_pixbuf_get_width(image), h = gdk_pixbuf_get_height(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const uint8_t* p = gdk_pixbuf_read_pixels(image);
    out.resize((size_t)w * h * 4);
    for (int y = 0; y < h; y++) {
        const uint8_t* s = p + (size_t)y * stride;
        uint8_t* d = out.data() + (size_t)y * w * 4;
        for (int x = 0; x < w; x++, s += 4, d += 4) {
            const uint32_t a = s[3];
            d[0] = (uint8_t)(a < 255 ? (s[0] * a) >> 8 : s[0]);
            d[1] = (uint8_t)(a < 255 ? (s[1] * a) >> 8 : s[1]);
            d[2] = (uint8_t)(a < 255 ? (s[2] * a) >> 8 : s[2]);
            d[3] = (uint8_t)a;
        }
    }
    *width = w;
    *height = h;
    g_object_unref(image);
    return true;
}

void BM_DecodeIntoSurface(benchmark::State& state)
{
    const int size = (int)state.range(0);
    const std::vector<uint8_t> png = MakePng(size);
    std::vector<uint8_t> theirs;
    int w = 0, h = 0;
    {
        Surface mine;
        if (png.empty() || mine.LoadFromMemory(nullptr, png.data(), (int)png.size(), nullptr) != TARROW_OK ||
            !PeerDecode(png, theirs, &w, &h)) {
            return state.SkipWithError("decode failed");
        }
        for (int y = 0; y < h; y++) {
            if (memcmp(mine.pixels + (size_t)y * mine.desc.pitch, theirs.data() + (size_t)y * w * 4, (size_t)w * 4))
                return state.SkipWithError("outputs differ");
        }
    }
    bench::Beside(
        state,
        [&] {
            Surface mine;
            benchmark::DoNotOptimize(mine.LoadFromMemory(nullptr, png.data(), (int)png.size(), nullptr));
        },
        [&] { benchmark::DoNotOptimize(PeerDecode(png, theirs, &w, &h)); });
    state.counters["png_bytes"] = (double)png.size();
}
BENCHMARK(BM_DecodeIntoSurface)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace

TARROW_BENCH_MAIN()

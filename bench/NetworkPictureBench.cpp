// Main-thread cost of pictures from the network (CTarrowSurface::LoadUntrusted):
// a plain 2048 x 2048 PNG beside the same picture carrying 380 compressed
// texts of 7.9 MB each (3 MB in all), whose texts must cost nothing, and the
// avatar path that scales the plain picture into 64 x 64 as it decodes. No peer:
// the figures compare the decoder with itself (the texts against the plain one).
#include <benchmark/benchmark.h>

#include <string>

#include "graphics/TarrowSurface.h"
#include "support/TestPictures.h"

namespace {

struct Surface : CTarrowSurface {
    ~Surface() { Release(); }
};

const std::string& Plain()
{
    static const std::string png = TestPictureEncoded("png", 2048, 2048);
    return png;
}

const std::string& Texts()
{
    static const std::string png = TestPictureTextBomb(Plain(), 380, 7900000);
    return png;
}

void Decode(benchmark::State& state, const std::string& bytes, int fit)
{
    for (auto _ : state) {
        Surface s;
        if (s.LoadUntrusted(nullptr, bytes.data(), (int)bytes.size(), TARROW_PICTURE_MAX_PIXELS, fit, fit) != 1) {
            state.SkipWithError("the picture did not decode");
            return;
        }
        benchmark::DoNotOptimize(s.pixels);
    }
    state.counters["bytes"] = (double)bytes.size();
}

void BM_NetworkPicturePlain(benchmark::State& state) { Decode(state, Plain(), 0); }
void BM_NetworkPictureTexts(benchmark::State& state) { Decode(state, Texts(), 0); }
void BM_NetworkPictureAvatar(benchmark::State& state) { Decode(state, Plain(), 64); }
void BM_NetworkPictureTextsAvatar(benchmark::State& state) { Decode(state, Texts(), 64); }

}  // namespace

BENCHMARK(BM_NetworkPicturePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkPictureTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkPictureAvatar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkPictureTextsAvatar)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

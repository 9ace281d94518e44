// Main-thread cost of pictures from the network (CTarrowSurface::LoadUntrusted):
// a plain 2048 x 2048 PNG beside the same picture carrying 380 compressed
// texts of 7.9 MB each (3 MB in all), whose texts must cost nothing, and the
// avatar path that scales the plain picture into 64 x 64 as it decodes. No peer:
// the figures compare the decoder with itself (the texts against the plain one).
//
// Progressive JPEGs through libjpeg itself (TE_DecodeUntrustedJpeg, without the
// checks before it): libjpeg's own script at 2048 x 2048 in every colour space
// it writes, as large as 4 MiB holds, and hostile pictures of n components and s
// scans that each cover the whole picture, every block ended at once (args n, s,
// refine: 1 when the AC scans are refinements, which pass over every coefficient
// of every block, and the side, 2048 unless given). "admitted" says whether
// TE_CheckUntrustedImage lets the picture through to the decoder.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "graphics/TarrowImage.h"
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

// The JPEG decoded by libjpeg alone, with whether the checks admit it.
void DecodeJpeg(benchmark::State& state, const std::string& bytes)
{
    if (bytes.empty()) {
        state.SkipWithError("no picture");
        return;
    }
    for (auto _ : state) {
        Surface s;
        if (TE_DecodeUntrustedJpeg(nullptr, &s, (const uint8_t*)bytes.data(), (int)bytes.size(),
                                   TARROW_PICTURE_MAX_PIXELS) != 1) {
            state.SkipWithError("the picture did not decode");
            return;
        }
        benchmark::DoNotOptimize(s.pixels);
    }
    state.counters["bytes"] = (double)bytes.size();
    state.counters["scans"] = TestJpegScans(bytes);
    state.counters["admitted"] =
        TE_CheckUntrustedImage((const uint8_t*)bytes.data(), (int)bytes.size(), TARROW_PICTURE_MAX_PIXELS) == 1;
}

const char* const kSpaces[] = { "grey", "ycbcr", "rgb", "cmyk", "ycck" };

void BM_NetworkJpegLibjpegScript(benchmark::State& state)
{
    static std::map<int, std::string> pictures;
    const int space = (int)state.range(0);
    if (!pictures.count(space))
        pictures[space] = TestPictureProgressivePlain(2048, 2048, TARROW_PICTURE_MAX_BYTES, kSpaces[space]);
    state.SetLabel(kSpaces[space]);
    DecodeJpeg(state, pictures[space]);
}

void BM_NetworkJpegHostileScans(benchmark::State& state)
{
    const int side = (int)state.range(3);
    const std::string jpeg = TestPictureScans((int)state.range(0), side, side, (int)state.range(1), state.range(2) != 0);
    DecodeJpeg(state, jpeg);
}

}  // namespace

BENCHMARK(BM_NetworkJpegLibjpegScript)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
// 16 scans: the most the bound of scans times pixels lets a 2048 x 2048 picture
// have; 8, 20 and 26: the most the bound per component lets 1, 3 and 4
// components have; 64: far past both. At 1024 x 1024 and 816 x 816, 64 and 100
// scans: the most scans times pixels lets a smaller picture have.
BENCHMARK(BM_NetworkJpegHostileScans)
    ->ArgsProduct({ { 1 }, { 8, 16, 64 }, { 0, 1 }, { 2048 } })
    ->ArgsProduct({ { 3 }, { 16, 20, 64 }, { 0, 1 }, { 2048 } })
    ->ArgsProduct({ { 4 }, { 16, 26, 64 }, { 0, 1 }, { 2048 } })
    ->ArgsProduct({ { 1, 4 }, { 64 }, { 0, 1 }, { 1024 } })
    ->ArgsProduct({ { 1, 4 }, { 100 }, { 0, 1 }, { 816 } })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkPicturePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkPictureTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkPictureAvatar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkPictureTextsAvatar)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Reading "stats.dat" files far larger than the program writes: 1, 4 and 16 MiB
// of the smallest entries (a count of 0xFFFFFFFF, then zero bytes) and an 8 GiB
// sparse one. Load reads at most CVorlFileWriter::READ_LIMIT bytes in linear
// time and links the file aside, so each costs about the same. No peer.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "client/VorlSettings.h"
#include "support/TestDirs.h"
#include "support/TestSaveImage.h"

namespace {

void BM_SettingsLoadOversized(benchmark::State& state)
{
    const uint64_t size = (uint64_t)state.range(0) << 20;
    const std::string path = TestDirs::Path("stats-" + std::to_string(state.range(0)) + ".dat");
    const std::vector<uint8_t> head = TestSaveImage().U32(1).U32(0xFFFFFFFFu).bytes;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(head.data(), 1, head.size(), f) != head.size() || fclose(f) != 0 ||
        truncate(path.c_str(), (off_t)size) != 0) {
        state.SkipWithError("cannot write the file");
        return;
    }
    // The damaged file's line on standard error, once per load, is not wanted here.
    FILE* quiet = freopen("/dev/null", "w", stderr);
    (void)quiet;
    for (auto _ : state) {
        CVorlSettings settings;
        settings.SetPath(CTarrowString(path.c_str()));
        benchmark::DoNotOptimize(settings.Load());
        state.PauseTiming();
        settings.DeleteEntries();
        unlink((path + ".damaged").c_str());
        state.ResumeTiming();
    }
    unlink(path.c_str());
}

}  // namespace

BENCHMARK(BM_SettingsLoadOversized)->Arg(1)->Arg(4)->Arg(16)->Arg(8192)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

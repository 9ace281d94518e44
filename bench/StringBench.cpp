// Engine string formatting and searching against the C library and
// std::u16string. Every benchmark is paired and prints ratio = engine / peer,
// but the float formats, which write other digits than snprintf (times only).
#include <benchmark/benchmark.h>

#include "TarrowBenchPair.h"
#include "core/TarrowString.h"

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const float kFloats[8] = {0.1f, 1.5f, 123456.789f, -2.25f, 0.7f, 3.14159f, 100.0f, 0.0001234f};

bool Same(const CTarrowString& a, const char* b) {
    const CTarrowString c(b);
    return a.Compare(c) == 0;
}

// The same text on both sides (checked).
void BM_Format(benchmark::State& state) {
    CTarrowString out;
    const CTarrowString name("vorlfonts");
    char text[128];
    const char* cname = "vorlfonts";
    out.Format(L"Round %d: %s_%d.tpk 0x%08x", 7, name, 3, 7 * 2654435761u);
    snprintf(text, sizeof(text), "Round %d: %s_%d.tpk 0x%08x", 7, cname, 3, 7 * 2654435761u);
    if (!Same(out, text)) return state.SkipWithError("outputs differ");
    int i = 0, j = 0;
    bench::Pair(
        state,
        [&] {
            out.Format(L"Round %d: %s_%d.tpk 0x%08x", i, name, i & 3, i * 2654435761u);
            benchmark::DoNotOptimize(out.GetBuffer());
            ++i;
        },
        [&] {
            snprintf(text, sizeof(text), "Round %d: %s_%d.tpk 0x%08x", j, cname, j & 3, j * 2654435761u);
            benchmark::DoNotOptimize(text);
            ++j;
        });
}

// The same directives on both sides, but not the same work, so no ratio: the
// engine writes the truncated digits of a 24-bit binary fraction, snprintf
// the exactly rounded decimal expansion (more work), so the last digits differ.
void BM_FormatFloatDirective(benchmark::State& state) {
    CTarrowString out;
    char text[128];
    int i = 0, j = 0;
    bench::Beside(
        state,
        [&] {
            out.Format(L"aspect(%.9f,%.2f)", kFloats[i & 7], kFloats[(i + 3) & 7]);
            benchmark::DoNotOptimize(out.GetBuffer());
            ++i;
        },
        [&] {
            snprintf(text, sizeof(text), "aspect(%.9f,%.2f)", kFloats[j & 7], kFloats[(j + 3) & 7]);
            benchmark::DoNotOptimize(text);
            ++j;
        });
}

// The same text (checked).
void BM_FormatInt(benchmark::State& state) {
    CTarrowString out;
    char text[16];
    out.FormatInt(-123457 * 7919, 10);
    snprintf(text, sizeof(text), "%d", -123457 * 7919);
    if (!Same(out, text)) return state.SkipWithError("outputs differ");
    int i = -500000, j = -500000;
    bench::Pair(
        state,
        [&] {
            out.FormatInt(i * 7919, 10);
            benchmark::DoNotOptimize(out.GetBuffer());
            ++i;
        },
        [&] {
            snprintf(text, sizeof(text), "%d", j * 7919);
            benchmark::DoNotOptimize(text);
            ++j;
        });
}

// Nine decimals on both sides; truncated against exactly rounded digits, as
// for the directive above: times only.
void BM_FormatFloat(benchmark::State& state) {
    CTarrowString out;
    char text[64];
    int i = 0, j = 0;
    bench::Beside(
        state,
        [&] {
            out.FormatFloat(kFloats[i & 7], 9);
            benchmark::DoNotOptimize(out.GetBuffer());
            ++i;
        },
        [&] {
            snprintf(text, sizeof(text), "%.9f", kFloats[j & 7]);
            benchmark::DoNotOptimize(text);
            ++j;
        });
}

// A pack's directory as one text: paths of the same few folders, so the
// needle's first units and its prefix "/layouts/screen_" match often before
// the whole needle does, as when a pack is searched for a path. The needle is
// the text's last path (arg 1: absent, so the whole text is scanned).
std::u16string PackPaths(int length) {
    static const char* const kFolders[] = {"/images/sheet_", "/layouts/screen_", "/sounds/click_", "/fonts/big_"};
    std::u16string text;
    uint32_t seed = 12345;
    while (static_cast<int>(text.size()) < length) {
        seed = seed * 1103515245u + 12345u;
        char path[64];
        snprintf(path, sizeof(path), "%s%u/button_%u.png", kFolders[(seed >> 16) & 3], (seed >> 8) & 15,
                 (seed >> 20) & 127);
        text.append(path, path + strlen(path));
    }
    return text;
}

CTarrowString ToTarrow(const std::u16string& text) {
    std::vector<TarrowChar> units(text.begin(), text.end());
    units.push_back(0);
    return CTarrowString(units.data());
}

// Both sides search the same text for the same needle and give the same index
// (checked).
void BM_Find(benchmark::State& state) {
    const std::u16string needle = u"/layouts/screen_7/button_99.png";
    std::u16string text = PackPaths(static_cast<int>(state.range(0)) - static_cast<int>(needle.size()));
    if (!state.range(1)) text += needle;
    const CTarrowString hay = ToTarrow(text);
    const CTarrowString sub = ToTarrow(needle);
    const size_t at = text.find(needle, 0);
    if (hay.Find(sub, 0) != (at == std::u16string::npos ? -1 : static_cast<int>(at))) {
        return state.SkipWithError("results differ");
    }
    bench::Pair(
        state, [&] { benchmark::DoNotOptimize(hay.Find(sub, 0)); },
        [&] { benchmark::DoNotOptimize(text.find(needle, 0)); });
}

}  // namespace

BENCHMARK(BM_Format);
BENCHMARK(BM_FormatFloatDirective);
BENCHMARK(BM_FormatInt);
BENCHMARK(BM_FormatFloat);
BENCHMARK(BM_Find)->ArgNames({"length", "absent"})->Args({64, 0})->Args({4096, 0})->Args({4096, 1});

TARROW_BENCH_MAIN()

// Engine string formatting and searching against the C library and std::u16string.
#include <benchmark/benchmark.h>

#include "core/TarrowString.h"

#include <stdio.h>
#include <string>
#include <vector>

namespace {

const float kFloats[8] = {0.1f, 1.5f, 123456.789f, -2.25f, 0.7f, 3.14159f, 100.0f, 0.0001234f};

void BM_Format_Tarrow(benchmark::State& state) {
    CTarrowString out;
    const CTarrowString name("vorlfonts");
    int i = 0;
    for (auto _ : state) {
        out.Format(L"Round %d: %s_%d.tpk 0x%08x", i, name, i & 3, i * 2654435761u);
        benchmark::DoNotOptimize(out.GetBuffer());
        ++i;
    }
}

void BM_Format_Snprintf(benchmark::State& state) {
    char out[128];
    const char* name = "vorlfonts";
    int i = 0;
    for (auto _ : state) {
        snprintf(out, sizeof(out), "Round %d: %s_%d.tpk 0x%08x", i, name, i & 3, i * 2654435761u);
        benchmark::DoNotOptimize(out);
        ++i;
    }
}

void BM_FormatFloatDirective_Tarrow(benchmark::State& state) {
    CTarrowString out;
    int i = 0;
    for (auto _ : state) {
        out.Format(L"aspect(%f,%.2f)", kFloats[i & 7], kFloats[(i + 3) & 7]);
        benchmark::DoNotOptimize(out.GetBuffer());
        ++i;
    }
}

void BM_FormatFloatDirective_Snprintf(benchmark::State& state) {
    char out[128];
    int i = 0;
    for (auto _ : state) {
        snprintf(out, sizeof(out), "aspect(%.9f,%.2f)", kFloats[i & 7], kFloats[(i + 3) & 7]);
        benchmark::DoNotOptimize(out);
        ++i;
    }
}

void BM_FormatInt_Tarrow(benchmark::State& state) {
    CTarrowString out;
    int i = -500000;
    for (auto _ : state) {
        out.FormatInt(i * 7919, 10);
        benchmark::DoNotOptimize(out.GetBuffer());
        ++i;
    }
}

void BM_FormatInt_Snprintf(benchmark::State& state) {
    char out[16];
    int i = -500000;
    for (auto _ : state) {
        snprintf(out, sizeof(out), "%d", i * 7919);
        benchmark::DoNotOptimize(out);
        ++i;
    }
}

void BM_FormatFloat_Tarrow(benchmark::State& state) {
    CTarrowString out;
    int i = 0;
    for (auto _ : state) {
        out.FormatFloat(kFloats[i & 7], 9);
        benchmark::DoNotOptimize(out.GetBuffer());
        ++i;
    }
}

void BM_FormatFloat_Snprintf(benchmark::State& state) {
    char out[64];
    int i = 0;
    for (auto _ : state) {
        snprintf(out, sizeof(out), "%.9f", kFloats[i & 7]);
        benchmark::DoNotOptimize(out);
        ++i;
    }
}

// The same text for both searches: pseudo-random lowercase letters of the
// given length with the needle at the end.
std::u16string MakeText(int length, const std::u16string& needle) {
    std::u16string text;
    uint32_t seed = 12345;
    while (static_cast<int>(text.size()) + static_cast<int>(needle.size()) < length) {
        seed = seed * 1103515245u + 12345u;
        text.push_back(static_cast<char16_t>('a' + (seed >> 16) % 26));
    }
    return text + needle;
}

CTarrowString ToTarrow(const std::u16string& text) {
    std::vector<TarrowChar> units(text.begin(), text.end());
    units.push_back(0);
    return CTarrowString(units.data());
}

const std::u16string kNeedle = u"_template";

void BM_Find_Tarrow(benchmark::State& state) {
    const std::u16string text = MakeText(static_cast<int>(state.range(0)), kNeedle);
    const CTarrowString hay = ToTarrow(text);
    const CTarrowString needle = ToTarrow(kNeedle);
    for (auto _ : state) {
        benchmark::DoNotOptimize(hay.Find(needle, 0));
    }
}

void BM_Find_U16String(benchmark::State& state) {
    const std::u16string hay = MakeText(static_cast<int>(state.range(0)), kNeedle);
    const std::u16string needle = kNeedle;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hay.find(needle, 0));
    }
}

}  // namespace

BENCHMARK(BM_Format_Tarrow);
BENCHMARK(BM_Format_Snprintf);
BENCHMARK(BM_FormatFloatDirective_Tarrow);
BENCHMARK(BM_FormatFloatDirective_Snprintf);
BENCHMARK(BM_FormatInt_Tarrow);
BENCHMARK(BM_FormatInt_Snprintf);
BENCHMARK(BM_FormatFloat_Tarrow);
BENCHMARK(BM_FormatFloat_Snprintf);
BENCHMARK(BM_Find_Tarrow)->Arg(40)->Arg(4096);
BENCHMARK(BM_Find_U16String)->Arg(40)->Arg(4096);

BENCHMARK_MAIN();

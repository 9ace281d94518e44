// Engine MD5 against OpenSSL, and sorted-map lookups against std::map.
#include <benchmark/benchmark.h>

#include "core/TarrowHashString.h"
#include "core/TarrowMD5.h"
#include "core/TarrowMap.h"
#include "core/TarrowString.h"

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#if __has_include(<openssl/md5.h>)
#define CORE_BENCH_OPENSSL 1
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/md5.h>
#endif

namespace {

std::vector<uint8_t> MakeData(size_t n)
{
    std::vector<uint8_t> data(n);
    std::mt19937 rng(1);
    for (uint8_t& b : data) b = (uint8_t)rng();
    return data;
}

void BM_MD5_Tarrow(benchmark::State& state)
{
    std::vector<uint8_t> data = MakeData((size_t)state.range(0));
    TarrowMD5Context context;
    for (auto _ : state) {
        TE_MD5Block(&context, data.data(), data.size());
        benchmark::DoNotOptimize(context.digest);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}
BENCHMARK(BM_MD5_Tarrow)->Arg(64)->Arg(4096)->Arg(1 << 20);

#ifdef CORE_BENCH_OPENSSL
void BM_MD5_OpenSSL(benchmark::State& state)
{
    std::vector<uint8_t> data = MakeData((size_t)state.range(0));
    unsigned char digest[MD5_DIGEST_LENGTH];
    for (auto _ : state) {
        MD5(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}
BENCHMARK(BM_MD5_OpenSSL)->Arg(64)->Arg(4096)->Arg(1 << 20);
#endif

// The hex form used for logins, over a 64-character text.
void BM_MakeMD5Hex_Tarrow(benchmark::State& state)
{
    const CTarrowString text("player-1234567:game-key:token-0123456789abcdef:N900:release-1.0.42");
    CTarrowString out;
    for (auto _ : state) {
        out = text;
        TE_MakeMD5Hex(out);
        benchmark::DoNotOptimize(out.GetBuffer());
    }
}
BENCHMARK(BM_MakeMD5Hex_Tarrow);

std::vector<int> IntKeys(int n)
{
    std::vector<int> keys(n);
    std::mt19937 rng(2);
    for (int& k : keys) k = (int)rng();
    return keys;
}

std::vector<CTarrowHashString> NameKeys(int n)
{
    std::vector<CTarrowHashString> keys;
    keys.reserve(n);
    for (int i = 0; i < n; i++) {
        CTarrowString name;
        name.Format(L"layouts/screen_%d/button_%d.png", i / 16, i);
        keys.push_back(CTarrowHashString(name));
    }
    return keys;
}

// Lookups of present keys in a shuffled order.
template <typename K>
std::vector<K> LookupOrder(const std::vector<K>& keys)
{
    std::vector<K> order(keys);
    std::mt19937 rng(3);
    std::shuffle(order.begin(), order.end(), rng);
    return order;
}

void BM_MapFindInt_Tarrow(benchmark::State& state)
{
    std::vector<int> keys = IntKeys((int)state.range(0));
    CTarrowMap<int, int> map;
    for (size_t i = 0; i < keys.size(); i++) map.Insert(keys[i], (int)i);
    std::vector<int> order = LookupOrder(keys);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.FindValue(order[i]));
        if (++i == order.size()) i = 0;
    }
}
BENCHMARK(BM_MapFindInt_Tarrow)->Arg(64)->Arg(1024)->Arg(16384);

void BM_MapFindInt_StdMap(benchmark::State& state)
{
    std::vector<int> keys = IntKeys((int)state.range(0));
    std::map<int, int> map;
    for (size_t i = 0; i < keys.size(); i++) map.emplace(keys[i], (int)i);
    std::vector<int> order = LookupOrder(keys);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(order[i]));
        if (++i == order.size()) i = 0;
    }
}
BENCHMARK(BM_MapFindInt_StdMap)->Arg(64)->Arg(1024)->Arg(16384);

void BM_MapFindHashString_Tarrow(benchmark::State& state)
{
    std::vector<CTarrowHashString> keys = NameKeys((int)state.range(0));
    CTarrowMap<CTarrowHashString, int> map;
    for (size_t i = 0; i < keys.size(); i++) map.Insert(keys[i], (int)i);
    std::vector<CTarrowHashString> order = LookupOrder(keys);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.FindValue(order[i]));
        if (++i == order.size()) i = 0;
    }
}
BENCHMARK(BM_MapFindHashString_Tarrow)->Arg(64)->Arg(1024)->Arg(16384);

void BM_MapFindHashString_StdMap(benchmark::State& state)
{
    std::vector<CTarrowHashString> keys = NameKeys((int)state.range(0));
    std::map<CTarrowHashString, int> map;
    for (size_t i = 0; i < keys.size(); i++) map.emplace(keys[i], (int)i);
    std::vector<CTarrowHashString> order = LookupOrder(keys);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(order[i]));
        if (++i == order.size()) i = 0;
    }
}
BENCHMARK(BM_MapFindHashString_StdMap)->Arg(64)->Arg(1024)->Arg(16384);

}  // namespace

BENCHMARK_MAIN();

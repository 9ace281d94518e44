// Engine MD5 against OpenSSL, and sorted-map lookups against std::map; paired,
// each prints ratio = engine / peer (the hex form has no peer).
#include <benchmark/benchmark.h>

#include "TarrowBenchPair.h"

#include "core/TarrowHashString.h"
#include "core/TarrowMD5.h"
#include "core/TarrowMap.h"
#include "core/TarrowString.h"

#include <algorithm>
#include <map>
#include <random>
#include <string.h>
#include <vector>

#if __has_include(<openssl/md5.h>)
// Defined only when the header is found; without it the paired MD5 benchmark drops out and the
// rest still builds.
#define CORE_BENCH_OPENSSL 1
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/md5.h>
#endif

namespace {

// The fixed seed gives the same bytes in each run, so figures can be compared between runs.
std::vector<uint8_t> MakeData(size_t n)
{
    std::vector<uint8_t> data(n);
    std::mt19937 rng(1);
    for (uint8_t& b : data) b = (uint8_t)rng();
    return data;
}

// The same digest on both sides (checked).
#ifdef CORE_BENCH_OPENSSL
void BM_MD5(benchmark::State& state)
{
    std::vector<uint8_t> data = MakeData((size_t)state.range(0));
    TarrowMD5Context context;
    unsigned char digest[MD5_DIGEST_LENGTH];
    TE_MD5Block(&context, data.data(), data.size());
    MD5(data.data(), data.size(), digest);
    if (memcmp(context.digest, digest, sizeof(digest)) != 0) return state.SkipWithError("digests differ");
    bench::Pair(
        state,
        [&] {
            TE_MD5Block(&context, data.data(), data.size());
            benchmark::DoNotOptimize(context.digest);
        },
        [&] {
            MD5(data.data(), data.size(), digest);
            benchmark::DoNotOptimize(digest);
        });
}
// MD5 works on 64-byte blocks and adds at least 9 bytes of padding, so the 64-byte input takes two
// blocks and shows the fixed cost per call, while 1 MiB shows bulk speed.
BENCHMARK(BM_MD5)->Arg(64)->Arg(4096)->Arg(1 << 20);
#endif

// The hex form used for logins, over a 64-character text.
void BM_MakeMD5Hex_Tarrow(benchmark::State& state)
{
    const CTarrowString text("player-1234567:game-key:token-0123456789abcdef:N900:release-1.0.42");
    CTarrowString out;
    for (auto _ : state) {
        // The hex form replaces the text in place, so the input is restored each time; that copy
        // is part of the measured time.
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

// The running number i keeps the names distinct, 16 to a screen: i = 35 gives
// "layouts/screen_2/button_35.png". The long shared beginnings are typical of paths.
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

// Lookups of present keys, drawn at random: 65536 draws, far more than a
// branch predictor can learn, the same sequence for both sides. Both find the
// same values (checked).
template <typename K>
std::vector<K> LookupOrder(const std::vector<K>& keys)
{
    std::vector<K> order;
    std::mt19937 rng(3);
    // Needs at least one key, as the remainder is taken by the key count.
    for (int i = 0; i < 65536; i++) order.push_back(keys[rng() % keys.size()]);
    return order;
}

// Fills both maps with each key's index as its value, checks that they agree on every draw, then
// times single lookups.
template <typename K>
void MapFind(benchmark::State& state, const std::vector<K>& keys)
{
    CTarrowMap<K, int> mine;
    std::map<K, int> theirs;
    for (size_t i = 0; i < keys.size(); i++) {
        mine.Insert(keys[i], (int)i);
        theirs.emplace(keys[i], (int)i);
    }
    const std::vector<K> order = LookupOrder(keys);
    // Runs before timing, so a disagreement skips the benchmark and no ratio is reported for
    // unequal work.
    for (const K& k : order) {
        if (*mine.FindValue(k) != theirs.find(k)->second) return state.SkipWithError("values differ");
    }
    // Each side has its own cursor, so both walk the same sequence from the start however Pair
    // alternates them.
    size_t i = 0, j = 0;
    bench::Pair(
        state,
        [&] {
            benchmark::DoNotOptimize(*mine.FindValue(order[i]));
            if (++i == order.size()) i = 0;
        },
        [&] {
            benchmark::DoNotOptimize(theirs.find(order[j])->second);
            if (++j == order.size()) j = 0;
        });
}

void BM_MapFindInt(benchmark::State& state)
{
    MapFind(state, IntKeys((int)state.range(0)));
}
BENCHMARK(BM_MapFindInt)->Arg(64)->Arg(1024)->Arg(16384);

void BM_MapFindHashString(benchmark::State& state)
{
    MapFind(state, NameKeys((int)state.range(0)));
}
BENCHMARK(BM_MapFindHashString)->Arg(64)->Arg(1024)->Arg(16384);

}  // namespace

TARROW_BENCH_MAIN()

// The local server's player index: what a player query costs as the number
// of accounts grows (1,000 to 100,000). Counts, ranks and pages of the
// ranking stay flat; a search costs by the candidates of its rarest run of
// characters, not by the accounts.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <string>

#include "VorlServerPlayerIndex.h"

namespace {

// Accounts "load00000" on, scores with many ties, every tenth in one location.
void Fill(CVorlServerPlayerIndex& index, int accounts)
{
    index.Clear();
    for (int i = 0; i < accounts; ++i) {
        char name[16];
        snprintf(name, sizeof name, "load%05d", i);
        index.Add(i + 1, name, i % 10 == 0 ? "Oslo" : "", (i * 7919) % 301);
    }
}

// A page of ten from the middle of the ranking, with each one's rank.
void BM_RankedPage(benchmark::State& state)
{
    CVorlServerPlayerIndex index;
    Fill(index, (int)state.range(0));
    for (auto _ : state) {
        int sum = 0;
        for (int i = index.Count() / 2; i < index.Count() / 2 + 10; ++i) sum += index.RankOfScore(-index.KeyOf(index.At(i)).first);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RankedPage)->Arg(1000)->Arg(10000)->Arg(100000);

// The own location's count and a page of it.
void BM_LocalPage(benchmark::State& state)
{
    CVorlServerPlayerIndex index;
    Fill(index, (int)state.range(0));
    for (auto _ : state) {
        int sum = index.CountAt("Oslo") + index.PositionAtLocation(1);
        for (int i = 0; i < 10; ++i) sum += index.AtLocation("Oslo", i);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LocalPage)->Arg(1000)->Arg(10000)->Arg(100000);

// A search of five characters (its rarest run, "d00", is in a thousand names
// whatever the number of accounts), and one of three, answered exactly.
void BM_Search(benchmark::State& state)
{
    CVorlServerPlayerIndex index;
    Fill(index, (int)state.range(0));
    for (auto _ : state) {
        bool exact = false;
        int found = 0;
        if (const std::vector<int>* ids = index.Candidates("d0001", exact))
            for (int id : *ids) found += index.NameContains(id, "d0001");
        const std::vector<int>* three = index.Candidates("d00", exact);
        benchmark::DoNotOptimize(found + (three ? (int)three->size() : 0));
    }
}
BENCHMARK(BM_Search)->Arg(1000)->Arg(10000)->Arg(100000);

// A score change (a recorded match moves a player in both rankings).
void BM_ScoreChange(benchmark::State& state)
{
    CVorlServerPlayerIndex index;
    Fill(index, (int)state.range(0));
    int score = 0;
    for (auto _ : state) index.SetScore(11, ++score % 500);
}
BENCHMARK(BM_ScoreChange)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();

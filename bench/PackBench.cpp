// Media pack lookups over a pack of 1,000 entries: Find by name (substring
// scan in directory order) and by index, each followed by reading the entry,
// through the pack's stream and through a shared stream.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "TarrowPackWriter.h"
#include "core/TarrowFile.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowString.h"

namespace {

const int ENTRIES = 1000;
const int ENTRY_BYTES = 512;

std::string EntryName(int i)
{
    char name[64];
    snprintf(name, sizeof(name), "/images/sheet_%04d.png", i);
    return name;
}

// The pack file, written once per process.
const std::string& PackPath()
{
    static std::string path;
    if (path.empty()) {
        path = "/tmp/tarrow-packbench-" + std::to_string(getpid()) + ".tpk";
        CTarrowPackWriter writer;
        std::vector<uint8_t> data(ENTRY_BYTES);
        for (int i = 0; i < ENTRIES; ++i) {
            for (int j = 0; j < ENTRY_BYTES; ++j) data[(size_t)j] = (uint8_t)(i + j);
            writer.AddEntry(EntryName(i), data.data(), data.size());
        }
        if (writer.Write(path) != TARROW_OK) fprintf(stderr, "%s\n", writer.GetError().c_str());
        atexit([] { unlink(PackPath().c_str()); });
    }
    return path;
}

std::vector<CTarrowString> Names()
{
    std::vector<CTarrowString> names;
    // A spread of positions in the directory: early, middle and late entries.
    for (int i = 0; i < ENTRIES; i += 37) names.push_back(CTarrowString(EntryName(i).c_str()));
    return names;
}

void BM_PackOpen(benchmark::State& state)
{
    CTarrowString path(PackPath().c_str());
    for (auto _ : state) {
        CTarrowMediaPack pack;
        benchmark::DoNotOptimize(pack.Open(path, CTarrowString()));
    }
}
BENCHMARK(BM_PackOpen);

// Finds the names in turn, each followed by read(pack, buffer, n) of the entry.
template <typename Read>
void FindByNameAndReadWith(benchmark::State& state, Read read)
{
    CTarrowMediaPack pack;
    pack.Open(CTarrowString(PackPath().c_str()), CTarrowString());
    std::vector<CTarrowString> names = Names();
    uint8_t buffer[ENTRY_BYTES];
    size_t k = 0;
    for (auto _ : state) {
        int n = pack.Find(names[k++ % names.size()], 0);
        benchmark::DoNotOptimize(read(pack, buffer, n));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FindByNameAndRead(benchmark::State& state)
{
    FindByNameAndReadWith(state, [](CTarrowMediaPack& pack, uint8_t* buffer, int n) {
        return pack.GetStream()->Read(buffer, n);
    });
}
BENCHMARK(BM_FindByNameAndRead);

void BM_FindByNameShareAndRead(benchmark::State& state)
{
    FindByNameAndReadWith(state, [](CTarrowMediaPack& pack, uint8_t* buffer, int n) {
        CTarrowFile share;
        share.Share(pack.GetStream());
        return share.Read(buffer, n);
    });
}
BENCHMARK(BM_FindByNameShareAndRead);

void BM_FindByIndexAndRead(benchmark::State& state)
{
    CTarrowMediaPack pack;
    pack.Open(CTarrowString(PackPath().c_str()), CTarrowString());
    uint8_t buffer[ENTRY_BYTES];
    int i = 0;
    CTarrowString none;
    for (auto _ : state) {
        int n = pack.Find(none, (i += 37) % ENTRIES);
        benchmark::DoNotOptimize(pack.GetStream()->Read(buffer, n));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindByIndexAndRead);

void BM_FindMissing(benchmark::State& state)
{
    CTarrowMediaPack pack;
    pack.Open(CTarrowString(PackPath().c_str()), CTarrowString());
    CTarrowString missing("/images/absent.png");
    for (auto _ : state) benchmark::DoNotOptimize(pack.Find(missing, 0));
}
BENCHMARK(BM_FindMissing);

}  // namespace

BENCHMARK_MAIN();

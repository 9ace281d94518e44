// The resource manager: name look-ups over 2,000 entries in 10 packs (its
// hashed index against a linear scan of the packs' directories), and the
// start-up indexing of every pack the program adds (synthetic packs of the
// program's pack names, with metadata and sprite-sheet lists).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TarrowPackWriter.h"
#include "client/VorlResourceManager.h"
#include "core/TarrowMediaPack.h"
#include "core/TarrowString.h"

namespace {

// Writes synthetic packs into a scratch folder, then times work on them. Both look-up benchmarks
// share one set of pack files and one probe list, so their times compare directly; they differ in
// whether a manager's index or the open packs answer. The start-up benchmark has its own files,
// described by a table, and builds a new manager in each iteration. Pack files are written before
// timing starts, and the folder is removed at exit.
const int PACKS = 10;
const int PER_PACK = 200;

// The first call creates the folder and later calls return the same path. The process id keeps
// concurrent runs apart, and the trailing slash lets callers append a bare file name.
std::string Folder()
{
    static std::string folder;
    if (folder.empty()) {
        folder = "/tmp/tarrow-resourcebench-" + std::to_string(getpid()) + "/";
        mkdir(folder.c_str(), 0700);
        // Registered after the static string is constructed, so at exit this handler runs before
        // that string is destroyed and can still call Folder().
        atexit([] {
            const std::string cmd = "rm -rf '" + Folder() + "'";
            if (system(cmd.c_str()) != 0) {}
        });
    }
    return folder;
}

// Pack 3, image 7 gives "pack3_image_007.png". The writer and the probes both build names here, so
// they cannot drift apart.
std::string LookupName(int pack, int i)
{
    char name[64];
    snprintf(name, sizeof(name), "pack%d_image_%03d.png", pack, i);
    return name;
}

// Ten packs of 200 images, written once.
void WriteLookupPacks()
{
    // The library may call a benchmark function several times while it settles the iteration
    // count, and two benchmarks use these files; the flag keeps the writing to once per process.
    static bool written = false;
    if (written) return;
    written = true;
    const std::vector<uint8_t> bytes(64, 0x55);
    for (int p = 0; p < PACKS; p++) {
        CTarrowPackWriter writer;
        for (int i = 0; i < PER_PACK; i++) writer.AddEntry("/images/" + LookupName(p, i), bytes.data(), bytes.size());
        writer.Write(Folder() + "lookup" + std::to_string(p) + ".tpk");
    }
}

// Every third name, spread over the packs, and one that no pack holds.
std::vector<CTarrowString> Probes()
{
    std::vector<CTarrowString> probes;
    // The remainder picks the pack and the quotient the image: k = 12 gives pack 2, image 1. As 3
    // and 10 share no factor, the probes visit all ten packs.
    for (int k = 0; k < PACKS * PER_PACK; k += 3) probes.push_back(CTarrowString(LookupName(k % PACKS, k / PACKS).c_str()));
    probes.push_back(CTarrowString("missing.png"));
    return probes;
}

void BM_LookupHashedIndex(benchmark::State& state)
{
    WriteLookupPacks();
    CVorlResourceManager manager;
    manager.Init(nullptr, nullptr);
    // The folder is set before the packs are added, because they are named by bare file name.
    manager.SetResourceFolder(CTarrowString(Folder().c_str()));
    for (int p = 0; p < PACKS; p++) manager.AddMediaPack(CTarrowString(("lookup" + std::to_string(p) + ".tpk").c_str()));
    const std::vector<CTarrowString> probes = Probes();
    const CVorlResourceManager::CIndex& index = manager.GetIndex(VORL_INDEX_SURFACES);
    size_t at = 0;
    // Hashing the name is inside the timed loop on purpose, as a look-up by name pays for it too.
    for (auto _ : state) {
        // what every Get and Find does: hash the name, search the index
        benchmark::DoNotOptimize(index.FindValue(CTarrowHashString(probes[at])));
        if (++at == probes.size()) at = 0;
    }
    state.counters["entries"] = index.count;
}
BENCHMARK(BM_LookupHashedIndex);

void BM_LookupLinearScan(benchmark::State& state)
{
    WriteLookupPacks();
    std::vector<CTarrowMediaPack*> packs;
    for (int p = 0; p < PACKS; p++) {
        CTarrowMediaPack* pack = new CTarrowMediaPack();
        pack->Open(CTarrowString((Folder() + "lookup" + std::to_string(p) + ".tpk").c_str()), CTarrowString());
        packs.push_back(pack);
    }
    const std::vector<CTarrowString> probes = Probes();
    size_t at = 0;
    for (auto _ : state) {
        // without an index: each pack's directory in turn, by exact bare name
        int size = 0;
        for (CTarrowMediaPack* pack : packs)
            if ((size = pack->FindExact(probes[at])) > 0) break;
        benchmark::DoNotOptimize(size);
        if (++at == probes.size()) at = 0;
    }
    for (CTarrowMediaPack* pack : packs) {
        pack->Close();
        delete pack;
    }
}
BENCHMARK(BM_LookupLinearScan);

struct StartupPack {
    const char* file;
    const char* ext;
    int entries;     // resources of that kind
    int subImages;   // entries of one ".six" list, 0 for none
    bool meta;
};

// The packs the program adds, with entry counts of a plausible game.
const StartupPack kStartup[] = {
    { "vorlsounds.tpk", "wav", 30, 0, false },        { "vorllayouts.tpk", "xml", 40, 0, false },
    { "vorlfonts_480.tpk", "fnt", 6, 0, true },        { "vorlnotifications_480.tpk", "png", 20, 10, true },
    { "vorlintro.tpk", "jpg", 13, 0, false },          { "title.tpk", "jpg", 6, 0, false },
    { "vorllogin_480.tpk", "png", 50, 30, true },      { "vorllobby_480.tpk", "png", 150, 100, true },
    { "data1.tpk", "png", 100, 32, true },             { "data2.tpk", "png", 60, 0, true },
    { "data3.tpk", "png", 100, 0, true },              { "data4.tpk", "png", 80, 0, true },
    { "achievements.tpk", "png", 25, 0, false },
};

void WriteStartupPacks()
{
    static bool written = false;
    if (written) return;
    written = true;
    const std::vector<uint8_t> bytes(256, 0xAA);
    for (const StartupPack& p : kStartup) {
        CTarrowPackWriter writer;
        std::string meta = "<meta><image><original_size value=\"480\"/><files>";
        for (int i = 0; i < p.entries; i++) {
            // The first six characters of the file name become the prefix: "data1.tpk" gives
            // "data1._res0.png".
            const std::string name = std::string(p.file).substr(0, 6) + "_res" + std::to_string(i) + "." + p.ext;
            writer.AddEntry("/res/" + name, bytes.data(), bytes.size());
            // Every fourth resource gets a metadata line, so a pack of 6 lists numbers 0 and 4.
            // The path here has no leading slash, unlike the entry's.
            if (i % 4 == 0) meta += "<file path=\"res/" + name + "\" no_mipmaps=\"1\"/>";
        }
        meta += "</files></image><font><original_size value=\"480\"/></font></meta>";
        if (p.meta) writer.AddEntry("/tpk.meta", meta.data(), meta.size());
        if (p.subImages > 0) {
            std::string six = "<surfaces image=\"sheet.png\">";
            // The sprites differ only in name; all share one rectangle.
            for (int i = 0; i < p.subImages; i++)
                six += "<surface name=\"sprite" + std::to_string(i) +
                       "\" left=\"0.0\" top=\"0.125\" right=\"0.0625\" bottom=\"0.25\"/>";
            six += "</surfaces>";
            writer.AddEntry("/sheet.six", six.data(), six.size());
        }
        writer.Write(Folder() + p.file);
    }
}

void BM_StartupPacks(benchmark::State& state)
{
    WriteStartupPacks();
    int entries = 0;
    for (auto _ : state) {
        // Construction, Init, indexing, ReleaseAll and destruction are all timed, so no iteration
        // reuses the indexes of an earlier one.
        CVorlResourceManager manager;
        manager.Init(nullptr, nullptr);
        manager.SetResourceFolder(CTarrowString(Folder().c_str()));
        for (const StartupPack& p : kStartup) manager.AddMediaPack(CTarrowString(p.file));
        // Reset in each iteration, so the counter reports the names of one start-up, not a running
        // total.
        entries = 0;
        for (int k = 0; k < VORL_INDEX_COUNT; k++) entries += manager.GetIndex(k).count;
        manager.ReleaseAll();
    }
    state.counters["packs"] = (double)(sizeof kStartup / sizeof kStartup[0]);
    state.counters["names"] = entries;
}
BENCHMARK(BM_StartupPacks)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();

// Paired benchmarks: the engine's operation and its peer timed in one benchmark.
//
// Each iteration runs a batch of engine calls and a batch of peer calls, in
// turns (which side goes first alternates), so both sides see the same load,
// caches and clock. Reported per call: engine_ns, peer_ns, and for pairs
// doing the same work ratio = engine / peer (below 1: the engine is faster).
// The benchmark's own time is that of both batches together.
//
// A binary whose main is TARROW_BENCH_MAIN () runs every benchmark twice:
// first in a child process with glibc's default heap settings, as a real
// program runs, then in its own process with the kept heap (below). Each
// line shows both: engine_ns, peer_ns and ratio with the kept heap, the same
// with the suffix _default_heap from the child. Both processes are pinned to
// one core (the one the program started on, or TARROW_BENCH_CPU=N; "none"
// leaves the process free), so that the two sides of a pair never run on
// different cores. TARROW_BENCH_HEAPS=kept skips the child;
// TARROW_BENCH_MALLOC_DEFAULT=1 runs only with the default heap.
//
// Reading a ratio on a busy machine: alternating batches make a steady load
// fall on both sides alike, but a neighbour that comes and goes lands on
// whichever side runs at that moment, and one that competes for memory,
// caches or page faults slows the side that uses more of them more (a past
// run saw pugixml slowed twice as much as the engine and ratios from 0.65 to
// 1.15 for one binary). A ratio then says little: take figures only from a
// pinned run on an idle core with the load average well below the number of
// cores, repeat it (--benchmark_repetitions=3, read the medians), note the
// load average beside it, and compare versions on a busy machine by
// instruction counts (valgrind --tool=callgrind) instead.
#ifndef TARROW_BENCH_TARROWBENCHPAIR_H
#define TARROW_BENCH_TARROWBENCHPAIR_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <map>
#include <sched.h>
#include <sstream>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

// Alternating sides that allocate megabytes would otherwise have glibc give
// the heap top back and fault it in again on every turn, or move large
// blocks to fresh mappings, a cost that lands on whichever side comes next.
// Keeping the memory makes both sides steady; TARROW_BENCH_MALLOC_DEFAULT=1
// measures without it.
inline bool KeepHeap()
{
    if (getenv("TARROW_BENCH_MALLOC_DEFAULT")) return false;
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    return true;
}
inline const bool kHeapKept = KeepHeap();

template <typename F>
inline double TimeBatch(F& f, int64_t n)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < n; i++) {
        f();
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count();
}

// Calls per batch so that a batch of the faster side lasts about 20 us.
template <typename E, typename P>
inline int64_t BatchSize(E& engine, P& peer)
{
    double fastest = 1e18;
    for (int round = 0; round < 3; round++) {
        const double e = TimeBatch(engine, 1), p = TimeBatch(peer, 1);
        fastest = e < fastest ? e : fastest;
        fastest = p < fastest ? p : fastest;
    }
    const double n = 20000.0 / (fastest > 1 ? fastest : 1);
    return n < 1 ? 1 : (n > 100000 ? 100000 : (int64_t)n);
}

// A well-mixed 32-bit hash, for pseudo-random test data.
inline uint32_t Hash(uint32_t i)
{
    i ^= i >> 16;
    i *= 0x7feb352du;
    i ^= i >> 15;
    i *= 0x846ca68bu;
    return i ^ (i >> 16);
}

// Runs engine () and peer () in alternating batches; engine_ns and peer_ns
// per call, and the ratio when withRatio.
template <typename E, typename P>
void Alternate(benchmark::State& state, E& engine, P& peer, bool withRatio)
{
    const int64_t batch = BatchSize(engine, peer);
    double te = 0, tp = 0;
    int64_t turns = 0;
    for (auto _ : state) {
        if (turns & 1) {
            tp += TimeBatch(peer, batch);
            te += TimeBatch(engine, batch);
        } else {
            te += TimeBatch(engine, batch);
            tp += TimeBatch(peer, batch);
        }
        turns++;
    }
    const double calls = (double)turns * (double)batch;
    state.counters["engine_ns"] = calls > 0 ? te / calls : 0;
    state.counters["peer_ns"] = calls > 0 ? tp / calls : 0;
    if (withRatio) {
        state.counters["ratio"] = tp > 0 ? te / tp : 0;
    }
}

// Times engine () against peer (); both must do the same work.
template <typename E, typename P>
void Pair(benchmark::State& state, E engine, P peer)
{
    Alternate(state, engine, peer, true);
}

// Times engine () beside peer () where the two do unlike work: both times,
// no ratio.
template <typename E, typename P>
void Beside(benchmark::State& state, E engine, P peer)
{
    Alternate(state, engine, peer, false);
}

// engine_ns, peer_ns and ratio of the default-heap run, by benchmark name.
inline std::map<std::string, std::map<std::string, double>>& DefaultHeapFigures()
{
    static std::map<std::string, std::map<std::string, double>> figures;
    return figures;
}

// Reads the figures of each benchmark of a JSON report.
inline void ReadDefaultHeapFigures(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    const std::string json = content.str();
    const std::string nameKey = "\"name\": \"";
    for (size_t at = json.find(nameKey); at != std::string::npos; at = json.find(nameKey, at)) {
        at += nameKey.size();
        const size_t nameEnd = json.find('"', at);
        const size_t objectEnd = json.find('}', nameEnd);
        if (nameEnd == std::string::npos || objectEnd == std::string::npos) break;
        const std::string name = json.substr(at, nameEnd - at);
        for (const char* figure : { "engine_ns", "peer_ns", "ratio" }) {
            const std::string key = std::string("\"") + figure + "\": ";
            const size_t p = json.find(key, nameEnd);
            if (p < objectEnd) DefaultHeapFigures()[name][figure] = strtod(json.c_str() + p + key.size(), nullptr);
        }
        at = objectEnd;
    }
}

// A reporter that adds the default-heap figures to each run it reports.
template <typename R>
class WithDefaultHeap : public R {
public:
    using R::R;
    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override
    {
        std::vector<benchmark::BenchmarkReporter::Run> joined(runs);
        for (benchmark::BenchmarkReporter::Run& run : joined) {
            auto found = DefaultHeapFigures().find(run.benchmark_name());
            if (found == DefaultHeapFigures().end()) continue;
            for (const auto& figure : found->second) {
                run.counters[figure.first + "_default_heap"] = benchmark::Counter(figure.second);
            }
        }
        R::ReportRuns(joined);
    }
};

// Pins the process to one core: TARROW_BENCH_CPU, else the only core it may
// run on already, else the one it runs on now. The core, or -1 when left free.
inline int PinToOneCore()
{
    const char* wanted = getenv("TARROW_BENCH_CPU");
    if (wanted && strcmp(wanted, "none") == 0) return -1;
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpu = wanted ? atoi(wanted) : -1;
    if (cpu < 0 && sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) == 1) {
        for (int i = 0; i < CPU_SETSIZE && cpu < 0; i++) {
            if (CPU_ISSET(i, &set)) cpu = i;
        }
    }
    if (cpu < 0) cpu = sched_getcpu();
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof(set), &set) == 0 ? cpu : -1;
}

inline bool HasArgument(int argc, char** argv, const char* prefix)
{
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], prefix, strlen(prefix)) == 0) return true;
    }
    return false;
}

// Runs this program with the same arguments and glibc's default heap in a
// child process (same core, its own output silenced) and keeps its figures.
inline void RunWithDefaultHeap(char** argv)
{
    char path[] = "/tmp/tarrow-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return;
    close(fd);
    const pid_t child = fork();
    if (child == 0) {
        setenv("TARROW_BENCH_MALLOC_DEFAULT", "1", 1);
        setenv("TARROW_BENCH_DEFAULT_HEAP_OUT", path, 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    int status = -1;
    if (child > 0) waitpid(child, &status, 0);
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "the run with the default heap failed (status %d): no *_default_heap figures\n", status);
    } else {
        ReadDefaultHeapFigures(path);
    }
    unlink(path);
}

// The main of a benchmark binary with pairs (see the top of this file).
inline int PairMain(int argc, char** argv)
{
    const int cpu = PinToOneCore();
    const char* childOut = getenv("TARROW_BENCH_DEFAULT_HEAP_OUT");
    const char* heaps = getenv("TARROW_BENCH_HEAPS");
    const bool listing = HasArgument(argc, argv, "--benchmark_list_tests") || HasArgument(argc, argv, "--help");
    const bool both = !childOut && kHeapKept && !(heaps && strcmp(heaps, "kept") == 0) && !listing;
    if (both) RunWithDefaultHeap(argv);

    std::vector<std::string> extra;
    if (childOut) {
        extra.push_back(std::string("--benchmark_out=") + childOut);
        extra.push_back("--benchmark_out_format=json");
    }
    std::vector<char*> args(argv, argv + argc);
    for (std::string& e : extra) args.push_back(&e[0]);
    int n = (int)args.size();
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    benchmark::AddCustomContext("pinned_to_core", cpu >= 0 ? std::to_string(cpu) : "none");
    benchmark::AddCustomContext("heap", kHeapKept ? (both ? "kept; *_default_heap: glibc default (child process)" : "kept")
                                                  : "glibc default");

    WithDefaultHeap<benchmark::ConsoleReporter> display(isatty(1) ? benchmark::ConsoleReporter::OO_Color
                                                                  : benchmark::ConsoleReporter::OO_None);
    WithDefaultHeap<benchmark::JSONReporter> file;
    const bool jsonFile = !childOut && HasArgument(argc, argv, "--benchmark_out=") &&
                          (!HasArgument(argc, argv, "--benchmark_out_format=") ||
                           HasArgument(argc, argv, "--benchmark_out_format=json"));
    benchmark::RunSpecifiedBenchmarks(&display, jsonFile ? &file : nullptr);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench

// main () of a benchmark binary with pairs.
#define TARROW_BENCH_MAIN() \
    int main(int argc, char** argv) { return bench::PairMain(argc, argv); }

#endif

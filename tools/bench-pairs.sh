#!/bin/bash
# Tables of the XML, sorted-map and 64 x 64 copy pairs: three runs, each pinned
# to one core, each benchmark repeated three times (medians), with the kept heap
# and with glibc's default heap, and the load average before and after each run.
#
#   bash tools/bench-pairs.sh [BUILD_DIR [CORE]]
#
# BUILD_DIR: a Release build with tests off (default build-bench:
#   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARROW_TESTS=OFF
#   ninja -C build-bench bench_XMLBench bench_CoreBench bench_RasterBench).
# CORE: the core to run on (default: the last one). Run on a quiet machine:
# the figures mean little while the load average is near the number of cores.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
core=${2:-$(($(nproc) - 1))}
for b in bench_XMLBench bench_CoreBench bench_RasterBench; do
    [ -x "$build/bench/$b" ] || { echo "no $build/bench/$b: build it first (see the top of $0)" >&2; exit 1; }
done
out=$(mktemp -d /tmp/tarrow-bench-pairs-XXXXXX)
for run in 1 2 3; do
    echo "run $run: load before $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$out/load-$run.txt"
    TARROW_BENCH_CPU=$core "$build/bench/bench_XMLBench" --benchmark_filter='BM_Parse_Pugixml' \
        --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        --benchmark_out="$out/xml-$run.json" >/dev/null
    TARROW_BENCH_CPU=$core "$build/bench/bench_CoreBench" --benchmark_filter='BM_MapFind' \
        --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        --benchmark_out="$out/map-$run.json" >/dev/null
    TARROW_BENCH_CPU=$core "$build/bench/bench_RasterBench" --benchmark_filter='Copy/w:64/h:64/memcpy:1' \
        --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        --benchmark_out="$out/copy-$run.json" >/dev/null
    echo "run $run: load after $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/load-$run.txt"
done
python3 - "$out" "$core" <<'EOF'
import json, sys
out, core = sys.argv[1], sys.argv[2]
print(f"\nMedians of 3 repetitions per run, pinned to core {core}; ratio = engine / peer.")
for kind in ("xml", "map", "copy"):
    rows = {}
    for run in (1, 2, 3):
        with open(f"{out}/{kind}-{run}.json") as f:
            report = json.load(f)
        for b in report["benchmarks"]:
            if b.get("aggregate_name") != "median":
                continue
            rows.setdefault(b["run_name"], []).append(b)
    heads = ["kept heap", "default heap"]
    print(f"\n| {kind} pair | " + " | ".join(f"run {r} {h}" for r in (1, 2, 3) for h in heads)
          + (" | engine / peer heap bytes per document byte |" if kind == "xml" else " |"))
    print("|---" * (1 + 6 + (1 if kind == "xml" else 0)) + "|")
    for name, runs in rows.items():
        cells = []
        for b in runs:
            cells += [f"{b.get('ratio', 0):.2f}", f"{b.get('ratio_default_heap', 0):.2f}"]
        line = f"| {name} | " + " | ".join(cells)
        if kind == "xml":
            b = runs[0]
            line += f" | {b.get('engine_heap_per_byte', 0):.2f} / {b.get('peer_heap_per_byte', 0):.2f}"
        print(line + " |")
print()
for run in (1, 2, 3):
    print(open(f"{out}/load-{run}.txt").read().strip().replace("\n", "; "))
print(f"\nReports: {out}")
EOF

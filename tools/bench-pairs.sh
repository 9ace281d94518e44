#!/bin/bash
# Tables of the XML, sorted-map and 64 x 64 copy pairs: three runs, each pinned
# to one core, each benchmark repeated three times (medians), with the kept heap
# and with glibc's default heap, and the load average before and after each run. Pairs
# that do the same work show the ratio engine / peer; those shown beside each
# other (pugixml doing more than the engine's reader) show both times. Then,
# when valgrind is there, the instructions of one XML parse and free on each
# side at 2 MB and 8 MB (callgrind; both sides are called equally often).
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
print(f"\nMedians of 3 repetitions per run, pinned to core {core}; ratio = engine / peer;"
      " for pairs without a ratio, engine ms / peer ms.")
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
            for heap in ("", "_default_heap"):
                if "ratio" in b:
                    cells.append(f"{b.get('ratio' + heap, 0):.2f}")
                else:
                    cells.append(f"{b.get('engine_ns' + heap, 0) / 1e6:.3f} / {b.get('peer_ns' + heap, 0) / 1e6:.3f}")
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
command -v valgrind >/dev/null || exit 0
echo
echo "Instructions of the XML parses and frees of one callgrind run (kept heap; both sides called equally often), engine and pugixml told UTF-8:"
echo "| document | engine | pugixml | ratio |"
echo "|---|---|---|---|"
for kb in 2048 8192; do
    TARROW_BENCH_HEAPS=kept TARROW_BENCH_CPU=$core valgrind --tool=callgrind --callgrind-out-file="$out/callgrind-$kb" \
        "$build/bench/bench_XMLBench" --benchmark_filter="BM_Parse_Pugixml/kb:$kb/walk:0\$" \
        --benchmark_min_time=0.01 >/dev/null 2>&1
    callgrind_annotate --inclusive=yes --threshold=100 "$out/callgrind-$kb" 2>/dev/null | grep -v '=>' | python3 -c '
import sys
engine = peer = 0
for line in sys.stdin:
    parts = line.split()
    if not parts or not parts[0].replace(",", "").isdigit():
        continue
    n = int(parts[0].replace(",", ""))
    if "CTarrowXMLDataNode::Parse(" in line or "CTarrowXMLDataNode::~CTarrowXMLDataNode()" in line:
        engine += n
    elif "xml_document::load_buffer(" in line or "xml_document::~xml_document()" in line:
        peer += n
print(f"| {sys.argv[1]} KB | {engine:,} | {peer:,} | {engine / peer:.3f} |" if peer else f"| {sys.argv[1]} KB | not found | | |")
' "$kb"
done

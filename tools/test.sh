#!/usr/bin/env bash
# Installs the dependencies, builds and runs the whole test suite:
# fuzzers for a bounded time, the thread tests (prefix "thread.") under ThreadSanitizer,
# every test under AddressSanitizer + UndefinedBehaviorSanitizer, then
# every test in the normal build (whose CTest summary ends the output).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash tools/install-deps.sh
# One compile job per core, but no more than one per 1.5 GiB of memory (sanitizer builds are large).
mem_gib=$(awk '/MemTotal/ {print int($2 / 1048576)}' /proc/meminfo)
jobs=$(( mem_gib * 2 / 3 ))
[ "$jobs" -gt "$(nproc)" ] && jobs="$(nproc)"
[ "$jobs" -lt 1 ] && jobs=1
fuzz_seconds="${TARROW_FUZZ_SECONDS:-60}"

configure() {  # dir, extra cmake arguments
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
}

echo "== fuzz build (clang, libFuzzer)"
mkdir -p build-fuzz
configure build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARROW_FUZZ=ON -DTARROW_BENCH=OFF
cmake --build build-fuzz -j "$jobs"
fuzzers=$(find build-fuzz/tests/fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort || true)
if [ -n "$fuzzers" ]; then
  pids=()
  for f in $fuzzers; do
    n="$(basename "$f")"; n="${n#fuzz_}"
    corpus="tests/fuzz/corpus/$n"
    work="build-fuzz/corpus-$n"
    rm -rf "$work"; mkdir -p "$work"
    [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
    ( "$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 "$work" >"build-fuzz/$n.log" 2>&1 \
        && echo "fuzz $n: ok" ) || { echo "fuzz $n: FAILED"; tail -40 "build-fuzz/$n.log"; exit 1; } &
    pids+=($!)
  done
  fail=0
  for p in "${pids[@]}"; do wait "$p" || fail=1; done
  [ "$fail" -eq 0 ] || exit 1
fi

echo "== ThreadSanitizer build (thread tests)"
mkdir -p build-tsan
configure build-tsan -DTARROW_SANITIZE=thread -DTARROW_BENCH=OFF
cmake --build build-tsan -j "$jobs"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
   ctest -j "$jobs" -R "^thread\\." --output-on-failure)

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
mkdir -p build-asan
configure build-asan -DTARROW_SANITIZE=address -DTARROW_BENCH=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
   LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp" \
   ctest -j "$jobs" --output-on-failure)

echo "== normal build"
mkdir -p build
configure build
cmake --build build -j "$jobs"
cd build && ctest -j "$jobs" --output-on-failure

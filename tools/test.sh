#!/usr/bin/env bash
# Installs the dependencies, builds and runs the whole test suite:
# fuzzers for a bounded time, the thread tests (prefix "thread.") under ThreadSanitizer,
# every test under AddressSanitizer + UndefinedBehaviorSanitizer, the builds
# with the tests off, then every test in the normal build. Every phase runs
# even when an earlier one fails; the output ends with one line of counts per
# phase and the total, and the exit status is 1 when any phase failed.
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

summary=()        # one line per phase
all_passed=0
all_failed=0

# record phase passed failed total [note]
record() {
  local line
  line="$(printf '%-7s %d passed, %d failed, %d total' "$1:" "$2" "$3" "$4")"
  [ -n "${5:-}" ] && line="$line ($5)"
  summary+=("$line")
  all_passed=$(( all_passed + $2 ))
  all_failed=$(( all_failed + $3 ))
}

configure() {  # dir, extra cmake arguments
  local dir="$1"; shift
  mkdir -p "$dir"
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
}

# build phase dir cmake-arguments...: configures and builds; a failure is recorded as the phase's.
build() {
  local phase="$1" dir="$2"; shift 2
  if configure "$dir" "$@" && cmake --build "$dir" -j "$jobs"; then
    return 0
  fi
  echo "$phase: build FAILED"
  record "$phase" 0 1 0 "build failed"
  return 1
}

# run_ctest phase dir ctest-arguments...: runs ctest in dir and records the counts of its summary.
run_ctest() {
  local phase="$1" dir="$2"; shift 2
  local log="$dir/ctest-summary.log" status=0
  (cd "$dir" && ctest -j "$jobs" --output-on-failure "$@") 2>&1 | tee "$log" || status=$?
  local counts
  counts="$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log" | tail -1)"
  if [ -z "$counts" ]; then
    record "$phase" 0 1 0 "ctest gave no summary, status $status"
    return 1
  fi
  local failed="${counts% *}" total="${counts#* }"
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    record "$phase" "$total" 1 "$total" "ctest status $status"
    return 1
  fi
  record "$phase" $(( total - failed )) "$failed" "$total"
  [ "$status" -eq 0 ]
}

phase_fuzz() {
  build fuzz build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARROW_FUZZ=ON -DTARROW_BENCH=OFF \
    || return 1
  # Undefined behaviour ends a fuzz run: the probe's overflow must stop it.
  local probe_failed=0
  (cd build-fuzz && ctest --output-on-failure -R '^sanitizer\.') || probe_failed=1
  local fuzzers f n corpus work extra
  fuzzers=$(find build-fuzz/tests/fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort || true)
  local pids=() names=()
  for f in $fuzzers; do
    n="$(basename "$f")"; n="${n#fuzz_}"
    corpus="tests/fuzz/corpus/$n"
    work="build-fuzz/corpus-$n"
    rm -rf "$work"; mkdir -p "$work"
    [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
    # -timeout catches an input that hangs; every input takes well under a
    # second, and 30 s leaves room for a machine busy with other work.
    # tests/fuzz/<name>.options: extra options, one a line ('#' comments), after the defaults
    extra=()
    if [ -f "tests/fuzz/$n.options" ]; then
      mapfile -t extra < <(sed -e 's/#.*//' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' -e '/^$/d' "tests/fuzz/$n.options")
    fi
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      "$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=30 -artifact_prefix="build-fuzz/$n-" \
      "${extra[@]}" "$work" >"build-fuzz/$n.log" 2>&1 &
    pids+=($!)
    names+=("$n")
  done
  local i failed=0
  for i in "${!pids[@]}"; do
    n="${names[$i]}"
    if wait "${pids[$i]}"; then
      echo "fuzz $n: ok"
    else
      echo "fuzz $n: FAILED"; tail -40 "build-fuzz/$n.log"
      failed=$(( failed + 1 ))
    fi
  done
  if [ "$probe_failed" -ne 0 ]; then
    echo "fuzz: undefined behaviour did not stop the probe"
    failed=$(( failed + 1 ))
  fi
  record fuzz $(( ${#pids[@]} + 1 - failed )) "$failed" $(( ${#pids[@]} + 1 ))
  [ "$failed" -eq 0 ]
}

phase_tsan() {
  build TSan build-tsan -DTARROW_SANITIZE=thread -DTARROW_BENCH=OFF || return 1
  # Mesa's shader cache runs a thread of its own whose locks and barriers, inside the driver (not
  # built with the sanitizer), are reported as races; the tests do without the cache.
  MESA_SHADER_CACHE_DISABLE=true TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    run_ctest TSan build-tsan -R "^thread\\."
}

phase_asan() {
  build ASan build-asan -DTARROW_SANITIZE=address -DTARROW_BENCH=OFF || return 1
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp" run_ctest ASan build-asan
}

# The configurations no other phase builds: the tests off, with and without the
# benchmarks. They share the normal build's folder, whose objects they have in
# common, so they cost little more than a configure each; the normal phase then
# configures the tests back on.
phase_options() {
  local failed=0 total=0 config
  for config in "-DTARROW_TESTS=OFF -DTARROW_BENCH=ON" "-DTARROW_TESTS=OFF -DTARROW_BENCH=OFF"; do
    total=$(( total + 1 ))
    # shellcheck disable=SC2086
    if configure build $config && cmake --build build -j "$jobs"; then
      echo "options $config: built"
    else
      echo "options $config: build FAILED"
      failed=$(( failed + 1 ))
    fi
  done
  record options $(( total - failed )) "$failed" "$total"
  [ "$failed" -eq 0 ]
}

phase_normal() {
  build normal build -DTARROW_TESTS=ON -DTARROW_BENCH=ON || return 1
  run_ctest normal build
}

status=0
echo "== fuzz build (clang, libFuzzer)"
phase_fuzz || status=1
echo "== ThreadSanitizer build (thread tests)"
phase_tsan || status=1
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
phase_asan || status=1
echo "== build options (tests off)"
phase_options || status=1
echo "== normal build"
phase_normal || status=1

echo "== summary"
printf '%s\n' "${summary[@]}"
echo "$all_passed passed, $all_failed failed"
exit "$status"

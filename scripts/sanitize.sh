#!/usr/bin/env bash
# Sanitizer runs of the test suite, each in a build directory of its own:
#   scripts/sanitize.sh [asan] [tsan]     default: both
#   asan  the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan  the tests that run threads under ThreadSanitizer
# The dialog and the micro-benchmarks are left out of these builds: the suite
# needs neither, and a sanitizer build of them costs more time than it finds.
# scripts/setup.sh test calls this after the plain run (DRAVON_SKIP_SANITIZERS=1 skips it).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
ASAN_DIR=${DRAVON_ASAN_BUILD_DIR:-$ROOT/build-asan}
TSAN_DIR=${DRAVON_TSAN_BUILD_DIR:-$ROOT/build-tsan}
JOBS=$(nproc)
# Suites whose tests start threads: the engine run and stop, the benchmark
# run, the UCI adapter (and its fuzz corpus), the platform's threads and
# placement, and the parallel search (ParallelWideTest: 32 and 64 threads,
# more than most machines have processors, and 200 stops at random moments).
TSAN_TESTS=${DRAVON_TSAN_TESTS:-'^(Platform|EngineTest|BenchmarkRun|BenchCommand|Uci|RunReports|Iteration|SearchThreads|Parallel|SplitPoint|Stress|FuzzCorpus\.uci)'}

failed=()
MODES=("$@")
((${#MODES[@]})) || MODES=(asan tsan)

configure_and_build() {
  local dir=$1 sanitizers=$2
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVON_SANITIZE="$sanitizers" \
    -DDRAVON_BUILD_DIALOG=OFF -DDRAVON_BUILD_BENCH=OFF -DDRAVON_BUILD_TESTS=ON >/dev/null
  cmake --build "$dir" --parallel "$JOBS"
}

for mode in "${MODES[@]}"; do
  case "$mode" in
    asan)
      echo "== AddressSanitizer + UndefinedBehaviorSanitizer: $ASAN_DIR"
      configure_and_build "$ASAN_DIR" address,undefined
      (cd "$ASAN_DIR" &&
        ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1 \
          UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
          ctest --output-on-failure --parallel "$JOBS" --timeout 300) || failed+=(asan)
      ;;
    tsan)
      echo "== ThreadSanitizer: $TSAN_DIR"
      configure_and_build "$TSAN_DIR" thread
      # This ThreadSanitizer cannot map its shadow memory under the kernel's
      # widest address randomisation; running without it is the usual remedy.
      norandom=()
      if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
        norandom=(setarch "$(uname -m)" -R)
      fi
      (cd "$TSAN_DIR" &&
        TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/scripts/tsan.supp" \
          "${norandom[@]}" ctest --output-on-failure --parallel "$JOBS" --timeout 300 -R "$TSAN_TESTS") ||
        failed+=(tsan)
      ;;
    *)
      echo "usage: scripts/sanitize.sh [asan] [tsan]" >&2
      exit 2
      ;;
  esac
done

if ((${#failed[@]})); then
  echo "sanitizer runs failed: ${failed[*]}" >&2
  exit 1
fi

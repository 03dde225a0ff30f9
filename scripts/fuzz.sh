#!/usr/bin/env bash
# Runs the libFuzzer harnesses (fuzz/*_fuzz.cpp) for a bounded time each, in
# parallel, under ASan + UBSan, starting from the seed corpus in tests/corpus/.
#
#   scripts/fuzz.sh [-t SECONDS] [HARNESS...]     harnesses: fen request uci (default: all)
#
# Needs clang with libFuzzer (`bash scripts/setup.sh fuzz` installs it and
# then calls this script). New inputs collect in $DRAVON_FUZZ_BUILD_DIR/corpus/,
# findings in $DRAVON_FUZZ_BUILD_DIR/findings/; a finding makes the script fail.
# Once the fault is fixed, copy the finding into tests/corpus/<harness>/ so
# that ctest replays it from then on.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${DRAVON_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
SECONDS_EACH=60
ALL_HARNESSES=(fen request uci)

while getopts "t:h" option; do
  case "$option" in
    t) SECONDS_EACH=$OPTARG ;;
    *)
      sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
      exit 2
      ;;
  esac
done
shift $((OPTIND - 1))
HARNESSES=("$@")
((${#HARNESSES[@]})) || HARNESSES=("${ALL_HARNESSES[@]}")
for h in "${HARNESSES[@]}"; do
  [[ -d "$ROOT/tests/corpus/$h" ]] || { echo "fuzz.sh: unknown harness '$h' (${ALL_HARNESSES[*]})" >&2; exit 2; }
done
[[ "$SECONDS_EACH" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: -t needs a whole number of seconds" >&2; exit 2; }

CXX_FUZZ=${DRAVON_FUZZ_CXX:-clang++}
if ! command -v "$CXX_FUZZ" >/dev/null; then
  echo "fuzz.sh: $CXX_FUZZ not found; run 'bash scripts/setup.sh fuzz' to install clang" >&2
  exit 2
fi

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$CXX_FUZZ" \
  -DDRAVON_BUILD_FUZZERS=ON -DDRAVON_SANITIZE=address,undefined \
  -DDRAVON_BUILD_DIALOG=OFF -DDRAVON_BUILD_TESTS=OFF -DDRAVON_BUILD_BENCH=OFF >/dev/null
targets=()
for h in "${HARNESSES[@]}"; do targets+=("fuzz_$h"); done
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

pids=()
for h in "${HARNESSES[@]}"; do
  corpus="$BUILD_DIR/corpus/$h"
  findings="$BUILD_DIR/findings/$h"
  mkdir -p "$corpus" "$findings" "$BUILD_DIR/logs"
  extra=()
  [[ -f "$ROOT/fuzz/$h.dict" ]] && extra+=("-dict=$ROOT/fuzz/$h.dict")
  # New inputs go to the first directory only; the seeds stay untouched.
  "$BUILD_DIR/bin/fuzz_$h" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$findings/" "${extra[@]}" \
    "$corpus" "$ROOT/tests/corpus/$h" >"$BUILD_DIR/logs/$h.log" 2>&1 &
  pids+=($!)
  echo "fuzz_$h: running for ${SECONDS_EACH}s (log: $BUILD_DIR/logs/$h.log)"
done

status=0
for i in "${!pids[@]}"; do
  h=${HARNESSES[$i]}
  wait "${pids[$i]}" || status=1
  log="$BUILD_DIR/logs/$h.log"
  runs=$(awk '/stat::number_of_executed_units:/ {n = $2} END {print n}' "$log")
  rate=$(awk '/stat::average_exec_per_sec:/ {n = $2} END {print n}' "$log")
  found=$(find "$BUILD_DIR/findings/$h" -type f | wc -l)
  inputs=$(find "$BUILD_DIR/corpus/$h" -type f | wc -l)
  echo "fuzz_$h: ${runs:-?} runs, ${rate:-?} execs/s, corpus $inputs inputs, findings $found"
  ((found == 0)) || status=1
done
((status == 0)) || echo "fuzz.sh: findings in $BUILD_DIR/findings/ (see the logs)" >&2
exit $status

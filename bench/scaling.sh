#!/usr/bin/env bash
# The wide-machine measurements of a build, for a quiet machine:
#   1. `dravon bench --scaling`: kN/s, speed-up and efficiency from one thread
#      to every usable processor, in ROUNDS rounds over the thread counts;
#   1b. the machine's own ceiling: as many independent one-thread benchmarks
#      as there are usable processors, at once, each bound to a processor of
#      its own, against one thread alone and the search on every processor.
#      What the independent runs lose to each other (shared caches, memory,
#      processors that slow down when all are busy) no parallel search wins
#      back, so its speed-up is best read against theirs;
#   2. the 8-thread benchmark of this build against a baseline build, run as
#      alternating pairs (baseline, new, baseline, new, ...) so that a drift of
#      the machine's speed hits both alike; the ratio is taken pair by pair;
#   3. a 64-thread search through `dravon uci` against one on as many threads
#      as there are usable processors: more threads than processors must not
#      collapse into spinning.
# Usage: bench/scaling.sh NEW_DRAVON BASELINE_DRAVON
#   e.g. build/bin/dravon and the dravon of a build of the previous release
#   SECONDS_PER_RUN (default 10), ROUNDS (default 3) and PAIRS (default 5) in
#   the environment.
# Prints the load average before each part: figures taken on a busy machine
# say little.
set -euo pipefail

if (($# != 2)); then
  echo "usage: bench/scaling.sh NEW_DRAVON BASELINE_DRAVON" >&2
  exit 2
fi
NEW=$1
BASE=$2
RUN_SECONDS=${SECONDS_PER_RUN:-10}
PAIRS=${PAIRS:-5}
ROUNDS=${ROUNDS:-3}
for exe in "$NEW" "$BASE"; do
  [[ -x "$exe" ]] || { echo "scaling.sh: no executable at $exe" >&2; exit 2; }
done
USABLE=$(nproc)

load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $USABLE usable processors"; }
json_field() { python3 -c "import json,sys; print(json.load(sys.stdin)[sys.argv[1]])" "$1"; }

echo "== 1. Scaling of $NEW ($RUN_SECONDS s per thread count, $ROUNDS rounds)"
load
"$NEW" bench --scaling --seconds "$RUN_SECONDS" --runs "$ROUNDS" --quiet

echo
echo "== 1b. The machine's ceiling: $USABLE independent one-thread runs at once, $ROUNDS rounds"
load
one_run() { "$NEW" bench --threads "$1" --seconds "$RUN_SECONDS" --json --quiet | json_field knps; }
cpus=$(python3 -c "import os; print(' '.join(map(str, sorted(os.sched_getaffinity(0)))))")
for ((i = 1; i <= ROUNDS; ++i)); do
  alone=$(one_run 1)
  dir=$(mktemp -d)
  for cpu in $cpus; do
    taskset -c "$cpu" "$NEW" bench --threads 1 --seconds "$RUN_SECONDS" --json --quiet >"$dir/$cpu" &
  done
  wait
  together=0
  for file in "$dir"/*; do together=$((together + $(json_field knps <"$file"))); done
  rm -r "$dir"
  search=$(one_run "$USABLE")
  python3 -c "
a, t, s = $alone, $together, $search
print(f'round $i: one thread alone {a} kN/s; $USABLE at once {t} kN/s ({t / a:.2f}x);'
      f' the $USABLE-thread search {s} kN/s ({s / a:.2f}x, {s / t:.3f} of the ceiling)')"
done

echo
echo "== 2. Eight threads, $PAIRS alternating pairs of $RUN_SECONDS s: $BASE vs $NEW"
load
ratios=()
for ((i = 1; i <= PAIRS; ++i)); do
  base=$("$BASE" bench --threads 8 --seconds "$RUN_SECONDS" --json --quiet | json_field knps)
  new=$("$NEW" bench --threads 8 --seconds "$RUN_SECONDS" --json --quiet | json_field knps)
  ratio=$(python3 -c "print(f'{$new / $base:.3f}')")
  ratios+=("$ratio")
  printf 'pair %d: baseline %6d kN/s, new %6d kN/s, new/baseline %s\n' "$i" "$base" "$new" "$ratio"
done
python3 -c "import statistics,sys; r=[float(x) for x in sys.argv[1:]]; print(f'median new/baseline {statistics.median(r):.3f} (min {min(r):.3f}, max {max(r):.3f})')" "${ratios[@]}"

echo
echo "== 3. More threads than processors: 64 vs $USABLE threads through dravon uci, $RUN_SECONDS s each"
load
OPENING="d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7 e2e3 e8g8 g1f3 h7h6 g5h4 b7b6 f1d3 c8b7 e1g1 b8d7 c4d5 f6d5 h4e7 d8e7 f1e1 c7c5"
uci_nps() {
  local threads=$1
  {
    echo "uci"
    echo "setoption name Threads value $threads"
    echo "isready"
    echo "position startpos moves $OPENING"
    echo "go movetime $((RUN_SECONDS * 1000))"
    sleep $((RUN_SECONDS + 3))
    echo "quit"
  } | "$NEW" uci | awk '/^info .* nps / { for (i = 1; i < NF; ++i) if ($i == "nps") nps = $(i + 1) } END { print nps / 1000 }'
}
declare -A rate
for threads in "$USABLE" 64 "$USABLE" 64; do
  knps=$(uci_nps "$threads")
  rate[$threads]="${rate[$threads]:-} $knps"
  printf '%3d threads: %8.0f kN/s\n' "$threads" "$knps"
done
python3 -c "
import statistics, sys
a = [float(x) for x in sys.argv[1].split()]
b = [float(x) for x in sys.argv[2].split()]
print(f'64 threads / $USABLE threads: {statistics.mean(b) / statistics.mean(a):.3f}')" "${rate[$USABLE]}" "${rate[64]}"

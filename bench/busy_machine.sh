#!/usr/bin/env bash
# The search on a busy machine: an outside load like a desktop's (four
# processes that each spin and sleep 1 to 4 ms in turn, about two processors'
# worth) runs while the benchmark runs on
#   1. every usable processor, against two threads fewer, and
#   2. an 8-processor set (taskset -c 0-7, the load inside it too), the
#      standard 8-thread run against 6 threads,
# as alternating pairs (all, fewer, all, fewer, ...) so that a drift of the
# load hits both alike; each pair's ratio is printed with the load average,
# then the median. A search that waits well gives its processors to the load
# and still makes at least what two threads fewer make.
# Usage: bench/busy_machine.sh DRAVON
#   SECONDS_PER_RUN (default 10) and PAIRS (default 3) in the environment;
#   NO_LOAD=1 runs the same pairs without the outside load.
set -euo pipefail

if (($# != 1)); then
  echo "usage: bench/busy_machine.sh DRAVON" >&2
  exit 2
fi
EXE=$1
[[ -x "$EXE" ]] || { echo "busy_machine.sh: no executable at $EXE" >&2; exit 2; }
RUN_SECONDS=${SECONDS_PER_RUN:-10}
PAIRS=${PAIRS:-3}
USABLE=$(nproc)

load() { cut -d' ' -f1-3 /proc/loadavg; }
knps() {  # $1: threads; the rest: the command
  local threads=$1
  shift
  "$@" bench --threads "$threads" --seconds "$RUN_SECONDS" --json --quiet |
    python3 -c "import json,sys; print(json.load(sys.stdin)['knps'])"
}

LOADERS=()
start_load() {  # $1: the processor set the load runs in
  [[ -n "${NO_LOAD:-}" ]] && return
  for i in 1 2 3 4; do
    taskset -c "$1" python3 -c '
import os, random, time
r = random.Random(os.getpid())
while True:
    end = time.perf_counter() + r.uniform(0.001, 0.004)
    while time.perf_counter() < end:
        pass
    time.sleep(r.uniform(0.001, 0.004))' &
    LOADERS+=($!)
  done
}
stop_load() {
  if ((${#LOADERS[@]})); then
    kill "${LOADERS[@]}" 2>/dev/null || true
    wait "${LOADERS[@]}" 2>/dev/null || true
  fi
  LOADERS=()
}
trap stop_load EXIT

pairs() {  # $1 $2: thread counts; the rest: the command prefix
  local many=$1 fewer=$2
  shift 2
  local ratios=()
  for ((i = 1; i <= PAIRS; ++i)); do
    local a b
    a=$(knps "$many" "$@")
    b=$(knps "$fewer" "$@")
    ratios+=("$(python3 -c "print(f'{$a / $b:.3f}')")")
    printf 'pair %d: %d threads %6d kN/s, %d threads %6d kN/s, ratio %s (load %s)\n' "$i" "$many" "$a" "$fewer" "$b" \
      "${ratios[-1]}" "$(load)"
  done
  python3 -c "import statistics,sys; r=[float(x) for x in sys.argv[1:]]; print(f'median {statistics.median(r):.3f} (min {min(r):.3f}, max {max(r):.3f})')" "${ratios[@]}"
}

all_cpus="0-$((USABLE - 1))"
echo "== 1. $USABLE threads against $((USABLE - 2)) on all $USABLE processors${NO_LOAD:+ (no outside load)}"
start_load "$all_cpus"
pairs "$USABLE" "$((USABLE - 2))" "$EXE"
stop_load

if ((USABLE >= 8)); then
  echo
  echo "== 2. 8 threads against 6 on processors 0-7${NO_LOAD:+ (no outside load)}"
  start_load 0-7
  pairs 8 6 taskset -c 0-7 "$EXE"
  stop_load
fi

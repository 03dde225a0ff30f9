#!/usr/bin/env bash
# Stress of the engine interface, run side by side:
#   cycles  DRAVON_STRESS_CYCLES (1000) benchmark analyses on 1-8 threads, each
#           stopped at a random moment; every run must end, the engine must be
#           ready again and every search thread gone;
#   soak    one 8-thread analysis of DRAVON_SOAK_SECONDS (600) seconds that must
#           keep searching, end on the stop and keep its resident memory flat.
# Usage: scripts/stress.sh [all|cycles|soak]   (default all)
# DRAVON_STRESS_BUILD picks the build directory (default build-stress);
# DRAVON_STRESS_SEED the seed of the cycles. Logs go to <build>/stress/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DRAVON_STRESS_BUILD:-$root/build-stress}"
cycles="${DRAVON_STRESS_CYCLES:-1000}"
seconds="${DRAVON_SOAK_SECONDS:-600}"
seed="${DRAVON_STRESS_SEED:-20240607}"
which="${1:-all}"
case "$which" in
  all | cycles | soak) ;;
  *)
    echo "usage: $0 [all|cycles|soak]" >&2
    exit 2
    ;;
esac

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target dravon_stress
driver="$build/bin/dravon_stress"
logs="$build/stress"
mkdir -p "$logs"

# The driver has its own watchdog per run; this outer limit catches a driver
# that hangs anywhere else (a run takes well under a second, plus set-up).
declare -A pids
if [[ $which == all || $which == cycles ]]; then
  timeout --kill-after=10 "$((cycles * 2 + 300))" \
    "$driver" cycles --cycles "$cycles" --seed "$seed" >"$logs/cycles.log" 2>&1 &
  pids[cycles]=$!
fi
if [[ $which == all || $which == soak ]]; then
  timeout --kill-after=10 "$((seconds + 300))" \
    "$driver" soak --seconds "$seconds" --threads 8 >"$logs/soak.log" 2>&1 &
  pids[soak]=$!
fi
echo "stress: ${!pids[*]} running; logs in $logs"

failed=0
for name in "${!pids[@]}"; do
  status=0
  wait "${pids[$name]}" || status=$?
  echo "== $name (exit $status)"
  grep -E '^(hash|cycles|runs|depth|t |rss|stopped|FAIL|RESULT)' "$logs/$name.log" || true
  if ((status == 124 || status == 137)); then echo "FAIL $name: killed by the outer watchdog"; fi
  if ((status != 0)); then failed=1; fi
done
exit "$failed"

#!/usr/bin/env bash
# The charts `dravon bench --chart` writes are well-formed XML with the run's
# figures in them: scripts/check_charts.sh PATH/TO/dravon (needs xmllint).
set -euo pipefail
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$cli" bench --runs 2 --seconds 1 --no-check --quiet --json --chart "$dir/runs.svg" >"$dir/runs.json"
"$cli" bench --scaling --seconds 1 --no-check --quiet --json --chart "$dir/scaling.svg" >"$dir/scaling.json"
xmllint --noout "$dir/runs.svg" "$dir/scaling.svg"
# Every run's kN/s is drawn as a label of its own.
for knps in $(grep -o '"knps": [0-9]*' "$dir/runs.json" | sort -u | grep -o '[0-9]*$'); do
  grep -q ">$knps<" "$dir/runs.svg" || { echo "runs chart lacks $knps kN/s" >&2; exit 1; }
done
for knps in $(grep -o '"knps": [0-9]*' "$dir/scaling.json" | grep -o '[0-9]*$'); do
  grep -q ">$knps (" "$dir/scaling.svg" || { echo "scaling chart lacks $knps kN/s" >&2; exit 1; }
done
echo "charts: well-formed, every figure drawn"

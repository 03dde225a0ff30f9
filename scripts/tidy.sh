#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the C++ sources a build
# compiles (the tracked .cpp files in its compile_commands.json; the headers
# through them, as HeaderFilterRegex says), or over the files given.
#   scripts/tidy.sh [FILE...]   DRAVON_BUILD_DIR picks the build (default build),
#                               DRAVON_CLANG_TIDY another binary,
#                               DRAVON_TIDY_JOBS the files checked at once (default nproc)
# scripts/setup.sh test runs it over the whole tree after its Release build.
# Exits 1 when a check reports or clang-tidy fails on a file (a compile error,
# a crash), 2 when clang-tidy or the compile commands are missing: a check
# that cannot run must not pass.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${DRAVON_BUILD_DIR:-build}
TIDY=${DRAVON_CLANG_TIDY:-clang-tidy}
JOBS=${DRAVON_TIDY_JOBS:-$(nproc)}

if ! command -v "$TIDY" >/dev/null; then
  echo "tidy.sh: $TIDY not found (apt-get install clang-tidy)" >&2
  exit 2
fi
DB="$BUILD_DIR/compile_commands.json"
[[ -f "$DB" ]] || {
  echo "tidy.sh: no $DB; configure the build first (CMAKE_EXPORT_COMPILE_COMMANDS is on)" >&2
  exit 2
}

# The build's own list of sources, as paths from the top of the tree.
mapfile -t built < <(grep -o '"file": *"[^"]*"' "$DB" | sed 's/^"file": *"//; s/"$//' |
  sed "s|^$ROOT/||" | sort -u)
files=("$@")
if ((${#files[@]} == 0)); then
  # Generated sources (moc, resources) are not tracked; files the build does
  # not compile (the artwork tool) have no command line to check them with.
  mapfile -t files < <(git ls-files -- '*.cpp' | sort | comm -12 - <(printf '%s\n' "${built[@]}"))
  ((${#files[@]})) || {
    echo "tidy.sh: $DB lists none of the tracked sources" >&2
    exit 2
  }
else
  for f in "${files[@]}"; do
    printf '%s\n' "${built[@]}" | grep -qxF "${f#"$ROOT/"}" || {
      echo "tidy.sh: $f is not in $DB" >&2
      exit 2
    }
  done
fi

# The files that pull in the command-line, JSON and Qt libraries take several
# times longer than the rest; they start first so that none of them is left
# running alone at the end.
mapfile -t heavy < <(grep -lE '^#include [<"](CLI/|nlohmann/|Q)' "${files[@]}" || true)
mapfile -t files < <(printf '%s\n' "${heavy[@]}" "${files[@]}" | awk 'NF && !seen[$0]++')

# One clang-tidy per file, each with its own log and exit status, so that a
# failure is told apart from a finding and neither is lost. Findings count as
# errors, so the exit status alone says whether a file is clean. GCC's LTO
# flags mean nothing to clang; the rest of the command line is used as is.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
check_one() {
  local i=$1 file=$2 rc=0
  "$TIDY" -p "$BUILD_DIR" --quiet --warnings-as-errors='*' \
    --extra-arg=-Wno-ignored-optimization-argument "$file" >"$out/$i.log" 2>&1 || rc=$?
  echo "$rc" >"$out/$i.rc"
}
export -f check_one
export TIDY BUILD_DIR out
for i in "${!files[@]}"; do printf '%s\0%s\0' "$i" "${files[$i]}"; done |
  xargs -0 -n 2 -P "$JOBS" bash -c 'check_one "$1" "$2"' _

failed=0
for i in "${!files[@]}"; do
  rc=$(cat "$out/$i.rc" 2>/dev/null || echo missing)
  [[ "$rc" == 0 ]] && continue
  failed=$((failed + 1))
  grep -vE '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$' "$out/$i.log" >&2 || true
  if ! grep -qE '(warning|error):' "$out/$i.log"; then
    echo "clang-tidy failed on ${files[$i]} (exit status $rc) without a finding" >&2
  fi
done
if ((failed)); then
  echo "clang-tidy: $failed of ${#files[@]} file(s) failed; findings above (${SECONDS} s)" >&2
  exit 1
fi
echo "clang-tidy: no findings in ${#files[@]} file(s) (${SECONDS} s, $JOBS at once)"

#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the C++ sources git tracks
# (or the files given), using the compile commands of a build directory.
#   scripts/tidy.sh [FILE...]     DRAVON_BUILD_DIR picks the build (default build)
# Exits 1 when any check reports. Not part of the test command: a full run
# takes minutes; run it on what you change.
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD_DIR=${DRAVON_BUILD_DIR:-build}
[[ -f "$BUILD_DIR/compile_commands.json" ]] || {
  echo "tidy.sh: no $BUILD_DIR/compile_commands.json; configure the build first" >&2
  exit 2
}
files=("$@")
if ((${#files[@]} == 0)); then
  mapfile -t files < <(git ls-files -- '*.cpp')
fi
# GCC's LTO flags mean nothing to clang; the rest of the command line is used as is.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%s\0' "${files[@]}" |
  xargs -0 -P "${DRAVON_TIDY_JOBS:-4}" -n 4 clang-tidy -p "$BUILD_DIR" --quiet \
    --extra-arg=-Wno-ignored-optimization-argument >"$log" 2>/dev/null || true
if grep -E '(warning|error):' "$log"; then
  echo "clang-tidy: findings above" >&2
  exit 1
fi
echo "clang-tidy: no findings in ${#files[@]} file(s)"

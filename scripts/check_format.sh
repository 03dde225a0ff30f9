#!/usr/bin/env bash
# clang-format over every C++ source and header git tracks (.clang-format at the top).
#   scripts/check_format.sh          list the files that differ from their formatted form; exit 1 if any
#   scripts/check_format.sh --fix    rewrite those files in place
# scripts/setup.sh test runs the check. Different clang-format releases format
# a few constructs differently; the tree is kept in the form of the release
# Debian ships (DRAVON_CLANG_FORMAT names another binary).
set -euo pipefail

cd "$(dirname "$0")/.."
FORMAT=${DRAVON_CLANG_FORMAT:-clang-format}
FIX=0
case "${1:-}" in
  "") ;;
  --fix) FIX=1 ;;
  *)
    echo "usage: scripts/check_format.sh [--fix]" >&2
    exit 2
    ;;
esac

if ! command -v "$FORMAT" >/dev/null; then
  echo "check_format.sh: $FORMAT not found (apt-get install clang-format)" >&2
  exit 2
fi

differ=()
while IFS= read -r -d '' file; do
  if ! "$FORMAT" --style=file "$file" | cmp -s - "$file"; then
    differ+=("$file")
  fi
done < <(git ls-files -z -- '*.cpp' '*.h')

if ((${#differ[@]} == 0)); then
  echo "clang-format: every source file is formatted"
  exit 0
fi
if ((FIX)); then
  "$FORMAT" --style=file -i "${differ[@]}"
  printf 'formatted %s\n' "${differ[@]}"
  exit 0
fi
printf 'not formatted: %s\n' "${differ[@]}" >&2
echo "clang-format: ${#differ[@]} file(s) differ; scripts/check_format.sh --fix rewrites them" >&2
exit 1

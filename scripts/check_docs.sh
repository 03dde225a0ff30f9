#!/usr/bin/env bash
# Every path docs/ARCHITECTURE.md and CONTRIBUTING.md name in backticks must
# exist, so the guides cannot drift from the tree unseen. Run by
# scripts/setup.sh test; exits 1 and lists the missing paths otherwise.
set -euo pipefail

cd "$(dirname "$0")/.."
status=0
for doc in docs/ARCHITECTURE.md CONTRIBUTING.md; do
  [[ -f "$doc" ]] || { echo "missing: $doc" >&2; status=1; continue; }
  # Backticked words that look like paths: a top-level folder of the tree,
  # or a file name with an extension at the top; patterns (<harness>, *) are
  # not paths.
  while IFS= read -r path; do
    if [[ ! -e "$path" ]]; then
      echo "$doc names $path, which does not exist" >&2
      status=1
    fi
  done < <(grep -o '`[^` ]*`' "$doc" | tr -d '`' |
    grep -E '^(engine|frontend|apps|tests|bench|fuzz|scripts|tools|resources|docs|\.ci)(/|$)|^[A-Za-z_.-]+\.(md|sh|txt|h|cpp|supp)$|^\.clang-(format|tidy)$|^LICENSE$' |
    grep -v '[<*]' | sed 's/[.,;:]$//' | sort -u)
done
((status == 0)) && echo "docs: every named path exists"
exit $status

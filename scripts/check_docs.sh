#!/usr/bin/env bash
# The README and the guides (docs/ARCHITECTURE.md, CONTRIBUTING.md) must not
# drift from the tree unseen: what they put in backticks is checked against it.
# Run by scripts/setup.sh test; exits 1 and lists what does not match.
#
# Each backticked span (it may wrap onto the next line) is read word by word:
# - A path: a word whose first component is a folder git tracks at the top
#   (`engine/board/`; in `scripts/sanitize.sh tsan` the first word), or a file
#   name with a source or document extension (`CONTRIBUTING.md`), or a dot
#   file of the top (`.clang-tidy`). It must exist. Patterns (`<harness>`,
#   `*`, `...`) are not paths; build outputs (`build-asan/`) and install
#   folders (`bin/`) are not tree paths and are left alone.
# - A code name: a span that is one identifier or a `::`-qualified one
#   (`EngineRun`, `DRAVON_WERROR`, `BenchmarkRun::HandleReport`, `remainingDepth`);
#   `NAME=value` and `Name()` name NAME. It must occur as a word in the tree's
#   sources (every tracked text file outside docs/ and the *.md files): a
#   qualified A::B where some file that names A also names B. Spans of several
#   words (command lines, output lines, phrases such as `Move Overhead`) give
#   no code name: their words are arguments and placeholders.
# - An option: a `--name` word in a span that is the option alone (`--seconds`,
#   `--runs K`) or a command line of the tree's own programs (`dravon`,
#   `dravon-chess-benchmark`, `dravon_stress`) or scripts (a tracked path).
#   It must occur in the sources, where the program declares it. Options of
#   other tools (`ctest -j6`) are theirs to keep.
set -euo pipefail

cd "$(dirname "$0")/.."
DOCS=(README.md docs/ARCHITECTURE.md CONTRIBUTING.md)
PROGRAMS='^(dravon|dravon-chess-benchmark|dravon_stress)$'

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git ls-files -z | grep -zvE '\.md$|^docs/' | xargs -0 grep -IlZ '' >"$scratch/sources" || true
xargs -0 grep -ohE '[A-Za-z_][A-Za-z0-9_]*' <"$scratch/sources" | sort -u >"$scratch/words"
xargs -0 grep -ohE -- '--[a-z][a-z0-9-]*' <"$scratch/sources" | sort -u >"$scratch/options"
top_folders=$(git ls-files | grep / | cut -d/ -f1 | sort -u | paste -sd'|' | sed 's/\./\\./g')

is_path() {
  [[ "$1" =~ ^($top_folders)(/|$) ]] ||
    [[ "$1" =~ ^[A-Za-z0-9_.-]+\.(md|sh|py|txt|h|cpp|supp|cmake|json)$ ]] ||
    [[ "$1" =~ ^(\.clang-format|\.clang-tidy|LICENSE)$ ]]
}
has_word() { grep -qxF -- "$1" "$scratch/words"; }

# A qualified name: some source that names the scope names the member too.
has_qualified() {
  local scope=${1%::*} member=${1##*::}
  has_word "$member" || return 1
  xargs -0 grep -lw -- "${scope##*::}" <"$scratch/sources" | xargs -r grep -qw -- "$member"
}

status=0
report() {
  echo "$doc $1" >&2
  status=1
}
for doc in "${DOCS[@]}"; do
  [[ -f "$doc" ]] || {
    echo "missing: $doc" >&2
    status=1
    continue
  }
  while IFS= read -r span; do
    read -ra words <<<"$span"
    ((${#words[@]})) || continue
    for word in "${words[@]}"; do
      word=$(sed 's/^[[(]*//; s/[]),.;:]*$//' <<<"$word")
      [[ "$word" == *[\<\>*]* || "$word" == *...* ]] && continue
      if is_path "$word" && [[ ! -e "$word" ]]; then
        report "names $word, which does not exist"
      fi
    done
    name=$(sed 's/=.*$//; s/()$//; s/[.,;:]$//' <<<"$span")
    if [[ "$name" =~ ^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$ ]]; then
      if [[ "$name" == *::* ]]; then
        has_qualified "$name" || report "names $name, which no source defines"
      else
        has_word "$name" || report "names $name, which occurs in no source"
      fi
    fi
    first=${words[0]}
    if [[ "$first" == --* ]] || [[ "$first" =~ $PROGRAMS ]] || { is_path "$first" && [[ "$first" != */ ]]; } ||
      { [[ "$first" =~ ^(bash|python3)$ ]] && ((${#words[@]} > 1)) && is_path "${words[1]}"; }; then
      while IFS= read -r option; do
        grep -qxF -- "$option" "$scratch/options" || report "names the option $option, which no source declares"
      done < <(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$span" | sort -u)
    fi
  done < <(tr '\n' ' ' <"$doc" | grep -o '`[^`]*`' | tr -d '`' | sort -u)
done
((status == 0)) && echo "docs: every named path, code name and option exists"
exit $status

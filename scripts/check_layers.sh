#!/usr/bin/env bash
# The folders of the tree are layers, and includes go one way: down the order
# below, or within a folder. Every C++ file under engine/, frontend/ and apps/
# belongs to the deepest folder of the order that holds it; each of its
# quoted includes must name a file of the same or a lower layer (resources/
# holds data, which any layer may include). The folders must not include each
# other in a cycle either (tsort finds one). Run by scripts/setup.sh test;
# exits 1 and lists every offending `file -> include` otherwise. The front
# ends and apps may include of the search and the interface only the public
# interface headers (PUBLIC_INTERFACE below).
#   scripts/check_layers.sh                   check every layer
#   scripts/check_layers.sh --through FOLDER  only the files of FOLDER and the layers below it
set -euo pipefail

cd "$(dirname "$0")/.."

# Lowest first; docs/ARCHITECTURE.md states the same order.
LAYERS=(engine/records engine/platform engine/board engine/eval engine/endgame engine/evaluate engine/search
  engine/interface frontend frontend/dialog apps)

through=$((${#LAYERS[@]} - 1))
if [[ ${1:-} == --through ]]; then
  through=-1
  for i in "${!LAYERS[@]}"; do [[ ${LAYERS[i]} == "${2:-}" ]] && through=$i; done
  if ((through < 0)); then
    echo "usage: scripts/check_layers.sh [--through FOLDER], FOLDER one of: ${LAYERS[*]}" >&2
    exit 2
  fi
elif [[ $# -gt 0 ]]; then
  echo "usage: scripts/check_layers.sh [--through FOLDER]" >&2
  exit 2
fi

# The front ends and the executables reach the engine through its public
# interface headers; the rest of the interface and the whole search are
# internal to the engine even though they lie below.
for FRONT in "${!LAYERS[@]}"; do [[ ${LAYERS[FRONT]} == frontend ]] && break; done
PUBLIC_INTERFACE=(engine/interface/engine.h engine/interface/engine_setup.h)
is_internal() {
  local p
  [[ $1 == engine/search/* ]] && return 0
  if [[ $1 == engine/interface/* ]]; then
    for p in "${PUBLIC_INTERFACE[@]}"; do [[ $1 == "$p" ]] && return 1; done
    return 0
  fi
  return 1
}

# Sets `layer` to the index of the deepest folder of the order holding path
# $1, or -1.
layer_of() {
  local best=-1 len=0 i
  for i in "${!LAYERS[@]}"; do
    if [[ $1 == "${LAYERS[i]}"/* && ${#LAYERS[i]} -gt $len ]]; then
      best=$i
      len=${#LAYERS[i]}
    fi
  done
  layer=$best
}

status=0
edges=()
while IFS= read -r file; do
  layer_of "$file"
  from=$layer
  if ((from < 0)); then
    echo "$file lies in no layer (add its folder to scripts/check_layers.sh)" >&2
    status=1
    continue
  fi
  ((from <= through)) || continue
  while IFS= read -r include; do
    [[ $include == resources/* ]] && continue
    layer_of "$include"
    to=$layer
    if ((to < 0)); then
      echo "$file -> $include (outside the layers)" >&2
      status=1
    elif ((to > from)); then
      echo "$file -> $include (${LAYERS[from]} is below ${LAYERS[to]})" >&2
      status=1
    elif ((from >= FRONT)) && is_internal "$include"; then
      echo "$file -> $include (internal to the engine: front ends use ${PUBLIC_INTERFACE[*]})" >&2
      status=1
    fi
    ((to >= 0 && to != from)) && edges+=("${LAYERS[from]} ${LAYERS[to]}")
  done < <(sed -n -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
done < <(find engine frontend apps -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# With the order total an upward include already shows any cycle; tsort names
# the folders of each one.
if ((${#edges[@]})) && ! loops=$(printf '%s\n' "${edges[@]}" | sort -u | tsort 2>&1 >/dev/null); then
  awk '/input contains a loop/ { if (line) print line; line = "folders in a cycle:"; next }
       { sub(/^tsort: /, ""); line = line " " $0 } END { if (line) print line }' <<<"$loops" >&2
  status=1
fi

((status == 0)) && echo "layers: every include goes down (${LAYERS[*]:0:through+1})"
exit $status

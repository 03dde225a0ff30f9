# Shared by the scripts that build for another machine (scripts/cross.sh,
# scripts/cross_windows.sh, scripts/package.sh); sourced, not run. The caller
# sets LABEL (what the lines begin with) and, for figure, DRAVON (the command
# that runs the built program) and the array failures.

# Installs those of the Debian packages named that are missing (as root, or
# through sudo), waiting for another apt run to let go of its lock.
install_packages() {
  local sudo="" missing=() p
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      -o DPkg::Lock::Timeout=600 "${missing[@]}"
  fi
}

# Runs one leg, printing its wall time: leg NAME COMMAND...
leg() {
  local name=$1
  shift
  local start=$SECONDS
  "$@"
  local status=$?
  echo "== $LABEL: $name took $((SECONDS - start)) s$( ((status)) && echo " and FAILED")"
  return $status
}

# The figure a command prints on its "Nodes searched" line, against the
# x86-64 Linux one: figure NAME EXPECTED ARGUMENTS...
figure() {
  local name=$1 expected=$2
  shift 2
  local got
  got=$("${DRAVON[@]}" "$@" | sed -n 's/^Nodes searched *: *//p' | tr -d ',\r')
  if [[ "$got" == "$expected" ]]; then
    echo "$LABEL: $name = $got"
  else
    echo "$LABEL: $name = ${got:-nothing}, expected $expected: MISMATCH" >&2
    failures+=("$name")
    return 1
  fi
}

# The one-thread signature at depth 10 and two perft counts, each against
# its x86-64 Linux figure.
reference_figures() {
  local status=0
  figure "bench --depth 10" 5617479 bench --depth 10 --quiet || status=1
  figure "perft 5" 4865609 perft 5 || status=1
  figure "Kiwipete perft 4" 4085603 perft --fen \
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" 4 || status=1
  return $status
}

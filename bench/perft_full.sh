#!/bin/sh
# Full-depth perft of the standard positions against their published counts.
# Takes a few seconds per position in a Release build; not part of ctest.
# Usage: bench/perft_full.sh [path/to/dravon]   (default: build/bin/dravon)
set -u
DRAVON=${1:-build/bin/dravon}
if [ ! -x "$DRAVON" ]; then
  echo "perft_full.sh: no executable at $DRAVON" >&2
  exit 2
fi

failures=0
check() {
  expected=$1 depth=$2 fen=$3
  line=$("$DRAVON" perft --fen "$fen" "$depth" | grep '^Nodes searched:')
  got=${line#Nodes searched: }
  if [ "$got" = "$expected" ]; then
    echo "ok    depth $depth  $got  $fen"
  else
    echo "FAIL  depth $depth  got $got, expected $expected  $fen"
    failures=$((failures + 1))
  fi
}

check 119060324 6 "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
check 193690690 5 "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
check 178633661 7 "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"
check 15833292 5 "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"
check 89941194 5 "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"
check 164075551 5 "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"

if [ "$failures" -ne 0 ]; then
  echo "$failures position(s) failed"
  exit 1
fi
echo "all positions match"

#!/usr/bin/env python3
"""Forced mates from played games: does dravon's UCI adapter find them?

For every position of bench/forced_mates.txt (a FEN and the shortest mate N,
in moves, for the side to move) it asks

  go mate N           a mate in at most N, on an exact line that mates, and
  go depth 2N+2       exactly mate N (the shortest, not a longer one),

and prints each position's answers and the totals. Lines are played out on
an independent rules oracle (Debian's stockfish: "d" gives the checkers,
"go perft 1" the legal moves), so a line that does not end in mate counts
as a miss.

  bench/mate_figures.py [--dravon build/bin/dravon] [--limit K]

The set was made with --collect: it reads game logs of scripts/match.py
--log, asks the oracle engine for a mate score in each of the last plies of
every game, and prints the positions whose mate in at most 6 the oracle
confirms with "go mate N":

  bench/mate_figures.py --collect games.log [games2.log ...] > bench/forced_mates.txt

A mate the oracle gives is lowered while its go mate finds a shorter one in
2 s (its own pruning can miss the quickest finish too); --recheck does that
again for the positions of a set file.
"""

import argparse
import os
import shlex
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SET_FILE = os.path.join(HERE, "forced_mates.txt")
ORACLE = "/usr/games/stockfish"
SHORTER_MS = 2000  # the oracle's time to look for a shorter mate than the one it gave


class Uci:
    def __init__(self, command):
        self.proc = subprocess.Popen(shlex.split(command), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci")
        self.until(lambda line: line == "uciok")

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def until(self, done):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("the engine closed its output")
            line = line.rstrip("\n")
            lines.append(line)
            if done(line):
                return lines

    def ready(self):
        self.send("isready")
        self.until(lambda line: line == "readyok")

    def go(self, position, go):
        self.send("position " + position)
        self.send(go)
        return self.until(lambda line: line.startswith("bestmove"))

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()


def last_pv_line(lines):
    pv = [line for line in lines if line.startswith("info ") and " pv " in line]
    return pv[-1] if pv else ""


def field(line, key):
    words = line.split()
    for i in range(len(words) - 1):
        if words[i] == key:
            return words[i + 1]
    return None


def mate_of(line):
    value = field(line, "mate")
    return int(value) if value is not None else None


def pv_of(line):
    words = line.split()
    return words[words.index("pv") + 1:] if "pv" in words else []


def is_checkmate(oracle, fen, moves):
    """The oracle's verdict on the position after `moves`: checkmate or not."""
    position = "fen " + fen + (" moves " + " ".join(moves) if moves else "")
    oracle.send("position " + position)
    oracle.send("d")
    lines = oracle.until(lambda line: line.startswith("Checkers:"))
    if lines[-1].strip() == "Checkers:":
        return False
    oracle.send("go perft 1")
    lines = oracle.until(lambda line: line.startswith("Nodes searched"))
    return lines[-1].split(":")[1].strip() == "0"


def legal_line(oracle, fen, moves):
    """Is every move of the line legal in turn?"""
    for k, move in enumerate(moves):
        position = "fen " + fen + (" moves " + " ".join(moves[:k]) if k else "")
        oracle.send("position " + position)
        oracle.send("go perft 1")
        lines = oracle.until(lambda line: line.startswith("Nodes searched"))
        if not any(line.startswith(move + ":") for line in lines):
            return False
    return True


def read_set(path):
    cases = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fen, mate, source = (part.strip() for part in line.split(";", 2))
            cases.append((fen, int(mate), source))
    return cases


def figures(args):
    cases = read_set(args.set)[: args.limit or None]
    dravon = Uci(args.dravon + " uci")
    dravon.send("setoption name Hash value 64")
    dravon.ready()
    oracle = Uci(ORACLE)
    found = exact_lines = depth_exact = 0
    mate_seconds = depth_seconds = 0.0
    for fen, n, source in cases:
        dravon.send("ucinewgame")
        start = time.monotonic()
        lines = dravon.go("fen " + fen, f"go mate {n}")
        mate_seconds += time.monotonic() - start
        line = last_pv_line(lines)
        m = mate_of(line)
        pv = pv_of(line)
        ok = m is not None and 0 < m <= n
        mates = ok and "bound" not in line and legal_line(oracle, fen, pv) and is_checkmate(oracle, fen, pv)
        found += ok
        exact_lines += mates

        dravon.send("ucinewgame")
        start = time.monotonic()
        lines = dravon.go("fen " + fen, f"go depth {2 * n + 2}")
        depth_seconds += time.monotonic() - start
        deep = last_pv_line(lines)
        d = mate_of(deep)
        depth_exact += d == n
        print(f"mate {n}  go mate: {m if m is not None else '-':>2} {'line mates' if mates else 'LINE FAILS':10}"
              f"  go depth {2 * n + 2:>2}: {d if d is not None else '-':>2}  {source}  {fen}", flush=True)
    dravon.close()
    oracle.close()
    total = len(cases)
    print(f"\n{total} forced mates (N <= 6) from played games")
    print(f"go mate N:     mate <= N on {found}/{total}, an exact line that mates on {exact_lines}/{total}"
          f" ({mate_seconds:.1f} s)")
    print(f"go depth 2N+2: exactly mate N on {depth_exact}/{total} ({depth_seconds:.1f} s)")
    return 0 if found == total and exact_lines == total else 1


def shortest(oracle, position, m):
    """Lowers a mate in m while the oracle finds a shorter one within its time."""
    while m > 1:
        oracle.send("ucinewgame")
        shorter = mate_of(last_pv_line(oracle.go(position, f"go mate {m - 1} movetime {SHORTER_MS}")))
        if shorter is None or not 0 < shorter < m:
            break
        m = shorter
    return m


def recheck(args):
    """The set again, each mate lowered where the oracle finds a shorter one."""
    oracle = Uci(ORACLE)
    oracle.send("setoption name Hash value 64")
    oracle.ready()
    with open(args.set) as f:
        for line in f:
            text = line.rstrip("\n")
            if not text.strip() or text.startswith("#"):
                print(text)
                continue
            fen, mate, source = (part.strip() for part in text.split(";", 2))
            print(f"{fen}; {shortest(oracle, 'fen ' + fen, int(mate))}; {source}", flush=True)
    oracle.close()
    return 0


def collect(args):
    oracle = Uci(ORACLE)
    oracle.send("setoption name Hash value 64")
    oracle.ready()
    seen = set()
    for log in args.collect:
        with open(log) as f:
            games = [line.strip() for line in f if ":" in line]
        for game in games:
            head, moves = game.split(":", 1)
            moves = moves.split()
            for back in range(1, min(args.plies, len(moves)) + 1):
                played = moves[: len(moves) - back]
                position = "startpos" + (" moves " + " ".join(played) if played else "")
                oracle.send("ucinewgame")
                lines = oracle.go(position, "go depth 20")
                m = mate_of(last_pv_line(lines))
                if m is None or not 0 < m <= 6:
                    continue
                # The shortest mate: the oracle's go mate finds it, and nothing shorter.
                confirm = mate_of(last_pv_line(oracle.go(position, f"go mate {m}")))
                if confirm != m:
                    continue
                m = shortest(oracle, position, m)
                oracle.send("position " + position)
                oracle.send("d")
                fen = next(line for line in oracle.until(lambda line: line.startswith("Checkers:"))
                           if line.startswith("Fen:"))[5:].strip()
                if fen in seen:
                    continue
                seen.add(fen)
                print(f"{fen}; {m}; {os.path.basename(log)} game {head.split()[0]}, {len(played)} plies", flush=True)
    oracle.close()
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dravon", default="build/bin/dravon")
    parser.add_argument("--set", default=SET_FILE, help="the positions (FEN; N; source per line)")
    parser.add_argument("--limit", type=int, default=0, help="only the first K positions")
    parser.add_argument("--collect", nargs="+", metavar="LOG", help="make the set from match logs instead")
    parser.add_argument("--plies", type=int, default=14, help="with --collect: the last plies of each game tried")
    parser.add_argument("--recheck", action="store_true",
                        help="print the set with each mate lowered where the oracle finds a shorter one")
    args = parser.parse_args()
    if args.recheck:
        return recheck(args)
    return collect(args) if args.collect else figures(args)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Time to depth of a wide search against one thread, through `dravon uci`.

For each of 20 varied positions the depth is the deepest iteration one thread
completes in CALIBRATE seconds; then one thread and THREADS threads search to
that depth, alternately, ROUNDS times each, every run after `ucinewgame` (an
empty hash). Prints each position's times and speed-up (one thread's time
over the wide run's, medians of the rounds), the median speed-up and the
slowest position, with the load average: figures taken on a busy machine say
little.

Usage: bench/time_to_depth.py DRAVON [THREADS] [--rounds R] [--calibrate S] [--hash MB]
"""

import argparse
import os
import statistics
import subprocess
import time

# Openings, middlegames with and without queens, tactics, endgames (Fine 70
# among them), the benchmark position. No forced mate that one thread solves
# at once: a run of a millisecond measures the threads' start, not the search.
POSITIONS = [
    ("benchmark", "r4rk1/pb1nqpp1/1p2p2p/2pn4/3P4/2NBPN2/PP3PPP/R2QR1K1 w - - 0 13"),
    ("start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
    ("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"),
    ("italian", "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 0 5"),
    ("sicilian", "r1bqkb1r/pp2pppp/2np1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 2 6"),
    ("qgd", "rnbqkb1r/ppp2ppp/4pn2/3p2B1/2PP4/2N5/PP2PPPP/R2QKBNR b KQkq - 3 4"),
    ("kid", "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQK2R b KQ - 3 6"),
    ("middle-1", "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 10"),
    ("middle-2", "2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PNBPN2/PB3PPP/2RQ1RK1 w - - 0 12"),
    ("middle-3", "r1b2rk1/2q1bppp/p1nppn2/1p6/3NPP2/1BN1B3/PPP1Q1PP/R4RK1 w - - 0 12"),
    ("no-queens", "r1b2rk1/pp3ppp/2n1pn2/2bp4/8/2NBPN2/PP3PPP/R1B2RK1 w - - 0 10"),
    ("attack", "r1bq1rk1/pp3ppp/2n1p3/3pP3/2pP2Q1/2P2N2/P1P2PPP/R1B1KB1R w KQ - 0 10"),
    ("tactic-1", "r3r1k1/pp3pbp/1qp3p1/2B5/2BP2b1/Q1n2N2/P4PPP/3R1K1R b - - 0 1"),
    ("tactic-2", "r1b1k2r/ppppqppp/2n5/4n3/1bB5/2N5/PPPBNPPP/R2QK2R w KQkq - 0 1"),
    ("rook-end", "8/5pk1/6p1/1R5p/7P/6P1/r4PK1/8 w - - 0 40"),
    ("minor-end", "8/3k4/2p1pp2/1pP5/1P1K1PP1/4B3/3b4/8 w - - 0 45"),
    ("queen-end", "6k1/5pp1/7p/8/8/6PP/5PK1/3q3Q w - - 0 50"),
    ("pawn-end", "8/8/4k3/3p1p2/3P1P2/4K3/8/8 w - - 0 50"),
    ("fine-70", "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1"),
    ("pawn-race", "8/8/1p1k4/5ppp/PPK1p3/6P1/5PP1/8 b - - 0 1"),
]


class Engine:
    def __init__(self, exe, threads, hash_mb):
        self.p = subprocess.Popen([exe, "uci"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")
        self.send(f"setoption name Threads value {threads}")
        self.send(f"setoption name Hash value {hash_mb}")
        self.send("isready")
        self.wait("readyok")

    def send(self, line):
        self.p.stdin.write(line + "\n")

    def wait(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("the engine ended")
            lines.append(line.strip())
            if line.startswith(prefix):
                return lines

    def run(self, fen, go):
        self.send("ucinewgame")
        self.send("isready")
        self.wait("readyok")
        self.send(f"position fen {fen}")
        start = time.perf_counter()
        self.send(f"go {go}")
        lines = self.wait("bestmove")
        return time.perf_counter() - start, lines

    def close(self):
        self.send("quit")
        self.p.wait(timeout=30)


def deepest(lines):
    depth = 0
    for line in lines:
        parts = line.split()
        if parts[:1] == ["info"] and "depth" in parts and "pv" in parts:
            depth = max(depth, int(parts[parts.index("depth") + 1]))
    return depth


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dravon")
    ap.add_argument("threads", nargs="?", type=int, default=os.cpu_count())
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--calibrate", type=float, default=2.0)
    ap.add_argument("--hash", type=int, default=256)
    a = ap.parse_args()
    print(f"load average: {' '.join(open('/proc/loadavg').read().split()[:3])} on {os.cpu_count()} processors")
    one = Engine(a.dravon, 1, a.hash)
    wide = Engine(a.dravon, a.threads, a.hash)
    speedups = []
    for name, fen in POSITIONS:
        _, lines = one.run(fen, f"movetime {int(a.calibrate * 1000)}")
        depth = max(deepest(lines) - 1, 1)
        t1, tn = [], []
        for _ in range(a.rounds):
            t1.append(one.run(fen, f"depth {depth}")[0])
            tn.append(wide.run(fen, f"depth {depth}")[0])
        s = statistics.median(t1) / statistics.median(tn)
        speedups.append((s, name))
        print(f"{name:10s} depth {depth:2d}: one thread {statistics.median(t1):6.3f} s, "
              f"{a.threads} threads {statistics.median(tn):6.3f} s, speed-up {s:5.2f}x", flush=True)
    one.close()
    wide.close()
    print(f"median speed-up {statistics.median(s for s, _ in speedups):.2f}x; slowest {min(speedups)[1]} "
          f"{min(speedups)[0]:.2f}x; load average {' '.join(open('/proc/loadavg').read().split()[:3])}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Measures how long `go movetime N` really takes in `dravon uci`.

    scripts/uci_movetime.py [--threads 1,8,32] [--movetimes 1,5,20] [--count 50] -- COMMAND...

For each thread count and move time: `count` times a position of the
benchmark's opening family, `go movetime N`, and the wall time from the go
being written to its bestmove line being read. Prints the median, the 90th
percentile and the largest of them, and how far the median lies past N. The
figures depend on the machine and its load: compare two builds in the same
minute, never against a fixed number.
"""

import argparse
import statistics
import subprocess
import sys
import time

POSITIONS = [
    "startpos",
    "startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
    "startpos moves d2d4 g8f6 c2c4 e7e6 b1c3 f8b4",
    "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8",
    "fen 8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - - 99 50",
]


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--threads", default="1,8,32")
    parser.add_argument("--movetimes", default="1,5,20")
    parser.add_argument("--count", type=int, default=50)
    parser.add_argument("--hash", type=int, default=64)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    engine = subprocess.Popen(args.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(line: str) -> None:
        engine.stdin.write(line + "\n")
        engine.stdin.flush()

    def wait_for(prefix: str) -> str:
        while True:
            line = engine.stdout.readline()
            if not line:
                raise SystemExit("the engine ended")
            if line.startswith(prefix):
                return line

    send("uci")
    wait_for("uciok")
    send(f"setoption name Hash value {args.hash}")
    for threads in [int(t) for t in args.threads.split(",")]:
        send(f"setoption name Threads value {threads}")
        send("isready")
        wait_for("readyok")
        for movetime in [int(m) for m in args.movetimes.split(",")]:
            times = []
            for i in range(args.count):
                send("position " + POSITIONS[i % len(POSITIONS)])
                send("isready")
                wait_for("readyok")
                started = time.monotonic()
                send(f"go movetime {movetime}")
                wait_for("bestmove")
                times.append((time.monotonic() - started) * 1000)
            times.sort()
            median = statistics.median(times)
            p90 = times[min(len(times) - 1, int(0.9 * len(times)))]
            print(f"threads {threads:3d} movetime {movetime:4d}: median {median:6.1f} ms "
                  f"(+{median - movetime:.1f}), 90% {p90:6.1f}, max {times[-1]:6.1f}", flush=True)
    send("quit")
    engine.wait(timeout=10)
    return 0


if __name__ == "__main__":
    sys.exit(main())

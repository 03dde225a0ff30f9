#!/usr/bin/env python3
"""Drives `dravon uci` through many go/stop cycles and fails on a hang.

    scripts/uci_go_stop.py [--threads N] [--cycles K] [--timeout S] -- COMMAND...

Sets the thread count, then K times: `go infinite`, a short pause of varying
length (so the stop falls on every stage of a run: threads starting, the
first iterations, a deep search), `stop`, and waits for `bestmove`. A cycle
whose bestmove does not come within the timeout, or an engine that ends,
fails the run. The pause lengths come from a fixed seed, so every run is the
same sequence; the verdict depends on time only through the hang timeout.
"""

import argparse
import queue
import random
import subprocess
import sys
import threading
import time


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--threads", type=int, default=32)
    parser.add_argument("--cycles", type=int, default=200)
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds one answer may take")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    engine = subprocess.Popen(args.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    lines: "queue.Queue[str | None]" = queue.Queue()

    def reader() -> None:
        for line in engine.stdout:
            lines.put(line.rstrip("\r\n"))
        lines.put(None)

    threading.Thread(target=reader, daemon=True).start()

    def send(text: str) -> None:
        engine.stdin.write(text + "\n")
        engine.stdin.flush()

    def await_line(prefix: str, what: str) -> None:
        deadline = time.monotonic() + args.timeout
        while True:
            left = deadline - time.monotonic()
            try:
                line = lines.get(timeout=max(left, 0.001))
            except queue.Empty:
                raise SystemExit(f"uci_go_stop: no {prefix!r} within {args.timeout:.0f} s ({what}): HANG")
            if line is None:
                raise SystemExit(f"uci_go_stop: the engine ended before {prefix!r} ({what})")
            if line.startswith(prefix):
                return

    start = time.monotonic()
    try:
        send("uci")
        await_line("uciok", "start")
        send(f"setoption name Threads value {args.threads}")
        send("isready")
        await_line("readyok", "after setting the threads")
        pauses = random.Random(31)
        for cycle in range(1, args.cycles + 1):
            send("go infinite")
            time.sleep(pauses.choice([0, 0, 0.001, 0.005, 0.02, 0.1]))
            send("stop")
            await_line("bestmove", f"cycle {cycle}")
        send("isready")
        await_line("readyok", "after the last cycle")
        send("quit")
        engine.wait(timeout=args.timeout)
    finally:
        if engine.poll() is None:
            engine.kill()
    print(f"uci_go_stop: {args.cycles} go/stop cycles at {args.threads} threads, "
          f"no hang ({time.monotonic() - start:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

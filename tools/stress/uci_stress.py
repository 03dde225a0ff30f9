#!/usr/bin/env python3
"""Stress of `dravon uci` through its pipes, the way GUIs and match tools drive it.

  cycles    go / stop cycles at random short delays: infinite, clock, depth
            and node searches, stopped at once or after a few milliseconds,
            often with the next position and go in the same write;
  movetime  go movetime 1..20, each waited for.

Both run with 1 and with 8 threads. Every go must get exactly one bestmove,
in order, legal in the position it searched (python-chess checks it), and
no command may be refused. The legal moves come from a separate UCI engine
used as a rules oracle (Debian's stockfish by default: "go perft 1"). Exit
code 0 when all held, 1 otherwise.

  tools/stress/uci_stress.py --engine "build/bin/dravon uci" --cycles 1000 --movetimes 200
"""

import argparse
import queue
import random
import shlex
import subprocess
import sys
import threading
import time

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
FENS = [
    START_FEN,
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 0 8",
    "8/5pk1/6p1/8/3R4/6P1/5PK1/2r5 b - - 0 40",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",
    "7k/8/6K1/8/8/8/8/6Q1 w - - 0 1",
]

WATCHDOG_S = 15.0


class Engine:
    def __init__(self, command):
        self.proc = subprocess.Popen(shlex.split(command), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\r\n"))
        self.lines.put(None)

    def write(self, *commands):
        # One write, so the engine may well read them as one chunk.
        self.proc.stdin.write("".join(c + "\n" for c in commands))
        self.proc.stdin.flush()

    def close(self):
        try:
            self.write("quit")
            self.proc.wait(timeout=5)
        except Exception:
            self.proc.kill()
        return self.proc.returncode


class Position:
    def __init__(self, command, legal):
        self.command = command
        self.legal = legal


def legal_moves(referee, command):
    referee.write(command, "go perft 1")
    legal = set()
    while True:
        line = referee.lines.get(timeout=10)
        if line is None:
            raise SystemExit("the rules oracle ended")
        if line.startswith("Nodes searched"):
            return legal
        if ":" in line and not line.startswith("info"):
            legal.add(line.split(":")[0])


def position_pool(referee, rng, size):
    """Positions a few random moves from FENS, each with its legal moves."""
    pool = []
    while len(pool) < size:
        fen = rng.choice(FENS)
        moves = []
        for _ in range(rng.randrange(0, 12)):
            legal = legal_moves(referee, f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))
            if not legal:
                break
            moves.append(rng.choice(sorted(legal)))
        command = f"position fen {fen}" + (" moves " + " ".join(moves) if moves else "")
        pool.append(Position(command, legal_moves(referee, command)))
    return pool


class Checker:
    """Matches bestmoves to the gos in order and checks each one."""

    def __init__(self, engine):
        self.engine = engine
        self.pending = []  # boards of the gos not yet answered, oldest first
        self.answered = 0
        self.failures = []
        self.errors = []

    def expect(self, position):
        self.pending.append(position)

    def _take(self, line):
        if line is None:
            self.failures.append("the engine ended")
            return False
        if line.startswith("info string error"):
            self.errors.append(line)
        if line.startswith("bestmove"):
            if not self.pending:
                self.failures.append(f"a bestmove nobody asked for: {line}")
                return True
            position = self.pending.pop(0)
            self.answered += 1
            words = line.split()
            move = words[1] if len(words) > 1 else ""
            legal = position.legal
            if move not in legal and not (move == "0000" and not legal):
                self.failures.append(f"'{line}' is not legal after '{position.command}'")
        return True

    def drain(self):
        while True:
            try:
                line = self.engine.lines.get_nowait()
            except queue.Empty:
                return
            if not self._take(line):
                return

    def wait_answered(self, timeout=WATCHDOG_S):
        deadline = time.monotonic() + timeout
        while self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                self.failures.append(f"{len(self.pending)} go(s) never answered")
                self.pending.clear()
                return
            try:
                line = self.engine.lines.get(timeout=left)
            except queue.Empty:
                continue
            if not self._take(line):
                self.pending.clear()
                return


def random_go(rng):
    kind = rng.randrange(5)
    if kind == 0:
        return "go infinite"
    if kind == 1:
        t = rng.randrange(20, 3000)
        return f"go wtime {t} btime {t} winc {rng.choice([0, 10, 100])} binc 0"
    if kind == 2:
        return f"go depth {rng.randrange(1, 30)}"
    if kind == 3:
        return f"go nodes {rng.randrange(1, 200000)}"
    return f"go movetime {rng.randrange(1, 50)}"


def cycles(command, threads, count, max_delay_ms, rng, pool):
    engine = Engine(command)
    checker = Checker(engine)
    engine.write("uci", f"setoption name Threads value {threads}", "setoption name Hash value 16", "isready")
    for i in range(count):
        chosen = rng.choice(pool)
        position = chosen.command
        go = random_go(rng)
        style = rng.randrange(3)
        if style == 0:
            # stop, position and go in one write: the go waits for the stopped search.
            engine.write("stop", position, go)
        else:
            engine.write("stop")  # the last go may have been infinite and never stopped
            checker.wait_answered()
            engine.write(position, go)
        checker.expect(chosen)
        delay = rng.choice([0, 0, rng.uniform(0, max_delay_ms)])
        if delay:
            time.sleep(delay / 1000)
        if style != 0 or rng.random() < 0.5:
            engine.write("stop")
        checker.drain()
    engine.write("stop")
    checker.wait_answered()
    engine.write("isready")
    code = engine.close()
    return checker, code


def movetimes(command, threads, count, rng, pool):
    engine = Engine(command)
    checker = Checker(engine)
    engine.write("uci", f"setoption name Threads value {threads}", "setoption name Hash value 16", "isready")
    for i in range(count):
        chosen = rng.choice(pool)
        engine.write(chosen.command, f"go movetime {rng.randrange(1, 21)}")
        checker.expect(chosen)
        checker.wait_answered()
    code = engine.close()
    return checker, code


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--engine", default="build/bin/dravon uci")
    parser.add_argument("--cycles", type=int, default=1000)
    parser.add_argument("--movetimes", type=int, default=200)
    parser.add_argument("--threads", default="1,8", help="comma-separated thread counts")
    parser.add_argument("--max-delay-ms", type=float, default=20.0)
    parser.add_argument("--seed", type=int, default=20261225)
    parser.add_argument("--referee", default="/usr/games/stockfish", help="rules oracle (a UCI engine)")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    referee = Engine(args.referee)
    pool = position_pool(referee, rng, 150)
    referee.close()
    ok = True
    for threads in [int(t) for t in args.threads.split(",")]:
        for name, run in (("cycles", lambda: cycles(args.engine, threads, args.cycles, args.max_delay_ms, rng, pool)),
                          ("movetime", lambda: movetimes(args.engine, threads, args.movetimes, rng, pool))):
            started = time.monotonic()
            checker, code = run()
            good = not checker.failures and not checker.errors and code == 0
            ok &= good
            print(f"{name:8s} threads {threads}: {checker.answered} bestmoves, {len(checker.failures)} failures, "
                  f"{len(checker.errors)} error lines, exit {code}, {time.monotonic() - started:.1f} s"
                  f" -> {'ok' if good else 'FAILED'}")
            for line in (checker.failures + checker.errors)[:10]:
                print("   ", line)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

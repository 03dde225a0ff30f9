#!/usr/bin/env python3
"""Plays games between two UCI engines under a clock.

The referee does not trust the engines: legal moves and the position come
from a separate UCI engine used only as a rules oracle (by default Debian's
stockfish: "go perft 1" lists the legal moves, "d" prints the FEN and the
checkers). A game ends by checkmate, stalemate, threefold repetition, the
fifty-move rule, bare kings (or king and one minor piece), an illegal or
missing move, a crash, or a flag fall.

  scripts/match.py --engine1 "build/bin/dravon uci" --engine2 "build/bin/dravon uci" \
      --games 20 --tc 10+0.1 --option1 Hash=64 --option2 Hash=64

Prints one line per game (with each engine's lowest clock in the game: the
time left once a move's time was taken off, before its increment; and its
longest move) and a
summary from engine 1's side, with the distribution of those lowest clocks
and the share of games in which each engine went below --low-clock. With --strict
the exit code is 1 when engine 1 lost a game by an illegal move, a missing
move, a crash or on time.
"""

import argparse
import queue
import shlex
import subprocess
import sys
import threading
import time

# Short, sound openings so that games between the same two engines differ.
OPENINGS = [
    [],
    ["e2e4", "e7e5"],
    ["d2d4", "d7d5"],
    ["e2e4", "c7c5"],
    ["c2c4", "e7e5"],
    ["g1f3", "d7d5"],
    ["e2e4", "e7e6"],
    ["d2d4", "g8f6", "c2c4", "e7e6"],
    ["e2e4", "c7c6"],
    ["d2d4", "g8f6", "c2c4", "g7g6"],
]

START_GRACE_S = 10.0  # for "uci" and "isready" at start-up
MOVE_GRACE_S = 1.0  # a bestmove this late after the flag fell counts as no answer


class EngineError(Exception):
    pass


class UciProcess:
    """One UCI engine process; its output is read on a thread into a queue."""

    def __init__(self, command, name):
        self.name = name
        self.command = command
        try:
            self.proc = subprocess.Popen(shlex.split(command), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, text=True, bufsize=1)
        except OSError as error:
            raise EngineError(f"{name}: cannot start '{command}': {error}")
        self.lines = queue.Queue()
        self.errors = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\r\n"))
        self.lines.put(None)

    def send(self, line):
        try:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            raise EngineError(f"{self.name}: the process has gone")

    def read_until(self, predicate, timeout):
        """Lines up to and including the first that satisfies predicate."""
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise EngineError(f"{self.name}: no answer within {timeout:.1f} s")
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise EngineError(f"{self.name}: the process ended")
            if line.startswith("info string error"):
                self.errors.append(line)
            seen.append(line)
            if predicate(line):
                return seen

    def start(self, options):
        self.send("uci")
        self.read_until(lambda l: l == "uciok", START_GRACE_S)
        for name, value in options:
            self.send(f"setoption name {name} value {value}")
        self.sync()

    def sync(self):
        self.send("isready")
        self.read_until(lambda l: l == "readyok", START_GRACE_S)

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=2)
        except (EngineError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()


class Referee:
    """The rules oracle: legal moves and position data for a move list."""

    def __init__(self, command):
        self.engine = UciProcess(command, "referee")
        self.engine.start([])

    def _position(self, moves):
        self.engine.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))

    def legal_moves(self, moves):
        self._position(moves)
        self.engine.send("go perft 1")
        lines = self.engine.read_until(lambda l: l.startswith("Nodes searched"), 10)
        return {l.split(":")[0] for l in lines if ":" in l and not l.startswith("Nodes")}

    def describe(self, moves):
        """(fen, in_check)"""
        self._position(moves)
        self.engine.send("d")
        lines = self.engine.read_until(lambda l: l.startswith("Checkers:"), 10)
        fen = next(l[5:].strip() for l in lines if l.startswith("Fen:"))
        checkers = next(l for l in lines if l.startswith("Checkers:"))[len("Checkers:"):].strip()
        return fen, bool(checkers)

    def close(self):
        self.engine.close()


def bare_material(fen):
    men = [c for c in fen.split()[0] if c.isalpha() and c not in "Kk"]
    return len(men) == 0 or (len(men) == 1 and men[0] in "NBnb")


def play_game(players, referee, opening, base_ms, inc_ms, max_plies, lowest, longest):
    """players[0] plays White. Returns (result, reason, moves, loser_index_or_None, fault).

    lowest[i] becomes the lowest clock of players[i] in the game, longest[i]
    its longest move, both in ms."""
    moves = []
    for move in opening:
        if move not in referee.legal_moves(moves):
            raise SystemExit(f"opening move {move} is illegal after {moves}")
        moves.append(move)
    clocks = [float(base_ms), float(base_ms)]
    lowest[0] = lowest[1] = float(base_ms)
    longest[0] = longest[1] = 0.0
    seen = {}
    for engine in players:
        engine.send("ucinewgame")
        engine.sync()
    while True:
        legal = referee.legal_moves(moves)
        fen, in_check = referee.describe(moves)
        side = 0 if fen.split()[1] == "w" else 1
        if not legal:
            if in_check:
                return ("0-1" if side == 0 else "1-0"), "checkmate", moves, side, None
            return "1/2-1/2", "stalemate", moves, None, None
        key = " ".join(fen.split()[:4])
        seen[key] = seen.get(key, 0) + 1
        if seen[key] >= 3:
            return "1/2-1/2", "threefold repetition", moves, None, None
        if int(fen.split()[4]) >= 100:
            return "1/2-1/2", "fifty-move rule", moves, None, None
        if bare_material(fen):
            return "1/2-1/2", "insufficient material", moves, None, None
        if len(moves) >= max_plies:
            return "1/2-1/2", f"adjudicated after {max_plies} plies", moves, None, None

        engine = players[side]
        lose = ("0-1" if side == 0 else "1-0")
        position = "position startpos" + (" moves " + " ".join(moves) if moves else "")
        go = (f"go wtime {int(clocks[0])} btime {int(clocks[1])} winc {inc_ms} binc {inc_ms}")
        try:
            engine.send(position)
            started = time.monotonic()
            engine.send(go)
            lines = engine.read_until(lambda l: l.startswith("bestmove"), clocks[side] / 1000 + MOVE_GRACE_S)
        except EngineError as error:
            fault = "time" if "no answer" in str(error) else "crash"
            return lose, str(error), moves, side, fault
        used_ms = (time.monotonic() - started) * 1000
        clocks[side] -= used_ms
        lowest[side] = min(lowest[side], clocks[side])
        longest[side] = max(longest[side], used_ms)
        if clocks[side] < 0:
            return lose, f"{engine.name} lost on time ({used_ms:.0f} ms used)", moves, side, "time"
        clocks[side] += inc_ms
        words = lines[-1].split()
        move = words[1] if len(words) > 1 else ""
        if move not in legal:
            return lose, f"{engine.name} played an illegal or no move '{move}'", moves, side, "illegal"
        moves.append(move)


def parse_options(pairs):
    options = []
    for pair in pairs or []:
        name, _, value = pair.partition("=")
        options.append((name, value))
    return options


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--engine1", required=True, help="command line of engine 1")
    parser.add_argument("--engine2", required=True, help="command line of engine 2")
    parser.add_argument("--name1", default="engine1")
    parser.add_argument("--name2", default="engine2")
    parser.add_argument("--option1", action="append", help="NAME=VALUE for engine 1 (repeatable)")
    parser.add_argument("--option2", action="append", help="NAME=VALUE for engine 2 (repeatable)")
    parser.add_argument("--games", type=int, default=2, help="games to play, colours alternating")
    parser.add_argument("--tc", default="10+0.1", help="base seconds + increment seconds per move")
    parser.add_argument("--referee", default="/usr/games/stockfish", help="rules oracle (a UCI engine)")
    parser.add_argument("--max-plies", type=int, default=600)
    parser.add_argument("--log", help="file for each game's moves")
    parser.add_argument("--low-clock", type=float, default=150,
                        help="ms: the summary counts the games in which each engine's clock went below this")
    parser.add_argument("--strict", action="store_true",
                        help="exit 1 if engine 1 lost by an illegal/missing move, a crash or on time")
    args = parser.parse_args()

    base_s, _, inc_s = args.tc.partition("+")
    base_ms, inc_ms = int(float(base_s) * 1000), int(float(inc_s or 0) * 1000)
    referee = Referee(args.referee)
    log = open(args.log, "w") if args.log else None
    tally = {"win": 0, "draw": 0, "loss": 0}
    faults = {}
    low_clocks = {args.name1: [], args.name2: []}
    engines = [None, None]
    try:
        for game in range(args.games):
            for i, (command, name, options) in enumerate(
                    [(args.engine1, args.name1, args.option1), (args.engine2, args.name2, args.option2)]):
                if engines[i] is None or engines[i].proc.poll() is not None:
                    engines[i] = UciProcess(command, name)
                    engines[i].start(parse_options(options))
            first_white = game % 2 == 0
            players = [engines[0], engines[1]] if first_white else [engines[1], engines[0]]
            opening = OPENINGS[(game // 2) % len(OPENINGS)]
            lowest = [0.0, 0.0]
            longest = [0.0, 0.0]
            result, reason, moves, loser, fault = play_game(players, referee, opening, base_ms, inc_ms,
                                                            args.max_plies, lowest, longest)
            for player, low in zip(players, lowest):
                low_clocks[player.name].append(low)
            one_white = 1 if first_white else 0
            if result == "1/2-1/2":
                tally["draw"] += 1
            elif (result == "1-0") == bool(one_white):
                tally["win"] += 1
            else:
                tally["loss"] += 1
            if fault:
                who = players[loser].name
                faults[(who, fault)] = faults.get((who, fault), 0) + 1
                # A late or broken engine may still have answers in flight: start it afresh.
                index = engines.index(players[loser])
                engines[index].close()
                engines[index] = None
            print(f"game {game + 1}: {players[0].name} (white) - {players[1].name} (black) {result}, "
                  f"{reason}, {len(moves)} plies, lowest clocks {lowest[0]:.0f}/{lowest[1]:.0f} ms, "
                  f"longest moves {longest[0]:.0f}/{longest[1]:.0f} ms", flush=True)
            if log:
                log.write(f"{game + 1} {result} {reason}: {' '.join(moves)}\n")
    finally:
        for engine in engines:
            if engine:
                engine.close()
        referee.close()
        if log:
            log.close()

    points = tally["win"] + tally["draw"] / 2
    print(f"{args.name1} vs {args.name2}: +{tally['win']} ={tally['draw']} -{tally['loss']} "
          f"({points}/{args.games})")
    for name, lows in low_clocks.items():
        if not lows:
            continue
        lows = sorted(lows)
        def at(share):
            return lows[min(len(lows) - 1, int(share * len(lows)))]
        below = sum(1 for low in lows if low < args.low_clock)
        print(f"  {name} lowest clock per game (ms): min {lows[0]:.0f}, quartiles {at(0.25):.0f} / "
              f"{at(0.5):.0f} / {at(0.75):.0f}, max {lows[-1]:.0f}; below {args.low_clock:.0f} ms in "
              f"{below}/{len(lows)} games")
    for (who, fault), count in sorted(faults.items()):
        print(f"  {who}: {count} game(s) lost by {fault}")
    for engine in engines:
        if engine and engine.errors:
            print(f"  {engine.name} reported {len(engine.errors)} error line(s), e.g. {engine.errors[0]}")
    if args.strict and any(who == args.name1 for (who, _) in faults):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks the endgame draw rules against an outside engine on random placements.

For each rule: random placements of its material (each one also turned into
its colour mirror at random) are evaluated by one or two dravon binaries with
`dravon eval --trace`; a placement counts when the trace names the rule's
handler. Every placement one of the binaries calls drawn is then searched by
the oracle (Debian's stockfish by default) at a fixed node count. A drawn
verdict is false when the oracle's score is a mate or at least --win-cp for
either side, confirmed by a search of --confirm-nodes; it is true when the
score stays within --draw-cp.

  tools/endgame_sweep.py --dravon build/bin/dravon --before /tmp/old/dravon \\
      --rules wrong-bishop,queen-pawn --placements 2000 --nodes 1000000 --jobs 4

Per rule it prints the placements, the drawn verdicts of each binary, the
false draws of each (those whose best move is a capture counted apart) and
how many of the true draws the first binary called drawn the second keeps.
--list names the rules. The oracle runs at most --jobs processes at once.
"""

import argparse
import concurrent.futures
import random
import subprocess
import sys

FILES = "abcdefgh"


def square(f, r):
    return f + 8 * r  # index used below: file + 8 * rank, rank 0 = rank 1


def name(s):
    return FILES[s % 8] + str(s // 8 + 1)


def dark(s):
    return (s % 8 + s // 8) % 2 == 0


def fen_of(men, white_to_move):
    """men: {square: letter}, upper case White."""
    rows = []
    for r in range(7, -1, -1):
        row, empty = "", 0
        for f in range(8):
            m = men.get(square(f, r))
            if m is None:
                empty += 1
                continue
            if empty:
                row += str(empty)
                empty = 0
            row += m
        rows.append(row + (str(empty) if empty else ""))
    return "/".join(rows) + (" w" if white_to_move else " b") + " - - 0 1"


def colour_mirror(fen):
    board, side = fen.split()[:2]
    rows = board.split("/")[::-1]
    return "/".join(r.swapcase() for r in rows) + (" b" if side == "w" else " w") + " - - 0 1"


class Placer:
    def __init__(self, rng):
        self.rng = rng
        self.men = {}

    def put(self, letter, squares):
        free = [s for s in squares if s not in self.men]
        if not free:
            raise ValueError
        s = self.rng.choice(free)
        self.men[s] = letter
        return s


ALL = list(range(64))
PAWN_SQUARES = [s for s in ALL if 1 <= s // 8 <= 6]


def on_file(f, ranks=range(1, 7)):
    return [square(f, r) for r in ranks]


# --- The rules: each places White as the side the rule is written for ------------------------


def wrong_bishop(rng, defending_pawns):
    p = Placer(rng)
    f = rng.choice([0, 7])
    for _ in range(rng.choice([1, 1, 1, 2])):
        p.put("P", on_file(f))
    # The wrong bishop: dark for the a-file (a8 is light), light for the h-file.
    p.put("B", [s for s in ALL if dark(s) == (f == 0)])
    for _ in range(defending_pawns(rng)):
        p.put("p", PAWN_SQUARES)
    p.put("K", ALL)
    p.put("k", ALL)
    return p.men


def opposite_bishops(rng):
    p = Placer(rng)
    if rng.random() < 0.75:
        p.put("P", PAWN_SQUARES)
    else:
        p.put("P", on_file(rng.choice([0, 7])))
        p.put("P", PAWN_SQUARES)
    colour = rng.random() < 0.5
    p.put("B", [s for s in ALL if dark(s) == colour])
    p.put("b", [s for s in ALL if dark(s) != colour])
    p.put("K", ALL)
    p.put("k", ALL)
    return p.men


def same_bishops(rng):
    p = Placer(rng)
    pawn = p.put("P", PAWN_SQUARES)
    colour = rng.random() < 0.5
    p.put("B", [s for s in ALL if dark(s) == colour])
    p.put("b", [s for s in ALL if dark(s) == colour])
    ahead = [pawn + 8 * k for k in range(1, 8) if pawn + 8 * k < 64]
    p.put("k", [s for s in ahead if dark(s) != colour] or ALL)
    p.put("K", ALL)
    return p.men


def b6_a7(rng):
    p = Placer(rng)
    if rng.random() < 0.5:
        p.men = {square(1, 5): "P", square(0, 6): "B"}
        p.put("k", [square(0, 7), square(1, 6)])
    else:
        p.men = {square(6, 5): "P", square(7, 6): "B"}
        p.put("k", [square(7, 7), square(6, 6)])
    p.put("K", ALL)
    return p.men


def blocked_file(rng):
    p = Placer(rng)
    f = rng.choice([0, 1, 6, 7])
    p.men = {square(f, 5): "P", square(f, 6): "p"}
    for _ in range(rng.choice([0, 0, 1, 2])):
        p.put("P", on_file(f, range(1, 5)))
    p.put("B", ALL)
    p.put("k", [s for s in ALL if s // 8 >= 4])
    p.put("K", ALL)
    return p.men


def rook_pawns(rng):
    p = Placer(rng)
    files = rng.choice([[0], [7], [0, 7]])
    for _ in range(rng.choice([2, 2, 3])):
        p.put("P", on_file(rng.choice(files), range(3, 7)))
    p.put("k", [s for s in ALL if s // 8 >= 4])
    p.put("K", [s for s in ALL if s // 8 >= 3])
    return p.men


def queen_pawn(rng):
    p = Placer(rng)
    p.put("p", on_file(rng.randrange(8), [1]))
    p.put("Q", ALL)
    p.put("k", [s for s in ALL if s // 8 <= 2])
    p.put("K", ALL)
    return p.men


RULES = {
    # name: (placer, handler names in the trace)
    "wrong-bishop": (lambda r: wrong_bishop(r, lambda r: 0), ("bishop and pawns",)),
    "wrong-bishop-pawns": (lambda r: wrong_bishop(r, lambda r: r.choice([1, 1, 2])), ("bishop and pawns",)),
    "opposite-bishops": (opposite_bishops, ("bishop against bishop",)),
    "same-bishops": (same_bishops, ("bishop against bishop",)),
    "b6-a7": (b6_a7, ("bishop and pawns",)),
    "blocked-file": (blocked_file, ("bishop and pawns",)),
    "rook-pawns": (rook_pawns, ("kings and pawns",)),
    "queen-pawn": (queen_pawn, ("queen against pawn",)),
}


def verdict(dravon, fen):
    """(reaches-handler-name or None, drawn) or None for a placement dravon refuses."""
    run = subprocess.run([dravon, "eval", "--trace", "--fen", fen], capture_output=True, text=True)
    if run.returncode != 0:
        return None
    handler, drawn = None, False
    for line in run.stdout.splitlines():
        if line.startswith("endgame handler"):
            handler = line
        elif line.strip().startswith("exit") and "draw" in line:
            drawn = True
    return handler, drawn


class Oracle:
    def __init__(self, path, nodes):
        self.nodes = nodes
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci\nsetoption name Threads value 1\nsetoption name Hash value 32\nisready")
        self.wait("readyok")

    def send(self, text):
        self.p.stdin.write(text + "\n")
        self.p.stdin.flush()

    def wait(self, head):
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("the oracle stopped")
            if line.startswith(head):
                return line

    def score(self, fen):
        """(White's view in cp, mate or not, best move)."""
        self.send(f"ucinewgame\nposition fen {fen}\ngo nodes {self.nodes}")
        last = None
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("the oracle stopped")
            if " score " in line:
                last = line
            if line.startswith("bestmove"):
                break
        kind, value = last.split(" score ")[1].split()[:2]
        value = int(value)
        if fen.split()[1] == "b":
            value = -value
        return value, kind == "mate", line.split()[1]

    def close(self):
        self.send("quit")
        self.p.wait()


def is_capture(fen, move):
    board = fen.split()[0]
    occupied = set()
    for i, row in enumerate(board.split("/")):
        f = 0
        for c in row:
            if c.isdigit():
                f += int(c)
            else:
                occupied.add(FILES[f] + str(8 - i))
                f += 1
    return move[2:4] in occupied


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--dravon", default="build/bin/dravon", help="the binary under test")
    ap.add_argument("--before", help="a second binary to compare with (its verdicts come first)")
    ap.add_argument("--oracle", default="/usr/games/stockfish")
    ap.add_argument("--rules", default=",".join(RULES))
    ap.add_argument("--placements", type=int, default=1000, help="placements reaching each rule")
    ap.add_argument("--max-oracle", type=int, default=400, help="drawn verdicts searched per rule")
    ap.add_argument("--nodes", type=int, default=1000000)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--confirm-nodes", type=int, default=10000000,
                    help="a decisive score is searched again this deep before it counts")
    ap.add_argument("--win-cp", type=int, default=500)
    ap.add_argument("--draw-cp", type=int, default=100)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--show", action="store_true", help="print each false draw")
    ap.add_argument("--cache", help="file of the oracle's results: read first, new ones added (the same"
                    " placements come back for the same seed, so a second binary costs no searches)")
    ap.add_argument("--list", action="store_true")
    args = ap.parse_args()
    if args.list:
        print("\n".join(RULES))
        return 0
    if not 1 <= args.jobs <= 4:
        print("endgame_sweep: --jobs must be 1 to 4 (the machine is shared)", file=sys.stderr)
        return 2
    binaries = [b for b in (args.before, args.dravon) if b]
    cache = {}  # fen -> (cp, mate, best move), the oracle's final word
    if args.cache:
        try:
            with open(args.cache) as saved:
                for line in saved:
                    fen, cp, mate, best = line.rstrip("\n").split("\t")
                    cache[fen] = (int(cp), mate == "1", best)
        except FileNotFoundError:
            pass
    for rule in args.rules.split(","):
        if rule not in RULES:
            print(f"endgame_sweep: no rule {rule!r} (see --list)", file=sys.stderr)
            return 2
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for rule in args.rules.split(","):
            place, handlers = RULES[rule]
            rng = random.Random(f"{args.seed}:{rule}")
            found = []  # (fen, [drawn per binary])
            tries = 0
            while len(found) < args.placements and tries < 50 * args.placements:
                batch = []
                for _ in range(4 * args.jobs):
                    tries += 1
                    try:
                        men = place(rng)
                    except ValueError:
                        continue
                    fen = fen_of(men, rng.random() < 0.5)
                    batch.append(colour_mirror(fen) if rng.random() < 0.5 else fen)
                results = pool.map(lambda f: (f, [verdict(b, f) for b in binaries]), batch)
                for fen, vs in results:
                    if any(v is None for v in vs) or not any(h in (vs[-1][0] or "") for h in handlers):
                        continue
                    found.append((fen, [v[1] for v in vs]))
            drawn = [f for f in found if any(f[1])]
            random.Random(args.seed).shuffle(drawn)
            checked = drawn[: args.max_oracle]
            oracles = [Oracle(args.oracle, args.nodes) for _ in range(args.jobs)]
            free = list(oracles)

            def search(fen):
                o = free.pop()
                try:
                    return o.score(fen)
                finally:
                    free.append(o)

            todo = [f[0] for f in checked if f[0] not in cache]
            for fen, score in zip(todo, pool.map(search, todo)):
                cache[fen] = score
                # Scores that look decisive are confirmed by a deeper search (or a mate).
                if not score[1] and abs(score[0]) >= args.win_cp:
                    cache[fen] = None
            for o in oracles:
                o.nodes = args.confirm_nodes
            doubtful = [f for f in todo if cache[f] is None]
            for fen, deeper in zip(doubtful, pool.map(search, doubtful)):
                cache[fen] = deeper
            if args.cache:
                with open(args.cache, "a") as out:
                    for fen in todo:
                        cp, mate, best = cache[fen]
                        out.write(f"{fen}\t{cp}\t{int(mate)}\t{best}\n")
            scores = [cache[f[0]] for f in checked]
            for o in oracles:
                o.close()
            n = len(binaries)
            false = [[0, 0] for _ in range(n)]  # [no capture first, capture first]
            true = [0] * n
            kept = 0
            for (fen, drawn_by), (cp, mate, best) in zip(checked, scores):
                decisive = mate or abs(cp) >= args.win_cp
                holds = not mate and abs(cp) <= args.draw_cp
                for i in range(n):
                    if drawn_by[i] and decisive:
                        false[i][is_capture(fen, best)] += 1
                        if args.show:
                            print(f"  false draw ({'before' if i == 0 and n == 2 else 'now'}): {fen}  "
                                  f"{'mate' if mate else 'cp'} {cp} {best}")
                    if drawn_by[i] and holds:
                        true[i] += 1
                if n == 2 and drawn_by[0] and holds and drawn_by[1]:
                    kept += 1
            print(f"{rule}: {len(found)} placements, oracle {args.nodes} nodes, {len(checked)} of {len(drawn)} "
                  f"drawn verdicts searched")
            for i, b in enumerate(binaries):
                label = ("before" if i == 0 else "after") if n == 2 else "verdicts"
                print(f"  {label:8} drawn {sum(f[1][i] for f in found):5}  false draws {false[i][0]:4} "
                      f"(+{false[i][1]} with a capture first)  true draws {true[i]:4}")
            if n == 2:
                print(f"  true draws kept: {kept} of {true[0]}")
            sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())

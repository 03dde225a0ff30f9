#!/usr/bin/env python3
"""Writes the seed inputs of the request fuzz harness into tests/corpus/request/.

Layout (see fuzz/request_fuzz.cpp): 64 board bytes (InterfacePiece, file-major
squares a1=0, a2=1, b1=8), useStartPosition, blackToMove, epFile, castling;
moveCount, lineCount, threadCount, mode, depth, ponder (int16); timeLeft,
increment, reserveTime (int32); movesToGo, reserveMoves (int16); then moves
of four bytes (from, to, kind, promotion).
"""
import os
import struct
import sys

PIECES = {"K": 1, "Q": 2, "N": 3, "B": 4, "R": 5, "P": 6}
MODE_TIMED, MODE_DEPTH, MODE_REPORT_ONLY, MODE_ANALYSIS = 1, 2, 3, 4


def square(name):
    return (ord(name[0]) - ord("a")) * 8 + int(name[1]) - 1


def board_from_fen(placement):
    board = [0] * 64
    for r, row in enumerate(placement.split("/")):
        f = 0
        for c in row:
            if c.isdigit():
                f += int(c)
                continue
            code = PIECES[c.upper()] + (0 if c.isupper() else 8)
            board[f * 8 + (7 - r)] = code
            f += 1
    return board


def move(text, kind=0, promotion=0):
    return bytes([square(text[:2]), square(text[2:4]), kind, promotion])


def request(board=None, start=0, black=0, ep=0, castling=0, moves=(), move_count=None, lines=1, threads=1,
            mode=MODE_DEPTH, depth=2, ponder=0, time_left=0, increment=0, reserve=0, to_go=0, reserve_moves=0):
    board = board or [0] * 64
    data = bytes(board) + bytes([start, black, ep, castling])
    count = len(moves) if move_count is None else move_count
    data += struct.pack("<6h", count, lines, threads, mode, depth, ponder)
    data += struct.pack("<3i2h", time_left, increment, reserve, to_go, reserve_moves)
    return data + b"".join(moves)


OPENING = [move(m) for m in "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7 e2e3 e8g8 g1f3 h7h6".split()]

SEEDS = {
    "start_depth2.bin": request(start=1),
    "opening_analysis.bin": request(start=1, moves=OPENING, mode=MODE_ANALYSIS, threads=2),
    "timed_zero_clock.bin": request(start=1, mode=MODE_TIMED, time_left=0, increment=0, to_go=32767),
    "timed_ponder.bin": request(start=1, mode=MODE_TIMED, time_left=60, increment=1, ponder=2),
    "report_only.bin": request(start=1, mode=MODE_REPORT_ONLY, depth=1),
    "illegal_move_skipped.bin": request(start=1, moves=[move("d2d5"), move("e2e4")]),
    "null_moves.bin": request(start=1, moves=[move("a1a1"), move("e7e5"), move("a1a1")]),
    "castling_board.bin": request(board_from_fen("r3k2r/8/8/8/8/8/8/R3K2R"), castling=15,
                                  moves=[move("e1g1", kind=1), move("e8c8", kind=4)]),
    "en_passant_board.bin": request(board_from_fen("4k3/8/8/3pP3/8/8/8/4K3"), ep=4,
                                    moves=[move("e5d6", kind=0x10)]),
    "promotion_board.bin": request(board_from_fen("4k3/1P6/8/8/8/8/6p1/4K3"),
                                   moves=[move("b7b8", kind=0x40, promotion=3), move("g2g1", kind=0x40, promotion=5)]),
    "kingless_board.bin": request(board_from_fen("8/8/8/3q4/8/8/8/8"), mode=MODE_DEPTH, depth=1),
    # More pseudo-legal root moves than the root list holds.
    "many_root_moves.bin": request(board_from_fen("QQQQQQQk/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/KQQQQQQQ"), depth=1),
    "stalemate_board.bin": request(board_from_fen("7k/5Q2/6K1/8/8/8/8/8"), black=1),
    "odd_codes.bin": request([7, 8, 15, 0xF1, 0x16] + [0] * 59, mode=-1, depth=-5, lines=-3, threads=-1),
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "corpus", "request")
    os.makedirs(root, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(root, name), "wb") as out:
            out.write(data)
    print(f"{len(SEEDS)} seeds written to {os.path.normpath(root)}", file=sys.stderr)


if __name__ == "__main__":
    main()

// Attack questions on a position: check status, legality, whether a square is
// attacked, and the attack sets of both sides. All read the `sight` table, so
// none walks a ray.
#pragma once

#include "engine/board/position.h"

namespace dravon {

// Men of colour `by` that attack `square` (the king included).
Bitboard AttackersOf(const PlyRecord& r, Square square, int by);

// After MakeMove: the side that just moved left its own king attacked.
bool IsMoverInCheck(const PlyRecord& child);

// A man of the side not to move attacks the square.
bool IsAttackedByOpponent(const PlyRecord& r, Square square);

// checkSquare from scratch: 0xFF, the checker's square, or 64 for double check.
void ComputeCheckSquare(PlyRecord& r);

// Legality of a move from this record's generators, decided without making it
// (pins and king safety read from `sight`). Agrees with MakeMove followed by
// IsMoverInCheck for every generated move.
bool IsLegalMove(const PlyRecord& r, Move m);

// Men of the side to move that stand alone between their king and an enemy
// slider on that line: the only men besides the king (and an en-passant
// capture) whose moves IsLegalMove can refuse.
Bitboard PinnedToKing(const PlyRecord& r);

// Attack sets of both sides ([0] white, [1] black), for the endgame code and
// the root move hints; the evaluation keeps its own copy in its scratch record.
struct AttackSets {
  Bitboard pawnAttacks[2];
  Bitboard pawnDoubleAttacks[2];
  Bitboard knightAttacks[2];
  Bitboard bishopAttacks[2];
  Bitboard rookAttacks[2];
  Bitboard queenAttacks[2];
  Bitboard kingAttacks[2];
  Bitboard attacks[2];        // union of the side's sets
  Bitboard doubleAttacks[2];  // squares attacked at least twice by the side
};
void AttackMaps(const PlyRecord& r, AttackSets& out);

}  // namespace dravon

// Exact results for king, bishop and rook pawn against the bare king when the bishop does not
// control the queening corner: our own retrograde analysis (wrong_bishop.cpp), run once by
// InitKingPawnTables() after the king-and-pawn tables it leans on; read-only afterwards.
//
// The table holds a white pawn on the a-file, ranks 2-7, and a dark-squared white bishop (a8 is
// light). The h-file with a light bishop is its file mirror; Black's pawn is the rank mirror with
// colours exchanged, which also turns a light bishop into a dark one. Entry
// (((side * 6 + rank - 1) * 32 + bishop / 2) * 64 + defending king) holds the set of attacking
// kings with which the pawn's side wins, `side` 0 when the pawn's side is to move. Placements that
// cannot occur are never members.
//
// A second table holds two pawns on the a-file: entry
// (((side * 15 + pair) * 33 + slot) * 64 + defending king), `pair` numbering the two ranks
// (front - 1) * (front - 2) / 2 + back - 1, `slot` bishop / 2 or 32 once the bishop is taken.
#pragma once

#include <cstddef>

#include "engine/board/types.h"

namespace dravon {

// Whether the pawn's side wins. The men are seen so that the pawn is white and moves up the
// board: `pawn` on the a-file with `bishop` dark, or on the h-file with `bishop` light. Anything
// else (another file, the right bishop, rank 1 or 8, a call before the tables are built) is false.
bool WrongBishopWins(Square pawn, Square bishop, Square strongKing, Square weakKing, bool strongToMove);

// The same with a second pawn of the pawn's side on `back`, behind `front` on the same rook file
// (both on ranks 2-7).
bool WrongBishopPairWins(Square back, Square front, Square bishop, Square strongKing, Square weakKing,
                         bool strongToMove);

// King and those two pawns against king, the bishop gone: the positions just after their king has
// taken it, solved with the table.
bool DoubledRookPawnsWin(Square back, Square front, Square strongKing, Square weakKing, bool strongToMove);

// Fills the table; called once from the king-and-pawn initialisation, which it needs.
void BuildWrongBishopTable();

// Memory the tables occupy.
std::size_t WrongBishopTableBytes();

}  // namespace dravon

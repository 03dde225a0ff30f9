// The pawn sets the piece terms read that depend on the moment of the full
// evaluation rather than on the pawn hash: the stop squares of weak pawns and
// the lever squares (the contact squares the piece terms aim at). Set before
// the piece terms, together with the starting attack sets.
#pragma once

#include "engine/board/position.h"
#include "engine/eval/eval_scratch.h"

namespace dravon {

struct LeverSquares {
  Bitboard white;
  Bitboard black;
};

// Empty squares a pawn can push to that an enemy pawn covers, unless two
// enemy pawns cover one this side's pawns do not; only in the lever zone of
// the own king class (ranks 2 to 7).
LeverSquares ComputeLeverSquares(const PlyRecord& record, const EvalScratch& scratch);

// whiteWeakStops, blackWeakStops, both contact-square sets := the union of
// the two colours' lever squares, outpostSquares cleared, whiteAttacks and
// blackAttacks started as the pawn attack sets. Needs the pawn attack sets,
// weakPawns and the king classes.
void PreparePieceTermSets(const PlyRecord& record, EvalScratch& scratch);

}  // namespace dravon

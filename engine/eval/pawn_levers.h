// The pawn sets the piece terms read that depend on the moment of the full
// evaluation rather than on the pawn hash: the stop squares of weak pawns and
// the lever squares (the contact squares the piece terms aim at). Set before
// the piece terms, together with the starting attack sets, and the levers are
// scored there too: a lever opens a file, and it counts most towards the
// enemy king, with a rook on the file, or with a pawn to recapture.
#pragma once

#include "engine/board/position.h"
#include "engine/eval/eval_accumulators.h"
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

// PreparePieceTermSets, and the lever terms on the file lanes: per file with
// a lever square the lever weight by the enemy king class, 2 more with an own
// rook on the file, 1 more when an own pawn covers the lever square and 1
// more when that square is also doubly covered by the enemy.
void ScorePawnLevers(const PlyRecord& record, EvalScratch& scratch, EvalAccumulators& acc);

}  // namespace dravon

// Pawn weaknesses the pieces decide: pawns that hang (attacked, and covered
// by neither a pawn nor the king) and weak pawns whose stop square an enemy
// piece holds. Both read the complete attack sets, so they run after the
// piece terms; the blockaders after the king terms.
#pragma once

#include "engine/board/position.h"
#include "engine/eval/eval_accumulators.h"
#include "engine/eval/eval_scratch.h"

namespace dravon {

// L -= 1 per file holding a hanging pawn of a colour, from that colour's
// side. Needs whiteAttacks and blackAttacks complete, the kings included.
void ScoreHangingPawns(const PlyRecord& record, const EvalScratch& scratch, EvalAccumulators& acc);

// A += the blockade value of the stop square, seen from the blockaded pawn's
// side, for every man other than a pawn on the enemy's weak stop squares.
// Needs whiteWeakStops and blackWeakStops (pawn_levers.h).
void ScoreBlockaders(const PlyRecord& record, const EvalScratch& scratch, EvalAccumulators& acc);

}  // namespace dravon

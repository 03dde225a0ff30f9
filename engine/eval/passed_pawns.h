// The advance of each passed pawn as the pieces allow it: a rook behind it,
// the squares in front that its side controls, enemy men in the way, and
// neighbouring passed pawns. Runs last in the full evaluation, because it
// reads the complete attack sets.
#pragma once

#include <cstdint>

#include "engine/board/position.h"
#include "engine/eval/eval_accumulators.h"
#include "engine/eval/eval_scratch.h"

namespace dravon {

// The value of Us's passed pawn on `square`, from Us's side, in 8-point
// steps. Needs whiteAttacks and blackAttacks complete and passedPawns.
template <Colour Us>
std::int8_t ScorePassedPawn(const PlyRecord& record, const EvalScratch& scratch, Square square);

// Every pawn of passedPawns in ascending square order, into the passed-pawn
// sum.
void ScorePassedPawns(const PlyRecord& record, const EvalScratch& scratch, EvalAccumulators& acc);

}  // namespace dravon

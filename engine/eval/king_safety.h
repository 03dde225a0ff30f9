// King safety. KingShelter judges the king's square, the pawn cover in front
// of it and its castling prospects; it depends on pawns, kings, castling
// rights and the phase alone, so the pawn-structure score calls it (outside
// the endgame phase) and the pawn hash keeps the result. ScoreKingPosition
// judges pins against the king, the rooks and minor pieces around it and the
// attacked squares beside it; it needs the complete attack sets, so it runs
// on every full evaluation after the piece terms, White first.
#pragma once

#include "engine/board/position.h"
#include "engine/eval/eval_accumulators.h"
#include "engine/eval/eval_scratch.h"

namespace dravon {

// The shelter of Us's king, from Us's own side, in 8-point steps; the caller
// subtracts Black's from White's. Needs the king classes in the scratch.
template <Colour Us>
int KingShelter(const PlyRecord& record, const EvalScratch& scratch);

// Adds the king-position terms of Us's king to the piece accumulator. Needs
// whiteAttacks and blackAttacks complete (ScorePieceTerms).
template <Colour Us>
void ScoreKingPosition(const PlyRecord& record, EvalScratch& scratch, EvalAccumulators& acc);

}  // namespace dravon

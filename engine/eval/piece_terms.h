// The piece terms of a full evaluation: each knight, bishop, rook and queen
// judged by its square, the pawn skeleton around it, what it attacks and how
// it bears on the enemy king. While they run they build the attack sets of
// every piece kind and from them the complete attack sets whiteAttacks and
// blackAttacks that the later terms read.
//
// Every rule is written once for White as a template on the colour; the
// Black rule is its mirror (ranks reversed, colours swapped) and is
// subtracted by the accumulators.
#pragma once

#include "engine/board/position.h"
#include "engine/eval/eval_accumulators.h"
#include "engine/eval/eval_scratch.h"

namespace dravon {

// All piece terms in their fixed order: White knights, Black knights, the
// bishop pair, White bishops, Black bishops, White rooks, Black rooks, the
// Black queens' attack set, White queens, Black queens, each kind in
// ascending square order; then the queens' and kings' attacks complete
// whiteAttacks and blackAttacks. Needs PreparePieceTermSets (pawn_levers.h).
void ScorePieceTerms(const PlyRecord& record, EvalScratch& scratch, EvalAccumulators& acc);

// One family or one man each; the driver's order matters, because each reads
// the attack sets as built so far. A family runs its men in ascending square
// order.
template <Colour Us>
void ScoreKnight(const PlyRecord& record, EvalScratch& scratch, EvalAccumulators& acc, Square square);
void ScoreBishopPair(const PlyRecord& record, EvalScratch& scratch, EvalAccumulators& acc);
template <Colour Us>
void ScoreBishops(const PlyRecord& record, EvalScratch& scratch, EvalAccumulators& acc);
template <Colour Us>
void ScoreRook(const PlyRecord& record, EvalScratch& scratch, EvalAccumulators& acc, Square square);
// Every rook of one colour, in ascending square order.
template <Colour Us>
void ScoreRooks(const PlyRecord& record, EvalScratch& scratch, EvalAccumulators& acc);
template <Colour Us>
void ScoreQueen(const PlyRecord& record, EvalScratch& scratch, EvalAccumulators& acc, Square square);

}  // namespace dravon

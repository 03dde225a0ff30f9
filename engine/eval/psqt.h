// The evaluation's start-up tables. InitEvalTables() fills, once per process,
// the piece-square values of the board's PieceSquareTable (engine/board/tables.h,
// where make-move reads them) from the diagram rows, and the weight tables of
// the evaluation terms.
#pragma once

namespace dravon {

// One-time start-up transformation of the evaluation tables; runs once per process.
void InitEvalTables();

}  // namespace dravon

#include "engine/eval/psqt.h"

#include "engine/board/tables.h"
#include "engine/eval/pawn_piece_tables.h"
#include "engine/eval/pawn_tables.h"
#include "engine/eval/piece_tables.h"

namespace dravon {

// Diagram-order source rows (rank 8 first), by kind: pawn .. king.
extern const std::int8_t PieceSquareSource[6][64];

namespace {

void BuildPieceSquareTables() {
  for (int kind = 0; kind < 6; ++kind) {
    const int white = WhitePawn + 2 * kind;
    for (Square s = 0; s < 64; ++s) {
      const int file = FileOfSquare(s);
      const int rank = RankOfSquare(s);
      PieceSquareTable[white][s] = PieceSquareSource[kind][(7 - rank) * 8 + file];
      // Black's twin: the same file, the rank counted from Black's side.
      PieceSquareTable[white + 1][s] = PieceSquareSource[kind][rank * 8 + file];
    }
  }
}

}  // namespace

void InitEvalTables() {
  // A function-local static runs its initialiser exactly once, even when
  // several threads start the engine at the same moment.
  static const bool built =
      (BuildPieceSquareTables(), BuildPawnTables(), BuildPieceTables(), BuildPawnPieceTables(), true);
  (void)built;
}

}  // namespace dravon

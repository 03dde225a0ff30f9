// Weights of the piece terms and the king safety, in 8-point steps, from White's side. Square
// tables are file-major, built once by BuildPieceTables from the diagrams in
// piece_tables.cpp; Black reads them through RelativeSquare. Rows indexed by
// king class use class / 8 (0 endgame, 1 files a-c, 2 d-e, 3 f-h).
#pragma once

#include <cstdint>

#include "engine/eval/pawn_tables.h"

namespace dravon {

struct PieceSquareTables {
  std::int8_t knightOutpost[64];
  std::int8_t knightOutpostDefended[64];  // on top, when a pawn defends the knight
  std::int8_t bishopOutpost[64];
  std::int8_t bishopBlocksPawn[64];            // a bishop directly in front of its own pawn
  std::int8_t bishopDiagonalStart[2][64];      // up towards the a-file, up towards the h-file
  std::int8_t rookBehindOwnPawn[64];           // by the pawn's square
  std::int8_t queenSquare[KingClassRows][64];  // by the enemy king class
  std::int8_t kingShelterSquare[64];           // the king's own square, middlegame only
};
extern PieceSquareTables PieceTables;

// [enemy king class row][file].
extern const std::int8_t RookFileWithoutOwnPawn[KingClassRows][8];
extern const std::int8_t QueenFileWithoutEnemyPawn[KingClassRows][8];
// By the number of files holding own pawns, 0..8.
extern const std::int8_t RookOpenFile[9];
// By the piece code of the one man between a White queen / king and a Black
// slider; a Black queen or king reads it with the colour bit flipped. The
// last two entries only keep any byte of a record in range.
extern const std::int8_t QueenPinValue[16];
extern const std::int8_t KingPinValue[16];

// Once per process, from InitEvalTables.
void BuildPieceTables();

}  // namespace dravon

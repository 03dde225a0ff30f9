// Weights of the pawn-structure score, in 8-point steps, all from White's
// side. Square tables are file-major (square = file * 8 + rank) and built once
// by BuildPawnTables from the diagrams in pawn_tables.cpp; Black reads them
// through RelativeSquare, its rank mirror. Rows indexed by king class use
// KingClassRow (0 endgame, 1 files a-c, 2 d-e, 3 f-h).
#pragma once

#include <cstdint>

namespace dravon {

// Where a king stands, as the evaluation sees it: the wing of its file, or
// nowhere in particular in the endgame phase. The values are multiples of 8
// (they are stored in EvalScratch::kingClass); tables keep one row a class.
enum KingClass : std::int32_t {
  KingClassEndgame = 0,    // endgame phase, either king
  KingClassQueenSide = 8,  // files a-c
  KingClassCentre = 16,    // files d-e
  KingClassKingSide = 24,  // files f-h
};
constexpr int KingClassRows = 4;
constexpr int KingClassRow(KingClass c) { return static_cast<int>(c) / 8; }

struct PawnSquareTables {
  std::int8_t frontPawn[KingClassRows][64];  // the front pawn of a file, by own king class
  std::int8_t passed[KingClassRows][64];     // a passed pawn, by own king class
  std::int8_t outpost[KingClassRows][64];    // an outpost square, by enemy king class
  std::int8_t duo[64];                       // a friendly pawn beside it on the file to the right
  std::int8_t tension[64];                   // the front pawn attacks an enemy pawn on the right
  std::int8_t backward[64];
  std::int8_t lagging[64];   // no enemy pawn on the file, a friendly neighbour ahead
  std::int8_t isolated[64];  // no enemy pawn on the file, no friendly neighbour
  std::int8_t passedDefended[64];
  std::int8_t rammedCentral[64];  // the White pawn of a rammed pair (never mirrored)
  std::int8_t colourWeight[64];   // for a pawn of either colour
};
extern PawnSquareTables PawnTables;

// By relative rank 0..7.
extern const std::int8_t PassedStopDefended[8];
extern const std::int8_t MovesToPromote[8];
// [m - 1][distance], m = moves to promote 1..5, distance 0..7.
extern const std::int8_t OwnKingPassedDistance[5][8];
extern const std::int8_t EnemyKingPassedDistance[5][8];
// [king class row][file].
extern const std::int8_t OwnKingFileWithoutPawn[KingClassRows][8];
extern const std::int8_t EnemyKingFileWithoutPawn[KingClassRows][8];
extern const std::int8_t RammedNearKing[KingClassRows][8];
extern const std::uint8_t KingWingFiles[KingClassRows];  // file masks
// By span of a file mask (0..7).
extern const std::int8_t PassedFileSpanBonus[8];
extern const std::int8_t WeakFileSpanPenalty[8];

// Once per process, from InitEvalTables.
void BuildPawnTables();

}  // namespace dravon

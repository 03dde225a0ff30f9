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

// Weights of the pawn-structure rules (EvaluatePawnStructure and its parts),
// in 8-point steps; penalties are subtracted. The scale changes count in
// 1/128 of the side's final multiplier.
// clang-format off
constexpr int PawnScaleStep                =  4;  // tension, passed and candidate pawns, wing placement
constexpr int KingInCentreAdjust           =  4;  // piece adjustment for a lone king in the centre
constexpr int UnopposedCentreFileScale     =  8;  // per centre file c-f holding pawns of one colour only
constexpr int UnopposedCentreScaleBase     = 16;  // ... less this
// Tension: the front pawn attacks an enemy pawn on the file to its right.
constexpr int TensionDefended              =  1;  // our pawn is defended by a pawn
constexpr int TensionDefendedAttackedTwice =  2;  // ... and two enemy pawns attack it
constexpr int TensionTargetDefended        =  1;  // an enemy pawn defends the target
constexpr int TensionStopBlocked           =  1;  // an enemy pawn stands on our stop square
constexpr int TensionWithDuo               =  1;  // the pawn has a duo partner on the right
// Doubled pawns, per pawn behind the front pawn.
constexpr int DoubledPawn                  =  2;
constexpr int DoubledPawnNotLevered        =  7;  // the pawn ahead of it is not attacked by a pawn
constexpr int DoubledBackwardOpenFile      =  2;  // backward on a file without enemy pawns
constexpr int DoubledIsolated              =  7;  // no neighbour path at all
// Passed and candidate pawns.
constexpr int PassedPromotionColourWeight  =  2;  // the promotion square's colour gains weight
constexpr int PassedKingFirst              =  5;  // own king first to the promotion square: this - moves
constexpr int CandidateEnemyKingFactor     =  2;  // endgame: times the enemy king's distance to halfway
// Weak pawns (no neighbour path reaches them).
constexpr int WeakOpposed                  =  1;  // an enemy pawn on the file
constexpr int WeakStopAttacked             =  2;  // ... and an enemy pawn attacks the stop square
constexpr int WeakStopAttackedTwice        =  1;  // ... given back when two do
constexpr int IsolatedStopAttackedTwice    =  1;  // isolated, two enemy pawns attack its stop
constexpr int WeakPawnColourWeight         =  1;  // a weak pawn's square colour loses weight
constexpr int RammedPawnColourWeight       =  1;  // so does a rammed pawn's
constexpr int RammedContactPawn            =  1;  // a rammed pawn that is also a contact pawn
// Whole-board terms.
constexpr int OutpostFreeFile              =  1;  // an outpost on a file without own pawns
constexpr int WingContactPawn              =  2;  // per wing file: a contact pawn not in a duo; again if open
constexpr int SpanFileCountCap             =  4;  // endgame span: pawn files counted up to this
constexpr int SpanNeutral                  =  5;  // the file span at which knights and queens gain nothing
constexpr int EndgameKingLoosePawn         =  4;  // per loose enemy pawn next to the own king
// clang-format on

// Once per process, from InitEvalTables.
void BuildPawnTables();

}  // namespace dravon

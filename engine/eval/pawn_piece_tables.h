// Weights of the pawn terms that depend on the pieces (levers, blockaders,
// passed-pawn advances), in 8-point steps, from White's side. Square tables
// are file-major, built once by BuildPawnPieceTables from the diagrams in
// pawn_piece_tables.cpp; Black reads them through RelativeSquare. Rows
// indexed by king class use KingClassRow (0 endgame, 1 files a-c, 2 d-e, 3 f-h).
#pragma once

#include <cstdint>

#include "engine/eval/pawn_tables.h"

namespace dravon {

struct PawnPieceSquareTables {
  std::int8_t blockade[64];          // a piece on the stop square of an enemy weak pawn, seen from that pawn
  std::int8_t rookBehindPasser[64];  // by the passed pawn's square
  std::int8_t blockedPasser[64];     // by the last square the passed pawn can reach
};
extern PawnPieceSquareTables PawnPieceTables;

// Lever weight by the enemy king class, one byte per file (byte f = file f),
// ready to be masked onto the file lanes.
extern const std::uint64_t LeverWeightLanes[KingClassRows];
// By relative rank 0..7.
extern const std::int8_t PasserFreeSquare[8];
extern const std::int8_t PasserContestedSquare[8];
extern const std::int8_t ConnectedPassers[8];

// The advance of a passed pawn (ScorePassedPawn). A rook behind it scales the
// rookBehindPasser bonus in the endgame and sets the support a square ahead
// needs: a square counts as ours while 2 x (own minus enemy attackers) plus
// the support stays positive, contested at 0.
// clang-format off
constexpr int PasserRookBehindEndgameFactor =  2;
constexpr int PasserOwnRookSupport          =  1;
constexpr int PasserEnemyRookSupport        = -2;
constexpr int PasserAdvanceOffset           =  4;  // subtracted from every passer's advance score
// Levers and hanging pawns (ScoreLevers, ScoreHangingPawns), per file lane.
constexpr int LeverRook                     =  2;  // an own rook on a lever's file
constexpr int SupportedLever                =  1;  // a lever square an own pawn defends
constexpr int HangingPawn                   =  1;  // attacked, covered by neither a pawn nor the king
// clang-format on

// Once per process, from InitEvalTables.
void BuildPawnPieceTables();

}  // namespace dravon

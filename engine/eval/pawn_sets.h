// Pawn sets: bitboards derived from the pawns alone, built into the
// evaluation scratch for the pawn-structure score, the piece and king terms
// and the endgame evaluators. Each builder reads only the record's pawn
// bitboards and the sets the builders before it filled; each rule is written
// once for White and mirrored for Black (pawn_geometry.h).
#pragma once

#include <cstdint>

#include "engine/board/position.h"
#include "engine/eval/eval_scratch.h"

namespace dravon {

// Pawn attacks and double attacks of both colours, rammedPawns and
// pawnsUnderPawnAttack.
void ComputePawnAttackSets(const PlyRecord& record, EvalScratch& scratch);

// After the attack sets: frontPawns, both pawn paths, passedPawns and both
// safe-advance sets.
void ComputePawnPaths(const PlyRecord& record, EvalScratch& scratch);

// After the paths: both colours' outpost squares, contact squares,
// contactPawns, fixedPawns and openSegments.
void ComputePawnContactSets(const PlyRecord& record, EvalScratch& scratch);

// For the endgame evaluators: passedPawns (the same set as ComputePawnPaths
// gives) and both colours' passedFiles, from the pawns alone.
struct PassedFileMasks {
  std::uint8_t white;
  std::uint8_t black;
};
PassedFileMasks ComputePassedPawnsOnly(const PlyRecord& record, EvalScratch& scratch);

// A pawn never stands on rank 1 or 8; masking them keeps every "square in
// front" on its own file even for a record nobody validated.
constexpr Bitboard PawnRanks = 0x7E7E7E7E7E7E7E7E;
template <Colour C>
Bitboard PawnsOf(const PlyRecord& r) {
  return r.men[C == White ? WhitePawn : BlackPawn] & PawnRanks;
}

}  // namespace dravon

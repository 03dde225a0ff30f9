// Endings of kings and pawns only. Exact tables where one pawn is left or two pawns block each
// other (kpk_handlers.h), four recognised fortresses, and otherwise an evaluation of pawn
// races built on where each king can go (pawn_endings_territory.h).
#pragma once

#include <array>
#include <cstdint>

#include "engine/endgame/probe.h"

namespace dravon {

// The handler of the kings-and-pawns piece set (egIndex 0, no pieces), at least one pawn on the
// board: an exit, or an adjustment from White's view.
std::int32_t PawnEndingHandler(EndgameProbe& probe);

// Us's two pawns a5 and b6 (seen from Us) cannot break the corner of the other side's pawn a6
// and king on a7, a8, b7 or b8; the same on the other wing (g6 and h5 against h6). With Us's
// king on c7 or c8 (f7 or f8) it is no fortress: b7+ and b8 mate or win there.
template <Colour Us>
bool IsCornerFortress(const PlyRecord& r);

// Tables (pawn_endings_tables.cpp), for White pawns; Black's read them rank-mirrored.
extern const std::array<std::uint8_t, 8> PromotionDistance;  // by rank index: moves to queen
extern const std::array<std::int8_t, 64> PassedValue;        // file-major; a passer the king stops

// The subtotals of one general evaluation, for tests and traces.
struct PawnEndingTerms {
  std::array<int, 2> pathCount;  // by colour: free path squares, double steps counted once more
  std::array<int, 2> race;       // by colour: the best unstoppable run, 0 for none
  std::array<int, 2> raceCheck;  // by colour: that pawn queens with check
  int fileScore;                 // both colours' file loops, White's side, in 8-point steps
  int sum;                       // the total in 8-point steps before the final * 8
};

// The general evaluation alone: an adjustment from White's view (8-point steps times 8), or the
// rook-pawn DrawExit. Builds the pawn attack and path sets in the probe's scratch.
std::int32_t PawnEndingEvaluation(EndgameProbe& probe, PawnEndingTerms* terms = nullptr);

}  // namespace dravon

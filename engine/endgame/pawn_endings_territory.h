// Where each king can go in a pawn ending: king-territory flood fills (the squares a king reaches
// before the other in a race, and the part of them it can go on from) and the sets of squares a
// king can stand on after k moves with the enemy pawns in the way. Built for one evaluation on the
// caller's stack; both colours are treated alike, so a colour-mirrored board gives mirrored sets.
#pragma once

#include <array>

#include "engine/board/position.h"

namespace dravon {

// Each square of b with all its king steps.
constexpr Bitboard KingSpread(Bitboard b) {
  constexpr Bitboard NotRank1 = ~Bitboard{0x0101010101010101};
  constexpr Bitboard NotRank8 = ~Bitboard{0x8080808080808080};
  const Bitboard column = b | ((b << 1) & NotRank1) | ((b >> 1) & NotRank8);
  return column | (column << 8) | (column >> 8);
}

struct KingTerritorySets {
  std::array<Bitboard, 2> region;     // by colour: the squares the king reached first
  std::array<Bitboard, 2> territory;  // by colour: the part of the region it may stand on
};

// Fourteen half-steps, the side to move first: each side's territory is its region minus the
// other king's region minus its forbidden squares (its own pawns, enemy pawn attacks), and its
// region grows by a king step from that territory.
KingTerritorySets KingTerritories(const PlyRecord& r, Bitboard whitePawnAttacks, Bitboard blackPawnAttacks);

constexpr int KingReachMoves = 6;

struct KingReachSets {
  // [colour][k]: squares the king can stand on after k moves, k = 1..6 (entry 0 its square).
  std::array<std::array<Bitboard, KingReachMoves + 1>, 2> reach;
};

// Both kings in lockstep: a step adds every king step, then drops the squares the enemy pawns
// still standing attack, the squares next to the enemy king and the own pawns; an enemy pawn
// the king reaches no longer attacks afterwards. White pawns on the sixth rank and Black pawns
// on the third, about to run, bar no king, unless a pawn of their own blocks them.
KingReachSets KingReach(const PlyRecord& r);

}  // namespace dravon

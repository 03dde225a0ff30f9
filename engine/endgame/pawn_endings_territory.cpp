#include "engine/endgame/pawn_endings_territory.h"

#include "engine/board/tables.h"
#include "engine/eval/pawn_geometry.h"
#include "engine/eval/pawn_sets.h"

namespace dravon {

KingTerritorySets KingTerritories(const PlyRecord& r, Bitboard whitePawnAttacks, Bitboard blackPawnAttacks) {
  KingTerritorySets t{};
  const Bitboard forbidden[2] = {blackPawnAttacks | PawnsOf<White>(r), whitePawnAttacks | PawnsOf<Black>(r)};
  for (int side = White; side <= Black; ++side) t.region[side] = KingSpread(SquareBit[r.kingSquare[side]]);
  int side = r.sideToMove == White ? White : Black;
  for (int halfStep = 0; halfStep < 14; ++halfStep, side ^= 1) {
    t.territory[side] = t.region[side] & ~t.region[side ^ 1] & ~forbidden[side];
    t.region[side] |= KingSpread(t.territory[side]);
  }
  return t;
}

KingReachSets KingReach(const PlyRecord& r) {
  KingReachSets k{};
  const Bitboard pawns[2] = {PawnsOf<White>(r), PawnsOf<Black>(r)};
  // The pawns whose attacks still bar a king; a pawn the enemy king reaches is gone. A pawn
  // about to run bars nothing, unless its own pawn stands in front of it (h6 behind h7 keeps
  // g7 from the king for good).
  const Bitboard running[2] = {RankSet(5) & ~Down<White>(pawns[White]), RankSet(2) & ~Down<Black>(pawns[Black])};
  Bitboard attackers[2] = {pawns[White] & ~running[White], pawns[Black] & ~running[Black]};
  const Bitboard nearKing[2] = {KingAttacks[r.kingSquare[White]], KingAttacks[r.kingSquare[Black]]};
  for (int side = White; side <= Black; ++side) k.reach[side][0] = SquareBit[r.kingSquare[side]];
  for (int n = 1; n <= KingReachMoves; ++n) {
    // Both kings step from the state before this move, so neither colour goes first.
    const Bitboard white = KingSpread(k.reach[White][n - 1]) &
                           ~(PawnAttacks<Black>(attackers[Black]) | nearKing[Black] | pawns[White]);
    const Bitboard black = KingSpread(k.reach[Black][n - 1]) &
                           ~(PawnAttacks<White>(attackers[White]) | nearKing[White] | pawns[Black]);
    k.reach[White][n] = white;
    k.reach[Black][n] = black;
    attackers[Black] &= ~white;
    attackers[White] &= ~black;
  }
  return k;
}

}  // namespace dravon

/*
 * Finds by whole-board shifts the squares where a pawn push meets enemy pawn control, and hands
 * them on as shared input for the piece terms. Both public setters run the same lever computation
 * and overwrite the same scratch fields, but only ScorePawnLevers also adds to the accumulators.
 * Calling either one later would reset attack sets already extended.
 */
#include "engine/eval/pawn_levers.h"

#include "engine/eval/pawn_geometry.h"
#include "engine/eval/pawn_piece_tables.h"
#include "engine/eval/pawn_sets.h"

namespace dravon {

namespace {

// Files where a side's levers count, by the own king class: away from the
// own king, whose shelter they would open.
constexpr std::uint8_t LeverZoneFiles[4] = {0xFF, 0xF8, 0x3C, 0x3F};
constexpr Bitboard LeverZoneRanks = 0x7E7E7E7E7E7E7E7E;
constexpr Bitboard LeverZone(int row) { return FileSetOf(LeverZoneFiles[row]) & LeverZoneRanks; }
constexpr Bitboard LeverZones[4] = {LeverZone(0), LeverZone(1), LeverZone(2), LeverZone(3)};

template <Colour Us>
Bitboard LeversOf(const PlyRecord& r, const EvalScratch& s) {
  const Bitboard empty = ~r.men[AllMen];
  const Bitboard pawns = PawnsOf<Us>(r);
  const Bitboard single = Up<Us>(pawns);
  // The first step must be empty and on the relative third rank, so a pawn on e2 reaches e4 only
  // when e3 is free.
  const Bitboard doubleStep = Up<Us>(single & empty & RelativeRankSet<Us>(2));
  const Bitboard ourAttacks = PawnAttacksOf<Us>(s);
  const Bitboard theirAttacks = Us == White ? s.blackPawnAttacks : s.whitePawnAttacks;
  const Bitboard theirDouble = Us == White ? s.blackPawnDoubleAttacks : s.whitePawnDoubleAttacks;
  // With Black pawns on d5 and f5, e4 stays a lever only if a White pawn on d3 or f3 covers it.
  const Bitboard covered = theirAttacks & ~(theirDouble & ~ourAttacks);
  const Bitboard zone = LeverZones[KingClassRow(s.kingClass[Us])];
  return (single | doubleStep) & empty & covered & zone;
}

template <Colour Us>
void ScoreLevers(const PlyRecord& r, const EvalScratch& s, EvalAccumulators& acc, Bitboard levers) {
  constexpr Colour Them = Opponent(Us);
  // A g-file lever against a king on files f to h weighs 2; rook, support and double cover raise
  // it to 6.
  acc.FileWeights<Us>(TermPawnLevers, levers, LeverWeightLanes[KingClassRow(s.kingClass[Them])]);
  acc.Files<Us>(TermLeverRooks, FileSpread(levers) & r.men[ColouredCode<Us>(WhiteRook)], LeverRook);
  const Bitboard supported = levers & PawnAttacksOf<Us>(s);
  acc.Files<Us>(TermSupportedLevers, supported, SupportedLever);
  acc.Files<Us>(TermSupportedLevers,
                supported & (Us == White ? s.blackPawnDoubleAttacks : s.whitePawnDoubleAttacks), 1);
}

void SetPieceTermSets(const PlyRecord& r, EvalScratch& s, const LeverSquares& levers) {
  // weakPawns mixes both colours, so each side is masked out before its own forward shift.
  s.whiteWeakStops = Up<White>(s.weakPawns & PawnsOf<White>(r));
  s.blackWeakStops = Up<Black>(s.weakPawns & PawnsOf<Black>(r));
  s.whiteContactSquares = s.blackContactSquares = levers.white | levers.black;
  s.outpostSquares = 0;
  s.whiteAttacks = s.whitePawnAttacks;
  s.blackAttacks = s.blackPawnAttacks;
}

}  // namespace

LeverSquares ComputeLeverSquares(const PlyRecord& r, const EvalScratch& s) {
  return {LeversOf<White>(r, s), LeversOf<Black>(r, s)};
}

void PreparePieceTermSets(const PlyRecord& r, EvalScratch& s) {
  SetPieceTermSets(r, s, ComputeLeverSquares(r, s));
}

void ScorePawnLevers(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc) {
  const LeverSquares levers = ComputeLeverSquares(r, s);
  ScoreLevers<White>(r, s, acc, levers.white);
  ScoreLevers<Black>(r, s, acc, levers.black);
  SetPieceTermSets(r, s, levers);
}

}  // namespace dravon

#include "engine/eval/pawn_levers.h"

#include "engine/eval/pawn_geometry.h"
#include "engine/eval/pawn_sets.h"

namespace dravon {

namespace {

// Files where a side's levers count, by the own king class: away from the
// own king, whose shelter they would open.
constexpr std::uint8_t LeverZoneFiles[4] = {0xFF, 0xF8, 0x3C, 0x3F};
constexpr Bitboard LeverZoneRanks = 0x7E7E7E7E7E7E7E7E;

template <Colour Us>
Bitboard LeversOf(const PlyRecord& r, const EvalScratch& s) {
  const Bitboard empty = ~r.men[AllMen];
  const Bitboard pawns = PawnsOf<Us>(r);
  const Bitboard single = Up<Us>(pawns);
  const Bitboard doubleStep = Up<Us>(single & empty & RelativeRankSet<Us>(2));
  const Bitboard ourAttacks = Us == White ? s.whitePawnAttacks : s.blackPawnAttacks;
  const Bitboard theirAttacks = Us == White ? s.blackPawnAttacks : s.whitePawnAttacks;
  const Bitboard theirDouble = Us == White ? s.blackPawnDoubleAttacks : s.whitePawnDoubleAttacks;
  const Bitboard covered = theirAttacks & ~(theirDouble & ~ourAttacks);
  const Bitboard zone = FileSetOf(LeverZoneFiles[s.kingClass[Us] / 8]) & LeverZoneRanks;
  return (single | doubleStep) & empty & covered & zone;
}

}  // namespace

LeverSquares ComputeLeverSquares(const PlyRecord& r, const EvalScratch& s) {
  return {LeversOf<White>(r, s), LeversOf<Black>(r, s)};
}

void PreparePieceTermSets(const PlyRecord& r, EvalScratch& s) {
  s.whiteWeakStops = Up<White>(s.weakPawns & PawnsOf<White>(r));
  s.blackWeakStops = Up<Black>(s.weakPawns & PawnsOf<Black>(r));
  const LeverSquares levers = ComputeLeverSquares(r, s);
  s.whiteContactSquares = s.blackContactSquares = levers.white | levers.black;
  s.outpostSquares = 0;
  s.whiteAttacks = s.whitePawnAttacks;
  s.blackAttacks = s.blackPawnAttacks;
}

}  // namespace dravon

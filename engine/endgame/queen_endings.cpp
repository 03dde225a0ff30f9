#include "engine/endgame/queen_endings.h"

#include "engine/board/attacks.h"
#include "engine/endgame/exits.h"
#include "engine/endgame/minor_endings_squares.h"
#include "engine/eval/pawn_sets.h"

namespace dravon {

std::int32_t QueenEndingHandler(EndgameProbe& probe) {
  const PlyRecord& r = *probe.record;
  AttackSets attacks;
  AttackMaps(r, attacks);
  ComputePassedPawnsOnly(r, *probe.scratch);
  const Bitboard passed = probe.scratch->passedPawns;
  // A passed pawn whose whole path its own queen already covers queens.
  std::int32_t sum = 0;
  for (Bitboard b = passed & PawnsOf<White>(r); b;) {
    // A pawn on a6 has the path a7 and a8, and a queen on b8 attacks both; with one square
    // uncovered the pawn adds nothing.
    const Bitboard path = AboveOnFile(PopLowest(b));
    if ((attacks.queenAttacks[White] & path) == path) sum += 512;
  }
  for (Bitboard b = passed & PawnsOf<Black>(r); b;) {
    const Bitboard path = BelowOnFile(PopLowest(b));
    if ((attacks.queenAttacks[Black] & path) == path) sum -= 512;
  }
  return sum;
}

template <Colour Us>
std::int32_t QueenPawnHandler(EndgameProbe& probe) {
  constexpr Colour Defender = Opponent(Us);
  const PlyRecord& r = *probe.record;
  if (PawnCount<Defender>(probe) != 1 || PawnCount<Us>(probe) != 0) return 0;
  const Bitboard pawn = PawnsOf<Defender>(r);
  if (pawn == 0) return 0;
  const Square pawnSquare = LowestSquare(pawn);
  const Bitboard defendingKing = Bit(r.kingSquare[Defender]);
  const Bitboard attackingKing = Bit(r.kingSquare[Us]);
  const Bitboard queen = r.men[int{WhiteQueen} + Us];
  // A queen the defending king takes at once, nothing guarding it: the pawn then queens.
  if (r.sideToMove == Defender && (KingAttacks[r.kingSquare[Defender]] & queen) &&
      !(KingAttacks[r.kingSquare[Us]] & queen))
    return 0;
  for (const QueenPawnRow& row : QueenPawnRows[Us]) {
    if (row.pawn != pawnSquare || row.toMove != r.sideToMove || !(defendingKing & row.zone)) continue;
    if (attackingKing & row.attackingKing) return 0;
    if (defendingKing & row.draw) return DrawExit(probe);
    // The defending king in the corner in front of the pawn.
    return (queen & row.cornerQueen) ? 0 : DrawExit(probe);
  }
  return 0;
}

template std::int32_t QueenPawnHandler<White>(EndgameProbe&);
template std::int32_t QueenPawnHandler<Black>(EndgameProbe&);

}  // namespace dravon

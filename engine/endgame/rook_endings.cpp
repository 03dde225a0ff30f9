#include "engine/endgame/rook_endings.h"

#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/tables.h"
#include "engine/endgame/minor_endings_squares.h"
#include "engine/eval/pawn_sets.h"
#include "engine/eval/pawn_tables.h"

namespace dravon {

namespace {

std::uint8_t Lowered(std::uint8_t scale, int by) {
  return static_cast<std::uint8_t>(scale > by ? scale - by : 0);
}

// The endgame value of a passed pawn on its (Us-relative) square.
int PassedValue(Square relative) { return PawnTables.passed[0][relative]; }

// The terms of Us's passed pawns, from Us's view: their king in front of a
// pawn blocks it, our rook behind it escorts it, in front of it it stands in
// its way (worst on the queening square), their rook behind it wins tempi.
template <Colour Us>
std::int32_t PassedPawnTerms(const EndgameProbe& probe, Bitboard passed) {
  const Square theirKing = RelativeKing<Us, Opponent(Us)>(probe);
  const Square ourRook = RelativeSquareOf<Us, Us>(probe, WhiteRook);
  const Square theirRook = RelativeSquareOf<Us, Opponent(Us)>(probe, WhiteRook);
  std::int32_t v = 0;
  for (Bitboard b = passed; b;) {
    const Square p = RelativeSquare<Us>(PopLowest(b));
    if (Bit(theirKing) & AboveOnFile(p)) v -= 56;
    if (FileOfSquare(ourRook) == FileOfSquare(p)) {
      v += 80;
      if (Bit(ourRook) & AboveOnFile(p)) {
        v += -176 - 8 * PassedValue(p);
        if (RankOfSquare(ourRook) == 7 && RankOfSquare(p) == 6) v -= 144;
      }
    }
    if (Bit(theirRook) & BelowOnFile(p)) v -= 64;
  }
  return v;
}

// Us's single pawn against the rook: held when their king reaches its path
// ahead of our cover, winning chances when our rook cuts their king off.
// `sum` and the result are from Us's view.
template <Colour Us>
std::int32_t SinglePawn(EndgameProbe& probe, std::int32_t sum) {
  const PlyRecord& r = *probe.record;
  AttackSets attacks;
  AttackMaps(r, attacks);
  Square p = RelativeSquare<Us>(LowestSquare(PawnsOf<Us>(r)));
  Square k = RelativeKing<Us, Us>(probe);
  Square d = RelativeKing<Us, Opponent(Us)>(probe);
  Square rook = RelativeSquareOf<Us, Us>(probe, WhiteRook);

  // 1. N: the lowest square of the pawn's file we attack and every square
  // above it we leave open. Their king on one of those ahead of the pawn holds.
  const int shift = 8 * FileOfSquare(p);
  const unsigned covered = (RelativeSet<Us>(attacks.attacks[Us]) >> shift) & 0xFF;
  const unsigned open = (256 - covered) & 0xFF;
  const unsigned reached = ((Bit(d) | KingAttacks[d]) & AboveOnFile(p)) >> shift & 0xFF;
  if (reached & open) {
    ScaleAhead<Us>(probe) = 16;
    return sum - 64;
  }
  // 2. Seen with their king on the higher-numbered files.
  if (d < p) {
    p ^= 56;
    k ^= 56;
    d ^= 56;
    rook ^= 56;
  }
  // 3. Their king in front of the pawn holds; our rook between the pawn and
  // their king across the files, with our king near the pawn, cuts it off
  // (nearly won); a rook on a rank ahead of their king, short of the last,
  // cuts it off from the front.
  if (Bit(d) & AboveOnFile(p)) return sum;
  if (FileOfSquare(p) < FileOfSquare(rook) && FileOfSquare(rook) < FileOfSquare(d) &&
      std::abs(FileOfSquare(k) - FileOfSquare(p)) <= 2)
    return sum + 224;
  if (RankOfSquare(d) < RankOfSquare(rook) && RankOfSquare(rook) != 7) return sum + 128;
  return sum;
}

}  // namespace

std::int32_t RookEndingHandler(EndgameProbe& probe) {
  const PlyRecord& r = *probe.record;
  EvalScratch& scratch = *probe.scratch;
  // 1. Passed pawns on two files against none usually win; otherwise rook
  // endings are drawish.
  const PassedFileMasks files = ComputePassedPawnsOnly(r, scratch);
  const Bitboard whitePassed = scratch.passedPawns & PawnsOf<White>(r);
  const Bitboard blackPassed = scratch.passedPawns & PawnsOf<Black>(r);
  std::int32_t sum = 0;
  if (whitePassed && !blackPassed && PopCount8[files.white] >= 2) {
    sum += 512;
  } else if (blackPassed && !whitePassed && PopCount8[files.black] >= 2) {
    sum -= 512;
  } else {
    scratch.scaleWhiteAhead = Lowered(scratch.scaleWhiteAhead, 16);
    scratch.scaleBlackAhead = Lowered(scratch.scaleBlackAhead, 16);
  }
  // 2. Each side's passed pawns by the rooks around them.
  sum += PassedPawnTerms<White>(probe, whitePassed) - PassedPawnTerms<Black>(probe, blackPassed);
  // 3. A single pawn against none: held or not by the kings and the rook.
  const int whitePawns = probe.signature.whitePawns(), blackPawns = probe.signature.blackPawns();
  if (whitePawns == 1 && blackPawns == 0 && whitePassed) return SinglePawn<White>(probe, sum);
  if (blackPawns == 1 && whitePawns == 0 && blackPassed) return -SinglePawn<Black>(probe, -sum);
  return sum;
}

std::int32_t BishopRookEndingHandler(EndgameProbe& probe) {
  const PlyRecord& r = *probe.record;
  if (IsLightSquare(LowestSquare(r.men[WhiteBishop])) != IsLightSquare(LowestSquare(r.men[BlackBishop]))) {
    probe.scratch->scaleWhiteAhead = Lowered(probe.scratch->scaleWhiteAhead, 32);
    probe.scratch->scaleBlackAhead = Lowered(probe.scratch->scaleBlackAhead, 32);
  }
  return 0;
}

}  // namespace dravon

// Knights, the bishop pair and bishops. Each rule is told for White; the
// colour template mirrors it for Black.
#include <algorithm>

#include "engine/board/tables.h"
#include "engine/eval/pawn_geometry.h"
#include "engine/eval/pawn_sets.h"
#include "engine/eval/piece_tables.h"
#include "engine/eval/piece_terms.h"
#include "engine/eval/score_math.h"
#include "engine/eval/square_names.h"

namespace dravon {

namespace {

constexpr Bitboard Centre = 0x00003C3C3C3C0000;  // c3 to f6

// Every square one diagonal step from a square of b; the rank masks keep a
// step off the edge from wrapping onto the far rank of the next file.
constexpr Bitboard DiagonalSteps(Bitboard b) {
  const Bitboard belowTop = b & ~RankSet(7);
  const Bitboard aboveBottom = b & ~RankSet(0);
  return (belowTop << 9) | (belowTop >> 7) | (aboveBottom << 7) | (aboveBottom >> 9);
}
static_assert(DiagonalSteps(Bitboard{1} << 7) == (Bitboard{1} << 14) &&
              DiagonalSteps(Bitboard{1} << 8) == 0x20002);

// What every bishop of one colour reads; the bishops change none of it.
struct BishopSets {
  Bitboard ownPawns;
  Bitboard theirPawns;
  Bitboard guards;         // enemy pawns that could still drive a piece off an outpost
  Bitboard targets;        // weak enemy pawns, levers, weak stops, enemy knights (BishopTerms, step 4)
  Bitboard diagonalPawns;  // the pawns a diagonal stops at: own below the last rank, and enemy
};

template <Colour Us>
BishopSets GatherBishopSets(const PlyRecord& r, EvalScratch& s) {
  constexpr Colour Them = Opponent(Us);
  BishopSets c;
  c.ownPawns = PawnsOf<Us>(r);
  c.theirPawns = PawnsOf<Them>(r);
  c.guards = c.theirPawns & ~s.rammedPawns;
  c.targets = (c.theirPawns & s.weakPawns) | s.whiteContactSquares | WeakStopsOf<Them>(s) |
              r.men[ColouredCode<Them>(WhiteKnight)];
  c.diagonalPawns =
      (r.men[ColouredCode<Us>(WhitePawn)] & ~RelativeRankSet<Us>(7)) | r.men[ColouredCode<Them>(WhitePawn)];
  return c;
}

// The score of one diagonal towards the enemy side (FileStep -1: towards the
// a-file, +1: towards the h-file). Every square stepped on adds the current
// weight; only pawns change it. Pawns the bishop can get past, or that an
// enemy pawn can dissolve, cost little; a locked own pawn chain ends it. The
// walk goes from pawn to pawn and counts the empty stretches between at once.
template <Colour Us, int FileStep>
int DiagonalScore(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc, const BishopSets& c, Square b) {
  constexpr Colour Them = Opponent(Us);
  const int file = FileOfSquare(b);
  int score = PieceTables.bishopDiagonalStart[FileStep > 0][RelativeSquare<Us>(b)];
  int w = DiagonalSquareStart;
  // Squares on the side of FileStep: lower squares are on lower files.
  const Bitboard side = FileStep < 0 ? SquareBit[b] - 1 : ~(SquareBit[b] - 1) & ~SquareBit[b];
  const int length = std::min(7 - RelativeRank<Us>(RankOfSquare(b)), FileStep < 0 ? file : 7 - file);
  int done = 0;
  // A step towards the h-file raises the square index for both colours.
  for (Bitboard pawns = BishopRays[b] & RanksAhead<Us>(RankOfSquare(b)) & side & c.diagonalPawns; pawns;) {
    const Square sq = FileStep > 0 ? LowestSquare(pawns) : HighestSquare(pawns);
    const Bitboard bit = SquareBit[sq];
    pawns &= ~bit;
    const int distance = FileStep > 0 ? FileOfSquare(sq) - file : file - FileOfSquare(sq);
    score += w * (distance - done);
    done = distance;
    if (c.ownPawns & bit) {
      const Square front = sq + Forward<Us>;
      if ((PawnAttacksOf<Us>(s) & SquareBit[front]) && (r.men[Us] & SquareBit[front]) == 0)
        acc.Pieces<Us>(TermBishopDiagonals, w);
      if (r.board[front] != Empty) return score;
      if (s.pawnsUnderPawnAttack & bit) {
        acc.Pieces<Us>(TermBishopDiagonals, DiagonalPawnUnderAttack);
        continue;
      }
      if (WeakStopsOf<Us>(s) & SquareBit[front]) return score;
      w >>= 1;
      if (w == 0) return score;
    } else {
      if (s.pawnsUnderPawnAttack & bit) {
        acc.Pieces<Us>(TermBishopDiagonals, DiagonalPawnUnderAttack);
        continue;
      }
      w >>= 1;
      if (w == 0) return score;
      if (PawnAttacksOf<Them>(s) & bit) return score - w;
    }
  }
  return score + w * (length - done);
}

template <Colour Us>
void BishopPairOf(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc) {
  const Bitboard own = r.men[ColouredCode<Us>(WhiteBishop)];
  const bool both = (own & DarkSquares) != 0 && (own & ~DarkSquares) != 0;
  s.bishopFlags[Us] =
      static_cast<std::uint8_t>((own == 0 ? NoBishop : 0) | (both ? BishopsOnBothColours : 0));
  if (both)
    acc.Pieces<Us>(TermBishopPair, r.men[ColouredCode<Opponent(Us)>(WhiteBishop)] == 0
                                       ? BishopPairNoEnemyBishop
                                       : BishopPair);
}

}  // namespace

template <Colour Us>
void ScoreKnight(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc, Square n) {
  constexpr Colour Them = Opponent(Us);
  const Bitboard bit = SquareBit[n];
  const Bitboard fileSet = FileMask(FileOfSquare(n));
  const Bitboard ownPawns = PawnsOf<Us>(r);
  const Bitboard theirPawns = PawnsOf<Them>(r);
  const Square rn = RelativeSquare<Us>(n);
  const Bitboard attacks = KnightAttacks[n];

  // 1. The pawn skeleton's verdict on knights (open or closed play).
  acc.Pieces<Us>(TermKnightAdjust, s.pieceAdjust[KnightAdjust]);

  // 2. A knight on c3 in front of the c-pawn of a d4 / d5 centre blocks c4.
  if (rn == C3 && (ownPawns & RelativeBit<Us>(C2)) && (ownPawns & RelativeBit<Us>(D4)) &&
      (theirPawns & RelativeBit<Us>(D5)))
    acc.Pieces<Us>(TermKnightC3Block, -KnightBlocksCPawn);

  // 3. Pawn support.
  const bool pawnDefended = (PawnAttacksOf<Us>(s) & bit) != 0;
  if (pawnDefended)
    acc.Pieces<Us>(TermKnightPawnSupport,
                   (theirPawns & fileSet) ? KnightPawnSupport : KnightPawnSupportFreeFile);

  // 4. Outposts (no enemy pawn that could still move on a neighbouring file
  // ahead), worth more when a pawn holds them.
  const Bitboard guards = theirPawns & ~s.rammedPawns;
  if ((guards & AdjacentFilesSet(FileOfSquare(n)) & RanksAhead<Us>(RankOfSquare(n))) == 0) {
    int v = PieceTables.knightOutpost[rn];
    if (pawnDefended) {
      s.outpostSquares |= bit;
      v +=
          PieceTables.knightOutpostDefended[rn] + ((ownPawns & fileSet) == 0) + ((theirPawns & fileSet) == 0);
    }
    acc.Pieces<Us>(TermKnightOutpost, v);
  }

  // 5. Targets: enemy pieces, loose and weak pawns, the weak stops, the
  // levers and the centre squares no enemy pawn guards.
  const Bitboard targets = (r.men[Them] & ~theirPawns) | s.pawnsUnderPawnAttack |
                           (Centre & ~PawnAttacksOf<Them>(s) & ~ownPawns) | WeakStopsOf<Them>(s) |
                           s.whiteContactSquares | (theirPawns & s.weakPawns);
  acc.Files<Us>(TermKnightTargets, targets & attacks, KnightTarget);

  // 6. Squares from which the knight would touch the enemy king.
  const Square theirKing = r.kingSquare[Them] & 63;
  const Bitboard approach = attacks & KnightAttacks[theirKing] & ~r.men[Us] & ~PawnDoubleAttacksOf<Them>(s) &
                            ~(PawnAttacksOf<Them>(s) & ~PawnAttacksOf<Us>(s));
  acc.Files<Us>(TermKnightKingApproach, approach, KnightKingApproach);

  // 7. Shut in on the back rank.
  if (RelativeRank<Us>(RankOfSquare(n)) == 0 && (attacks & ~(r.men[Us] | PawnAttacksOf<Them>(s))) == 0)
    acc.Pieces<Us>(TermKnightTrapped, -KnightTrappedOnBackRank);

  // 8. The enemy bishop of this square colour gains against the knight.
  const int colour = SquareColour[n];
  s.pawnColourWeights[ColourWeightIndex(Them, colour)] += KnightBishopColourShift;
  s.pawnColourWeights[ColourWeightIndex(Them, colour ^ 1)] -= KnightBishopColourShift;

  // 9. Its attacks join the knight set the later terms read.
  KnightAttacksOf<Us>(s) |= attacks;
}

void ScoreBishopPair(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc) {
  BishopPairOf<White>(r, s, acc);
  BishopPairOf<Black>(r, s, acc);
}

namespace {

template <Colour Us>
void BishopTerms(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc, const BishopSets& c, Square b) {
  const Bitboard bit = SquareBit[b];
  const Bitboard fileSet = FileMask(FileOfSquare(b));
  const Square rb = RelativeSquare<Us>(b);
  const Bitboard x = BishopRays[b] & r.sight[b];

  // 1. Standing in front of an own pawn on the third rank.
  if (c.ownPawns & Down<Us>(bit)) acc.Pieces<Us>(TermBishopBlocksPawn, PieceTables.bishopBlocksPawn[rb]);

  // 2. Outpost (no enemy pawn that could still move on a neighbouring file
  // ahead); the bonus only on a file without own pawn, and less once the
  // pieces are off.
  if ((PawnAttacksOf<Us>(s) & bit) &&
      (c.guards & AdjacentFilesSet(FileOfSquare(b)) & RanksAhead<Us>(RankOfSquare(b))) == 0) {
    s.outpostSquares |= bit;
    if ((c.ownPawns & fileSet) == 0) {
      const int v = PieceTables.bishopOutpost[rb];
      acc.Pieces<Us>(TermBishopOutpost, (r.flags & EndgamePhase) ? FloorHalf(v) : v);
    }
  }

  // 3. Own pawns on the bishop's colour, weighed by the skeleton.
  acc.Pieces<Us>(TermBishopPawnColour, s.pawnColourWeights[ColourWeightIndex(Us, SquareColour[b])]);

  // 4. Targets: weak enemy pawns, the levers, the weak stops, enemy knights.
  acc.Files<Us>(TermBishopTargets, c.targets & x, BishopTarget);

  // 5. Trapped on a7 / h7 by b6 / g6, worse with the c7 / f7 pawn behind.
  int trapped = 0;
  if (rb == H7 && (c.theirPawns & RelativeBit<Us>(G6)))
    trapped = (c.theirPawns & RelativeBit<Us>(F7)) ? -BishopTrappedBehind : -BishopTrapped;
  if (rb == A7 && (c.theirPawns & RelativeBit<Us>(B6)))
    trapped = (c.theirPawns & RelativeBit<Us>(C7)) ? -BishopTrappedBehind : -BishopTrapped;
  if (trapped) acc.Pieces<Us>(TermBishopTrapped, trapped);

  // 6. The two diagonals towards the enemy.
  const int left = DiagonalScore<Us, -1>(r, s, acc, c, b);
  const int right = DiagonalScore<Us, +1>(r, s, acc, c, b);

  // 7. Bad bishop: still at home and walled in by its own fixed pawns.
  if (left + right <= -BadBishopDiagonals && RelativeRank<Us>(RankOfSquare(b)) <= 1) {
    const Bitboard walls = c.ownPawns & s.fixedPawns;
    Bitboard reach = x & ~walls;
    for (int step = 0; step < 3; ++step) reach |= DiagonalSteps(reach) & ~walls;
    const Bitboard firstRank = RelativeRankSet<Us>(0);
    if ((reach & ~(firstRank | RelativeRankSet<Us>(1))) == 0)
      acc.Pieces<Us>(TermBadBishop, (reach & ~firstRank) == 0 ? -BadBishopWalledIn : -BadBishop);
  }

  // 8. The better diagonal counts in full, the other half.
  acc.Pieces<Us>(TermBishopDiagonals, std::max(left, right) + FloorHalf(std::min(left, right)));
}

}  // namespace

template <Colour Us>
void ScoreBishops(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc) {
  Bitboard bishops = r.men[ColouredCode<Us>(WhiteBishop)];
  if (bishops == 0) return;
  const BishopSets c = GatherBishopSets<Us>(r, s);
  Bitboard attacks = 0;
  do {
    const Square b = PopLowest(bishops);
    BishopTerms<Us>(r, s, acc, c, b);
    attacks |= BishopRays[b] & r.sight[b];
  } while (bishops);
  BishopAttacksOf<Us>(s) |= attacks;
}

template void ScoreKnight<White>(const PlyRecord&, EvalScratch&, EvalAccumulators&, Square);
template void ScoreKnight<Black>(const PlyRecord&, EvalScratch&, EvalAccumulators&, Square);
template void ScoreBishops<White>(const PlyRecord&, EvalScratch&, EvalAccumulators&);
template void ScoreBishops<Black>(const PlyRecord&, EvalScratch&, EvalAccumulators&);

}  // namespace dravon

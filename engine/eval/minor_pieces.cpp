// Knights, the bishop pair and bishops. Each rule is told for White; the
// colour template mirrors it for Black.
#include <algorithm>
#include <bit>

#include "engine/board/tables.h"
#include "engine/eval/pawn_geometry.h"
#include "engine/eval/pawn_sets.h"
#include "engine/eval/piece_tables.h"
#include "engine/eval/piece_terms.h"
#include "engine/eval/score_math.h"
#include "engine/eval/square_names.h"

namespace dravon {

namespace {

constexpr Bitboard DarkSquares = 0xAA55AA55AA55AA55;  // a1 is dark
constexpr Bitboard Centre = 0x00003C3C3C3C0000;       // c3 to f6

template <Colour Us>
constexpr int Code(int whiteCode) {
  return whiteCode + Us;
}

// No enemy pawn that could still move stands on a neighbouring file ahead:
// no pawn can ever drive the piece away.
template <Colour Us>
bool OnOutpost(const PlyRecord& r, const EvalScratch& s, Square sq) {
  const Bitboard guards = PawnsOf<Opponent(Us)>(r) & ~s.rammedPawns;
  return (guards & AdjacentFilesSet(FileOfSquare(sq)) & RanksAhead<Us>(RankOfSquare(sq))) == 0;
}

// Every square one diagonal step from a square of b; the rank masks keep a
// step off the edge from wrapping onto the far rank of the next file.
constexpr Bitboard DiagonalSteps(Bitboard b) {
  const Bitboard belowTop = b & ~RankSet(7);
  const Bitboard aboveBottom = b & ~RankSet(0);
  return (belowTop << 9) | (belowTop >> 7) | (aboveBottom << 7) | (aboveBottom >> 9);
}
static_assert(DiagonalSteps(Bitboard{1} << 7) == (Bitboard{1} << 14) &&
              DiagonalSteps(Bitboard{1} << 8) == 0x20002);

// The score of one diagonal towards the enemy side (FileStep -1: towards the
// a-file, +1: towards the h-file). Pawns the bishop can get past, or that an
// enemy pawn can dissolve, cost little; a locked own pawn chain ends it.
template <Colour Us, int FileStep>
int DiagonalScore(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc, Square b) {
  constexpr Colour Them = Opponent(Us);
  constexpr int Step = 8 * FileStep + Forward<Us>;
  int score = PieceTables.bishopDiagonalStart[FileStep > 0][RelativeSquare<Us>(b)];
  int w = 2;
  int file = FileOfSquare(b);
  int rank = RelativeRank<Us>(RankOfSquare(b));
  for (Square sq = b; rank < 7 && (FileStep < 0 ? file > 0 : file < 7);) {
    sq += Step;
    file += FileStep;
    ++rank;
    score += w;
    const int code = r.board[sq];
    const Bitboard bit = SquareBit[sq];
    if (code == Code<Us>(WhitePawn) && rank < 7) {
      const Square front = sq + Forward<Us>;
      if ((PawnAttacksOf<Us>(s) & SquareBit[front]) && (r.men[Us] & SquareBit[front]) == 0)
        acc.Pieces<Us>(TermBishopDiagonals, w);
      if (r.board[front] != Empty) break;
      if (s.pawnsUnderPawnAttack & bit) {
        acc.Pieces<Us>(TermBishopDiagonals, 2);
        continue;
      }
      if (WeakStopsOf<Us>(s) & SquareBit[front]) break;
      w >>= 1;
      if (w == 0) break;
    } else if (code == Code<Them>(WhitePawn)) {
      if (s.pawnsUnderPawnAttack & bit) {
        acc.Pieces<Us>(TermBishopDiagonals, 2);
        continue;
      }
      w >>= 1;
      if (w == 0) break;
      if (PawnAttacksOf<Them>(s) & bit) {
        score -= w;
        break;
      }
    }
  }
  return score;
}

template <Colour Us>
void BishopPairOf(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc) {
  const Bitboard own = r.men[Code<Us>(WhiteBishop)];
  const bool both = (own & DarkSquares) != 0 && (own & ~DarkSquares) != 0;
  s.bishopFlags[Us] =
      static_cast<std::uint8_t>((own == 0 ? NoBishop : 0) | (both ? BishopsOnBothColours : 0));
  if (both) acc.Pieces<Us>(TermBishopPair, r.men[Code<Opponent(Us)>(WhiteBishop)] == 0 ? 14 : 10);
}


// What every knight of one colour reads; the knights change none of it.
struct KnightSets {
  Bitboard ownPawns;
  Bitboard theirPawns;
  Bitboard guards;     // enemy pawns that could still drive a piece off an outpost
  Bitboard targets;    // see step 5
  Bitboard approach;   // safe squares a knight's move from the enemy king
  Bitboard blocked;    // squares a knight on the back rank cannot use
  bool c3Blocks;       // the pawns of step 2 stand
};

template <Colour Us>
KnightSets GatherKnightSets(const PlyRecord& r, EvalScratch& s) {
  constexpr Colour Them = Opponent(Us);
  KnightSets c;
  c.ownPawns = PawnsOf<Us>(r);
  c.theirPawns = PawnsOf<Them>(r);
  c.guards = c.theirPawns & ~s.rammedPawns;
  c.targets = (r.men[Them] & ~c.theirPawns) | s.pawnsUnderPawnAttack |
              (Centre & ~PawnAttacksOf<Them>(s) & ~c.ownPawns) | WeakStopsOf<Them>(s) | s.whiteContactSquares |
              (c.theirPawns & s.weakPawns);
  c.approach = KnightAttacks[r.kingSquare[Them] & 63] & ~r.men[Us] & ~PawnDoubleAttacksOf<Them>(s) &
               ~(PawnAttacksOf<Them>(s) & ~PawnAttacksOf<Us>(s));
  c.blocked = r.men[Us] | PawnAttacksOf<Them>(s);
  c.c3Blocks = (c.ownPawns & RelativeBit<Us>(C2)) && (c.ownPawns & RelativeBit<Us>(D4)) &&
               (c.theirPawns & RelativeBit<Us>(D5));
  return c;
}

template <Colour Us>
void KnightTerms(EvalScratch& s, EvalAccumulators& acc, const KnightSets& c, Square n) {
  const Bitboard bit = SquareBit[n];
  const Bitboard fileSet = FileMask(FileOfSquare(n));
  const Square rn = RelativeSquare<Us>(n);
  const Bitboard attacks = KnightAttacks[n];
  EvalAccumulators::FileBatch lanes;

  // 1. The pawn skeleton's verdict on knights (open or closed play).
  acc.Pieces<Us>(TermKnightAdjust, s.pieceAdjust[KnightAdjust]);

  // 2. A knight on c3 in front of the c-pawn of a d4 / d5 centre blocks c4.
  if (rn == C3 && c.c3Blocks) acc.Pieces<Us>(TermKnightC3Block, -5);

  // 3. Pawn support.
  const bool pawnDefended = (PawnAttacksOf<Us>(s) & bit) != 0;
  if (pawnDefended) acc.Pieces<Us>(TermKnightPawnSupport, (c.theirPawns & fileSet) ? 1 : 2);

  // 4. Outposts (no enemy pawn that could still move on a neighbouring file
  // ahead), worth more when a pawn holds them.
  if ((c.guards & AdjacentFilesSet(FileOfSquare(n)) & RanksAhead<Us>(RankOfSquare(n))) == 0) {
    int v = PieceTables.knightOutpost[rn];
    if (pawnDefended) {
      s.outpostSquares |= bit;
      v += PieceTables.knightOutpostDefended[rn] + ((c.ownPawns & fileSet) == 0) +
           ((c.theirPawns & fileSet) == 0);
    }
    acc.Pieces<Us>(TermKnightOutpost, v);
  }

  // 5. Targets: enemy pieces, loose and weak pawns, the weak stops, the
  // levers and the centre squares no enemy pawn guards.
  acc.BatchFiles<Us>(lanes, TermKnightTargets, c.targets & attacks, 2);

  // 6. Squares from which the knight would touch the enemy king.
  acc.BatchFiles<Us>(lanes, TermKnightKingApproach, c.approach & attacks, 2);
  acc.AddFileBatch<Us>(lanes);

  // 7. Shut in on the back rank.
  if (RelativeRank<Us>(RankOfSquare(n)) == 0 && (attacks & ~c.blocked) == 0)
    acc.Pieces<Us>(TermKnightTrapped, -16);
}

}  // namespace

// 8. (after the knights of a colour) The enemy bishop of a square colour
// gains 2 for each knight on it and loses 2 for each on the other colour.
// 9. The knights' attack set.
template <Colour Us>
void ScoreKnights(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc) {
  constexpr Colour Them = Opponent(Us);
  const Bitboard knights = r.men[Code<Us>(WhiteKnight)];
  if (knights == 0) return;
  const KnightSets c = GatherKnightSets<Us>(r, s);
  Bitboard attacks = 0;
  for (Bitboard left = knights; left;) {
    const Square n = PopLowest(left);
    KnightTerms<Us>(s, acc, c, n);
    attacks |= KnightAttacks[n];
  }
  const int darkLead = 2 * (std::popcount(knights & DarkSquares) - std::popcount(knights & ~DarkSquares));
  std::int8_t& onDark = s.pawnColourWeights[ColourWeightIndex(Them, 1)];
  std::int8_t& onLight = s.pawnColourWeights[ColourWeightIndex(Them, 0)];
  onDark = static_cast<std::int8_t>(onDark + darkLead);
  onLight = static_cast<std::int8_t>(onLight - darkLead);
  KnightAttacksOf<Us>(s) |= attacks;
}

void ScoreBishopPair(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc) {
  BishopPairOf<White>(r, s, acc);
  BishopPairOf<Black>(r, s, acc);
}

template <Colour Us>
void ScoreBishop(const PlyRecord& r, EvalScratch& s, EvalAccumulators& acc, Square b) {
  constexpr Colour Them = Opponent(Us);
  const Bitboard bit = SquareBit[b];
  const Bitboard fileSet = FileMask(FileOfSquare(b));
  const Bitboard ownPawns = PawnsOf<Us>(r);
  const Bitboard theirPawns = PawnsOf<Them>(r);
  const Square rb = RelativeSquare<Us>(b);
  const Bitboard x = BishopRays[b] & r.sight[b];

  // 1. Standing in front of an own pawn on the third rank.
  if (ownPawns & Down<Us>(bit)) acc.Pieces<Us>(TermBishopBlocksPawn, PieceTables.bishopBlocksPawn[rb]);

  // 2. Outpost; the bonus only on a file without own pawn, and less once
  // the pieces are off.
  if ((PawnAttacksOf<Us>(s) & bit) && OnOutpost<Us>(r, s, b)) {
    s.outpostSquares |= bit;
    if ((ownPawns & fileSet) == 0) {
      const int v = PieceTables.bishopOutpost[rb];
      acc.Pieces<Us>(TermBishopOutpost, (r.flags & EndgamePhase) ? FloorHalf(v) : v);
    }
  }

  // 3. Own pawns on the bishop's colour, weighed by the skeleton.
  acc.Pieces<Us>(TermBishopPawnColour, s.pawnColourWeights[ColourWeightIndex(Us, SquareColour[b])]);

  // 4. Targets.
  const Bitboard targets = (theirPawns & s.weakPawns) | s.whiteContactSquares | WeakStopsOf<Them>(s) |
                           r.men[Code<Them>(WhiteKnight)];
  acc.Files<Us>(TermBishopTargets, targets & x, 2);
  BishopAttacksOf<Us>(s) |= x;

  // 5. Trapped on a7 / h7 by b6 / g6, worse with the c7 / f7 pawn behind.
  int trapped = 0;
  if (rb == H7 && (theirPawns & RelativeBit<Us>(G6)))
    trapped = (theirPawns & RelativeBit<Us>(F7)) ? -28 : -12;
  if (rb == A7 && (theirPawns & RelativeBit<Us>(B6)))
    trapped = (theirPawns & RelativeBit<Us>(C7)) ? -28 : -12;
  if (trapped) acc.Pieces<Us>(TermBishopTrapped, trapped);

  // 6. The two diagonals towards the enemy.
  const int c = DiagonalScore<Us, -1>(r, s, acc, b);
  const int d = DiagonalScore<Us, +1>(r, s, acc, b);

  // 7. Bad bishop: still at home and walled in by its own fixed pawns.
  if (c + d <= -8 && RelativeRank<Us>(RankOfSquare(b)) <= 1) {
    const Bitboard walls = ownPawns & s.fixedPawns;
    Bitboard reach = x & ~walls;
    for (int step = 0; step < 3; ++step) reach |= DiagonalSteps(reach) & ~walls;
    const Bitboard firstRank = RelativeRankSet<Us>(0);
    if ((reach & ~(firstRank | RelativeRankSet<Us>(1))) == 0)
      acc.Pieces<Us>(TermBadBishop, (reach & ~firstRank) == 0 ? -48 : -24);
  }

  // 8. The better diagonal counts in full, the other half.
  acc.Pieces<Us>(TermBishopDiagonals, std::max(c, d) + FloorHalf(std::min(c, d)));
}

template void ScoreKnights<White>(const PlyRecord&, EvalScratch&, EvalAccumulators&);
template void ScoreKnights<Black>(const PlyRecord&, EvalScratch&, EvalAccumulators&);
template void ScoreBishop<White>(const PlyRecord&, EvalScratch&, EvalAccumulators&, Square);
template void ScoreBishop<Black>(const PlyRecord&, EvalScratch&, EvalAccumulators&, Square);

}  // namespace dravon

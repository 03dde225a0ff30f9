#include "engine/endgame/kpk_solver.h"

#include <vector>

#include "engine/endgame/solver_sets.h"

namespace dravon {
namespace {

// Every set below is indexed by the black king and holds the white kings for which the statement
// holds, so a king step of White is one shift of a whole set. Illegal placements are never members.

using solver::Bit;
using solver::KingSteps;
using solver::KingZone;
using solver::Rank1;
using solver::Rank8;
using solver::WhitePawnAttacks;

constexpr Bitboard BlackPawnAttacks(Square s) {
  const Bitboard behind = (Bit(s) >> 1) & ~Rank8;
  return (behind << 8) | (behind >> 8);
}

constexpr int Index(Square pawn, Square king) {
  return ((RankOfSquare(pawn) - 1) * 4 + FileOfSquare(pawn)) * 64 + king;
}

enum class Promoted { Queen, Rook, Bishop, Knight };

// Squares a promoted man on `from` attacks; only the white king can block its lines (the black
// king does not shield the squares behind itself).
Bitboard PromotedAttacks(Promoted man, Square from, Square whiteKing) {
  static constexpr int Knight[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                       {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  static constexpr int Lines[8][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  const int file = FileOfSquare(from), rank = RankOfSquare(from);
  Bitboard attacks = 0;
  if (man == Promoted::Knight) {
    for (const auto& step : Knight) {
      const int f = file + step[0], r = rank + step[1];
      if (f >= 0 && f < 8 && r >= 0 && r < 8) attacks |= Bit(MakeSquare(f, r));
    }
    return attacks;
  }
  const int first = man == Promoted::Bishop ? 4 : 0;
  const int last = man == Promoted::Rook ? 4 : 8;
  for (int d = first; d < last; ++d) {
    for (int f = file + Lines[d][0], r = rank + Lines[d][1]; f >= 0 && f < 8 && r >= 0 && r < 8;
         f += Lines[d][0], r += Lines[d][1]) {
      attacks |= Bit(MakeSquare(f, r));
      if (MakeSquare(f, r) == whiteKing) break;
    }
  }
  return attacks;
}

// Black to move right after a promotion on `square`. A queen or a rook wins every such position
// in which Black is not stalemated and cannot take it at once (the test suite proves this by a
// full analysis of both endings); a bishop or a knight alone cannot mate, but a mate on the board
// is scored as the win it is.
bool PromotionWins(Promoted man, Square square, Square whiteKing, Square blackKing) {
  const Bitboard attacked = PromotedAttacks(man, square, whiteKing) | KingZone(whiteKing);
  const Bitboard escapes = KingSteps(Bit(blackKing)) & ~attacked;
  const bool takes = (KingSteps(Bit(blackKing)) & Bit(square) & ~KingZone(whiteKing)) != 0;
  if (takes) return false;
  if (escapes == 0) return (attacked & Bit(blackKing)) != 0;
  return man == Promoted::Queen || man == Promoted::Rook;
}

struct PawnSlice {
  std::array<Bitboard, 64> whiteToMove{};  // [black king] -> white kings that win, White to move
  std::array<Bitboard, 64> blackToMove{};  // [black king] -> white kings that win, Black to move
};

// One pawn square of king and pawn against king. Pawn moves only lead to slices already solved,
// so the caller works from rank 7 down and each slice is a fixed point of king moves alone.
void SolveKpkSlice(Square pawn, std::vector<PawnSlice>& slices) {
  std::array<Bitboard, 64> legalWhite{}, legalBlack{}, pawnMoveWins{}, blackCanMove{}, blackTakes{};
  const Square front = pawn + 1;
  const Bitboard pawnAttacks = WhitePawnAttacks(pawn);
  for (Square bk = 0; bk < 64; ++bk) {
    if (bk == pawn) continue;
    legalBlack[bk] = ~KingZone(bk) & ~Bit(pawn);
    legalWhite[bk] = (pawnAttacks & Bit(bk)) ? 0 : legalBlack[bk];
    for (Bitboard steps = KingSteps(Bit(bk)) & ~pawnAttacks; steps;) {
      const Square to = PopLowest(steps);
      // Taking the pawn is legal unless the white king guards it; it always draws.
      const Bitboard allowed = to == pawn ? ~KingSteps(Bit(pawn)) : ~KingZone(to);
      blackCanMove[bk] |= allowed;
      if (to == pawn) blackTakes[bk] = allowed;
    }
    if (bk == front) continue;
    if (RankOfSquare(front) == 7) {
      for (Bitboard kings = legalWhite[bk] & ~Bit(front); kings;) {
        const Square wk = PopLowest(kings);
        for (Promoted man : {Promoted::Queen, Promoted::Rook, Promoted::Bishop, Promoted::Knight}) {
          if (PromotionWins(man, front, wk, bk)) pawnMoveWins[bk] |= Bit(wk);
        }
      }
      continue;
    }
    pawnMoveWins[bk] = slices[front].blackToMove[bk] & legalWhite[bk];
    if (RankOfSquare(pawn) == 1 && bk != front + 1) {
      pawnMoveWins[bk] |= slices[front + 1].blackToMove[bk] & legalWhite[bk] & ~Bit(front);
    }
  }

  PawnSlice& slice = slices[pawn];
  for (bool changed = true; changed;) {
    changed = false;
    for (Square bk = 0; bk < 64; ++bk) {
      const Bitboard wins = legalWhite[bk] & (pawnMoveWins[bk] | KingSteps(slice.blackToMove[bk]));
      changed |= wins != slice.whiteToMove[bk];
      slice.whiteToMove[bk] = wins;
    }
    for (Square bk = 0; bk < 64; ++bk) {
      Bitboard escapes = blackTakes[bk];
      for (Bitboard steps = KingSteps(Bit(bk)) & ~pawnAttacks & ~Bit(pawn); steps;) {
        const Square to = PopLowest(steps);
        escapes |= ~KingZone(to) & ~slice.whiteToMove[to];
      }
      const Bitboard mated = (pawnAttacks & Bit(bk)) ? ~blackCanMove[bk] : 0;
      const Bitboard wins = legalBlack[bk] & ~escapes & (blackCanMove[bk] | mated);
      changed |= wins != slice.blackToMove[bk];
      slice.blackToMove[bk] = wins;
    }
  }
}

// White pawn on `pawn`, black pawn on the square in front, Black to move: the white kings that
// win, by black king. Neither pawn can move until a king takes the other one, which leaves king
// and pawn against king; a black capture never wins for White.
std::array<Bitboard, 64> SolveKpkpSlice(Square pawn, const PawnSlice& kpk) {
  const Square blocker = pawn + 1;
  const Bitboard whiteAttacks = WhitePawnAttacks(pawn);
  const Bitboard blackAttacks = BlackPawnAttacks(blocker);
  std::array<Bitboard, 64> legalWhite{}, legalBlack{}, whiteTakesWins{}, blackCanMove{}, blackTakes{};
  for (Square bk = 0; bk < 64; ++bk) {
    if (bk == pawn || bk == blocker) continue;
    const Bitboard free = ~KingZone(bk) & ~Bit(pawn) & ~Bit(blocker);
    legalWhite[bk] = (whiteAttacks & Bit(bk)) ? 0 : free;
    legalBlack[bk] = free & ~blackAttacks;
    whiteTakesWins[bk] = kpk.blackToMove[bk] & Bit(blocker);
    for (Bitboard steps = KingSteps(Bit(bk)) & ~whiteAttacks & ~Bit(blocker); steps;) {
      const Square to = PopLowest(steps);
      const Bitboard allowed = to == pawn ? ~KingSteps(Bit(pawn)) : ~KingZone(to);
      blackCanMove[bk] |= allowed;
      if (to == pawn) blackTakes[bk] = allowed;
    }
  }

  std::array<Bitboard, 64> whiteToMove{}, blackToMove{};
  for (bool changed = true; changed;) {
    changed = false;
    for (Square bk = 0; bk < 64; ++bk) {
      const Bitboard wins = legalWhite[bk] & KingSteps(blackToMove[bk] | whiteTakesWins[bk]);
      changed |= wins != whiteToMove[bk];
      whiteToMove[bk] = wins;
    }
    for (Square bk = 0; bk < 64; ++bk) {
      Bitboard escapes = blackTakes[bk];
      for (Bitboard steps = KingSteps(Bit(bk)) & ~whiteAttacks & ~Bit(blocker) & ~Bit(pawn); steps;) {
        const Square to = PopLowest(steps);
        escapes |= ~KingZone(to) & ~whiteToMove[to];
      }
      const Bitboard mated = (whiteAttacks & Bit(bk)) ? ~blackCanMove[bk] : 0;
      const Bitboard wins = legalBlack[bk] & ~escapes & (blackCanMove[bk] | mated);
      changed |= wins != blackToMove[bk];
      blackToMove[bk] = wins;
    }
  }
  return blackToMove;
}

}  // namespace

void SolveKingPawnEndings(KingPawnSolution& out) {
  out.kpk.fill(0);
  out.kpkp.fill(0);
  std::vector<PawnSlice> slices(32);  // file-major pawn squares of files a-d
  for (int rank = 6; rank >= 1; --rank) {
    for (int file = 0; file < 4; ++file) SolveKpkSlice(MakeSquare(file, rank), slices);
  }

  for (int file = 0; file < 4; ++file) {
    for (int rank = 1; rank <= 6; ++rank) {
      const Square pawn = MakeSquare(file, rank);
      const PawnSlice& kpk = slices[pawn];
      for (Square bk = 0; bk < 64; ++bk) out.kpk[Index(pawn, bk)] = kpk.whiteToMove[bk];
      if (rank == 6) continue;  // no black pawn can stand in front of it

      const Square blocker = pawn + 1;
      const std::array<Bitboard, 64> kpkp = SolveKpkpSlice(pawn, kpk);
      for (Square bk = 0; bk < 64; ++bk) {
        for (Bitboard kings = kpkp[bk] | (kpk.blackToMove[bk] & Bit(blocker)); kings;) {
          out.kpkp[Index(pawn, PopLowest(kings))] |= Bit(bk);
        }
      }
    }
  }
}

}  // namespace dravon

#include "engine/endgame/wrong_bishop.h"

#include <array>
#include <cstdint>
#include <vector>

#include "engine/endgame/kpk.h"
#include "engine/endgame/solver_sets.h"

namespace dravon {
namespace {

// As in the king-and-pawn analysis every set is indexed by the black king and holds the white
// kings for which the statement holds, so a step of the white king is one shift of a set. Only
// the white king can stand between the bishop and a square it looks at (the pawn is fixed and
// the black king is the one looking), so whether the bishop reaches a square is a set of white
// kings too.

constexpr int PawnRanks = 6;  // rank index 1..6
constexpr int BishopSquares = 32;
constexpr int SliceEntries = BishopSquares * 64;
constexpr int Entries = 2 * PawnRanks * SliceEntries;

Bitboard Table[Entries];  // all empty, so all false, until built

using solver::Bit;
using solver::KingSteps;
using solver::KingZone;
using solver::Rank1;
using solver::Rank8;
constexpr Square A8 = 7;

constexpr Bitboard PawnHits(Square pawn) { return solver::WhitePawnAttacks(pawn); }
constexpr bool Dark(Square s) { return ((FileOfSquare(s) + RankOfSquare(s)) & 1) == 0; }

// A dark square's slot: two dark squares never share s / 2.
constexpr int Slot(int side, int rankIndex, Square bishop, Square weakKing) {
  return ((side * PawnRanks + rankIndex - 1) * BishopSquares + bishop / 2) * 64 + weakKing;
}

// Filled first by each build: for two squares on one line, the squares strictly between them and
// whether the line is straight or diagonal.
enum LineKind : std::uint8_t { NoLine, Straight, DiagonalLine };
Bitboard LineBetween[64][64];
LineKind LineOf[64][64];

void FillLines() {
  for (Square from = 0; from < 64; ++from) {
    for (Square to = 0; to < 64; ++to) {
      const int df = FileOfSquare(to) - FileOfSquare(from), dr = RankOfSquare(to) - RankOfSquare(from);
      const bool straight = (df == 0) != (dr == 0), diagonal = df != 0 && (df == dr || df == -dr);
      LineOf[from][to] = straight ? Straight : diagonal ? DiagonalLine : NoLine;
      LineBetween[from][to] = 0;
      if (!straight && !diagonal) continue;
      const int step = 8 * ((df > 0) - (df < 0)) + ((dr > 0) - (dr < 0));
      for (Square s = from + step; s != to; s += step) LineBetween[from][to] |= Bit(s);
    }
  }
}

// The white kings with which a bishop on `from` reaches `to`; `blocker` stands still.
Bitboard BishopReaches(Square from, Square to, Square blocker) {
  if (LineOf[from][to] != DiagonalLine || (LineBetween[from][to] & Bit(blocker))) return 0;
  return ~LineBetween[from][to];
}

// Whether a man promoted on a8 reaches `to`; the white king and the bishop can stand between.
enum class Promoted { Queen, Rook, Bishop, Knight };
bool PromotedHits(Promoted man, Square to, Square whiteKing, Square bishop) {
  if (man == Promoted::Knight) {
    const int df = FileOfSquare(to) - FileOfSquare(A8), dr = RankOfSquare(to) - RankOfSquare(A8);
    return df * df + dr * dr == 5;
  }
  const LineKind line = LineOf[A8][to];
  if (line == NoLine || (man == Promoted::Bishop && line != DiagonalLine) ||
      (man == Promoted::Rook && line != Straight))
    return false;
  return (LineBetween[A8][to] & (Bit(whiteKing) | Bit(bishop))) == 0;
}

// Black to move just after a8 is promoted. With a queen or a rook the ending is won unless Black
// takes the new man at once or is stalemated; a minor piece added to the bishop is counted only
// when it mates on the spot (a capture of either minor piece draws).
bool PromotionWins(Promoted man, Square whiteKing, Square bishop, Square blackKing) {
  const bool major = man == Promoted::Queen || man == Promoted::Rook;
  auto attacked = [&](Square s) {
    return (KingZone(whiteKing) & Bit(s)) || (BishopReaches(bishop, s, A8) & Bit(whiteKing)) ||
           PromotedHits(man, s, whiteKing, bishop);
  };
  bool moves = false;
  for (Bitboard steps = KingSteps(Bit(blackKing)); steps;) {
    const Square to = PopLowest(steps);
    if (attacked(to)) continue;
    if (to == A8 || (to == bishop && !major)) return false;
    moves = true;
  }
  return moves ? major : attacked(blackKing);
}

// One Black king step that can be answered by the table: its target and the white kings that
// allow it.
struct Step {
  Square to;
  Bitboard allowed;
};

struct BlackMoves {
  Bitboard canMove = 0;  // white kings with which Black has a legal move
  Bitboard escapes = 0;  // ... with which a capture draws at once
  Bitboard inCheck = 0;  // ... with which the black king stands in check
  std::array<Step, 8> steps{};
  int count = 0;
};

constexpr int Diagonals[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// The white kings that win by a move of the bishop on `bishop`, Black's king on bk and `black`
// the slice's Black-to-move wins by bishop square: along each diagonal up to a pawn or the black
// king, less the squares of the diagonal a white king would stand on in the bishop's way.
Bitboard BishopMoveWins(Square bishop, Bitboard pawns, Square bk, const Bitboard* black) {
  Bitboard wins = 0;
  for (const auto& d : Diagonals) {
    Bitboard passed = 0;
    for (int f = FileOfSquare(bishop) + d[0], r = RankOfSquare(bishop) + d[1];
         f >= 0 && f < 8 && r >= 0 && r < 8; f += d[0], r += d[1]) {
      const Square to = MakeSquare(f, r);
      if ((pawns & Bit(to)) || to == bk) break;
      wins |= black[to / 2 * 64 + bk] & ~passed;
      passed |= Bit(to);
    }
  }
  return wins;
}

// A Black-to-move entry changed: every White entry whose bishop move reaches it looks again.
void MarkBishopSources(Square bishop, Square bk, std::vector<std::uint8_t>& whiteDirty) {
  for (const auto& d : Diagonals) {
    for (int f = FileOfSquare(bishop) + d[0], r = RankOfSquare(bishop) + d[1];
         f >= 0 && f < 8 && r >= 0 && r < 8; f += d[0], r += d[1])
      whiteDirty[MakeSquare(f, r) / 2 * 64 + bk] = 1;
  }
}

// Pawn on `pawn` (a-file, rank index 1..6). Pawn moves reach slices already solved, so the
// caller goes from rank 7 down and this is a fixed point of king and bishop moves.
void SolveSlice(Square pawn) {
  const int rank = RankOfSquare(pawn);
  Bitboard* const white = &Table[Slot(0, rank, 0, 0)];
  Bitboard* const black = &Table[Slot(1, rank, 0, 0)];
  std::vector<Bitboard> legalWhite(SliceEntries), legalBlack(SliceEntries), pawnMoveWins(SliceEntries);
  std::vector<BlackMoves> blackMoves(SliceEntries);
  const Square front = pawn + 1;
  const Bitboard pawnHits = PawnHits(pawn);

  for (Square bishop = 0; bishop < 64; ++bishop) {
    if (!Dark(bishop) || bishop == pawn) continue;
    for (Square bk = 0; bk < 64; ++bk) {
      if (bk == pawn || bk == bishop) continue;
      const int e = bishop / 2 * 64 + bk;
      const Bitboard free = ~KingZone(bk) & ~Bit(pawn) & ~Bit(bishop);
      legalBlack[e] = free;
      legalWhite[e] = (pawnHits & Bit(bk)) ? 0 : free & ~BishopReaches(bishop, bk, pawn);

      BlackMoves& m = blackMoves[e];
      m.inCheck = (pawnHits & Bit(bk)) ? ~Bitboard{0} : BishopReaches(bishop, bk, pawn);
      for (Bitboard steps = KingSteps(Bit(bk)) & ~pawnHits; steps;) {
        const Square to = PopLowest(steps);
        if (to == pawn) {
          // Bishop and bare king cannot win.
          const Bitboard allowed = ~KingSteps(Bit(pawn)) & ~BishopReaches(bishop, pawn, pawn);
          m.canMove |= allowed;
          m.escapes |= allowed;
        } else if (to == bishop) {
          // King and pawn against king, White to move.
          const Bitboard allowed = ~KingSteps(Bit(bishop));
          m.canMove |= allowed;
          m.escapes |= allowed & ~KingPawnSet(KpkTable, pawn, bishop);
        } else {
          const Bitboard allowed = ~KingZone(to) & ~BishopReaches(bishop, to, pawn);
          m.canMove |= allowed;
          m.steps[m.count++] = {to, allowed};
        }
      }

      if (front == bk || front == bishop) continue;
      if (RankOfSquare(front) == 7) {
        for (Bitboard kings = legalWhite[e] & ~Bit(front); kings;) {
          const Square wk = PopLowest(kings);
          for (Promoted man : {Promoted::Queen, Promoted::Rook, Promoted::Bishop, Promoted::Knight}) {
            if (!PromotionWins(man, wk, bishop, bk)) continue;
            pawnMoveWins[e] |= Bit(wk);
            break;
          }
        }
        continue;
      }
      pawnMoveWins[e] = Table[Slot(1, rank + 1, bishop, bk)] & legalWhite[e];
      if (rank == 1 && front + 1 != bk && front + 1 != bishop) {
        pawnMoveWins[e] |= Table[Slot(1, rank + 2, bishop, bk)] & legalWhite[e] & ~Bit(front);
      }
    }
  }

  // Only entries one of whose successors changed are looked at again.
  std::vector<std::uint8_t> whiteDirty(SliceEntries, 1), blackDirty(SliceEntries, 1);
  for (bool changed = true; changed;) {
    changed = false;
    for (Square bishop = 0; bishop < 64; ++bishop) {
      if (!Dark(bishop) || bishop == pawn) continue;
      for (Square bk = 0; bk < 64; ++bk) {
        const int e = bishop / 2 * 64 + bk;
        if (!whiteDirty[e]) continue;
        whiteDirty[e] = 0;
        if (legalWhite[e] == 0) continue;
        Bitboard wins = pawnMoveWins[e] | KingSteps(black[e]) | BishopMoveWins(bishop, Bit(pawn), bk, black);
        wins &= legalWhite[e];
        if (wins == white[e]) continue;
        white[e] = wins;
        changed = true;
        for (Bitboard from = KingSteps(Bit(bk)); from;) blackDirty[bishop / 2 * 64 + PopLowest(from)] = 1;
      }
    }
    for (Square bishop = 0; bishop < 64; ++bishop) {
      if (!Dark(bishop) || bishop == pawn) continue;
      for (Square bk = 0; bk < 64; ++bk) {
        const int e = bishop / 2 * 64 + bk;
        if (!blackDirty[e]) continue;
        blackDirty[e] = 0;
        if (legalBlack[e] == 0) continue;
        const BlackMoves& m = blackMoves[e];
        Bitboard escapes = m.escapes;
        for (int i = 0; i < m.count; ++i)
          escapes |= m.steps[i].allowed & ~white[bishop / 2 * 64 + m.steps[i].to];
        const Bitboard wins = legalBlack[e] & ~escapes & (m.canMove | m.inCheck);
        if (wins == black[e]) continue;
        black[e] = wins;
        changed = true;
        // Read by the king's steps on this entry and by every bishop square that reaches it.
        whiteDirty[e] = 1;
        MarkBishopSources(bishop, bk, whiteDirty);
      }
    }
  }
}

// --- Two pawns on the a-file ---
//
// The same analysis with a second pawn behind the first on the a-file. One more bishop slot holds
// the positions after the black king has taken the bishop, so that king and two pawns against king
// is solved on the way; a captured pawn leaves the one-pawn table or the king-and-pawn table.

constexpr int PawnPairs = 15;  // back rank index below the front one, both 1..6
constexpr int NoBishop = BishopSquares;
constexpr int PairSliceEntries = (BishopSquares + 1) * 64;
constexpr int PairEntries = 2 * PawnPairs * PairSliceEntries;

Bitboard PairTable[PairEntries];  // all empty, so all false, until built

constexpr int PairSlot(int side, int back, int front, int slot, Square weakKing) {
  return ((side * PawnPairs + (front - 1) * (front - 2) / 2 + back - 1) * (BishopSquares + 1) + slot) * 64 +
         weakKing;
}
constexpr Square BishopOfSlot(int slot) { return Dark(2 * slot) ? 2 * slot : 2 * slot + 1; }

// Whether a bishop on `from` sees `to` past the men on `occupied`.
bool BishopSees(Square from, Square to, Bitboard occupied) {
  return LineOf[from][to] == DiagonalLine && (LineBetween[from][to] & occupied) == 0;
}

// Black to move just after the front pawn queens on a8 with the other pawn on `back`; `bishop` is
// -1 once taken. As for one pawn, but taking the new queen or rook leaves the back pawn's ending.
bool PairPromotionWins(Promoted man, Square whiteKing, Square bishop, Square back, Square blackKing) {
  const bool major = man == Promoted::Queen || man == Promoted::Rook;
  const Bitboard men = Bit(whiteKing) | Bit(back) | Bit(A8) | (bishop >= 0 ? Bit(bishop) : 0);
  auto attacked = [&](Square s) {
    if ((KingZone(whiteKing) | PawnHits(back)) & Bit(s)) return true;
    if (bishop >= 0 && BishopSees(bishop, s, men)) return true;
    if (man == Promoted::Knight) return PromotedHits(man, s, whiteKing, whiteKing);
    const LineKind line = LineOf[A8][s];
    if (line == NoLine || (man == Promoted::Bishop && line != DiagonalLine) ||
        (man == Promoted::Rook && line != Straight))
      return false;
    return (LineBetween[A8][s] & men) == 0;
  };
  bool moves = false;
  for (Bitboard steps = KingSteps(Bit(blackKing)); steps;) {
    const Square to = PopLowest(steps);
    if (attacked(to)) continue;
    if (!major) return false;
    if (to == A8) {
      const Bitboard wins =
          bishop >= 0 ? Table[Slot(0, RankOfSquare(back), bishop, A8)] : KingPawnSet(KpkTable, back, A8);
      if ((wins & Bit(whiteKing)) == 0) return false;
    }
    moves = true;
  }
  return moves ? major : attacked(blackKing);
}

struct PairStep {
  int entry;  // the slice entry the step reaches, White to move
  Bitboard allowed;
};

struct PairBlackMoves {
  Bitboard canMove = 0, escapes = 0, inCheck = 0;
  std::array<PairStep, 8> steps{};
  int count = 0;
};

// Pawns on `back` and `front` of the a-file. Pawn moves reach slices already solved (the caller
// goes from the front pawn's rank 6 down, and for each from the back pawn's highest rank down).
void SolvePairSlice(Square back, Square front) {
  const int rb = RankOfSquare(back), rf = RankOfSquare(front);
  Bitboard* const white = &PairTable[PairSlot(0, rb, rf, 0, 0)];
  Bitboard* const black = &PairTable[PairSlot(1, rb, rf, 0, 0)];
  std::vector<Bitboard> legalWhite(PairSliceEntries), legalBlack(PairSliceEntries),
      pawnMoveWins(PairSliceEntries);
  std::vector<PairBlackMoves> blackMoves(PairSliceEntries);
  const Bitboard pawns = Bit(back) | Bit(front);
  const Bitboard pawnHits = PawnHits(back) | PawnHits(front);

  for (int slot = 0; slot <= NoBishop; ++slot) {
    const Square bishop = slot == NoBishop ? -1 : BishopOfSlot(slot);
    const Bitboard bishopBit = bishop >= 0 ? Bit(bishop) : 0;
    if (bishopBit & pawns) continue;
    // The white kings with which the bishop sees `to`.
    const auto reaches = [&](Square to) {
      if (bishop < 0 || LineOf[bishop][to] != DiagonalLine || (LineBetween[bishop][to] & pawns))
        return Bitboard{0};
      return ~LineBetween[bishop][to];
    };
    for (Square bk = 0; bk < 64; ++bk) {
      if ((pawns | bishopBit) & Bit(bk)) continue;
      const int e = slot * 64 + bk;
      const Bitboard free = ~KingZone(bk) & ~pawns & ~bishopBit;
      legalBlack[e] = free;
      legalWhite[e] = (pawnHits & Bit(bk)) ? 0 : free & ~reaches(bk);

      PairBlackMoves& m = blackMoves[e];
      m.inCheck = (pawnHits & Bit(bk)) ? ~Bitboard{0} : reaches(bk);
      for (Bitboard steps = KingSteps(Bit(bk)) & ~pawnHits; steps;) {
        const Square to = PopLowest(steps);
        if (pawns & Bit(to)) {
          // The other pawn is left, White to move.
          const Square other = to == back ? front : back;
          const Bitboard allowed = ~KingSteps(Bit(to)) & ~reaches(to);
          const Bitboard wins = bishop >= 0 ? Table[Slot(0, RankOfSquare(other), bishop, to)]
                                            : KingPawnSet(KpkTable, other, to);
          m.canMove |= allowed;
          m.escapes |= allowed & ~wins;
        } else if (to == bishop) {
          const Bitboard allowed = ~KingSteps(Bit(bishop));
          m.canMove |= allowed;
          m.steps[m.count++] = {NoBishop * 64 + to, allowed};
        } else {
          const Bitboard allowed = ~KingZone(to) & ~reaches(to);
          m.canMove |= allowed;
          m.steps[m.count++] = {slot * 64 + to, allowed};
        }
      }

      const auto open = [&](Square s) { return s != bk && s != bishop; };
      if (open(front + 1)) {
        if (rf == 6) {
          for (Bitboard kings = legalWhite[e] & ~Bit(front + 1); kings;) {
            const Square wk = PopLowest(kings);
            for (Promoted man : {Promoted::Queen, Promoted::Rook, Promoted::Bishop, Promoted::Knight}) {
              if (!PairPromotionWins(man, wk, bishop, back, bk)) continue;
              pawnMoveWins[e] |= Bit(wk);
              break;
            }
          }
        } else {
          pawnMoveWins[e] |= PairTable[PairSlot(1, rb, rf + 1, slot, bk)] & legalWhite[e];
        }
      }
      if (back + 1 != front && open(back + 1)) {
        pawnMoveWins[e] |= PairTable[PairSlot(1, rb + 1, rf, slot, bk)] & legalWhite[e];
        if (rb == 1 && back + 2 != front && open(back + 2))
          pawnMoveWins[e] |= PairTable[PairSlot(1, rb + 2, rf, slot, bk)] & legalWhite[e] & ~Bit(back + 1);
      }
    }
  }

  std::vector<std::uint8_t> whiteDirty(PairSliceEntries, 1), blackDirty(PairSliceEntries, 1);
  for (bool changed = true; changed;) {
    changed = false;
    for (int e = 0; e < PairSliceEntries; ++e) {
      if (!whiteDirty[e]) continue;
      whiteDirty[e] = 0;
      if (legalWhite[e] == 0) continue;
      const int slot = e / 64;
      const Square bk = e % 64;
      Bitboard wins = pawnMoveWins[e] | KingSteps(black[e]);
      if (slot != NoBishop) wins |= BishopMoveWins(BishopOfSlot(slot), pawns, bk, black);
      wins &= legalWhite[e];
      if (wins == white[e]) continue;
      white[e] = wins;
      changed = true;
      for (Bitboard from = KingSteps(Bit(bk)); from;) {
        const Square s = PopLowest(from);
        blackDirty[slot * 64 + s] = 1;
        if (slot == NoBishop && Dark(bk)) blackDirty[bk / 2 * 64 + s] = 1;  // they took the bishop on bk
      }
    }
    for (int e = 0; e < PairSliceEntries; ++e) {
      if (!blackDirty[e]) continue;
      blackDirty[e] = 0;
      if (legalBlack[e] == 0) continue;
      const PairBlackMoves& m = blackMoves[e];
      Bitboard escapes = m.escapes;
      for (int i = 0; i < m.count; ++i) escapes |= m.steps[i].allowed & ~white[m.steps[i].entry];
      const Bitboard wins = legalBlack[e] & ~escapes & (m.canMove | m.inCheck);
      if (wins == black[e]) continue;
      black[e] = wins;
      changed = true;
      whiteDirty[e] = 1;
      const int slot = e / 64;
      if (slot == NoBishop) continue;
      MarkBishopSources(BishopOfSlot(slot), e % 64, whiteDirty);
    }
  }
}

constexpr Square MirrorFile(Square s) { return s ^ 0x38; }

// Both pawns on one rook file, turned to the a-file; false when they are not.
bool PairOnAFile(Square& back, Square& front, Square& bishop, Square& strongKing, Square& weakKing) {
  for (const Square s : {back, front, bishop, strongKing, weakKing}) {
    if (static_cast<unsigned>(s) >= 64) return false;
  }
  if (FileOfSquare(front) == 7) {
    back = MirrorFile(back);
    front = MirrorFile(front);
    bishop = MirrorFile(bishop);
    strongKing = MirrorFile(strongKing);
    weakKing = MirrorFile(weakKing);
  }
  return FileOfSquare(back) == 0 && FileOfSquare(front) == 0 && RankOfSquare(back) >= 1 &&
         RankOfSquare(back) < RankOfSquare(front) && RankOfSquare(front) <= 6;
}

}  // namespace

void BuildWrongBishopTable() {
  FillLines();
  for (Bitboard& set : Table) set = 0;
  for (int rank = 6; rank >= 1; --rank) SolveSlice(MakeSquare(0, rank));
  for (Bitboard& set : PairTable) set = 0;
  for (int front = 6; front >= 2; --front) {
    for (int back = front - 1; back >= 1; --back) SolvePairSlice(MakeSquare(0, back), MakeSquare(0, front));
  }
}

bool WrongBishopPairWins(Square back, Square front, Square bishop, Square strongKing, Square weakKing,
                         bool strongToMove) {
  if (!PairOnAFile(back, front, bishop, strongKing, weakKing) || !Dark(bishop)) return false;
  return (PairTable[PairSlot(strongToMove ? 0 : 1, RankOfSquare(back), RankOfSquare(front), bishop / 2,
                             weakKing)] >>
          strongKing) &
         1;
}

bool DoubledRookPawnsWin(Square back, Square front, Square strongKing, Square weakKing, bool strongToMove) {
  Square noBishop = 0;
  if (!PairOnAFile(back, front, noBishop, strongKing, weakKing)) return false;
  return (PairTable[PairSlot(strongToMove ? 0 : 1, RankOfSquare(back), RankOfSquare(front), NoBishop,
                             weakKing)] >>
          strongKing) &
         1;
}

bool WrongBishopWins(Square pawn, Square bishop, Square strongKing, Square weakKing, bool strongToMove) {
  if (static_cast<unsigned>(pawn) >= 64 || static_cast<unsigned>(bishop) >= 64 ||
      static_cast<unsigned>(strongKing) >= 64 || static_cast<unsigned>(weakKing) >= 64)
    return false;
  if (FileOfSquare(pawn) == 7) {
    pawn = MirrorFile(pawn);
    bishop = MirrorFile(bishop);
    strongKing = MirrorFile(strongKing);
    weakKing = MirrorFile(weakKing);
  }
  if (FileOfSquare(pawn) != 0 || RankOfSquare(pawn) < 1 || RankOfSquare(pawn) > 6 || !Dark(bishop))
    return false;
  return (Table[Slot(strongToMove ? 0 : 1, RankOfSquare(pawn), bishop, weakKing)] >> strongKing) & 1;
}

std::size_t WrongBishopTableBytes() { return sizeof(Table) + sizeof(PairTable); }

}  // namespace dravon

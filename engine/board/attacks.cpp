/*
 * Answers attack and legality questions by masking fixed per-square tables with the record's
 * `sight`, which for a square holds what it sees in each direction up to and including the first
 * man. AttackersOf is the base for the check tests and for king moves, while SliderBeyond looks
 * one man further and so decides pins. Sight, men sets and king squares must match the board
 * before a call, and checkSquare must be current before castling is judged.
 */
#include "engine/board/attacks.h"

#include "engine/board/tables.h"

namespace dravon {

namespace {

inline Bitboard SliderAttackers(const PlyRecord& r, Square square, int by) {
  // Colour is the low bit of a man code, so a white code plus `by` picks that side's set.
  const Bitboard queens = r.men[WhiteQueen + by];
  return (RookRays[square] & r.sight[square] & (r.men[WhiteRook + by] | queens)) |
         (BishopRays[square] & r.sight[square] & (r.men[WhiteBishop + by] | queens));
}

// The man that stands first beyond `s` seen from direction d, if it is a
// slider of colour `by` that moves along d.
inline bool SliderBeyond(const PlyRecord& r, Square s, int d, int by) {
  // Sight ends at the first man, so this mask leaves at most one bit.
  const Bitboard beyond = Ray[d][s] & r.sight[s] & r.men[AllMen];
  const Bitboard sliders = r.men[WhiteQueen + by] | (d < 4 ? r.men[WhiteRook + by] : r.men[WhiteBishop + by]);
  return (beyond & sliders) != 0;
}

}  // namespace

Bitboard AttackersOf(const PlyRecord& r, Square square, int by) {
  // The tables are read backwards from the target: PawnAttackers gives the squares where a pawn of
  // `by` would have to stand.
  return (PawnAttackers[by][square] & r.men[WhitePawn + by]) |
         (KnightAttacks[square] & r.men[WhiteKnight + by]) | (KingAttacks[square] & r.men[WhiteKing + by]) |
         SliderAttackers(r, square, by);
}

bool IsMoverInCheck(const PlyRecord& child) {
  // MakeMove has already flipped sideToMove, so the mover is the other colour.
  const int mover = child.sideToMove ^ 1;
  return AttackersOf(child, child.kingSquare[mover], child.sideToMove) != 0;
}

bool IsAttackedByOpponent(const PlyRecord& r, Square square) {
  return AttackersOf(r, square, r.sideToMove ^ 1) != 0;
}

void ComputeCheckSquare(PlyRecord& r) {
  const int us = r.sideToMove;
  // Clearing the lowest bit leaves something only with two or more checkers: 0x408 & 0x407 = 0x400
  // means double check.
  const Bitboard checkers = AttackersOf(r, r.kingSquare[us], us ^ 1) & ~r.men[WhiteKing + (us ^ 1)];
  r.checkSquare = !checkers                     ? NotInCheck
                  : (checkers & (checkers - 1)) ? DoubleCheck
                                                : static_cast<std::uint8_t>(LowestSquare(checkers));
}

bool IsLegalMove(const PlyRecord& r, Move m) {
  const int us = r.sideToMove;
  const int them = us ^ 1;
  const Square f = MoveFrom(m);
  const Square t = MoveTo(m);
  const Square k = r.kingSquare[us];

  if (f == k) {
    if (MoveType(m) == TypeCastling) return r.checkSquare == NotInCheck && AttackersOf(r, t, them) == 0;
    // The king's own square no longer shields t from a slider on the line through both.
    if (AttackersOf(r, t, them)) return false;
    // With the king on e4, a rook on e8 and the move to e3, sight from e3 ends at the king, so the
    // square beyond e4 is tested separately.
    const int d = DirectionTo[f][t];  // from t towards f
    return d == 0xFF || !SliderBeyond(r, f, d, them);
  }

  if (MoveType(m) == TypeEnPassant) {
    // Two men leave the king's rank or line at once: rebuild the question on a scratch board.
    const Square x = MoveTo(r.lastMove);
    // With king a5, pawns e5 and d5 and an enemy rook h5, the capture empties two squares of the
    // rank; SliderBeyond can look past only one.
    const Bitboard occupied = (r.men[AllMen] & ~SquareBit[f] & ~SquareBit[x]) | SquareBit[t];
    const Bitboard queens = r.men[WhiteQueen + them];
    for (int d = 0; d < 8; ++d) {
      Square s = k;
      while ((EdgeFlags[s] & DirEdgeMask[d]) == 0) {
        s += StepDir[d];
        if (!(occupied & SquareBit[s])) continue;
        const Bitboard sliders = queens | (d < 4 ? r.men[WhiteRook + them] : r.men[WhiteBishop + them]);
        if (sliders & SquareBit[s]) return false;
        break;
      }
    }
    // The captured pawn is left out, since taking it may be what ends the check.
    const Bitboard others = (PawnAttackers[them][k] & r.men[WhitePawn + them] & ~SquareBit[x]) |
                            (KnightAttacks[k] & r.men[WhiteKnight + them]);
    return others == 0;
  }

  // A man pinned to its king may only move along the pin line.
  const int d = DirectionTo[f][k];  // from k towards f
  // An unpinned man passes without a look at checkSquare, so while in check the move given must
  // already answer it.
  if (d == 0xFF || !(r.sight[k] & SquareBit[f]) || !SliderBeyond(r, f, d, them)) return true;
  // Staying on the same side of the king covers both sliding along the pin and taking the pinner.
  return DirectionTo[t][k] == d;
}

Bitboard PinnedToKing(const PlyRecord& r) {
  const int us = r.sideToMove;
  const int them = us ^ 1;
  const Square k = r.kingSquare[us];
  const Bitboard queens = r.men[WhiteQueen + them];
  Bitboard lines = 0;
  // Lines without an enemy slider anywhere on them are skipped; blockers are ignored here and
  // settled by SliderBeyond.
  if ((r.men[WhiteRook + them] | queens) & RookRays[k]) lines |= RookRays[k];
  if ((r.men[WhiteBishop + them] | queens) & BishopRays[k]) lines |= BishopRays[k];
  Bitboard pinned = 0;
  for (Bitboard b = r.sight[k] & r.men[us] & lines; b;) {
    const Square f = PopLowest(b);
    if (SliderBeyond(r, f, DirectionTo[f][k], them)) pinned |= SquareBit[f];
  }
  return pinned;
}

void AttackMaps(const PlyRecord& r, AttackSets& out) {
  for (int side = 0; side < 2; ++side) {
    const Bitboard pawns = r.men[WhitePawn + side];
    // One file is 8 squares and one rank is 1, so white captures are -7 and +9. This needs pawns
    // to stay off ranks 1 and 8, where the shift would wrap into another file.
    const Bitboard left = side == White ? pawns >> 7 : pawns >> 9;
    const Bitboard right = side == White ? pawns << 9 : pawns << 7;
    out.pawnAttacks[side] = left | right;
    out.pawnDoubleAttacks[side] = left & right;

    Bitboard all = out.pawnAttacks[side];
    Bitboard twice = out.pawnDoubleAttacks[side];
    auto add = [&](Bitboard a) {
      // `twice` must be updated before `all`, or every square of a new set would count as attacked
      // twice.
      twice |= all & a;
      all |= a;
    };
    Bitboard knights = 0, bishops = 0, rooks = 0, queens = 0;
    for (Bitboard b = r.men[WhiteKnight + side]; b;) {
      const Bitboard a = KnightAttacks[PopLowest(b)];
      add(a);
      knights |= a;
    }
    for (Bitboard b = r.men[WhiteBishop + side]; b;) {
      const Square s = PopLowest(b);
      const Bitboard a = BishopRays[s] & r.sight[s];
      add(a);
      bishops |= a;
    }
    for (Bitboard b = r.men[WhiteRook + side]; b;) {
      const Square s = PopLowest(b);
      const Bitboard a = RookRays[s] & r.sight[s];
      add(a);
      rooks |= a;
    }
    for (Bitboard b = r.men[WhiteQueen + side]; b;) {
      // A queen's attacks are its whole sight, own men it defends included.
      const Bitboard a = r.sight[PopLowest(b)];
      add(a);
      queens |= a;
    }
    Bitboard king = 0;
    // A side without a king gets an empty set, and its kingSquare is not read.
    if (r.men[WhiteKing + side]) king = KingAttacks[r.kingSquare[side]];
    add(king);
    out.knightAttacks[side] = knights;
    out.bishopAttacks[side] = bishops;
    out.rookAttacks[side] = rooks;
    out.queenAttacks[side] = queens;
    out.kingAttacks[side] = king;
    out.attacks[side] = all;
    out.doubleAttacks[side] = twice;
  }
}

}  // namespace dravon

#include "engine/board/exchange.h"

#include "engine/board/tables.h"

namespace dravon {

namespace {

// Candidates of one half, highest square first.
template <typename Visit>
inline bool VisitHalf(Bitboard half, Visit& visit) {
  for (Bitboard b = half; b;) {
    const Square s = HighestSquare(b);
    b ^= Bitboard{1} << s;
    if (visit(s)) return true;
  }
  return false;
}

// Candidates taken from the highest square down, files a-d before files e-h.
template <typename Visit>
inline bool VisitInOrder(Bitboard set, Visit visit) {
  return VisitHalf(set & 0x00000000FFFFFFFFull, visit) || VisitHalf(set & 0xFFFFFFFF00000000ull, visit);
}

}  // namespace

ExchangeResult ExchangeTest(const PlyRecord& r, Move m) {
  const Square f = MoveFrom(m);
  const Square t = MoveTo(m);
  const int a = r.board[f];
  const int v = r.board[t];

  // 1. Taking a man at least as valuable never loses; en passant takes a pawn with a pawn.
  if (v != Empty && ManClass[v] >= ManClass[a]) return ExchangeNotLosing;
  if (v == Empty && MoveType(m) == TypeEnPassant) return ExchangeNotLosing;
  const int risk = ManClass[a] - ManClass[v];

  // 2. Everything that bears on t along empty-board lines, the moving man excluded.
  const Bitboard diagonals = r.men[WhiteBishop] | r.men[BlackBishop] | r.men[WhiteQueen] | r.men[BlackQueen];
  const Bitboard lines = r.men[WhiteRook] | r.men[BlackRook] | r.men[WhiteQueen] | r.men[BlackQueen];
  const Bitboard kings = r.men[WhiteKing] | r.men[BlackKing];
  const Bitboard candidates =
      ((PawnAttackers[White][t] & r.men[WhitePawn]) | (PawnAttackers[Black][t] & r.men[BlackPawn]) |
       (KnightAttacks[t] & (r.men[WhiteKnight] | r.men[BlackKnight])) | (RookRays[t] & lines) |
       (BishopRays[t] & diagonals) | (KingAttacks[t] & kings)) &
      ~SquareBit[f];
  const Bitboard plain = ((r.men[AllMen] & ~candidates) | kings) & ~SquareBit[f] & ~SquareBit[t];

  const int us = r.sideToMove;
  int count = 0;
  int smallest = 255;
  bool direct = false;

  // 3. Defenders.
  const bool lostAtOnce = VisitInOrder(candidates & r.men[us ^ 1], [&](Square s) {
    const Bitboard path = Between[t][s];
    if (path & plain) return false;
    --count;
    if (path & candidates) return false;
    if (ManClass[r.board[s]] < risk) return true;
    direct = true;
    if (ManClass[r.board[s]] < smallest) smallest = ManClass[r.board[s]];
    return false;
  });
  if (lostAtOnce) return ExchangeLosing;
  // 4. Nobody defends t directly.
  if (!direct) return ExchangeNotLosing;

  // 5. Supporters.
  const bool saved = VisitInOrder(candidates & r.men[us], [&](Square s) {
    const Bitboard path = Between[t][s];
    if (path & plain) return false;
    if (!(path & candidates) && ManClass[r.board[s]] <= smallest - risk) return true;
    return ++count == 0;
  });
  // 6. Losing unless a cheap enough supporter stands behind the attack.
  return saved ? ExchangeNotLosing : ExchangeLosing;
}

}  // namespace dravon

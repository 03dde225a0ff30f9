/*
 * Tests a from-to pair in stages: an own man on the origin, then a capture or a quiet move,
 * depending on what stands on the target. Both branches mask the pair's relation bits with those
 * the man may use, and longer line moves also need an empty path. Castling is settled last, by a
 * helper that relies on the target already being empty.
 */
#include "engine/board/validate.h"

#include "engine/board/attacks.h"
#include "engine/board/tables.h"

namespace dravon {

namespace {

int ValidateCastling(const PlyRecord& r, Square f, Square t) {
  const int us = r.sideToMove;
  const Square home = us == White ? 32 : 39;
  if (f != home || r.checkSquare != NotInCheck) return MoveImpossible;
  const std::uint8_t* bd = r.board;
  const int rook = WhiteRook + us;
  if (t == f + 16) {
    const std::uint8_t right = us == White ? CastleWhiteKing : CastleBlackKing;
    if ((r.flags & right) && bd[f + 8] == Empty && bd[f + 24] == rook && !IsAttackedByOpponent(r, f + 8))
      return TypeCastling;
  } else if (t == f - 16) {
    const std::uint8_t right = us == White ? CastleWhiteQueen : CastleBlackQueen;
    // For e1-c1, d1 (24) and b1 (8) must be empty and a1 (0) must hold the rook; b1 may be
    // attacked, since the king never crosses it.
    if ((r.flags & right) && bd[f - 8] == Empty && bd[f - 24] == Empty && bd[f - 32] == rook &&
        !IsAttackedByOpponent(r, f - 8))
      return TypeCastling;
  }
  return MoveImpossible;
}

}  // namespace

int ValidateMove(const PlyRecord& r, Move m) {
  const Square f = MoveFrom(m);
  const Square t = MoveTo(m);
  // Square bytes can reach 255, so this must come before the 64-entry lookups.
  if (f > 63 || t > 63 || f == t) return MoveImpossible;
  const int man = r.board[f];
  // 1. The side to move's own man must stand on f.
  if (man == Empty || ColourOf(man) != r.sideToMove) return MoveImpossible;
  const bool pawn = KindOf(man) == WhitePawn;
  const bool sameFile = FileOf[f] == FileOf[t];

  // 2. Captures.
  const int victim = r.board[t];
  if (victim != Empty) {
    if (ColourOf(victim) == r.sideToMove) return MoveImpossible;
    const int rel = Relation[f][t] & CaptureRelationMask[man];
    if (rel == 0) return MoveImpossible;
    // A pawn's step bit covers straight and diagonal steps alike, so the file tells them apart.
    if (rel & (RelKnight | RelAdjacent | RelWhitePawnStep | RelBlackPawnStep))
      return (pawn && sameFile) ? MoveImpossible : TypeOrdinary;
    return (Between[f][t] & r.men[AllMen]) ? MoveImpossible : TypeOrdinary;
  }

  // 3. Moves onto an empty square.
  const int rel = Relation[f][t] & QuietRelationMask[man];
  if (rel == 0) return MoveImpossible;
  if (rel & (RelKnight | RelAdjacent | RelWhitePawnStep | RelBlackPawnStep)) {
    if (!pawn || sameFile) return TypeOrdinary;
    const Move last = r.lastMove;
    // After e7-e5, (38 + 36) / 2 = 37, which is e6.
    const bool justDoubled = MoveType(last) == TypeDoubleStep && (MoveFrom(last) + MoveTo(last)) / 2 == t;
    return justDoubled ? static_cast<int>(TypeEnPassant) : MoveImpossible;
  }
  if (rel & (RelWhiteSpecial | RelBlackSpecial)) {
    if (pawn) {
      // The special bits also mark e1-g1 and e1-c1, which no pawn may use.
      if (!sameFile) return MoveImpossible;
      return r.board[(f + t) / 2] == Empty ? static_cast<int>(TypeDoubleStep) : MoveImpossible;
    }
    return ValidateCastling(r, f, t);
  }
  return (Between[f][t] & r.men[AllMen]) ? MoveImpossible : TypeOrdinary;
}

}  // namespace dravon

#include "engine/endgame/minor_endings_stalemate.h"

#include "engine/board/attacks.h"
#include "engine/board/tables.h"
#include "engine/eval/pawn_sets.h"

namespace dravon {

bool StalemateTest(const PlyRecord& r, Colour side) {
  if (r.sideToMove != side) return false;
  const int other = side ^ 1;
  const Bitboard own = r.men[WhiteMen + side];
  const Bitboard pawns = r.men[int{WhitePawn} + side];
  const Bitboard king = r.men[int{WhiteKing} + side];
  if ((own & ~(pawns | king)) != 0 || king == 0) return false;
  // A capture en passant is a legal move the board alone does not show.
  if (r.flags & EpPossible) return false;

  AttackSets attacks;
  AttackMaps(r, attacks);
  const Square k = r.kingSquare[side];
  // In check it is mate or a move out of check, never stalemate.
  if (attacks.attacks[other] & SquareBit[k]) return false;

  const Bitboard movable = pawns & PawnRanks;
  const Bitboard steps = side == White ? movable << 1 : movable >> 1;
  if (steps & ~r.men[AllMen]) return false;
  if (attacks.pawnAttacks[side] & r.men[WhiteMen + other]) return false;
  return (KingAttacks[k] & ~own & ~attacks.attacks[other]) == 0;
}

}  // namespace dravon

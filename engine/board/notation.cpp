/*
 * Turns moves into coordinate text and back. Only the squares and a promotion letter survive the
 * trip, so a parsed castling, double step or en passant carries no type of its own.
 */
#include "engine/board/notation.h"

#include "engine/board/fen.h"

namespace dravon {

std::string MoveText(Move m) {
  std::string text = SquareName(MoveFrom(m)) + SquareName(MoveTo(m));
  const std::uint32_t type = MoveType(m);
  // Promotion types lie 32 apart in the order of the letters: a bishop is 64 above the queen, and
  // 64 >> 5 = 2 picks 'b'.
  if (type >= TypePromoQueen) text += "qrbn"[(type - TypePromoQueen) >> 5];
  return text;
}

Move ParseMoveText(std::string_view text) {
  if (text.size() != 4 && text.size() != 5) return 0;
  const Square from = ParseSquare(text.substr(0, 2));
  const Square to = ParseSquare(text.substr(2, 2));
  if (from < 0 || to < 0 || from == to) return 0;
  std::uint32_t type = 0;
  if (text.size() == 5) {
    switch (text[4]) {
      case 'q':
        type = TypePromoQueen;
        break;
      case 'r':
        type = TypePromoRook;
        break;
      case 'b':
        type = TypePromoBishop;
        break;
      case 'n':
        type = TypePromoKnight;
        break;
      default:
        return 0;
    }
  }
  return EncodeMove(from, to, type);
}

}  // namespace dravon

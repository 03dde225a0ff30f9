/*
 * Unpacks a move into its two squares and a promotion piece, which is the white code for either
 * colour and stays 0 for types that are not promotions, such as castling.
 */
#include "engine/board/interface_move.h"

namespace dravon {

InterfaceMove MoveToReport(Move move) {
  InterfaceMove out{static_cast<std::uint8_t>(MoveFrom(move)), static_cast<std::uint8_t>(MoveTo(move)), 0, 0};
  switch (MoveTypeByte(move) & MoveTypeMask) {
    case TypePromoQueen:
      out.promotion = InterfaceWhiteQueen;
      break;
    case TypePromoRook:
      out.promotion = InterfaceWhiteRook;
      break;
    case TypePromoBishop:
      out.promotion = InterfaceWhiteBishop;
      break;
    case TypePromoKnight:
      out.promotion = InterfaceWhiteKnight;
      break;
    default:
      break;
  }
  return out;
}

}  // namespace dravon

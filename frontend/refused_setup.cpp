/*
 * Turns the engine's reason for refusing a board into a sentence for the user, with a common
 * prefix in front.
 */
#include "frontend/refused_setup.h"

namespace dravon {

std::string RefusedBoardText(BoardFault fault) {
  // This general text stays for None and for a value the switch does not list.
  const char* why = "the position cannot be searched";
  switch (fault) {
    case BoardFault::KingCount:
      why = "the position needs exactly one king of each colour";
      break;
    case BoardFault::PawnOnEdgeRank:
      why = "a pawn stands on rank 1 or 8";
      break;
    case BoardFault::TooManyOfAKind:
      why = "more than 15 men of one kind and colour";
      break;
    case BoardFault::OpponentInCheck:
      why = "the side not to move is in check";
      break;
    case BoardFault::None:
      break;
  }
  return std::string("Error: ") + why;
}

}  // namespace dravon

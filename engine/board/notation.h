// Coordinate notation of moves: "e2e4", promotions "e7e8q".
#pragma once

#include <string>
#include <string_view>

#include "engine/board/types.h"

namespace dravon {

std::string MoveText(Move m);

// From and to squares plus the promotion type; 0 for text that is no move.
// Whether the move is possible is for PlayGameMove or ValidateMove to say.
Move ParseMoveText(std::string_view text);

}  // namespace dravon

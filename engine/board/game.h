// The game position: moves and passes played into thread 0's root record, and
// the count of game moves since the position was set (the transposition
// table's generation).
#pragma once

#include <cstdint>

#include "engine/board/types.h"

namespace dravon {

// Reset by SetPosition, +1 per game move or pass.
extern std::uint32_t GameMoveCount;

// Plays `move` (from and to; the promotion choice in the type byte) on the
// root. Returns 1 when it was legal and played, 0 when refused (root unchanged).
int PlayGameMove(Move move);

// The side to move passes; the root holds the new position.
void PlayNullMove();

}  // namespace dravon

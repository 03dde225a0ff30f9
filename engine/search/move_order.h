// Best-first move selection without sorting, and the killer moves of a ply.
// The ordering byte sits at the top of the move word, so the largest word is
// the best move; ties fall to the type byte, then the higher to-square, then
// the higher from-square.
#pragma once

#include "engine/board/position.h"

namespace dravon {

// Takes the largest word of [start, end) out of the list: the last word fills
// its slot and `end` moves back by one, so the next ply's list reuses the slot
// at once. The list must not be empty.
inline Move SelectBest(Move* start, Move*& end) {
  Move* best = start;
  for (Move* m = start + 1; m < end; ++m) best = *m > *best ? m : best;
  const Move chosen = *best;
  *best = *--end;
  return chosen;
}

// killer1 keeps the whole word; killer2 only the squares of the previous killer1.
inline void UpdateKillers(PlyRecord& record, Move move) {
  if (MoveSquares(move) == MoveSquares(record.killer1)) return;
  record.killer2 = static_cast<std::uint16_t>(MoveSquares(record.killer1));
  record.killer1 = move;
}

}  // namespace dravon

// Root-only knowledge asked for once the root list is built: a guard that
// switches the null move off where zugzwang threatens, and a few hand-made
// patterns that mark known trap moves of the root list.
#pragma once

#include "engine/board/position.h"

namespace dravon {

// Runs the zugzwang guard and the move hints on thread 0's root. A marked root
// move carries the pattern's value in its ordering byte; the root is left as
// it was found, except its evaluation fields, the null-move bit and those bytes.
void RootMoveHints();

// Exchanges the colours in place: the board mirrored rank for rank, every man
// recoloured, side to move (of the record below too), king squares, men,
// sight, material and castling rights swapped. Keys, incrementalScore and
// lastMove stay; flip back before the record is searched.
void FlipBoard(PlyRecord* record);

}  // namespace dravon

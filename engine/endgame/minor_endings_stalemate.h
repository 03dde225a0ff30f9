// Stalemate of a side that has only its king and pawns, decided from the
// position without generating moves: the bishop endings ask it of the lone
// side, whose king may be shut in by its own blocked pawns.
#pragma once

#include "engine/board/position.h"

namespace dravon {

// True when `side` is to move, owns only king and pawns, is not in check and
// has no legal move: no pawn can step forward onto an empty square or capture,
// no en-passant capture is open, and every king step lands on an attacked
// square or on one of its own men. False whenever `side` is not to move.
bool StalemateTest(const PlyRecord& record, Colour side);

}  // namespace dravon

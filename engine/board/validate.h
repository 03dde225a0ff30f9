// Validation of a move from outside the generators (hash moves, killers, game
// moves): is it possible on this board, and with which type byte?
#pragma once

#include "engine/board/position.h"

namespace dravon {

constexpr int MoveImpossible = -1;

// Reads only from and to. Returns MoveImpossible, or the type byte the move
// needs (0, 0x20 double step, 0x40 castling, 0x60 en passant). Promotion bits
// are the caller's; the king's destination safety is left to the legality test.
int ValidateMove(const PlyRecord& r, Move m);

}  // namespace dravon

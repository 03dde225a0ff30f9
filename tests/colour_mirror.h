// The colour mirror of a position: the board flipped rank for rank, colours
// and side to move swapped, castling rights and the en-passant square
// mirrored. Its perft tree is the same and its evaluation the negation, the
// two symmetry oracles of the board and evaluation tests.
#pragma once

#include <cstdint>

#include "engine/board/position.h"

namespace dravon {

inline PositionRecord ColourMirrored(const PositionRecord& p) {
  PositionRecord m{};
  for (Square s = 0; s < 64; ++s) m.board[s ^ 7] = p.board[s] == Empty ? Empty : p.board[s] ^ 1;
  m.sideToMove = p.sideToMove ^ 1;
  const int epRank = p.epSquare & 7;
  m.epSquare = epRank == 2 || epRank == 5 ? p.epSquare ^ 7 : 0;
  m.castling = static_cast<std::uint8_t>(((p.castling & 0x05) << 1) | ((p.castling & 0x0A) >> 1));
  return m;
}

}  // namespace dravon

// Square sets of the exact endgame solvers (king and pawn, the wrong bishop):
// a king's steps and zone, a white pawn's captures, on the engine's
// file-major squares (bit r of byte f is rank r of file f).
#pragma once

#include "engine/board/types.h"

namespace dravon::solver {

constexpr Bitboard Rank1 = 0x0101010101010101ULL;
constexpr Bitboard Rank8 = 0x8080808080808080ULL;

constexpr Bitboard Bit(Square s) { return Bitboard{1} << s; }

constexpr Bitboard KingSteps(Bitboard b) {
  const Bitboard vertical = ((b << 1) & ~Rank1) | ((b >> 1) & ~Rank8);
  const Bitboard column = b | vertical;
  return vertical | (column << 8) | (column >> 8);
}
constexpr Bitboard KingZone(Square s) { return Bit(s) | KingSteps(Bit(s)); }

constexpr Bitboard WhitePawnAttacks(Square s) {
  const Bitboard ahead = (Bit(s) << 1) & ~Rank1;
  return (ahead << 8) | (ahead >> 8);
}

}  // namespace dravon::solver

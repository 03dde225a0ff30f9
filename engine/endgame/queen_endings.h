// Queen endings: a passed pawn its own queen escorts to the last rank, and
// the queen against a rook or bishop pawn on its seventh rank, which the lone
// king holds from the corner unless the other king is near enough. Results
// are from White's view.
#pragma once

#include <array>
#include <cstdint>

#include "engine/board/types.h"
#include "engine/endgame/probe.h"

namespace dravon {

// One queen each, any pawns (egIndex 36).
std::int32_t QueenEndingHandler(EndgameProbe& probe);

// Us's queen against a single pawn of the other side (egIndex 17 for White's
// queen, 19 for Black's); no knowledge unless the pawn stands on its seventh
// rank on a rook or bishop file.
template <Colour Us>
std::int32_t QueenPawnHandler(EndgameProbe& probe);

// One drawing pattern of the queen against the pawn, on absolute squares. The
// rows of a pawn square and side to move are read in order: the first whose
// zone holds the defending king decides.
struct QueenPawnRow {
  Square pawn;
  int toMove;              // White or Black
  Bitboard zone;           // the defending king's squares the row covers
  Bitboard attackingKing;  // the queen's king near enough to win: no knowledge
  Bitboard draw;           // the defending king's squares that always hold
  Bitboard cornerQueen;    // with the defending king in the corner, the queen wins from here
};
// [the queen's colour]: [White] for a Black pawn, [Black] for a White pawn.
extern const std::array<std::array<QueenPawnRow, 12>, 2> QueenPawnRows;

}  // namespace dravon

// The pattern tables of the bishop endings (minor_endings_tables.cpp), all
// written for the bishop's side playing up the board.
#pragma once

#include <array>

#include "engine/board/types.h"

namespace dravon {

// A rook or knight pawn blocked by the enemy pawn in front of it, all pawns on
// that one file: with the bishop of the given colour and the kings placed so,
// the bishop's side cannot make progress.
struct BlockedFilePattern {
  int file;
  bool darkBishop;
  Bitboard defendingKing;  // the lone king's squares
  Bitboard avoidedByKing;  // the bishop's own king must not stand here
};
extern const std::array<BlockedFilePattern, 8> BlockedFilePatterns;

// A chain of enemy pawns on the bishop's wrong colour, each blocked by one of
// ours, that the bishop can never attack: entry fits when the enemy pawns are
// exactly `theirPawns`, ours stand directly below each of them and anywhere
// else only on `extraOurs`.
struct ChainFortress {
  Bitboard theirPawns;
  Bitboard extraOurs;
  Bitboard defendingKing;
  Bitboard avoidedByKing;
};
// [0] with a dark bishop on files a-d, [1] with a light bishop on files e-h
// (the file mirror of [0]).
extern const std::array<std::array<ChainFortress, 6>, 2> ChainFortresses;

}  // namespace dravon

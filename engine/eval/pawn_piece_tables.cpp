// Pawn terms with pieces, in 8-point steps, from White's side. Square tables
// are board diagrams: the first row is rank 8, the last rank 1, files a to h.
#include "engine/eval/pawn_piece_tables.h"

#include <array>

#include "engine/eval/diagram.h"

namespace dravon {

PawnPieceSquareTables PawnPieceTables;

namespace {

constexpr std::uint64_t Lanes(const std::array<std::uint8_t, 8>& byFile) {
  std::uint64_t lanes = 0;
  for (int file = 0; file < 8; ++file) lanes |= std::uint64_t{byFile[file]} << (8 * file);
  return lanes;
}

// clang-format off
// By the stop square: the closer to the blockader's own camp, the firmer.
const Diagram BlockadeSource = {
      1,  2,  2,  3,  3,  2,  2,  1,
      1,  2,  2,  3,  3,  2,  2,  1,
      1,  2,  3,  3,  3,  3,  2,  1,
      1,  2,  3,  4,  4,  3,  2,  1,
      1,  2,  3,  4,  4,  3,  2,  1,
      1,  2,  3,  5,  5,  4,  2,  1,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
};
const Diagram RookBehindPasserSource = {
      0,  0,  0,  0,  0,  0,  0,  0,
      8,  7,  6,  6,  6,  6,  7,  8,
      4,  3,  3,  3,  3,  3,  3,  4,
      3,  2,  2,  2,  2,  2,  2,  3,
      2,  1,  1,  1,  1,  1,  1,  2,
      1,  0,  0,  0,  0,  0,  0,  1,
      0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,
};
const Diagram BlockedPasserSource = {
      0,  0,  0,  0,  0,  0,  0,  0,
     -2, -2, -3, -4, -4, -3, -2, -2,
     -3, -3, -4, -5, -5, -4, -3, -3,
     -4, -4, -4, -5, -5, -4, -4, -4,
     -5, -5, -5, -6, -6, -5, -5, -5,
     -4, -4, -4, -4, -4, -4, -4, -4,
     -3, -3, -3, -3, -3, -3, -3, -3,
      0,  0,  0,  0,  0,  0,  0,  0,
};
// clang-format on

}  // namespace

// Levers count most towards the enemy king's wing.
const std::uint64_t LeverWeightLanes[KingClassRows] = {
    Lanes({1, 1, 1, 1, 1, 1, 1, 1}),
    Lanes({3, 2, 2, 1, 1, 1, 1, 1}),
    Lanes({0, 0, 1, 2, 3, 2, 0, 0}),
    Lanes({1, 1, 1, 1, 1, 2, 2, 3}),
};

// clang-format off
const std::int8_t PasserFreeSquare[8]      = {0, 0, 1, 2, 3, 6, 12, 24};
const std::int8_t PasserContestedSquare[8] = {0, 0, 1, 1, 2, 4,  8, 16};
const std::int8_t ConnectedPassers[8]      = {0, 5, 10, 40, 60, 60, 60,  0};
// clang-format on

void BuildPawnPieceTables() {
  FromDiagram(BlockadeSource, PawnPieceTables.blockade);
  FromDiagram(RookBehindPasserSource, PawnPieceTables.rookBehindPasser);
  FromDiagram(BlockedPasserSource, PawnPieceTables.blockedPasser);
}

}  // namespace dravon

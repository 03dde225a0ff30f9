#include <array>
#include <cstdint>

#include "engine/endgame/pawn_endings.h"

namespace dravon {

// Moves a White pawn needs to queen, by rank index; the double step makes ranks 2 and 3 equal.
const std::array<std::uint8_t, 8> PromotionDistance = {0, 5, 5, 4, 3, 2, 1, 0};

namespace {

// As printed, rank 8 at the top, files a to h.
// clang-format off
constexpr std::int8_t PassedValueByRank[8][8] = {
    { 0,  0,  0,  0,  0,  0,  0,  0},
    {22, 19, 16, 15, 15, 16, 19, 22},
    {14, 13, 11,  9,  9, 11, 13, 14},
    {11,  9,  9,  6,  6,  8,  9, 11},
    { 7,  6,  5,  5,  5,  5,  6,  7},
    { 5,  4,  4,  3,  3,  4,  4,  5},
    { 4,  4,  3,  2,  2,  3,  4,  4},
    { 0,  0,  0,  0,  0,  0,  0,  0},
};
// clang-format on

constexpr std::array<std::int8_t, 64> FileMajor(const std::int8_t (&byRank)[8][8]) {
  std::array<std::int8_t, 64> table{};
  for (int rank = 0; rank < 8; ++rank)
    for (int file = 0; file < 8; ++file) table[MakeSquare(file, rank)] = byRank[7 - rank][file];
  return table;
}

}  // namespace

const std::array<std::int8_t, 64> PassedValue = FileMajor(PassedValueByRank);

}  // namespace dravon

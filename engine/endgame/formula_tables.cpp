/*
 * Builds at compile time the four square tables that the endgame formulas read. Three are typed in
 * as a printed board and reordered by FileMajor, so that a1 is index 0 and each file fills eight
 * consecutive entries; the centre table is computed from edge distances. The assertions at the end
 * pin chosen squares, so a flipped board stops the build.
 */
#include <array>
#include <cstdint>

#include "engine/endgame/formulas.h"

namespace dravon {

namespace {

using Printed = std::array<std::int8_t, 64>;

// The tables below are written as a board is drawn: rank 8 first, files a to h.
constexpr std::array<std::int8_t, 64> FileMajor(const Printed& printed) {
  std::array<std::int8_t, 64> out{};
  for (int row = 0; row < 8; ++row) {
    // Row 0 is rank 8, hence 7 - row: the first printed number lands on a8, index 7.
    for (int file = 0; file < 8; ++file) out[MakeSquare(file, 7 - row)] = printed[row * 8 + file];
  }
  return out;
}

constexpr Printed CornerPrinted = {
    72, 64, 40, 32, 24, 16, 8,  0,   //
    64, 56, 48, 40, 32, 24, 16, 8,   //
    40, 48, 56, 48, 40, 32, 24, 16,  //
    32, 40, 48, 56, 48, 40, 32, 24,  //
    24, 32, 40, 48, 56, 48, 40, 32,  //
    16, 24, 32, 40, 48, 56, 48, 40,  //
    8,  16, 24, 32, 40, 48, 56, 64,  //
    0,  8,  16, 24, 32, 40, 64, 72,  //
};

// RookMate subtracts this entry, so driving the lone king from d4 (48) to d1 (12) gains 8 * 36 =
// 288.
constexpr Printed EdgePrinted = {
    0,  4,  8,  12, 12, 8,  4,  0,   //
    4,  16, 20, 24, 24, 20, 16, 4,   //
    8,  20, 32, 36, 36, 32, 20, 8,   //
    12, 24, 36, 48, 48, 36, 24, 12,  //
    12, 24, 36, 48, 48, 36, 24, 12,  //
    8,  20, 32, 36, 36, 32, 20, 8,   //
    4,  16, 20, 24, 24, 20, 16, 4,   //
    0,  4,  8,  12, 12, 8,  4,  0,   //
};

// RookVsBishopCorner tests for -40 or lower, which only a1, a2, b1, g8, h7 and h8 meet; changing
// values here can move that boundary.
constexpr Printed DarkCornerPrinted = {
    -6,  -12, -18, -24, -30, -36, -42, -48,  //
    -12, -12, -16, -20, -24, -28, -32, -42,  //
    -18, -16, -16, -12, -12, -16, -28, -36,  //
    -24, -20, -12, 0,   0,   -12, -24, -30,  //
    -30, -24, -12, 0,   0,   -12, -20, -24,  //
    -36, -28, -16, -12, -12, -16, -16, -18,  //
    -42, -32, -28, -24, -20, -16, -12, -12,  //
    -48, -42, -36, -30, -24, -18, -12, -6,   //
};

constexpr std::array<std::int8_t, 64> BuildCentreTable() {
  std::array<std::int8_t, 64> out{};
  for (Square s = 0; s < 64; ++s) {
    const int f = FileOfSquare(s), r = RankOfSquare(s);
    // Sums the distances to the nearest side file and end rank, 0 to 3 each: d5 gives 3 + 3, hence
    // 8 + 2 * 6 = 20.
    const int fromEdge = (f < 7 - f ? f : 7 - f) + (r < 7 - r ? r : 7 - r);
    out[s] = static_cast<std::int8_t>(8 + 2 * fromEdge);
  }
  return out;
}

}  // namespace

// The extern declarations in formulas.h give these constexpr arrays external linkage; without that
// include they would be private to this file.
constexpr std::array<std::int8_t, 64> CornerTable = FileMajor(CornerPrinted);
constexpr std::array<std::int8_t, 64> EdgeTable = FileMajor(EdgePrinted);
constexpr std::array<std::int8_t, 64> CentreTable = BuildCentreTable();
constexpr std::array<std::int8_t, 64> DarkCornerTable = FileMajor(DarkCornerPrinted);

static_assert(CornerTable[MakeSquare(0, 0)] == 0 && CornerTable[MakeSquare(0, 7)] == 72);
static_assert(CornerTable[MakeSquare(7, 7)] == 0 && CornerTable[MakeSquare(6, 0)] == 64);
static_assert(DarkCornerTable[MakeSquare(0, 0)] == -48 && DarkCornerTable[MakeSquare(7, 0)] == -6);
static_assert(CentreTable[MakeSquare(0, 0)] == 8 && CentreTable[MakeSquare(3, 4)] == 20);

}  // namespace dravon

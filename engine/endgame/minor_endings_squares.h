// Square sets for the endgame patterns: written as text at compile time
// ("a8 b7 c1-c8 a5-d8", a range being the box between its two corners), and
// turned to the side a rule is written for. Every set is file-major like the
// squares (bit file * 8 + rank).
#pragma once

#include <bit>
#include <string_view>

#include "engine/board/types.h"
#include "engine/endgame/probe.h"

namespace dravon {

// A malformed text leaves the constant expression that uses it uncompiled.
consteval Bitboard Squares(std::string_view text) {
  Bitboard set = 0;
  std::size_t i = 0;
  auto square = [&](std::size_t at) {
    if (at + 1 >= text.size() || text[at] < 'a' || text[at] > 'h' || text[at + 1] < '1' || text[at + 1] > '8')
      throw "bad square in a pattern";
    return MakeSquare(text[at] - 'a', text[at + 1] - '1');
  };
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    const Square from = square(i);
    Square to = from;
    i += 2;
    if (i < text.size() && text[i] == '-') {
      to = square(i + 1);
      i += 3;
    }
    for (int f = FileOfSquare(from); f <= FileOfSquare(to); ++f)
      for (int r = RankOfSquare(from); r <= RankOfSquare(to); ++r) set |= Bitboard{1} << MakeSquare(f, r);
  }
  return set;
}

consteval Square SquareAt(std::string_view name) { return std::countr_zero(Squares(name)); }

constexpr Bitboard Bit(Square s) { return Bitboard{1} << s; }

// Rank r -> 7 - r on every file: the board as Black sees it.
constexpr Bitboard RankMirrored(Bitboard b) {
  b = ((b >> 1) & 0x5555555555555555) | ((b & 0x5555555555555555) << 1);
  b = ((b >> 2) & 0x3333333333333333) | ((b & 0x3333333333333333) << 2);
  return ((b >> 4) & 0x0F0F0F0F0F0F0F0F) | ((b & 0x0F0F0F0F0F0F0F0F) << 4);
}

// File f -> 7 - f: the king-side patterns are the queen-side ones turned over.
constexpr Bitboard FileMirrored(Bitboard b) {
  b = ((b >> 8) & 0x00FF00FF00FF00FF) | ((b & 0x00FF00FF00FF00FF) << 8);
  b = ((b >> 16) & 0x0000FFFF0000FFFF) | ((b & 0x0000FFFF0000FFFF) << 16);
  return (b >> 32) | (b << 32);
}

template <Colour Us>
constexpr Bitboard RelativeSet(Bitboard b) {
  return Us == White ? b : RankMirrored(b);
}

// Squares of the file of `s` above it (rank towards 8) and below it.
constexpr Bitboard AboveOnFile(Square s) { return FileMask(FileOfSquare(s)) & ~((Bit(s) << 1) - 1); }
constexpr Bitboard BelowOnFile(Square s) { return FileMask(FileOfSquare(s)) & (Bit(s) - 1); }

static_assert(Squares("a1-b2") == 0x0303);
static_assert(RankMirrored(Squares("a2 c8")) == Squares("a7 c1"));
static_assert(FileMirrored(Squares("a2 c8")) == Squares("h2 f8"));
static_assert(AboveOnFile(SquareAt("b6")) == Squares("b7-b8") &&
              BelowOnFile(SquareAt("b3")) == Squares("b1-b2"));

}  // namespace dravon

// Whole-board pawn geometry, written once for White and mirrored for Black by
// the colour template: "up" is towards the side's promotion rank, relative
// ranks count from the side's own first rank. Bitboards are file-major, so a
// rank step is a shift by 1 and a file step a shift by 8; every rank step
// masks the bits that would otherwise spill into the next file.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/board/types.h"

namespace dravon {

constexpr Colour Opponent(Colour c) { return c == White ? Black : White; }

constexpr Bitboard RankSet(int rank) { return Bitboard{0x0101010101010101} << rank; }
constexpr Bitboard AllFiles = ~Bitboard{0};

// Rank index 0..7 counted from the colour's own side.
template <Colour Us>
constexpr int RelativeRank(int rank) {
  return Us == White ? rank : 7 - rank;
}
template <Colour Us>
constexpr Bitboard RelativeRankSet(int rank) {
  return RankSet(RelativeRank<Us>(rank));
}
// The square a table written for White uses for a man of colour Us.
template <Colour Us>
constexpr Square RelativeSquare(Square s) {
  return Us == White ? s : s ^ 7;
}
// The one-square set of a square named for White, as seen by Us.
template <Colour Us>
constexpr Bitboard RelativeBit(Square s) {
  return Bitboard{1} << RelativeSquare<Us>(s);
}
// One step towards the colour's promotion rank.
template <Colour Us>
constexpr int Forward = Us == White ? 1 : -1;

// One rank towards the colour's promotion rank.
template <Colour Us>
constexpr Bitboard Up(Bitboard b) {
  return Us == White ? (b << 1) & ~RankSet(0) : (b >> 1) & ~RankSet(7);
}
template <Colour Us>
constexpr Bitboard Down(Bitboard b) {
  return Up<Opponent(Us)>(b);
}

// Pawn attacks towards the a-file and towards the h-file.
template <Colour Us>
constexpr Bitboard PawnAttacksWest(Bitboard pawns) {
  return Us == White ? (pawns >> 7) & ~RankSet(0) : (pawns >> 9) & ~RankSet(7);
}
template <Colour Us>
constexpr Bitboard PawnAttacksEast(Bitboard pawns) {
  return Us == White ? (pawns << 9) & ~RankSet(0) : (pawns << 7) & ~RankSet(7);
}
template <Colour Us>
constexpr Bitboard PawnAttacks(Bitboard pawns) {
  return PawnAttacksWest<Us>(pawns) | PawnAttacksEast<Us>(pawns);
}
template <Colour Us>
constexpr Bitboard PawnDoubleAttacks(Bitboard pawns) {
  return PawnAttacksWest<Us>(pawns) & PawnAttacksEast<Us>(pawns);
}

// Every square on a rank ahead of `rank` (an absolute rank index), as seen by Us.
template <Colour Us>
constexpr Bitboard RanksAhead(int rank) {
  const std::uint64_t ranks = Us == White ? (0xFEu << rank) & 0xFF : (1u << rank) - 1;
  return ranks * 0x0101010101010101;
}

// Each set square together with every square above / below it on its file.
constexpr Bitboard FillRanksUp(Bitboard b) {
  b |= (b << 1) & 0xFEFEFEFEFEFEFEFE;
  b |= (b << 2) & 0xFCFCFCFCFCFCFCFC;
  b |= (b << 4) & 0xF0F0F0F0F0F0F0F0;
  return b;
}
constexpr Bitboard FillRanksDown(Bitboard b) {
  b |= (b >> 1) & 0x7F7F7F7F7F7F7F7F;
  b |= (b >> 2) & 0x3F3F3F3F3F3F3F3F;
  b |= (b >> 4) & 0x0F0F0F0F0F0F0F0F;
  return b;
}
// Squares strictly in front of / behind some square of b on its file, seen by Us.
template <Colour Us>
constexpr Bitboard FrontSpan(Bitboard b) {
  return Up<Us>(Us == White ? FillRanksUp(b) : FillRanksDown(b));
}
template <Colour Us>
constexpr Bitboard RearSpan(Bitboard b) {
  return FrontSpan<Opponent(Us)>(b);
}
// A file is one byte of the board: bit 8f set when file f holds a square of b.
constexpr Bitboard FileLowBits(Bitboard b) {
  b |= b >> 4;
  b |= b >> 2;
  b |= b >> 1;
  return b & 0x0101010101010101;
}
// Whole files that hold a square of b: the product fills each gathered byte again.
constexpr Bitboard FileSpread(Bitboard b) { return FileLowBits(b) * 0xFF; }
static_assert(FileSpread(0x8000000000000001) == 0xFF000000000000FF &&
              FileSpread(0x0010200000004000) == FillRanksUp(FillRanksDown(0x0010200000004000)));

// Bit f set when file f holds a square of b.
constexpr std::uint8_t FilesOf(Bitboard b) {
  // Gathers bit 8f to bit 56 + f; the partial products never overlap.
  return static_cast<std::uint8_t>((FileLowBits(b) * 0x0102040810204080) >> 56);
}
constexpr Bitboard FileSetOf(std::uint8_t files) {
  // Bit f moves to bit 8f in three halving steps, then fills its byte.
  Bitboard x = files;
  x = (x | x << 28) & 0x0000000F0000000F;
  x = (x | x << 14) & 0x0003000300030003;
  x = (x | x << 7) & 0x0101010101010101;
  return x * 0xFF;
}
// The neighbouring files of file f, h-file and a-file edges respected.
constexpr Bitboard AdjacentFilesSet(int file) {
  return (file > 0 ? Bitboard{0xFF} << (8 * (file - 1)) : 0) |
         (file < 7 ? Bitboard{0xFF} << (8 * (file + 1)) : 0);
}
constexpr std::uint8_t FileByte(Bitboard b, int file) { return static_cast<std::uint8_t>(b >> (8 * file)); }

// Highest file index minus lowest; 0 for one file or none.
constexpr int FileSpan(std::uint8_t files) {
  return files == 0 ? 0
                    : (31 - std::countl_zero(static_cast<std::uint32_t>(files))) - std::countr_zero(files);
}

static_assert(Up<White>(Bitboard{1} << 7) == 0 && Up<Black>(Bitboard{1} << 8) == 0);
static_assert(PawnAttacks<White>(Bitboard{1} << 7) == 0 && PawnAttacks<Black>(Bitboard{1} << 56) == 0);
static_assert(FileSetOf(0x81) == 0xFF000000000000FF && FileSetOf(0x24) == 0x0000FF0000FF0000);
static_assert(RanksAhead<White>(6) == RankSet(7) && RanksAhead<Black>(1) == RankSet(0));
static_assert(FilesOf(0x8000000000000001) == 0x81 && FileSpan(0x24) == 3 && FileSpan(0) == 0);

}  // namespace dravon

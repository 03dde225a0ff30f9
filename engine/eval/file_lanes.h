// The file-count accumulator: eight signed 8-bit lanes, lane f for file f.
// Each lane wraps on its own; a negative term added to one lane must never
// borrow from its neighbour. The lanes are the low eight bytes of a 16-byte
// vector, whose byte-wise addition keeps every lane apart by itself (one
// instruction where a general register needs the lane tops summed apart);
// the high eight bytes stay zero.
#pragma once

#include <cstdint>

#include "engine/board/types.h"

namespace dravon {

class FileLanes {
 public:
  using Bytes = std::uint8_t __attribute__((vector_size(16)));

  // Adds `value` (taken modulo 256) to the lane of every file in `files`.
  void Add(std::uint8_t files, int value) { AddPerLane(Spread(files) * static_cast<std::uint8_t>(value)); }
  void Add(int file, int value) { Add(static_cast<std::uint8_t>(1u << file), value); }

  // Adds / subtracts byte f of `addend` to / from lane f, every lane on its own.
  void AddPerLane(std::uint64_t addend) { lanes_ += ToBytes(addend); }
  void SubtractPerLane(std::uint64_t subtrahend) { lanes_ -= ToBytes(subtrahend); }
  void AddPerLane(Bytes addend) { lanes_ += addend; }
  void SubtractPerLane(Bytes subtrahend) { lanes_ -= subtrahend; }

  std::int8_t Lane(int file) const { return static_cast<std::int8_t>(Raw() >> (8 * file)); }

  // The sum of the lanes modulo 256, read as a signed 8-bit value.
  std::int8_t Sum() const { return static_cast<std::int8_t>(WideSum()); }

  // The sum of the signed lanes, without the 8-bit wrap of Sum: the full
  // evaluation's file terms can pass +127 together on a king attack.
  int WideSum() const {
    // Each lane offset by 128 reads as unsigned; pairs of lanes go into
    // 16-bit fields first, so no partial sum can carry.
    const std::uint64_t biased = Raw() ^ 0x8080808080808080;
    const std::uint64_t pairs = (biased & 0x00FF00FF00FF00FF) + ((biased >> 8) & 0x00FF00FF00FF00FF);
    return static_cast<int>((pairs * 0x0001000100010001) >> 48) - 8 * 128;
  }

  std::uint64_t Raw() const { return Words(lanes_)[0]; }

  // Byte f of a square set (bits 8f to 8f + 7) as the lane of file f. The
  // lane lies where the word's byte lies in memory: vector byte f on a
  // little-endian machine, 7 - f on a big-endian one. Words enter and leave
  // the vector only here, in ToWord and in Raw, and every operation on it is
  // lane by lane or the same on every lane, so results never depend on it.
  static Bytes ToBytes(std::uint64_t b) { return reinterpret_cast<Bytes>(Words{b, 0}); }
  static std::uint64_t ToWord(Bytes b) { return reinterpret_cast<Words>(b)[0]; }

  // Byte f of `weights` where file f holds a square of `b`, else 0.
  static Bytes WeightsOnFiles(std::uint64_t b, Bytes weights) {
    return ~reinterpret_cast<Bytes>(ToBytes(b) == 0) & weights;
  }

  // Byte f is 1 when file f holds a square of `b`, else 0.
  static constexpr std::uint64_t OnePerFile(std::uint64_t b) {
    // A byte's top bit ends up set when the byte is not zero: its low seven
    // bits carry into it (never beyond), or it was set already.
    return ((((b & ~LaneTops) + ~LaneTops) | b) & LaneTops) >> 7;
  }

  // Byte f holds the number of squares of `b` on file f (0..8).
  static constexpr std::uint64_t CountsPerFile(std::uint64_t b) {
    b -= (b >> 1) & 0x5555555555555555;
    b = (b & 0x3333333333333333) + ((b >> 2) & 0x3333333333333333);
    return (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0F;
  }

 private:
  using Words = std::uint64_t __attribute__((vector_size(16)));
  static constexpr std::uint64_t LaneTops = 0x8080808080808080;
  // 0x01 in the byte of every file of the mask.
  static constexpr std::uint64_t Spread(std::uint8_t files) {
    std::uint64_t x = files;
    x = (x | x << 28) & 0x0000000F0000000F;
    x = (x | x << 14) & 0x0003000300030003;
    return (x | x << 7) & 0x0101010101010101;
  }

  Bytes lanes_{};
};

}  // namespace dravon

// Division of the hash memory between the main (transposition) table and the
// second (pawn hash) table.
#pragma once

#include <cstdint>

namespace dravon {

constexpr std::uint32_t MiB = 1u << 20;
// The main table is built from 4 MiB segments; anything smaller has no
// segment at all and could not be used, so the split never goes below it.
constexpr std::uint32_t MinMainTableBytes = 4 * MiB;
constexpr std::uint32_t MinSecondTableBytes = 128u << 10;
constexpr std::uint32_t MaxSecondTableBytes = 32 * MiB;
// Both tables together at most 64 GiB (65536 MB): the main table takes the
// rest beyond the second table's 32 MiB.
constexpr std::uint64_t MaxHashBytes = std::uint64_t{65536} * MiB;
constexpr std::uint64_t MaxMainTableBytes = MaxHashBytes - MaxSecondTableBytes;

struct HashSplit {
  std::uint64_t mainBytes;          // a whole number of MiB, MinMainTableBytes .. MaxMainTableBytes
  std::uint32_t secondBytes;        // a power of two, MinSecondTableBytes .. MaxSecondTableBytes
  std::uint32_t secondIndexMask;    // secondBytes / 64 - 1: the second table's entries are 64 bytes
  std::uint32_t reportedKilobytes;  // (mainBytes + secondBytes) / 1024, as HashReport tells it
};

// About seven eighths to the main table, the rest (a power of two, at most
// 32 MiB) to the second. Sizes above 64 GiB are treated as 64 GiB.
HashSplit SplitHashSize(std::uint32_t hashKilobytes);

}  // namespace dravon

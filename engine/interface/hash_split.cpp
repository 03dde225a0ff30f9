#include "engine/interface/hash_split.h"

#include <algorithm>
#include <bit>

namespace dravon {

HashSplit SplitHashSize(std::uint32_t hashKilobytes) {
  // Sizes from 256 MiB up are computed in 64 bits; below that the 32-bit
  // arithmetic of the division table holds.
  const std::uint64_t total = std::min<std::uint64_t>(std::uint64_t{hashKilobytes} * 1024, MaxHashBytes);

  // 1-2. Seven eighths, in whole MiB, to the main table; the second table
  // gets the largest power of two of the rest.
  std::uint32_t second;
  std::uint64_t main;
  if (total >= 256 * MiB) {
    second = MaxSecondTableBytes;
    main = total - second;
  } else {
    const auto small = static_cast<std::uint32_t>(total);
    const std::uint32_t mainShare = ((small * 7) >> 3) & 0x1FF00000u;
    second = small - mainShare;
    second = second < MinSecondTableBytes ? MinSecondTableBytes : std::bit_floor(second);
    main = small > second + MiB ? small - second : MiB;
  }

  // 3-4. Whole MiB, within the range the main table can work with.
  main &= ~std::uint64_t{MiB - 1};
  main = std::clamp<std::uint64_t>(main, MinMainTableBytes, MaxMainTableBytes);

  return HashSplit{main, second, second / 64 - 1, static_cast<std::uint32_t>((main + second) / 1024)};
}

}  // namespace dravon

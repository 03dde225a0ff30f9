#include "engine/interface/hash_split.h"

#include <algorithm>
#include <bit>

namespace dravon {

HashSplit SplitHashSize(std::uint32_t hashKilobytes) {
  // The byte count must fit the 32-bit arithmetic below: a request of 4 GiB or
  // more would otherwise wrap round to a tiny table.
  const std::uint64_t requested = std::uint64_t{hashKilobytes} * 1024;
  const std::uint32_t total = static_cast<std::uint32_t>(std::min<std::uint64_t>(requested, 0xFFF00000u));

  // 1-2. Seven eighths, in whole MiB, to the main table; the second table
  // gets the largest power of two of the rest.
  std::uint32_t second;
  std::uint32_t main;
  if (total >= 256 * MiB) {
    second = MaxSecondTableBytes;
    main = total - second;
  } else {
    const std::uint32_t mainShare = ((total * 7) >> 3) & 0x1FF00000u;
    second = total - mainShare;
    second = second < MinSecondTableBytes ? MinSecondTableBytes : std::bit_floor(second);
    main = total > second + MiB ? total - second : MiB;
  }

  // 3-4. Whole MiB, within the range the main table can work with.
  main &= 0xFFF00000u;
  main = std::clamp(main, MinMainTableBytes, MaxMainTableBytes);

  return HashSplit{main, second, second / 64 - 1, (main + second) / 1024};
}

}  // namespace dravon

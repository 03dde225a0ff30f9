#include <gtest/gtest.h>

#include <bit>

#include "engine/interface/hash_split.h"

namespace dravon {
namespace {

constexpr std::uint32_t KiB = 1024;

struct SplitCase {
  std::uint32_t hashKilobytes;
  std::uint32_t mainMiB;
  std::uint32_t secondKiB;
  bool raisedToMinimum;  // the main table would have been below 4 MiB
};

// The division of the usual sizes, and the corners: tiny requests get the
// smallest usable main table, huge ones stop at 64 GiB in all.
const SplitCase SplitCases[] = {
    {0, 4, 128, true},
    {200, 4, 128, true},
    {1 * KiB, 4, 1024, true},  // would be 1 MiB + 1 MiB
    {4 * KiB, 4, 1024, true},  // would be 3 MiB + 1 MiB
    {5 * KiB, 4, 1024, false},
    {16 * KiB, 14, 2 * KiB, false},
    {64 * KiB, 56, 8 * KiB, false},
    {100 * KiB, 92, 8 * KiB, false},
    {128 * KiB, 112, 16 * KiB, false},
    {255 * KiB, 223, 32 * KiB, false},
    {256 * KiB, 224, 32 * KiB, false},
    {1056 * KiB, 1024, 32 * KiB, false},
    {2048 * KiB, 2016, 32 * KiB, false},
    {4194304, 4064, 32 * KiB, false},  // 4 GiB: must not wrap to a tiny table
    {65536 * KiB, 65504, 32 * KiB, false},
    {65537 * KiB, 65504, 32 * KiB, false},
    {0xFFFFFFFFu, 65504, 32 * KiB, false},
};

TEST(SplitHashSize, DividesTheMemoryAsTabulated) {
  for (const SplitCase& c : SplitCases) {
    const HashSplit split = SplitHashSize(c.hashKilobytes);
    SCOPED_TRACE(c.hashKilobytes);
    EXPECT_EQ(split.mainBytes, std::uint64_t{c.mainMiB} * MiB);
    EXPECT_EQ(split.secondBytes, c.secondKiB * KiB);
    EXPECT_EQ(split.secondIndexMask, split.secondBytes / 64 - 1);
    EXPECT_EQ(split.reportedKilobytes, c.mainMiB * KiB + c.secondKiB);
    if (c.raisedToMinimum) {
      EXPECT_EQ(split.mainBytes, MinMainTableBytes);
    }
  }
}

TEST(SplitHashSize, ReportsTheFiguresOfTheTwoBenchmarkSizes) {
  EXPECT_EQ(SplitHashSize(256 * KiB).reportedKilobytes, 262144u);
  EXPECT_EQ(SplitHashSize(1 * KiB).reportedKilobytes, 5120u);  // 4 MiB main + 1 MiB second
}

TEST(SplitHashSize, EverySizeGivesUsableTables) {
  for (std::uint64_t kb = 0; kb <= 0x500000; kb = kb * 5 / 4 + 37) {
    const HashSplit split = SplitHashSize(static_cast<std::uint32_t>(kb));
    SCOPED_TRACE(kb);
    EXPECT_EQ(split.mainBytes % MiB, 0u);
    EXPECT_GE(split.mainBytes, MinMainTableBytes);
    EXPECT_LE(split.mainBytes, MaxMainTableBytes);
    EXPECT_TRUE(std::has_single_bit(split.secondBytes));
    EXPECT_GE(split.secondBytes, MinSecondTableBytes);
    EXPECT_LE(split.secondBytes, MaxSecondTableBytes);
    // Never more than asked for, except where the minimum sizes force it.
    if (kb * KiB >= 8 * MiB) {
      EXPECT_LE(std::uint64_t{split.mainBytes} + split.secondBytes, kb * KiB);
    }
  }
}

}  // namespace
}  // namespace dravon

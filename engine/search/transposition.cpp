#include "engine/search/transposition.h"

#include <algorithm>
#include <cstdint>

#include "engine/board/tables.h"
#include "engine/board/thread_record.h"
#include "engine/platform/assert.h"
#include "engine/search/search.h"

namespace dravon {

TranspositionTableState TranspositionTable;

namespace {

constexpr std::size_t ClearGranule = std::size_t{256} << 10;

std::uint32_t LoadWord(std::uint32_t& word) {
  return std::atomic_ref<std::uint32_t>(word).load(std::memory_order_relaxed);
}
void StoreWord(std::uint32_t& word, std::uint32_t value) {
  std::atomic_ref<std::uint32_t>(word).store(value, std::memory_order_relaxed);
}

struct EntryWords {
  std::uint32_t lockLow;
  std::uint32_t data1;
  std::uint32_t lockHigh;
  std::uint32_t data2;
};

EntryWords LoadEntry(TranspositionBucket& bucket, int i) {
  return {LoadWord(bucket.word[i]), LoadWord(bucket.word[4 + i]), LoadWord(bucket.word[8 + i]),
          LoadWord(bucket.word[12 + i])};
}

bool HoldsPosition(const EntryWords& e, LockKeys keys) {
  // The low check first: it alone rules out nearly every other entry, so the
  // multiply of the high one is mostly spent on a hit.
  return e.lockLow == LowLock(keys, e.data1, e.data2) && e.lockHigh == HighLock(keys, e.data1, e.data2);
}

int StoredDepth(std::uint32_t data1) { return static_cast<std::int8_t>(data1 & 0xFF); }

// Generations are the low byte of the game ply count, compared unsigned: an
// entry from a later point of an earlier set-up of the game still counts.
bool IsCurrent(std::uint32_t data1, std::uint8_t generation) {
  return static_cast<std::uint8_t>(data1 >> 8) >= generation;
}

// Repetition (same full key an even number of plies back, at least four, all
// within the reversible stretch) or the fifty-move rule.
bool IsDrawByRule(const PlyRecord& node, ProbeForm form) {
  const int h = node.halfmoveClock;
  if (h < 4) return false;
  if (h >= 100) return form == ProbeForm::Normal;
  const std::uint64_t* here = node.threadRecord->historyAt(node.plyIndex);
  const std::uint64_t key = *here;
  for (int d = 4; d <= h; d += 2) {
    if (here[-d] == key) return true;
  }
  return false;
}

}  // namespace

int SetupSegments(void* alignedBlock, std::size_t tableBytes) {
  TranspositionTable = {};
  const auto address = reinterpret_cast<std::uintptr_t>(alignedBlock);
  const std::size_t segments = std::min<std::size_t>(tableBytes / SegmentBytes, MaxSegmentSlots);
  if (alignedBlock == nullptr || address % alignof(TranspositionBucket) != 0 || segments == 0) return 0;

  // Up to 256 segments the top byte picks the slot; beyond, enough top bits
  // that every segment has a slot.
  int slotBits = 8;
  while ((std::size_t{1} << slotBits) < segments) ++slotBits;
  const std::size_t slots = std::size_t{1} << slotBits;
  auto* block = static_cast<TranspositionBucket*>(alignedBlock);
  TranspositionTable.block = block;
  TranspositionTable.tableBytes = tableBytes;
  TranspositionTable.segmentCount = static_cast<int>(segments);
  TranspositionTable.segmentShift = 64 - slotBits;
  for (std::size_t i = 0; i < slots; ++i) {
    TranspositionTable.SegmentTable[i] = block + (i % segments) * BucketsPerSegment;
  }
  return 1;
}

std::size_t ClearGranules() { return TranspositionTable.tableBytes / ClearGranule; }

void ClearTableGranules(std::size_t first, std::size_t count) {
  if (TranspositionTable.block == nullptr) return;
  const std::size_t granules = ClearGranules();
  if (first >= granules) return;
  count = std::min(count, granules - first);
  constexpr std::size_t BucketsPerGranule = ClearGranule / sizeof(TranspositionBucket);
  TranspositionBucket* bucket = TranspositionTable.block + first * BucketsPerGranule;
  for (std::size_t b = 0; b < count * BucketsPerGranule; ++b, ++bucket) {
    for (int i = 0; i < 4; ++i) {
      bucket->word[i] = 0;
      bucket->word[4 + i] = ClearedData1;
      bucket->word[8 + i] = 0;
      bucket->word[12 + i] = 0;
    }
  }
}

void ClearTable() { ClearTableGranules(0, ClearGranules()); }

LockKeys LockKeysFor(std::uint64_t key, int sideToMove, std::uint8_t flags) {
  const auto low = static_cast<std::uint32_t>(key);
  const auto high = static_cast<std::uint32_t>(key >> 32);
  return {(low & ~std::uint32_t{1}) | static_cast<std::uint32_t>(sideToMove & 1),
          high ^ CastleEpKey[flags & 31]};
}

HashProbeResult HashProbe(PlyRecord& node, std::uint8_t generation, ProbeForm form) {
  if (IsDrawByRule(node, form)) return {true, 0, DrawStoredDepth, AlphaRaised, 0, 0};

  TranspositionBucket* bucket = BucketFor(node.key);
  if (bucket == nullptr) return {};
  const LockKeys keys = LockKeysFor(node.key, node.sideToMove, node.flags);
  for (int i = 0; i < 4; ++i) {
    const EntryWords e = LoadEntry(*bucket, i);
    if (!HoldsPosition(e, keys)) continue;
    const auto storedFlags = static_cast<std::uint8_t>(e.data1 >> 16);
    // Every entry is a store's or a clear's: its score fits the score range, its depth is 0 or more.
    DRAVON_ASSERT_MSG(static_cast<std::int16_t>(e.data2 & 0xFFFF) <= ScoreMax &&
                          (StoredDepth(e.data1) >= 0 || e.data1 == ClearedData1),
                      "a table hit holds what a store or a clear wrote");
    node.nodeFlags |= storedFlags & (SingularMove | NoNullMove);
    return {IsCurrent(e.data1, generation),
            static_cast<std::int16_t>(e.data2 & 0xFFFF),
            StoredDepth(e.data1),
            storedFlags,
            EncodeMove((e.data2 >> 16) & 63, (e.data2 >> 24) & 63),
            static_cast<std::uint8_t>((e.data2 >> 22) & 3)};
  }
  return {};
}

bool ApplyHashBound(PlyRecord& node, std::int32_t score, std::uint8_t storedFlags) {
  if (storedFlags & FailHigh) {
    if (score >= node.beta) return true;
    if (score > node.alpha) {
      node.alpha = score;
      node.bestScore = score;
      node.nodeFlags |= AlphaRaised;
    }
    return false;
  }
  if (storedFlags & AlphaRaised) return true;
  if (score <= node.alpha) return true;
  if (score < node.beta) node.beta = score;
  return false;
}

void HashStore(const PlyRecord& node, std::int32_t score, std::uint8_t nodeFlags, Move move,
               std::uint8_t generation) {
  DRAVON_ASSERT_MSG(score >= ScoreMin && score <= ScoreMax, "a stored score fits the entry's 16 bits");
  DRAVON_ASSERT_MSG(node.remainingDepth >= 0, "only nodes of depth 0 or more are stored");
  TranspositionBucket* bucket = BucketFor(node.key);
  if (bucket == nullptr) return;
  const LockKeys keys = LockKeysFor(node.key, node.sideToMove, node.flags);
  const int newDepth = node.remainingDepth;
  const std::uint32_t data1 = static_cast<std::uint8_t>(node.remainingDepth) |
                              (std::uint32_t{generation} << 8) | (std::uint32_t{nodeFlags} << 16) |
                              (std::uint32_t{TranspositionTable.searchStamp} << 24);
  const std::uint32_t data2 =
      static_cast<std::uint16_t>(score) | (static_cast<std::uint32_t>(MoveFrom(move) & 63) << 16) |
      (((MoveTypeByte(move) >> 5) & 3) << 22) | (static_cast<std::uint32_t>(MoveTo(move) & 63) << 24);

  // The same position is kept when it was searched clearly deeper in this game
  // move, unless only kings and pawns remain (there deep results go stale fast).
  // Otherwise the victim is the shallowest entry, with entry 0 preferred when
  // it is old or shallower than the new result.
  const EntryWords first = LoadEntry(*bucket, 0);
  int lowest = IsCurrent(first.data1, generation) && StoredDepth(first.data1) >= newDepth
                   ? StoredDepth(first.data1)
                   : -128;
  int victim = 0;
  for (int i = 0; i < 4; ++i) {
    const EntryWords e = i == 0 ? first : LoadEntry(*bucket, i);
    if (HoldsPosition(e, keys)) {
      if (StoredDepth(e.data1) - newDepth >= 2 && node.materialSignature.high != 0 &&
          IsCurrent(e.data1, generation)) {
        return;
      }
      victim = i;
      break;
    }
    if (i > 0 && StoredDepth(e.data1) < lowest) {
      victim = i;
      lowest = StoredDepth(e.data1);
    }
  }

  // Data words first, lock words last. Each lock covers both data words, so
  // the order only makes a half-written entry a miss sooner; what rules out a
  // mix of stores is the check itself (transposition.h).
  const EntryLocks locks = EntryLocksFor(keys, data1, data2);
  StoreWord(bucket->word[12 + victim], data2);
  StoreWord(bucket->word[4 + victim], data1);
  StoreWord(bucket->word[8 + victim], locks.high);
  StoreWord(bucket->word[victim], locks.low);
}

void NewSearchStamp() {
  std::uint8_t& stamp = TranspositionTable.searchStamp;
  stamp = stamp == 255 ? 1 : static_cast<std::uint8_t>(stamp + 1);
}

int HashFullPermill() {
  TranspositionBucket* bucket = TranspositionTable.SegmentTable[0];
  if (bucket == nullptr) return 0;
  // Keys spread evenly over the buckets, so the first ones stand for all;
  // 250 buckets of four entries give per mille directly.
  constexpr int SampleBuckets = 250;
  const std::uint32_t stamp = TranspositionTable.searchStamp;
  int used = 0;
  for (int b = 0; b < SampleBuckets; ++b, ++bucket) {
    for (int i = 0; i < 4; ++i) used += (LoadWord(bucket->word[4 + i]) >> 24) == stamp ? 1 : 0;
  }
  return used;
}

}  // namespace dravon

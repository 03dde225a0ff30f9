// The transposition table: the search's main hash table, shared by every
// search thread without a lock. It also answers repetitions and the fifty-move
// rule, which the search asks before it looks at any stored entry.
//
// Layout. The table is one 64-byte aligned block cut into 4 MB segments of
// 65536 buckets; SegmentTable maps the top byte of a key's high word onto the
// segments (round robin when there are fewer than 256), the low 16 bits of the
// low word pick the bucket. A table beyond 1 GB indexes its segments by as
// many top bits as it needs (up to 14: 64 GB). A bucket is one cache line of four entries, stored
// column-wise: word i is entry i's lockLow, 4 + i its data1, 8 + i its lockHigh
// and 12 + i its data2.
//
//   data1: bits 0-7 stored depth (signed), 8-15 generation, 16-23 nodeFlags,
//          24-31 the search that wrote it (read only by HashFullPermill)
//   data2: bits 0-15 score (signed), 16-21 from, 22-23 promotion, 24-29 to
//   lockLow  = lockKeyLow ^ data1 ^ data2
//   lockHigh = lockKeyHigh ^ data2 ^ ScrambleData1(data1)
//
// The bucket comes from the plain `key`; the lock keys add the side to move
// (bit 0 of the low word) and the castling / en-passant state (CastleEpKey in
// the high word), so the two lock words check all of the position's identity.
//
// Deliberate benign race: threads read and write entries concurrently with no
// lock. Every bucket word is accessed as one relaxed 32-bit atomic, so the race
// is well defined, and a reader may see each of an entry's four words from a
// different store, in any mix, on any processor. It accepts an entry only
// when both lock words agree with both data words it read. What a hit returns
// is then one store's data, whole, but for these odds of a mix:
// - stores of other positions: a mix passes only by a 32-bit coincidence,
//   the odds of a key collision;
// - two stores of the position (two writers, or one writer over the entry's
//   old version): never. If the data words come from stores A and B, the
//   low lock must be A's or B's, and lockLow ^ data1 ^ data2 then equals the
//   key only when A's and B's data agree in the other word too;
// - three or more stores of it overlapping one read: only when one store's
//   data differ from the mix by the same bits in both words and, through the
//   multiply of ScrambleData1, by the same bits again in the high check: a
//   coincidence of the odds of a key collision.
// A whole entry matches exactly the lock keys it was stored with, as with a
// lock of key XOR one data word: one thread's search is the same.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/board/position.h"

namespace dravon {

struct alignas(64) TranspositionBucket {
  std::uint32_t word[16];
};
static_assert(sizeof(TranspositionBucket) == 64, "one bucket is one cache line");

constexpr std::size_t SegmentBytes = std::size_t{4} << 20;
constexpr std::size_t BucketsPerSegment = SegmentBytes / sizeof(TranspositionBucket);
constexpr int SegmentSlots = 256;       // tables up to 1 GB: the top byte of the key
constexpr int MaxSegmentSlots = 16384;  // tables up to 64 GB: the top 14 bits
static_assert(BucketsPerSegment == 65536, "the low 16 key bits address a segment");

// A cleared entry: no lock, depth -128, generation 0, no flags, no move.
constexpr std::uint32_t ClearedData1 = 128;
constexpr int DrawStoredDepth = 127;  // a repetition or fifty-move draw is deep enough for any node

// The table's own state. `block` and `tableBytes` are given by the engine
// initialisation, which owns the memory; the segment pointers are null until
// SetupSegments succeeds, and an unset table reads as empty and stores nothing.
struct TranspositionTableState {
  TranspositionBucket* block = nullptr;
  std::size_t tableBytes = 0;
  int segmentCount = 0;
  int segmentShift = 56;  // key >> segmentShift is the slot
  TranspositionBucket* SegmentTable[MaxSegmentSlots] = {};
  // Stamp of the current search, 1-255 (0 is a cleared entry's); set before
  // any thread searches, so the stores read it without a race.
  std::uint8_t searchStamp = 1;
};
extern TranspositionTableState TranspositionTable;

// Points the table at a 64-byte aligned block of `tableBytes` bytes. Returns 1,
// or 0 (table left unset) when the block holds no whole 4 MB segment. At most
// 16384 segments (64 GB) are used.
int SetupSegments(void* alignedBlock, std::size_t tableBytes);

// Clears every bucket in the largest multiple of 256 KB not above tableBytes.
// Not safe while a search runs.
void ClearTable();

// The same clear in pieces: the table's 256 KB granules are numbered from 0
// to ClearGranules() - 1, and ClearTableGranules clears `count` of them from
// `first` on. Pieces that do not overlap may be cleared on several threads at
// once; together they leave the table as ClearTable does.
std::size_t ClearGranules();
void ClearTableGranules(std::size_t first, std::size_t count);

inline TranspositionBucket* BucketFor(std::uint64_t key) {
  TranspositionBucket* segment = TranspositionTable.SegmentTable[key >> TranspositionTable.segmentShift];
  return segment == nullptr ? nullptr : segment + (key & 0xFFFF);
}

// Starts loading a position's bucket while the caller does other work (the
// evaluation): the probe that follows then rarely waits for memory.
inline void PrefetchBucket(std::uint64_t key) {
  const TranspositionBucket* segment =
      TranspositionTable.SegmentTable[key >> TranspositionTable.segmentShift];
  __builtin_prefetch(segment + (key & 0xFFFF));
}

struct LockKeys {
  std::uint32_t low;
  std::uint32_t high;
};
LockKeys LockKeysFor(std::uint64_t key, int sideToMove, std::uint8_t flags);

// A bijection of the first data word that no XOR of data bits can imitate:
// the high lock then tells apart data mixes that the low lock's XOR cannot.
constexpr std::uint32_t ScrambleData1(std::uint32_t data1) { return std::rotl(data1 * 0x9E3779B1u, 16); }

// The lock words a store writes beside its data words; a probe compares each
// with the one its lock keys and the data it read give.
constexpr std::uint32_t LowLock(LockKeys keys, std::uint32_t data1, std::uint32_t data2) {
  return keys.low ^ data1 ^ data2;
}
constexpr std::uint32_t HighLock(LockKeys keys, std::uint32_t data1, std::uint32_t data2) {
  return keys.high ^ data2 ^ ScrambleData1(data1);
}
struct EntryLocks {
  std::uint32_t low;
  std::uint32_t high;
};
constexpr EntryLocks EntryLocksFor(LockKeys keys, std::uint32_t data1, std::uint32_t data2) {
  return {LowLock(keys, data1, data2), HighLock(keys, data1, data2)};
}

enum class ProbeForm {
  Normal,   // the fifty-move rule answers a draw at once
  InCheck,  // the fifty-move rule is left to the node, which must first rule out mate
};

struct HashProbeResult {
  bool usable;  // score, depth and flags may bound the node; else at most `move` is of use
  std::int32_t score;
  int storedDepth;
  std::uint8_t storedFlags;
  Move move;               // from and to only: make-move promotes to a queen by default
  std::uint8_t promotion;  // 0 queen, 1 rook, 2 bishop, 3 knight (for rebuilding a variation)
};

// Draw detection along the thread's key history, then the bucket lookup.
// `generation` is the low byte of the game ply count: an entry written in an
// earlier game move gives its move but is not usable. On a match the node's
// nodeFlags take the stored SingularMove and NoNullMove bits.
HashProbeResult HashProbe(PlyRecord& node, std::uint8_t generation, ProbeForm form = ProbeForm::Normal);

// Applies a usable entry's score to the node's window. Returns true for a hash
// cut (the node ends with `score`); otherwise alpha, beta, bestScore and
// nodeFlags may have been narrowed or raised.
bool ApplyHashBound(PlyRecord& node, std::int32_t score, std::uint8_t storedFlags);

// Stores the node at its remainingDepth (the caller stores only at depth 0 or
// more). `move` keeps its promotion type bits.
void HashStore(const PlyRecord& node, std::int32_t score, std::uint8_t nodeFlags, Move move,
               std::uint8_t generation);

// A new stamp for the entries the next search writes. Before the search starts.
void NewSearchStamp();

// Per mille of the entries the current search has written, counted over the
// first 1000 entries of the table; 0 for an unset table.
int HashFullPermill();

}  // namespace dravon

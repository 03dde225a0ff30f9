// Split points: nodes whose remaining moves several threads search together.
// A node of remaining depth 2 to 11 that has searched its first move offers
// the rest of its list here; idle threads join, copy the node into their own
// ply stack and take moves one at a time. Split point 0 stands for the whole
// search: thread 0's root hangs from it, and stopping it stops every thread.
//
// Locks: `ParallelState::globalLock` guards the sets, the workers counts and
// the parent and children links; each split point's `lock` guards its list
// end, shared killer and the node's results. No thread ever holds two.
// Read without a lock (atomics, relaxed): `activeSet` by idle threads, the
// idle count by the split test, `workers` and `children` by a waiting owner,
// and `state` by every node on entry: a stop needs only to become visible.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/board/position.h"
#include "engine/search/splitpoint_lock.h"

namespace dravon {

constexpr int SplitPointCount = 64;

// SplitPoint::state. A node whose splitPoint is not running aborts on entry.
constexpr std::uint8_t SplitRunning = 0;
constexpr std::uint8_t SplitCut = 2;  // refuted here (or, at split point 0, the whole search stopped)
constexpr std::uint8_t SplitStoppedAbove = 4;  // a split point above it was stopped

struct alignas(64) SplitPoint {
  std::atomic<std::uint8_t> workers;  // threads on it, the owner included
  std::atomic<std::uint8_t> state;
  std::uint8_t index;  // its own number, set once
  // The node's results while it is split, under `lock`. They live here, not
  // in the owner's record, because the owner's own children read that record
  // unlocked; the owner takes them back once the last worker has left.
  std::uint8_t nodeFlags;
  std::int32_t alpha;
  std::int32_t bestScore;
  Move bestMove;
  Move sharedKiller;  // killer1 of the child ply, passed between the workers
  Move* listStart;    // the owner's list: [listStart, listEnd) is not yet taken
  std::atomic<Move*> listEnd;
  PlyRecord* ownerPly;                  // the split node in its owner's stack
  SplitPoint* parent;                   // the node's split point before the split
  std::atomic<std::uint64_t> children;  // split points opened below this one, by number

  // Off the line of the fields every node and every joiner reads.
  alignas(64) SpinLock lock;
};
static_assert(sizeof(SplitPoint) == 128);

// Engine-wide parallel state; each item on a line of its own, since the idle
// threads spin on activeSet while the lock and the count change.
struct ParallelState {
  alignas(64) SpinLock globalLock;
  std::uint64_t freeSet;                             // not in use (bit 0 never)
  alignas(64) std::atomic<std::uint64_t> activeSet;  // accepting workers
  alignas(64) std::atomic<std::int32_t> idleCount;   // threads waiting for work, waiting owners included
};

extern ParallelState Parallel;
extern SplitPoint SplitPointTable[SplitPointCount];

inline SplitPoint* RootSplitPoint() { return &SplitPointTable[0]; }
inline std::uint64_t SplitBit(const SplitPoint& sp) { return std::uint64_t{1} << sp.index; }
inline bool SplitStopped(const SplitPoint* sp) {
  return sp->state.load(std::memory_order_relaxed) != SplitRunning;
}

// At engine initialisation: records zeroed and numbered, locks free, split
// point 0 owned by thread 0's root.
void InitSplitPoints();

// Before each search, with no other search thread alive: nothing active,
// split points 1 to 63 free, split point 0 running with one worker (thread 0)
// and attached to the root record.
void ResetSplitPoints();

// Global lock held. Marks sp cut (a split point already stopped from above
// stays so) and everything opened below it stopped from above; their lists
// are emptied and they are withdrawn from the active set.
void StopSplitPoint(SplitPoint& sp);

// Stops split point 0 and so every thread of the search; any thread may call it.
void StopAllSplitPoints();

}  // namespace dravon

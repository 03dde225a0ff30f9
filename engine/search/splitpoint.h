// Split points: nodes whose remaining moves several threads search together.
// A node of remaining depth 2 to 11 that has searched its first move offers
// the rest of its list here; idle threads join, copy the node into their own
// ply stack and take moves one at a time. Split point 0 stands for the whole
// search: thread 0's root hangs from it, and stopping it stops every thread.
// Wide runs also open one for the root's later moves (SplitRoot), below split
// point 0, which stays the anchor of every stop.
//
// The pool is sized for the engine's thread limit at initialisation (64 for
// up to eight threads, eight per thread beyond), so the sets of split points
// are bit sets of one or more 64-bit words; with one word every rule works
// exactly as on a single mask, lowest number first.
//
// The list is sorted best first when the split point opens, which is the
// order SelectBest would take it in, and never changes after: a thread takes
// the next move by one atomic increment of `nextMove`, without a lock. A
// cut-off or a stop empties it by setting `listLength` to 0.
//
// Joining and leaving take no lock either: `joinWord` holds the worker count
// and whether the split point still takes workers (JoinClosed), and is
// changed only by atomic read-modify-writes. The owner closes it when its own
// list runs out; a free split point stays closed, so a thread that picked it
// from a stale look at the active set cannot join it. A waiting owner parks
// on the same word (JoinOwnerSleeps): every leave changes it, and a split
// point opened below bumps it (JoinBump).
//
// Locks: `ParallelState::globalLock` guards the free set and the parent and
// children links (opening, freeing, stopping); each split point's `lock`
// guards its shared killer's and the node's results' updates. No thread ever
// holds two. Read without a lock (atomics, relaxed): the active set by idle
// threads, the idle count by the split test, `children` by a waiting owner,
// `alpha` and `sharedKiller` by a thread about to search a move, and `state`
// by every node on entry: a stop needs only to become visible.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

#include "engine/board/position.h"
#include "engine/board/thread_record.h"
#include "engine/platform/wait_word.h"
#include "engine/search/splitpoint_lock.h"

namespace dravon {

// The pool for the standard eight threads, and its growth beyond them.
constexpr int StandardSplitPoints = 64;
constexpr int SplitPointsPerThread = 8;
constexpr int MaxSplitPoints = SplitPointsPerThread * MaxThreads;
constexpr int MaxSplitSetWords = MaxSplitPoints / 64;

constexpr int SplitPointsFor(int threadLimit) {
  return threadLimit * SplitPointsPerThread > StandardSplitPoints ? threadLimit * SplitPointsPerThread
                                                                  : StandardSplitPoints;
}

// SplitPoint::state. A node whose splitPoint is not running aborts on entry.
constexpr std::uint8_t SplitRunning = 0;
constexpr std::uint8_t SplitCut = 2;  // refuted here (or, at split point 0, the whole search stopped)
constexpr std::uint8_t SplitStoppedAbove = 4;  // a split point above it was stopped

using SplitWord = std::atomic<std::uint64_t>;

// SplitPoint::joinWord: the workers (the owner included) in the low byte.
constexpr std::uint32_t JoinWorkersMask = 0xff;
constexpr std::uint32_t JoinClosed = 0x100;       // takes no more workers: its owner has left, or it is free
constexpr std::uint32_t JoinOwnerSleeps = 0x200;  // the owner is parked on the word
constexpr std::uint32_t JoinBump = 0x10000;       // added when a split point opens below a parked owner

struct alignas(64) SplitPoint {
  // Read by every node below it on entry, and by every thread taking a move:
  // written only when the split point opens or stops, so its line stays in
  // every reader's cache while the workers take moves.
  std::atomic<std::uint8_t> state;
  bool atRoot;                            // holds root moves (SplitRoot); set when it opens
  std::uint16_t index;                    // its own number, set once
  std::atomic<std::uint32_t> listLength;  // moves at listStart on offer; 0 once cut or stopped
  Move* listStart;                        // the owner's list, sorted best first
  PlyRecord* ownerPly;                    // the split node in its owner's stack
  SplitPoint* parent;                     // the node's split point before the split
  SplitWord* children;                    // set of split points opened below this one, by number

  // Written as workers join, take moves, fold them and leave.
  alignas(64) WaitWord joinWord;
  std::atomic<std::uint32_t> nextMove;  // the next move to take: listStart[nextMove]
  // The node's results while it is split, written under `lock`. They live
  // here, not in the owner's record, because the owner's own children read
  // that record unlocked; the owner takes them back once the last worker has
  // left.
  std::uint8_t nodeFlags;
  std::atomic<std::int32_t> alpha;
  std::int32_t bestScore;
  Move bestMove;
  std::atomic<Move> sharedKiller;  // killer1 of the child ply, passed between the workers

  // Off the lines of the fields every node and every joiner reads.
  alignas(64) SpinLock lock;
};
static_assert(sizeof(SplitPoint) == 192);

// How the threads share the tree: the depths at which a node may be split
// and how many threads may work at one split point. Runs of up to eight
// threads use the standard rules; wider runs use the measured ones.
struct SplitRules {
  int minDepth;
  int maxDepth;
  int maxWorkers;  // the owner included
  bool splitRoot;  // the root's later moves are shared too (SplitRoot)
};
constexpr SplitRules StandardSplitRules{2, 11, 5, false};
// Beyond eight threads: from remaining depth 3 up to 20, with up to 15
// workers a split point. With many threads the depth-2 splits cost more in
// copies and lock traffic than they bring, and with nodes above depth 11
// never split a quarter of the threads wait once the shallow splits are
// gone: the work near the root reaches them only through small subtrees.
// Chosen by kN/s and idle
// time on the benchmark position at 15 threads against minimum depths 2 to 6,
// maximum depths 11 to 40 and 5 to 15 workers (bench/scaling.sh re-runs the
// figures).
// The root's moves after the first are shared as well, at every depth from
// the minimum on: otherwise every thread but thread 0 waits while thread 0
// starts each root move, until it reaches a node that splits. On 15
// processors that took the median time to depth over the twenty positions of
// bench/time_to_depth.py from 4.8 to 7.7 times one thread's, and the search
// from 0.90 to 0.97 of the machine's ceiling (bench/scaling.sh step 1b).
constexpr SplitRules WideSplitRules{3, 20, 15, true};
SplitRules SplitRulesFor(std::uint32_t threads);

// Engine-wide parallel state; each item on a line of its own, since the idle
// threads spin on the active set while the lock and the count change.
struct ParallelState {
  // Read by every node: apart from the lock's line.
  alignas(64) int count = 0;  // split points in the pool
  int words = 0;              // 64-bit words of each set
  SplitRules rules = StandardSplitRules;
  bool oversubscribed = false;  // more threads than usable processors: waits park sooner
  alignas(64) SpinLock globalLock;
  std::uint64_t freeSet[MaxSplitSetWords];            // not in use (bit 0 never); under the lock
  alignas(64) SplitWord activeSet[MaxSplitSetWords];  // accepting workers
  alignas(64) std::atomic<std::int32_t> idleCount;    // threads waiting for work, waiting owners included
  // Idle threads that stopped spinning park on `offerWord`, which a split
  // point offered while any is parked, or a stop, bumps.
  alignas(64) std::atomic<std::int32_t> parkedIdle;
  WaitWord offerWord;
};

extern ParallelState Parallel;
extern SplitPoint* SplitPointTable;  // Parallel.count records

inline SplitPoint* RootSplitPoint() { return &SplitPointTable[0]; }
inline int SplitWordOf(const SplitPoint& sp) { return sp.index >> 6; }
inline std::uint64_t SplitBit(const SplitPoint& sp) { return std::uint64_t{1} << (sp.index & 63); }
inline bool SplitStopped(const SplitPoint* sp) {
  return sp->state.load(std::memory_order_relaxed) != SplitRunning;
}
inline int SplitWorkers(const SplitPoint& sp) {
  return static_cast<int>(sp.joinWord.load(std::memory_order_relaxed) & JoinWorkersMask);
}
// No move left to take.
inline bool SplitListEmpty(const SplitPoint& sp) {
  return sp.nextMove.load(std::memory_order_relaxed) >= sp.listLength.load(std::memory_order_relaxed);
}

// Set operations over Parallel.words words.
inline void AddToSet(SplitWord* set, const SplitPoint& sp) {
  set[SplitWordOf(sp)].fetch_or(SplitBit(sp), std::memory_order_relaxed);
}
inline void RemoveFromSet(SplitWord* set, const SplitPoint& sp) {
  set[SplitWordOf(sp)].fetch_and(~SplitBit(sp), std::memory_order_relaxed);
}
inline void ClearSet(SplitWord* set) {
  for (int w = 0; w < Parallel.words; ++w) set[w].store(0, std::memory_order_relaxed);
}
inline bool SetEmpty(const SplitWord* set) {
  for (int w = 0; w < Parallel.words; ++w)
    if (set[w].load(std::memory_order_relaxed) != 0) return false;
  return true;
}
// Lowest number in set (and in `mask` when given), or -1.
inline int LowestInSet(const SplitWord* set, const SplitWord* mask = nullptr) {
  for (int w = 0; w < Parallel.words; ++w) {
    std::uint64_t bits = set[w].load(std::memory_order_relaxed);
    if (mask != nullptr) bits &= mask[w].load(std::memory_order_relaxed);
    if (bits != 0) return w * 64 + std::countr_zero(bits);
  }
  return -1;
}
inline bool AnySplitPointActive() { return !SetEmpty(Parallel.activeSet); }
// Global lock held.
inline bool AllSplitPointsFree() {
  for (int w = 0; w < Parallel.words; ++w) {
    const int first = w * 64;
    const int inWord = Parallel.count - first < 64 ? Parallel.count - first : 64;
    std::uint64_t all = inWord == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << inWord) - 1;
    if (w == 0) all &= ~std::uint64_t{1};
    if (Parallel.freeSet[w] != all) return false;
  }
  return true;
}

// At engine initialisation, for up to `threadLimit` threads: the pool
// obtained (false when it cannot be had), records zeroed and numbered, locks
// free, split point 0 owned by thread 0's root. Calling it again with the
// same limit keeps the pool.
bool InitSplitPoints(int threadLimit = StandardThreads);
void ReleaseSplitPoints();

// Before each search of `threads` threads, with no other search thread alive:
// nothing active, split points 1 and up free, split point 0 running with one
// worker (thread 0) and attached to the root record, the rules for that width.
void ResetSplitPoints(std::uint32_t threads = 1);

// Global lock held. Marks sp cut (a split point already stopped from above
// stays so) and everything opened below it stopped from above; their lists
// are emptied and they, sp too, are withdrawn from the active set.
void StopSplitPoint(SplitPoint& sp);

// Stops split point 0 and so every thread of the search, and wakes every
// parked idle thread to see it; any thread may call it.
void StopAllSplitPoints();

// After offering a split point or setting a stop: wakes up to `count` idle
// threads parked for work (none is woken, and no system call made, while
// none is parked).
void WakeParkedIdle(int count);

}  // namespace dravon

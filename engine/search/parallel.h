// The parallel search: the split-capable move loop of full-width nodes, the
// work of the owner and of joined threads at a split point, and the idle loop
// the secondary threads live in. The records are splitpoint.h.
//
// A thread never searches on another thread's stack: a joiner copies the
// split node into its own stack, and results flow back only through the split
// point under its lock. Waiting spins with the pause hint for a moment, then
// parks on a wait word (engine/platform/wait_word.h).
#pragma once

#include <cstdint>

#include "engine/board/position.h"
#include "engine/board/thread_record.h"
#include "engine/search/splitpoint.h"

namespace dravon {

constexpr int SplitMinDepth = StandardSplitRules.minDepth;
constexpr int SplitMaxDepth = StandardSplitRules.maxDepth;
constexpr int MaxSplitWorkers = StandardSplitRules.maxWorkers;  // the owner and four joiners

// The depths of the current run's rules (the standard 2 to 11 up to eight threads).
inline bool SplitsAtDepth(int remainingDepth) {
  return remainingDepth >= Parallel.rules.minDepth && remainingDepth <= Parallel.rules.maxDepth;
}

// Wide runs share the root's later moves at every depth from the rules'
// minimum on, while two or more are left.
inline bool SplitsAtRoot(int depth, int movesLeft) {
  return Parallel.rules.splitRoot && movesLeft > 1 && depth >= Parallel.rules.minDepth;
}

// What SplitRoot brings back.
struct RootSplitResult {
  bool aborted = false;    // the search was stopped: nothing here is complete
  int failHigh = -1;       // the root move that beat the window's alpha, or -1
  std::int32_t score = 0;  // that move's score, a lower bound
};

// Thread 0, between root moves, with the root set up for the null window
// on the best score (SetupRootMove): every thread searches the root moves
// `moves[0..count)` (indices into the root list, in list order), each under
// that window. The first to fail high stops the others; each move searched to
// the end below the window has its score in scores[index], the rest
// SearchAborted. Without a free split point thread 0 searches them alone.
RootSplitResult SplitRoot(const int* moves, int count, std::int32_t* scores);

// The move loop of a full-width node at the run's split depths (2 to 11 up
// to eight threads): takes the node's moves best first and, once one move has
// been searched and some thread is idle, offers the rest at a split point.
// Returns false when the node goes on (singular test, time poll and exit);
// true when it is finished, with its result (its exit, or SearchAborted) in
// `result`.
bool SplitLoop(PlyRecord* node, std::int32_t& result);

// The body of a secondary thread: waits for split points to join until a stop
// bit is seen. Returns 1.
int ParallelIdleLoop(SearchThread& thread);

// Joins c into `record` when it takes one more worker, without a lock: the
// fifth worker withdraws it from the active set, and none joins once its
// owner has closed it, it is stopped or it hangs elsewhere than right below
// `under` (when given). Joining copies the split node (the thread's own best
// move, hash move, killers and list end stay) and as many keys of the owner's
// history as repetitions can reach. Returns whether the thread joined.
bool JoinSplitPoint(SplitPoint& c, PlyRecord* record, const SplitPoint* under = nullptr);

// sp.lock held. FoldResult on the split point's copy of the node's results,
// for one move searched there by the thread whose copy of the node is
// `record`: a new best score, then a raised alpha with the move as best, and
// at beta the cut-off, which releases the lock, gives a quiet move history
// and stops every thread below. Returns true after a cut-off.
bool FoldAtSplitPoint(SplitPoint& sp, const PlyRecord* record, std::int32_t score, Move move);

}  // namespace dravon

#include "engine/search/parallel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/board/history.h"
#include "engine/platform/assert.h"
#include "engine/platform/clock.h"
#include "engine/platform/interlocked.h"
#include "engine/search/engine_state.h"
#include "engine/search/move_order.h"
#include "engine/search/node.h"
#include "engine/search/selective.h"

namespace dravon {

namespace {

// A split point's cut-off restarts an overflowed history entry one lower
// than the ordinary cut-off does.
constexpr std::uint8_t SplitHistoryRestart = 127;
// Repetitions reach back at most this many plies (the fifty-move rule decides beyond).
constexpr int MaxCopiedKeys = 99;

// Each thread's -1 follows its own +1, so the count never goes below 0.
void IdleAdd(std::int32_t delta) {
  const std::int32_t before = Parallel.idleCount.fetch_add(delta, std::memory_order_relaxed);
  DRAVON_ASSERT_MSG(before + delta >= 0, "the idle count never goes below 0");
}

void Withdraw(const SplitPoint& sp) { RemoveFromSet(Parallel.activeSet, sp); }

// A waiting thread spins with the pause hint; with more threads than
// processors it gives its processor away once the wait grows long, since the
// thread it waits for may be the one it keeps from running.
class SpinWait {
 public:
  void Pause() {
    PauseHint();
    if (Parallel.oversubscribed && ++spins_ >= YieldAfterSpins) {
      spins_ = 0;
      YieldTimeSlice();
    }
  }

 private:
  static constexpr int YieldAfterSpins = 64;
  int spins_ = 0;
};

// The copy of a split node: everything from lastMove to entryAlpha except the
// window's alpha, which the owner may be changing and which a worker takes
// from the split point before every move anyway.
void CopySplitNode(const PlyRecord& owner, PlyRecord* record) {
  constexpr std::size_t AlphaAt = offsetof(PlyRecord, alpha);
  constexpr std::size_t AfterAlpha = AlphaAt + sizeof(std::int32_t);
  constexpr std::size_t CopyEnd = offsetof(PlyRecord, entryAlpha) + sizeof(std::int32_t);
  static_assert(offsetof(PlyRecord, lastMove) == 0 && CopyEnd <= offsetof(PlyRecord, bestMove));
  Move* const ownList = record->moveListEnd;
  auto* to = reinterpret_cast<unsigned char*>(record);
  const auto* from = reinterpret_cast<const unsigned char*>(&owner);
  std::memcpy(to, from, AlphaAt);
  std::memcpy(to + AfterAlpha, from + AfterAlpha, CopyEnd - AfterAlpha);
  record->moveListEnd = ownList;

  // The keys a repetition test of this node or below can reach.
  const int n = std::min<int>(owner.halfmoveClock, MaxCopiedKeys);
  const std::uint64_t* source = owner.threadRecord->historyAt(owner.plyIndex);
  std::uint64_t* target = record->threadRecord->historyAt(owner.plyIndex);
  for (int k = 0; k <= n; ++k) target[-k] = source[-k];
}

// sp.lock held. The cut-off: the node's flags go out with the lock's release;
// then history, and every thread below is stopped.
void CutAtSplitPoint(SplitPoint& sp, const PlyRecord* record, Move move) {
  DRAVON_ASSERT(sp.lock.HeldByThisThread());
  // 1. The node is refuted; its flags go out with the release.
  sp.nodeFlags |= AlphaRaised | FailHigh | HasBestMove;
  sp.lock.Release();
  // 2. A quiet refutation earns history, unless it answered a check.
  if (record->board[MoveTo(move)] == Empty && !InCheck(*record))
    HistoryCut(MoveFrom(move), MoveTo(move), SplitHistoryRestart);
  // 3. Every thread below stops.
  Parallel.globalLock.Acquire();
  StopSplitPoint(sp);
  Parallel.globalLock.Release();
}

}  // namespace

bool FoldAtSplitPoint(SplitPoint& sp, const PlyRecord* record, std::int32_t score, Move move) {
  DRAVON_ASSERT(sp.lock.HeldByThisThread());
  DRAVON_ASSERT_MSG(score == ScoreMin || (score >= -ScoreMax && score <= ScoreMax),
                    "a move's score is ScoreMin (illegal) or lies within the score range");
  if (score <= sp.bestScore) return false;
  sp.bestScore = score;
  if (score <= sp.alpha) return false;
  sp.bestMove = move;
  if (score < record->beta) {
    sp.nodeFlags |= AlphaRaised | HasBestMove;
    sp.alpha = score;
    return false;
  }
  CutAtSplitPoint(sp, record, move);
  return true;
}

namespace {

// The work of the owner (record = the split node) and of a joined thread
// (record = its copy) alike: take the best remaining move under the lock,
// search it detached with the current alpha, fold it under the lock. The
// list test and the next selection happen under the same hold as the fold.
// Returns true when a search of its own was aborted.
bool WorkAtSplitPoint(SplitPoint& sp, PlyRecord* record) {
  sp.lock.Acquire();
  for (;;) {
    // 1.-2. A stopped split point has nothing more to give.
    Move* end = sp.listEnd.load(std::memory_order_relaxed);
    if (end == sp.listStart || SplitStopped(&sp)) {
      sp.lock.Release();
      return false;
    }
    const Move move = SelectBest(sp.listStart, end);
    sp.listEnd.store(end, std::memory_order_relaxed);
    record[1].killer1 = sp.sharedKiller;
    record->alpha = sp.alpha;
    sp.lock.Release();

    // 3. Searched detached, outside the lock.
    const std::int32_t score = SearchMove(record, move | DetachedFlag);
    if (score == SearchAborted) return true;

    // 4.-6. Under the lock again: the shared killer, then the fold.
    sp.lock.Acquire();
    sp.sharedKiller = record[1].killer1;
    if (FoldAtSplitPoint(sp, record, score, move)) return false;
  }
}

// Joins the lowest-numbered active split point (below `under` only, when
// given), works there until it has nothing left, and leaves it.
void JoinAndWork(const SplitPoint* under, PlyRecord* record) {
  // 1.-2. The split points on offer, below `under` when given.
  Parallel.globalLock.Acquire();
  const int lowest = LowestInSet(Parallel.activeSet, under != nullptr ? under->children : nullptr);
  if (lowest < 0) {
    Parallel.globalLock.Release();
    return;
  }
  // 3.-4. Join the lowest-numbered one.
  SplitPoint& c = SplitPointTable[lowest];
  const bool joined = JoinSplitPoint(c, record);
  Parallel.globalLock.Release();
  if (!joined) return;

  // 5. Whoever finds the list exhausted closes the split point to others.
  WorkAtSplitPoint(c, record);
  Parallel.globalLock.Acquire();
  const int before = c.workers.fetch_sub(1, std::memory_order_relaxed);
  DRAVON_ASSERT_MSG(before >= 1, "a leaving worker was counted");
  Withdraw(c);
  Parallel.globalLock.Release();
}

// 6. Global lock held on entry and on return, with no worker left. Meanwhile
// the owner counts as idle and helps at split points opened below its own.
void WaitForWorkers(SplitPoint& sp, PlyRecord* node) {
  DRAVON_ASSERT(Parallel.globalLock.HeldByThisThread());
  PlyRecord* const helper = node + 1;
  for (;;) {
    Parallel.globalLock.Release();
    IdleAdd(1);
    SpinWait wait;
    while (sp.workers.load(std::memory_order_relaxed) != 0) {
      wait.Pause();
      if (LowestInSet(sp.children, Parallel.activeSet) >= 0) {
        helper->moveListEnd = node->moveListEnd;
        IdleAdd(-1);
        JoinAndWork(&sp, helper);
        IdleAdd(1);
      }
    }
    IdleAdd(-1);
    Parallel.globalLock.Acquire();
    if (sp.workers.load(std::memory_order_relaxed) == 0) return;
  }
}

enum class SplitOutcome { NoneFree, NodeGoesOn, NodeFinished };

// Steps 2 to 9 of the split loop.
SplitOutcome SplitNode(PlyRecord* node, std::int32_t& result) {
  SplitPoint* const parent = node->splitPoint;

  // 2. A node under a stopped split point is finished anyway: opening a split
  // point below it would let its new workers search on unstopped.
  Parallel.globalLock.Acquire();
  if (SplitStopped(parent)) {
    Parallel.globalLock.Release();
    result = SearchAborted;
    return SplitOutcome::NodeFinished;
  }
  int w = 0;
  while (w < Parallel.words && Parallel.freeSet[w] == 0) ++w;
  if (w == Parallel.words) {
    Parallel.globalLock.Release();
    return SplitOutcome::NoneFree;
  }
  SplitPoint& sp = SplitPointTable[w * 64 + LowestSquare(Parallel.freeSet[w])];
  DRAVON_ASSERT_MSG(sp.workers.load(std::memory_order_relaxed) == 0, "a free split point has no workers");

  // 3. Linked under the node's split point; the node's results move into it.
  Parallel.freeSet[w] &= ~SplitBit(sp);
  sp.parent = parent;
  AddToSet(parent->children, sp);
  node->splitPoint = &sp;
  sp.workers.store(1, std::memory_order_relaxed);
  sp.state.store(SplitRunning, std::memory_order_relaxed);
  ClearSet(sp.children);
  sp.ownerPly = node;
  sp.listStart = node[-1].moveListEnd;
  sp.listEnd.store(node->moveListEnd, std::memory_order_relaxed);
  sp.sharedKiller = node[1].killer1;
  sp.alpha = node->alpha;
  sp.bestScore = node->bestScore;
  sp.bestMove = node->bestMove;
  sp.nodeFlags = node->nodeFlags;

  // 4. The caller only splits a non-empty list, so it is always offered.
  AddToSet(Parallel.activeSet, sp);
  Parallel.globalLock.Release();
  const bool ownerAborted = WorkAtSplitPoint(sp, node);
  Parallel.globalLock.Acquire();
  Withdraw(sp);

  // 5.-6. The owner leaves; when others still work, it helps below until they are done.
  const int before = sp.workers.fetch_sub(1, std::memory_order_relaxed);
  DRAVON_ASSERT_MSG(before >= 1 && before <= Parallel.rules.maxWorkers,
                    "the owner is among the split point's workers");
  if (before != 1) WaitForWorkers(sp, node);
  DRAVON_ASSERT_MSG(sp.workers.load(std::memory_order_relaxed) == 0, "the owner takes the results back last");

  // 7. Every worker's last release came before our hold of the lock, so
  // their results are all in.
  node[1].killer1 = sp.sharedKiller;
  const std::uint8_t state = sp.state.load(std::memory_order_relaxed);
  node->bestScore = sp.bestScore;
  node->alpha = sp.alpha;
  node->bestMove = sp.bestMove;
  node->nodeFlags = sp.nodeFlags;
  Parallel.freeSet[SplitWordOf(sp)] |= SplitBit(sp);
  RemoveFromSet(parent->children, sp);
  Parallel.globalLock.Release();
  node->splitPoint = parent;

  // 8. Stopped from above: nothing here is complete. A cut-off here keeps
  // its result even though the owner's own search was cut short by it.
  if (state == SplitStoppedAbove || (ownerAborted && state != SplitCut)) {
    result = SearchAborted;
    return SplitOutcome::NodeFinished;
  }

  // 9. A refuted node exits at once; only a quiet refutation may first
  // prove itself singular.
  if (!(node->nodeFlags & FailHigh)) return SplitOutcome::NodeGoesOn;
  if (node->board[MoveTo(node->bestMove)] == Empty && SingularStep(node, result))
    return SplitOutcome::NodeFinished;
  result = PollAndExit(node);
  return SplitOutcome::NodeFinished;
}

}  // namespace

bool JoinSplitPoint(SplitPoint& c, PlyRecord* record) {
  // 3. Five workers at most (the rules' limit on wide runs); the last one
  // closes the split point. A stopped one has nothing to give.
  DRAVON_ASSERT(Parallel.globalLock.HeldByThisThread());
  const int workers = c.workers.load(std::memory_order_relaxed);
  const int maxWorkers = Parallel.rules.maxWorkers;
  DRAVON_ASSERT_MSG(workers <= maxWorkers, "a split point never has more workers than the rules allow");
  if (workers >= maxWorkers || SplitStopped(&c)) {
    Withdraw(c);
    return false;
  }
  if (workers == maxWorkers - 1) Withdraw(c);
  // 4. One worker more, with its own copy of the node.
  c.workers.store(static_cast<std::uint8_t>(workers + 1), std::memory_order_relaxed);
  CopySplitNode(*c.ownerPly, record);
  return true;
}

bool SplitLoop(PlyRecord* node, std::int32_t& result) {
  Move* const start = node[-1].moveListEnd;
  while (node->moveListEnd != start) {
    // 1. Split once a move has been searched and someone is waiting for work.
    if (node->bestScore > ScoreMin && Parallel.idleCount.load(std::memory_order_relaxed) > 0) {
      const SplitOutcome outcome = SplitNode(node, result);
      if (outcome == SplitOutcome::NoneFree) return SearchList(node, result);
      return outcome == SplitOutcome::NodeFinished;
    }
    if (SearchInLoop(node, SelectBest(start, node->moveListEnd), result)) return true;
  }
  return false;
}

int ParallelIdleLoop(SearchThread& thread) {
  // 1. The thread's own ply stack.
  PlyRecord* const record = thread.plyStack;
  for (;;) {
    // 2.-3. Counted idle, spinning until a split point is offered or the search stops.
    IdleAdd(1);
    SpinWait wait;
    do {
      wait.Pause();
      if (SearchStopped()) {
        // 5. Stopped: leave the loop; the thread ends.
        IdleAdd(-1);
        return 1;
      }
    } while (!AnySplitPointActive());
    // 4. Work to do: no longer idle.
    IdleAdd(-1);
    JoinAndWork(nullptr, record);
  }
}

}  // namespace dravon

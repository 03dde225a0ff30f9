#include "engine/search/parallel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>

#include "engine/board/history.h"
#include "engine/platform/assert.h"
#include "engine/platform/clock.h"
#include "engine/platform/interlocked.h"
#include "engine/platform/wait_word.h"
#include "engine/search/engine_state.h"
#include "engine/search/move_order.h"
#include "engine/search/node.h"
#include "engine/search/reports.h"
#include "engine/search/root_search.h"
#include "engine/search/rootmoves.h"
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

// Waiting for work spins with the pause hint for about a tenth of a
// millisecond, long enough to bridge the gaps between split points of a
// busy search, then parks: a processor that another program wants is given
// away, and a thread that waits long costs nothing. With more threads than
// processors the thread it waits for may be the one it keeps from running,
// so it parks much sooner.
class SpinThenPark {
 public:
  // True when the caller should park now; counts one pause otherwise.
  bool Spun() {
    PauseHint();
    if (++spins_ < (Parallel.oversubscribed ? OversubscribedSpins : Spins)) return false;
    spins_ = 0;
    return true;
  }

 private:
  static constexpr int Spins = 4096;
  static constexpr int OversubscribedSpins = 64;
  int spins_ = 0;
};

// An idle thread parks until a split point is offered or the search stops.
// Counted parked before it looks, so an offer made after its look wakes it
// (WakeParkedIdle); an offer made before it is seen and it does not sleep.
void ParkIdle() {
  Parallel.parkedIdle.fetch_add(1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const std::uint32_t seen = Parallel.offerWord.load(std::memory_order_acquire);
  if (!AnySplitPointActive() && !SearchStopped()) WaitWhileEquals(Parallel.offerWord, seen);
  Parallel.parkedIdle.fetch_sub(1, std::memory_order_relaxed);
}

// Claims the next place of sp's sorted list, or -1 when none is left.
int TakePlace(SplitPoint& sp) {
  const std::uint32_t i = sp.nextMove.fetch_add(1, std::memory_order_relaxed);
  return i < sp.listLength.load(std::memory_order_relaxed) ? static_cast<int>(i) : -1;
}

// Takes the next move of sp's sorted list, or 0 when none is left.
Move TakeMove(SplitPoint& sp) {
  const int place = TakePlace(sp);
  return place >= 0 ? sp.listStart[place] : Move{0};
}

// A counted worker (not the owner) leaves; the last one to leave wakes a
// parked owner. The word changes with every leave, so a wake cannot be lost.
void LeaveSplitPoint(SplitPoint& sp) {
  const std::uint32_t before = sp.joinWord.fetch_sub(1, std::memory_order_acq_rel);
  DRAVON_ASSERT_MSG((before & JoinWorkersMask) >= 1, "a leaving worker was counted");
  if (before & JoinOwnerSleeps) WakeOne(sp.joinWord);
}

// The copy of a split node: everything from lastMove to entryAlpha except the
// window's alpha, which the owner may be changing and which a worker takes
// from the split point before every move anyway. A waiting owner that helps
// below its own split node already holds the keys up to that node's ply
// (`ownUpTo`), and other threads joining its own split points may be reading
// them: it copies only the keys above.
void CopySplitNode(const PlyRecord& owner, PlyRecord* record, int ownUpTo) {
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
  const int n = std::min<int>({owner.halfmoveClock, MaxCopiedKeys, owner.plyIndex - ownUpTo - 1});
  const std::uint64_t* source = owner.threadRecord->historyAt(owner.plyIndex);
  std::uint64_t* target = record->threadRecord->historyAt(owner.plyIndex);
  for (int k = 0; k <= n; ++k) target[-k] = source[-k];
}

// sp.lock held. The cut-off: the node's flags go out with the lock's release;
// then history, and every thread below is stopped.
void CutAtSplitPoint(SplitPoint& sp, const PlyRecord* record, Move move) {
  DRAVON_ASSERT(sp.lock.HeldByThisThread());
  // 1. The node is refuted; its flags go out with the release, and no thread
  // takes another move from here on.
  sp.nodeFlags |= AlphaRaised | FailHigh | HasBestMove;
  sp.listLength.store(0, std::memory_order_relaxed);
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
  if (score <= sp.alpha.load(std::memory_order_relaxed)) return false;
  sp.bestMove = move;
  if (score < record->beta) {
    sp.nodeFlags |= AlphaRaised | HasBestMove;
    sp.alpha.store(score, std::memory_order_relaxed);
    return false;
  }
  CutAtSplitPoint(sp, record, move);
  return true;
}

namespace {

// The work of the owner (record = the split node) and of a joined thread
// (record = its copy) alike: take the next move of the sorted list, search it
// detached with the current alpha, fold it under the lock. A move searched
// to the end after the node was refuted is not folded: the node's result is
// the refutation's. Returns true when a search of its own was aborted.
bool WorkAtSplitPoint(SplitPoint& sp, PlyRecord* record) {
  for (;;) {
    // 1.-2. A stopped split point has nothing more to give.
    if (SplitStopped(&sp)) return false;
    const Move move = TakeMove(sp);
    if (move == 0) return false;
    record[1].killer1 = sp.sharedKiller.load(std::memory_order_relaxed);
    record->alpha = sp.alpha.load(std::memory_order_relaxed);

    // 3. Searched detached, outside the lock.
    const std::int32_t score = SearchMove(record, move | DetachedFlag);
    if (score == SearchAborted) return true;

    // 4.-6. Under the lock: the shared killer, then the fold.
    sp.lock.Acquire();
    sp.sharedKiller.store(record[1].killer1, std::memory_order_relaxed);
    if (sp.nodeFlags & FailHigh) {
      sp.lock.Release();
      return false;
    }
    if (FoldAtSplitPoint(sp, record, score, move)) return false;
    sp.lock.Release();
  }
}

// The root split point's moves: its list, the root move index of each list
// place, and where the results go. Written by thread 0 before the split
// point is offered, read by the joiners after they joined; the results are
// read by thread 0 once every worker has left.
struct RootShare {
  Move list[MaxRootMoves];
  int index[MaxRootMoves];
  std::int32_t* scores;
  int failHigh;  // under the split point's lock
};
RootShare RootShared;

// WorkAtSplitPoint for the root's moves: each move's score is kept for the
// root search, and a move that beats alpha (the window is null) stops the
// others; thread 0 searches it again in an open window. No history: the
// one-thread root search gives none to root moves either.
bool WorkAtRootSplit(SplitPoint& sp, PlyRecord* record) {
  for (;;) {
    if (SplitStopped(&sp)) return false;
    const int place = TakePlace(sp);
    if (place < 0) return false;
    const Move move = sp.listStart[place];
    const int index = RootShared.index[place];
    record[1].killer1 = sp.sharedKiller.load(std::memory_order_relaxed);
    record->alpha = sp.alpha.load(std::memory_order_relaxed);
    if (record->threadIndex == 0) {
      RootState.rootMoveIndex = index;
      ReportCurrentMove();
    }

    const std::int32_t score = SearchMove(record, move | DetachedFlag);
    if (score == SearchAborted) return true;

    sp.lock.Acquire();
    sp.sharedKiller.store(record[1].killer1, std::memory_order_relaxed);
    if (sp.nodeFlags & FailHigh) {
      sp.lock.Release();
      return false;
    }
    if (score <= sp.alpha.load(std::memory_order_relaxed)) {
      RootShared.scores[index] = score;
      sp.lock.Release();
      continue;
    }
    sp.nodeFlags |= AlphaRaised | FailHigh | HasBestMove;
    sp.bestScore = score;
    sp.bestMove = move;
    RootShared.failHigh = index;
    sp.listLength.store(0, std::memory_order_relaxed);
    sp.lock.Release();
    Parallel.globalLock.Acquire();
    StopSplitPoint(sp);
    Parallel.globalLock.Release();
    return false;
  }
}

// Joins the lowest-numbered active split point (one opened right below
// `under` only, when given), works there until it has nothing left, and
// leaves it.
void JoinAndWork(const SplitPoint* under, PlyRecord* record) {
  // 1.-2. The split points on offer, below `under` when given.
  const int lowest = LowestInSet(Parallel.activeSet, under != nullptr ? under->children : nullptr);
  if (lowest < 0) return;
  // 3.-4. Join the lowest-numbered one.
  SplitPoint& c = SplitPointTable[lowest];
  if (!JoinSplitPoint(c, record, under)) return;

  // 5. Whoever finds the list exhausted closes the split point to others.
  if (c.atRoot)
    WorkAtRootSplit(c, record);
  else
    WorkAtSplitPoint(c, record);
  Withdraw(c);
  LeaveSplitPoint(c);
}

// 6. The owner, after its own work, while others still work at sp: it
// counts as idle and helps at split points opened right below its own,
// spins a while, then parks on sp's join word until a worker leaves or a
// split point opens below. Returns once no worker is left.
void WaitForWorkers(SplitPoint& sp, PlyRecord* node) {
  PlyRecord* const helper = node + 1;
  IdleAdd(1);
  SpinThenPark wait;
  for (;;) {
    if ((sp.joinWord.load(std::memory_order_acquire) & JoinWorkersMask) == 0) break;
    if (LowestInSet(sp.children, Parallel.activeSet) >= 0) {
      helper->moveListEnd = node->moveListEnd;
      IdleAdd(-1);
      JoinAndWork(&sp, helper);
      IdleAdd(1);
      continue;
    }
    if (!wait.Spun()) continue;
    // Parked only while workers remain and nothing below is on offer; an
    // opener below that misses the flag is seen here (OfferBelow).
    const std::uint32_t word =
        sp.joinWord.fetch_or(JoinOwnerSleeps, std::memory_order_acq_rel) | JoinOwnerSleeps;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if ((word & JoinWorkersMask) != 0 && LowestInSet(sp.children, Parallel.activeSet) < 0)
      WaitWhileEquals(sp.joinWord, word);
    sp.joinWord.fetch_and(~JoinOwnerSleeps, std::memory_order_relaxed);
  }
  IdleAdd(-1);
}

// sp has just been offered: its parent's owner, when parked, wakes to help,
// and as many parked idle threads as may join.
void OfferSplitPoint(SplitPoint& sp) {
  AddToSet(Parallel.activeSet, sp);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  SplitPoint& parent = *sp.parent;
  if (parent.joinWord.load(std::memory_order_relaxed) & JoinOwnerSleeps) {
    parent.joinWord.fetch_add(JoinBump, std::memory_order_release);
    WakeOne(parent.joinWord);
  }
  WakeParkedIdle(Parallel.rules.maxWorkers - 1);
}

// A split point from the pool, or nullptr when all are taken. Under the global lock.
SplitPoint* TakeFreeSplitPoint() {
  int w = 0;
  while (w < Parallel.words && Parallel.freeSet[w] == 0) ++w;
  if (w == Parallel.words) return nullptr;
  SplitPoint& sp = SplitPointTable[w * 64 + LowestSquare(Parallel.freeSet[w])];
  DRAVON_ASSERT_MSG(SplitWorkers(sp) == 0, "a free split point has no workers");
  return &sp;
}

// Takes sp out of the pool, links it under the owner's split point and fills
// it with the owner's window and the moves to share, the owner its one
// worker. Under the global lock.
void OpenSplitPoint(SplitPoint& sp, PlyRecord* owner, Move* list, std::uint32_t length, bool atRoot,
                    std::int32_t bestScore, Move bestMove) {
  SplitPoint* const parent = owner->splitPoint;
  Parallel.freeSet[SplitWordOf(sp)] &= ~SplitBit(sp);
  sp.parent = parent;
  AddToSet(parent->children, sp);
  owner->splitPoint = &sp;
  sp.state.store(SplitRunning, std::memory_order_relaxed);
  sp.atRoot = atRoot;
  ClearSet(sp.children);
  sp.ownerPly = owner;
  sp.listStart = list;
  sp.nextMove.store(0, std::memory_order_relaxed);
  sp.listLength.store(length, std::memory_order_relaxed);
  sp.sharedKiller.store(owner[1].killer1, std::memory_order_relaxed);
  sp.alpha.store(owner->alpha, std::memory_order_relaxed);
  sp.bestScore = bestScore;
  sp.bestMove = bestMove;
  sp.nodeFlags = owner->nodeFlags;
  // Open, with the owner as its one worker: a joiner's exchange on the word
  // sees everything above.
  sp.joinWord.store(1, std::memory_order_release);
}

// The owner, its own work done: closes sp to joiners and leaves; when others
// still work, it helps below until they are done. Then every worker's last
// fold came before its leave, and the owner saw the last leave: their
// results are all in. Returns the split point's state.
std::uint8_t CloseSplitPoint(SplitPoint& sp, PlyRecord* owner) {
  Withdraw(sp);
  const std::uint32_t left =
      sp.joinWord.fetch_add(JoinClosed - 1, std::memory_order_acq_rel) + JoinClosed - 1;
  DRAVON_ASSERT_MSG((left & JoinWorkersMask) < static_cast<std::uint32_t>(Parallel.rules.maxWorkers),
                    "the owner is among the split point's workers");
  if ((left & JoinWorkersMask) != 0) WaitForWorkers(sp, owner);
  owner[1].killer1 = sp.sharedKiller.load(std::memory_order_relaxed);
  return sp.state.load(std::memory_order_relaxed);
}

// Back to the pool, once the owner has read what it needs of sp.
void ReturnSplitPoint(SplitPoint& sp, PlyRecord* owner) {
  SplitPoint* const parent = sp.parent;
  Parallel.globalLock.Acquire();
  Parallel.freeSet[SplitWordOf(sp)] |= SplitBit(sp);
  RemoveFromSet(parent->children, sp);
  Parallel.globalLock.Release();
  owner->splitPoint = parent;
}

enum class SplitOutcome { NoneFree, NodeGoesOn, NodeFinished };

// Steps 2 to 9 of the split loop.
SplitOutcome SplitNode(PlyRecord* node, std::int32_t& result) {
  // The order SelectBest would take the moves in, before anyone else sees them.
  Move* const start = node[-1].moveListEnd;
  std::sort(start, node->moveListEnd, std::greater<Move>());

  // 2. A node under a stopped split point is finished anyway: opening a split
  // point below it would let its new workers search on unstopped.
  Parallel.globalLock.Acquire();
  if (SplitStopped(node->splitPoint)) {
    Parallel.globalLock.Release();
    result = SearchAborted;
    return SplitOutcome::NodeFinished;
  }
  SplitPoint* const taken = TakeFreeSplitPoint();
  if (taken == nullptr) {
    Parallel.globalLock.Release();
    return SplitOutcome::NoneFree;
  }
  SplitPoint& sp = *taken;

  // 3. Linked under the node's split point; the node's results move into it.
  OpenSplitPoint(sp, node, start, static_cast<std::uint32_t>(node->moveListEnd - start), false,
                 node->bestScore, node->bestMove);

  // 4. The caller only splits a non-empty list, so it is always offered.
  Parallel.globalLock.Release();
  OfferSplitPoint(sp);
  const bool ownerAborted = WorkAtSplitPoint(sp, node);

  // 5.-7. Closed, and every worker's result in.
  const std::uint8_t state = CloseSplitPoint(sp, node);
  node->bestScore = sp.bestScore;
  node->alpha = sp.alpha.load(std::memory_order_relaxed);
  node->bestMove = sp.bestMove;
  node->nodeFlags = sp.nodeFlags;
  ReturnSplitPoint(sp, node);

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

RootSplitResult SplitRoot(const int* moves, int count, std::int32_t* scores) {
  PlyRecord* const root = MainRoot();
  RootSplitResult result;
  // 1. The list in the root's order, every result unknown.
  for (int k = 0; k < count; ++k) {
    RootShared.list[k] = RootMoves()[moves[k]];
    RootShared.index[k] = moves[k];
    scores[moves[k]] = SearchAborted;
  }
  RootShared.scores = scores;
  RootShared.failHigh = -1;

  // 2. A free split point under split point 0, as SplitNode takes one.
  Parallel.globalLock.Acquire();
  SplitPoint* const taken = SplitStopped(root->splitPoint) ? nullptr : TakeFreeSplitPoint();
  if (taken == nullptr) {
    Parallel.globalLock.Release();
    // Nothing free (or stopped): thread 0 alone, in the same order.
    for (int k = 0; k < count && !result.aborted; ++k) {
      const std::int32_t score = SearchMove(root, RootShared.list[k] | DetachedFlag);
      if (score == SearchAborted) {
        result.aborted = true;
      } else if (score > root->alpha) {
        result.failHigh = moves[k];
        result.score = score;
        break;
      } else {
        scores[moves[k]] = score;
      }
    }
    return result;
  }
  SplitPoint& sp = *taken;
  OpenSplitPoint(sp, root, RootShared.list, static_cast<std::uint32_t>(count), true, root->alpha, 0);
  Parallel.globalLock.Release();

  // 3. Offered; thread 0 works there as every joiner does, then waits for
  // the others (helping below) as any owner.
  OfferSplitPoint(sp);
  const bool ownerAborted = WorkAtRootSplit(sp, root);

  // 4. Every result is in; the split point goes back to the pool.
  const std::uint8_t state = CloseSplitPoint(sp, root);
  result.failHigh = RootShared.failHigh;
  result.score = sp.bestScore;
  ReturnSplitPoint(sp, root);
  result.aborted = state == SplitStoppedAbove || (ownerAborted && state != SplitCut);
  return result;
}

bool JoinSplitPoint(SplitPoint& c, PlyRecord* record, const SplitPoint* under) {
  // 3. Five workers at most (the rules' limit on wide runs), and only while
  // the owner still works there; the last one closes it to others.
  const auto maxWorkers = static_cast<std::uint32_t>(Parallel.rules.maxWorkers);
  std::uint32_t word = c.joinWord.load(std::memory_order_relaxed);
  do {
    DRAVON_ASSERT_MSG((word & JoinWorkersMask) <= maxWorkers,
                      "a split point never has more workers than the rules allow");
    if ((word & JoinClosed) || (word & JoinWorkersMask) >= maxWorkers || SplitStopped(&c)) return false;
  } while (!c.joinWord.compare_exchange_weak(word, word + 1, std::memory_order_acquire,
                                             std::memory_order_relaxed));
  if ((word & JoinWorkersMask) + 1 == maxWorkers) Withdraw(c);
  // Picked from an earlier look at the sets: once counted it cannot change
  // hands, but it may by now hang elsewhere than below `under`.
  if (under != nullptr && c.parent != under) {
    LeaveSplitPoint(c);
    return false;
  }
  // 4. One worker more, with its own copy of the node.
  CopySplitNode(*c.ownerPly, record, under != nullptr ? under->ownerPly->plyIndex : -MaxPly);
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
    // 2.-3. Counted idle, spinning and then parked until a split point is
    // offered or the search stops.
    IdleAdd(1);
    SpinThenPark wait;
    for (;;) {
      const bool park = wait.Spun();
      if (SearchStopped()) {
        // 5. Stopped: leave the loop; the thread ends.
        IdleAdd(-1);
        return 1;
      }
      if (AnySplitPointActive()) break;
      if (park) ParkIdle();
    }
    // 4. Work to do: no longer idle.
    IdleAdd(-1);
    JoinAndWork(nullptr, record);
  }
}

}  // namespace dravon

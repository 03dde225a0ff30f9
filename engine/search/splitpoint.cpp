#include "engine/search/splitpoint.h"

#include <cstring>
#include <new>

#include "engine/board/thread_record.h"
#include "engine/platform/assert.h"
#include "engine/platform/memory.h"

namespace dravon {

namespace {

// The standard pool needs no memory of its own; wider limits get a block.
SplitPoint StandardPool[StandardSplitPoints];
SplitWord StandardChildren[StandardSplitPoints];
void* PoolBlock = nullptr;

void ClearRecord(SplitPoint& sp, int index) {
  // Free, so closed: a thread that saw it offered in an earlier run cannot join.
  sp.joinWord.store(JoinClosed, std::memory_order_relaxed);
  sp.state.store(SplitRunning, std::memory_order_relaxed);
  sp.atRoot = false;
  sp.index = static_cast<std::uint16_t>(index);
  sp.nodeFlags = 0;
  sp.alpha.store(0, std::memory_order_relaxed);
  sp.bestScore = 0;
  sp.bestMove = 0;
  sp.sharedKiller.store(0, std::memory_order_relaxed);
  sp.listStart = nullptr;
  sp.listLength.store(0, std::memory_order_relaxed);
  sp.nextMove.store(0, std::memory_order_relaxed);
  sp.ownerPly = nullptr;
  sp.parent = nullptr;
  ClearSet(sp.children);
  sp.lock.Reset();
}

// Global lock held: every record cleared, all but split point 0 free.
void ClearPool() {
  for (int i = 0; i < Parallel.count; ++i) ClearRecord(SplitPointTable[i], i);
  for (int w = 0; w < Parallel.words; ++w) {
    const int inWord = Parallel.count - w * 64 < 64 ? Parallel.count - w * 64 : 64;
    Parallel.freeSet[w] = inWord == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << inWord) - 1;
  }
  Parallel.freeSet[0] &= ~std::uint64_t{1};
  ClearSet(Parallel.activeSet);
  Parallel.idleCount.store(0, std::memory_order_relaxed);
  Parallel.parkedIdle.store(0, std::memory_order_relaxed);
  SplitPointTable[0].ownerPly = MainRoot();
}

// Global lock held: the pool of `count` records with their children sets.
bool UsePool(int count) {
  const int words = (count + 63) / 64;
  SplitPoint* table = StandardPool;
  SplitWord* children = StandardChildren;
  void* block = nullptr;
  if (count > StandardSplitPoints) {
    const std::size_t recordBytes = sizeof(SplitPoint) * static_cast<std::size_t>(count);
    const std::size_t childBytes = sizeof(SplitWord) * static_cast<std::size_t>(count) * words;
    block = AllocateBlock(recordBytes + childBytes, alignof(SplitPoint));
    if (block == nullptr) return false;
    auto* bytes = static_cast<unsigned char*>(block);
    table = reinterpret_cast<SplitPoint*>(bytes);
    children = reinterpret_cast<SplitWord*>(bytes + recordBytes);
    for (int i = 0; i < count; ++i) new (&table[i]) SplitPoint;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count) * words; ++i) new (&children[i]) SplitWord(0);
  }
  if (PoolBlock != nullptr) ReleaseBlock(PoolBlock);
  PoolBlock = block;
  SplitPointTable = table;
  Parallel.count = count;
  Parallel.words = words;
  for (int i = 0; i < count; ++i) table[i].children = children + static_cast<std::size_t>(i) * words;
  return true;
}

// Everything opened below sp, depth first: withdrawn, stopped, emptied.
void StopBelow(SplitPoint& sp) {
  for (int w = 0; w < Parallel.words; ++w) {
    std::uint64_t below = sp.children[w].load(std::memory_order_relaxed);
    while (below != 0) {
      SplitPoint& child = SplitPointTable[w * 64 + PopLowest(below)];
      RemoveFromSet(Parallel.activeSet, child);
      child.state.store(SplitStoppedAbove, std::memory_order_relaxed);
      StopBelow(child);
      ClearSet(child.children);
      child.listLength.store(0, std::memory_order_relaxed);
    }
  }
}

}  // namespace

ParallelState Parallel;
SplitPoint* SplitPointTable = StandardPool;

SplitRules SplitRulesFor(std::uint32_t threads) {
  if (threads <= static_cast<std::uint32_t>(StandardThreads)) return StandardSplitRules;
  return WideSplitRules;
}

bool InitSplitPoints(int threadLimit) {
  // The lock word is valid from program start, and a stop may come at any time.
  Parallel.globalLock.Acquire();
  const int count = SplitPointsFor(threadLimit);
  const bool ok = count == Parallel.count || UsePool(count);
  if (ok) {
    Parallel.rules = StandardSplitRules;
    ClearPool();
  }
  Parallel.globalLock.Release();
  return ok;
}

void ReleaseSplitPoints() {
  Parallel.globalLock.Acquire();
  UsePool(StandardSplitPoints);
  ClearPool();
  Parallel.globalLock.Release();
}

void ResetSplitPoints(std::uint32_t threads) {
  // Under the lock: a stop from another thread may arrive at any time.
  Parallel.globalLock.Acquire();
  if (Parallel.count == 0) UsePool(StandardSplitPoints);
  ClearPool();
  Parallel.rules = SplitRulesFor(threads);
  SplitPoint& root = SplitPointTable[0];
  root.joinWord.store(1, std::memory_order_relaxed);
  MainRoot()->splitPoint = &root;
  Parallel.globalLock.Release();
}

void StopSplitPoint(SplitPoint& sp) {
  DRAVON_ASSERT(Parallel.globalLock.HeldByThisThread());
  // A cut-off below a split point already stopped from above must not make
  // its owner keep an unfinished result.
  if (sp.state.load(std::memory_order_relaxed) != SplitStoppedAbove)
    sp.state.store(SplitCut, std::memory_order_relaxed);
  StopBelow(sp);
  ClearSet(sp.children);
  sp.listLength.store(0, std::memory_order_relaxed);
  RemoveFromSet(Parallel.activeSet, sp);
}

void StopAllSplitPoints() {
  Parallel.globalLock.Acquire();
  if (Parallel.count > 0) StopSplitPoint(SplitPointTable[0]);
  Parallel.globalLock.Release();
  WakeParkedIdle(MaxThreads);
}

void WakeParkedIdle(int count) {
  // Against ParkIdle: either that thread sees what the caller changed before
  // calling here, or this sees it counted and bumps the word it sleeps on.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (Parallel.parkedIdle.load(std::memory_order_relaxed) <= 0) return;
  Parallel.offerWord.fetch_add(1, std::memory_order_release);
  WakeMany(Parallel.offerWord, count);
}

}  // namespace dravon

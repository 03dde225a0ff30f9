#include "engine/search/splitpoint.h"

#include "engine/search/thread.h"

namespace dravon {

ParallelState Parallel;
SplitPoint SplitPointTable[SplitPointCount];

namespace {

void ClearRecord(SplitPoint& sp, int index) {
  sp.workers.store(0, std::memory_order_relaxed);
  sp.state.store(SplitRunning, std::memory_order_relaxed);
  sp.index = static_cast<std::uint8_t>(index);
  sp.nodeFlags = 0;
  sp.alpha = sp.bestScore = 0;
  sp.bestMove = sp.sharedKiller = 0;
  sp.listStart = nullptr;
  sp.listEnd.store(nullptr, std::memory_order_relaxed);
  sp.ownerPly = nullptr;
  sp.parent = nullptr;
  sp.children.store(0, std::memory_order_relaxed);
  sp.lock.Reset();
}

// Everything opened below sp, depth first: withdrawn, stopped, emptied.
void StopBelow(SplitPoint& sp) {
  std::uint64_t below = sp.children.load(std::memory_order_relaxed);
  while (below != 0) {
    SplitPoint& child = SplitPointTable[PopLowest(below)];
    Parallel.activeSet.fetch_and(~SplitBit(child), std::memory_order_relaxed);
    child.state.store(SplitStoppedAbove, std::memory_order_relaxed);
    StopBelow(child);
    child.children.store(0, std::memory_order_relaxed);
    // The owner tests "list empty" against listStart, so that is where the list ends.
    child.listEnd.store(child.listStart, std::memory_order_relaxed);
  }
}

}  // namespace

void InitSplitPoints() {
  // The lock word is valid from program start, and a stop may come at any time.
  Parallel.globalLock.Acquire();
  for (int i = 0; i < SplitPointCount; ++i) ClearRecord(SplitPointTable[i], i);
  SplitPointTable[0].ownerPly = MainRoot();
  Parallel.freeSet = ~std::uint64_t{1};
  Parallel.activeSet.store(0, std::memory_order_relaxed);
  Parallel.idleCount.store(0, std::memory_order_relaxed);
  Parallel.globalLock.Release();
}

void ResetSplitPoints() {
  // Under the lock: a stop from another thread may arrive at any time.
  Parallel.globalLock.Acquire();
  for (int i = 0; i < SplitPointCount; ++i) ClearRecord(SplitPointTable[i], i);
  SplitPoint& root = SplitPointTable[0];
  root.ownerPly = MainRoot();
  root.workers.store(1, std::memory_order_relaxed);
  MainRoot()->splitPoint = &root;
  Parallel.freeSet = ~std::uint64_t{1};
  Parallel.activeSet.store(0, std::memory_order_relaxed);
  Parallel.idleCount.store(0, std::memory_order_relaxed);
  Parallel.globalLock.Release();
}

void StopSplitPoint(SplitPoint& sp) {
  // A cut-off below a split point already stopped from above must not make
  // its owner keep an unfinished result.
  if (sp.state.load(std::memory_order_relaxed) != SplitStoppedAbove)
    sp.state.store(SplitCut, std::memory_order_relaxed);
  StopBelow(sp);
  sp.children.store(0, std::memory_order_relaxed);
  sp.listEnd.store(sp.listStart, std::memory_order_relaxed);
}

void StopAllSplitPoints() {
  Parallel.globalLock.Acquire();
  StopSplitPoint(SplitPointTable[0]);
  Parallel.globalLock.Release();
}

}  // namespace dravon

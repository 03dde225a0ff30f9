#include "engine/search/time_check.h"

#include "engine/board/thread_record.h"
#include "engine/search/engine_state.h"

namespace dravon {

SearchClockState SearchClock;

int TimeCheck(std::uint32_t budget) {
  // Acquire: once PonderFlag reads clear, the start tick of the ponder hit is seen.
  const std::uint32_t control = SearchControl.load(std::memory_order_acquire);
  if (control & (NoTimeLimit | HoldStops)) return 0;
  const std::uint32_t elapsed = TicksSince(SearchClock.searchStartTick.load(std::memory_order_relaxed));
  if ((budget >> SearchClock.timeShift) >= elapsed) return 0;
  if (control & PonderFlag) return 0;
  SearchControl.fetch_or(TimeStop, std::memory_order_relaxed);
  return 1;
}

void EndPondering() {
  if (!(SearchControl.load(std::memory_order_relaxed) & PonderFlag)) return;
  // Our own clock starts at the hit; the time spent pondering was the opponent's.
  SearchClock.searchStartTick.store(TickCount(), std::memory_order_relaxed);
  SearchControl.fetch_and(~PonderFlag, std::memory_order_release);
}

int NodeCheck() {
  const std::uint64_t limit = SearchClock.nodeLimit;
  if (limit == 0 || (SearchControl.load(std::memory_order_relaxed) & HoldStops)) return 0;
  std::uint64_t nodes = 0;
  const std::uint32_t threads = Engine.activeThreads.load(std::memory_order_relaxed);
  // Relaxed reads may lag the owning threads, so the stop can come slightly past the limit.
  for (std::uint32_t i = 0; i < threads && i < MaxThreads; ++i) nodes += LoadNodeCount(ThreadRecordTable[i]);
  if (nodes < limit) return 0;
  SearchControl.fetch_or(TimeStop, std::memory_order_relaxed);
  return 1;
}

}  // namespace dravon

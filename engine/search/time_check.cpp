#include "engine/search/time_check.h"

#include "engine/interface/engine_state.h"

namespace dravon {

SearchClockState SearchClock;

int TimeCheck(std::uint32_t budget) {
  const std::uint32_t control = SearchControl.load(std::memory_order_relaxed);
  if (control & NoTimeLimit) return 0;
  const std::uint32_t elapsed = TicksSince(SearchClock.searchStartTick);
  if ((budget >> SearchClock.timeShift) >= elapsed) return 0;
  if (control & PonderFlag) return 0;
  SearchControl.fetch_or(TimeStop, std::memory_order_relaxed);
  return 1;
}

}  // namespace dravon

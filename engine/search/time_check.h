// The search's clock: the budgets of the current run and the one time test
// that every level of the search uses.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/platform/clock.h"

namespace dravon {

struct SearchClockState {
  std::uint32_t searchTarget = 350;  // soft budget of the move, ms
  std::uint32_t searchMax = 350;     // hard budget, ms
  // Atomic because a ponder hit restarts it from the front end's thread
  // (EndPondering) while thread 0 tests the time.
  std::atomic<Tick> searchStartTick{0};
  // Budgets are divided by 2 to this power (0..2): a clearly won root score
  // spends less time.
  std::uint32_t timeShift = 0;
  // Nodes of the run after which the search stops (0: no limit), and how many
  // completed full-width nodes of thread 0 pass between two polls.
  std::uint64_t nodeLimit = 0;
  bool finePolls = false;  // budgets of a few milliseconds: poll often
  std::int32_t pollInterval = 200;
};
extern SearchClockState SearchClock;

// 1 (stop: TimeStop is set) once more than budget >> timeShift milliseconds
// have passed since the search started; 0 while time remains, without a time
// limit, or while pondering.
int TimeCheck(std::uint32_t budget);

// A ponder hit: the pondering run becomes an ordinary one, its budgets
// counted from now; a run that is not pondering is left alone. Any thread.
void EndPondering();

// 1 (stop: TimeStop is set) once the run's threads together have searched
// nodeLimit nodes; 0 without a limit or while stops are held.
int NodeCheck();

}  // namespace dravon

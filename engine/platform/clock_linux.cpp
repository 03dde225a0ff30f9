/*
 * Tells time from the monotonic clock, or from a scripted reader when one is set; sleeping ignores
 * the script.
 */
#include "engine/platform/clock.h"

#include <sched.h>
#include <time.h>

namespace dravon {

namespace {
TickReader ScriptedClock = nullptr;
}  // namespace

void SetTickReader(TickReader reader) { ScriptedClock = reader; }

Tick TickCount() {
  if (ScriptedClock != nullptr) [[unlikely]]
    return ScriptedClock();
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + now.tv_nsec / 1000000;
  // The cast keeps the low 32 bits: 4294967301 ms reads as 5.
  return static_cast<Tick>(ms);
}

void YieldTimeSlice() { sched_yield(); }

void SleepMilliseconds(std::uint32_t milliseconds) {
  if (milliseconds == 0) {
    YieldTimeSlice();
    return;
  }
  // 1500 ms becomes 1 s and 500000000 ns, as nanosleep requires nanoseconds below one second.
  timespec rest{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // Interrupted sleeps carry on with the time that is left.
  while (nanosleep(&rest, &rest) != 0) {
  }
}

}  // namespace dravon

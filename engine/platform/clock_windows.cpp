#include <windows.h>

#include "engine/platform/clock.h"

namespace dravon {

namespace {

TickReader ScriptedClock = nullptr;

std::uint64_t SystemMilliseconds() {
  // The performance counter is monotonic and far finer than the 15.6 ms
  // system tick, which would blur the benchmark's time checks.
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? f.QuadPart : 1;
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const std::int64_t seconds = now.QuadPart / frequency;
  const std::int64_t rest = now.QuadPart % frequency;
  return static_cast<std::uint64_t>(seconds * 1000 + rest * 1000 / frequency);
}

}  // namespace

void SetTickReader(TickReader reader) { ScriptedClock = reader; }

Tick TickCount() {
  if (ScriptedClock != nullptr) [[unlikely]]
    return ScriptedClock();
  return static_cast<Tick>(SystemMilliseconds());
}

void YieldTimeSlice() { SwitchToThread(); }

void SleepMilliseconds(std::uint32_t milliseconds) {
  if (milliseconds == 0) {
    YieldTimeSlice();
    return;
  }
  // Sleep may end a little early at the system tick's granularity: top the
  // interval up so the caller always gets at least what it asked for.
  const std::uint64_t end = SystemMilliseconds() + milliseconds;
  Sleep(milliseconds);
  while (SystemMilliseconds() < end) Sleep(1);
}

}  // namespace dravon

// The millisecond clock and giving up the processor. Ticks are 32-bit and wrap
// after about 49.7 days, so intervals are always taken as unsigned differences:
// TicksBetween(start, now) is right across a wrap as long as the interval
// itself is shorter than the wrap period.
#pragma once

#include <cstdint>

namespace dravon {

using Tick = std::uint32_t;

// Milliseconds of a monotonic clock, truncated to 32 bits.
Tick TickCount();

// Tests give the engine a scripted clock, so that its time limits act at the
// same node on every run: while set, TickCount returns what `reader` returns.
// nullptr restores the system clock. Set it only while no search runs.
using TickReader = Tick (*)();
void SetTickReader(TickReader reader);

constexpr Tick TicksBetween(Tick start, Tick now) { return now - start; }
inline Tick TicksSince(Tick start) { return TicksBetween(start, TickCount()); }

// Lets another ready thread run; returns at once when none is waiting.
void YieldTimeSlice();

// Sleeps at least `milliseconds`; 0 is the same as YieldTimeSlice.
void SleepMilliseconds(std::uint32_t milliseconds);

}  // namespace dravon

// The clock a benchmark run measures with: the engine's millisecond tick
// count by default, a scripted one in tests. Ticks wrap every 49.7 days, so
// they are only ever compared as unsigned differences.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/platform/clock.h"

namespace dravon {

using TickSource = std::function<std::uint32_t()>;

}  // namespace dravon

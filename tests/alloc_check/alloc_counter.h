// Counts heap allocations of the whole process while counting is on. The
// counter replaces the global operator new / delete and the C allocation
// functions, so it lives in a test binary of its own.
#pragma once

#include <cstdint>

namespace dravon::alloccheck {

void StartCounting();
// Allocations (any thread, any kind) since StartCounting.
std::uint64_t StopCounting();

}  // namespace dravon::alloccheck

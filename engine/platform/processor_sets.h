// Inside the platform layer: applying one of the topology's processor sets
// to the calling thread, the one step of binding that each system does its
// own way (engine/platform/processors_linux.cpp, processors_windows.cpp).
#pragma once

#include <cstddef>
#include <vector>

namespace dravon {

// Restricts the calling thread to `set` (bit c of the words is processor
// number c, `bytes` long); a refusal leaves the thread as it was.
void ApplyProcessorSet(const std::vector<unsigned long>& set, std::size_t bytes);

}  // namespace dravon

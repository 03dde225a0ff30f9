// What the kernel says about this process: resident memory and the number of
// threads alive. The stress driver reads them to see that a run leaves
// nothing behind.
#pragma once

#include <cstdint>

namespace dravon::stress {

// VmRSS of /proc/self/status in KiB; -1 when it cannot be read.
std::int64_t ResidentKilobytes();

// Entries of /proc/self/task; -1 when it cannot be read.
int ThreadCount();

}  // namespace dravon::stress

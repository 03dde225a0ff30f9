#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>

#include "engine/platform/processor_sets.h"
#include "engine/platform/processors.h"

namespace dravon {

namespace {

// The process's affinity set, however many processors the system has: the
// set is asked for with ever larger buffers until the kernel accepts one.
std::vector<int> ProcessAffinity() {
  std::vector<int> cpus;
  for (int count = 1024; count <= (1 << 20) && cpus.empty(); count *= 2) {
    const std::size_t bytes = CPU_ALLOC_SIZE(count);
    std::vector<unsigned long> words(bytes / sizeof(unsigned long) + 1, 0);
    auto* set = reinterpret_cast<cpu_set_t*>(words.data());
    if (sched_getaffinity(0, bytes, set) != 0) continue;
    for (int cpu = 0; cpu < count; ++cpu)
      if (CPU_ISSET_S(cpu, bytes, set)) cpus.push_back(cpu);
    break;
  }
  if (cpus.empty()) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    for (long cpu = 0; cpu < (online > 0 ? online : 1); ++cpu) cpus.push_back(static_cast<int>(cpu));
  }
  return cpus;
}

}  // namespace

// The topology's sets are laid out as the kernel's cpu_set_t: bit c%64 of word c/64.
void ApplyProcessorSet(const std::vector<unsigned long>& set, std::size_t bytes) {
  if (set.empty()) return;
  pthread_setaffinity_np(pthread_self(), bytes, reinterpret_cast<const cpu_set_t*>(set.data()));
}

// Taken once, before the engine binds any thread: a bound thread would
// otherwise see only its own processor.
const ProcessorTopology& SystemTopology() {
  static const ProcessorTopology topology =
      ReadProcessorTopology("/sys/devices/system/node", ProcessAffinity());
  return topology;
}

ThreadAffinity CurrentThreadAffinity() {
  ThreadAffinity affinity{};
  // The smallest size the kernel accepts that covers the usable processors.
  for (std::size_t bytes = std::max<std::size_t>(SystemTopology().setBytes, sizeof(cpu_set_t));
       bytes <= sizeof affinity.mask; bytes *= 2) {
    if (pthread_getaffinity_np(pthread_self(), bytes, reinterpret_cast<cpu_set_t*>(affinity.mask)) == 0) {
      affinity.bytes = bytes;
      affinity.valid = true;
      break;
    }
  }
  return affinity;
}

void RestoreThreadAffinity(const ThreadAffinity& affinity) {
  if (!affinity.valid) return;
  pthread_setaffinity_np(pthread_self(), affinity.bytes, reinterpret_cast<const cpu_set_t*>(affinity.mask));
}

}  // namespace dravon

#include "engine/platform/processors.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace dravon {

namespace {

// Taken once, before the engine binds any thread: a bound thread would
// otherwise see only its own processor.
const std::vector<int>& UsableSet() {
  static const std::vector<int> usable = [] {
    std::vector<int> cpus;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
    }
    if (cpus.empty()) {
      const long online = sysconf(_SC_NPROCESSORS_ONLN);
      for (long cpu = 0; cpu < (online > 0 ? online : 1); ++cpu) cpus.push_back(static_cast<int>(cpu));
    }
    return cpus;
  }();
  return usable;
}

}  // namespace

int UsableProcessorCount() { return static_cast<int>(UsableSet().size()); }

void BindCurrentThreadToProcessor(int i) {
  const auto& usable = UsableSet();
  if (i < 0 || i >= static_cast<int>(usable.size()) || usable[i] >= CPU_SETSIZE) return;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  CPU_SET(usable[i], &mask);
  pthread_setaffinity_np(pthread_self(), sizeof mask, &mask);
}

void UnbindCurrentThread() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  for (int cpu : UsableSet())
    if (cpu < CPU_SETSIZE) CPU_SET(cpu, &mask);
  pthread_setaffinity_np(pthread_self(), sizeof mask, &mask);
}

static_assert(sizeof(cpu_set_t) <= sizeof(ThreadAffinity::mask));

ThreadAffinity CurrentThreadAffinity() {
  ThreadAffinity affinity{};
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (pthread_getaffinity_np(pthread_self(), sizeof mask, &mask) == 0) {
    std::memcpy(affinity.mask, &mask, sizeof mask);
    affinity.valid = true;
  }
  return affinity;
}

void RestoreThreadAffinity(const ThreadAffinity& affinity) {
  if (!affinity.valid) return;
  cpu_set_t mask;
  std::memcpy(&mask, affinity.mask, sizeof mask);
  pthread_setaffinity_np(pthread_self(), sizeof mask, &mask);
}

}  // namespace dravon

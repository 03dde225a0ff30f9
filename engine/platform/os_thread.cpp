/*
 * Holds one process-wide gate in an atomic, so swapping and asking it need no lock; with none
 * installed, starts pass.
 */
#include <atomic>

#include "engine/platform/os_thread.h"

namespace dravon {

namespace {
std::atomic<ThreadStartGate> Gate{nullptr};
}  // namespace

ThreadStartGate SetThreadStartGate(ThreadStartGate gate) {
  return Gate.exchange(gate, std::memory_order_acq_rel);
}

bool ThreadStartAllowed() {
  const ThreadStartGate gate = Gate.load(std::memory_order_acquire);
  return gate == nullptr || gate();
}

}  // namespace dravon

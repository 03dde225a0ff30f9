// Atomic read-modify-write on plain words, and the spin-wait hint. The engine
// keeps some shared words inside plain records (the request's lock word, the
// thread's node counter) so the records stay copyable; these helpers give
// those words atomic access through std::atomic_ref.
#pragma once

#include <atomic>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace dravon {

// Stores `value` and returns the previous contents; acquire and release, so a
// lock taken by exchanging 1 and released by exchanging 0 orders the data it guards.
template <typename Word>
inline Word InterlockedExchange(Word& word, Word value) {
  return std::atomic_ref<Word>(word).exchange(value, std::memory_order_acq_rel);
}

// Adds `delta` and returns the previous contents.
template <typename Word>
inline Word InterlockedAdd(Word& word, Word delta) {
  return std::atomic_ref<Word>(word).fetch_add(delta, std::memory_order_acq_rel);
}

// Tells the processor we are spinning: saves power and lets a sibling
// hardware thread run while we wait for a lock.
inline void PauseHint() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

}  // namespace dravon

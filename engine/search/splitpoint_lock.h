// The parallel search's spin lock: one word, taken by exchange and released
// by a store. Waiting spins on a plain load with the pause hint, so the
// cache line is only written when the lock looks free. Taking it is an
// acquire and releasing it a release: whatever a thread wrote under the lock
// is seen by the next thread that takes it.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/platform/assert.h"
#include "engine/platform/clock.h"
#include "engine/platform/interlocked.h"

namespace dravon {

class SpinLock {
 public:
  void Acquire() {
    while (word_.exchange(1, std::memory_order_acquire) != 0) {
      int spins = 0;
      while (word_.load(std::memory_order_relaxed) != 0) {
        PauseHint();
        // The holder may be waiting for a processor (another program's, or
        // ours when threads outnumber them): a long wait gives ours away.
        if (++spins == YieldAfterSpins) {
          spins = 0;
          YieldTimeSlice();
        }
      }
    }
    NoteHeld(this);
  }
  void Release() {
    DRAVON_ASSERT_MSG(HeldByThisThread(), "a spin lock is released by the thread that took it");
    NoteHeld(nullptr);
    word_.store(0, std::memory_order_release);
  }
  // Only while no thread can hold or wait for it (the per-search reset).
  void Reset() { word_.store(0, std::memory_order_relaxed); }

  // For assertions: whether the calling thread holds this lock. Since no
  // thread ever holds two, the checked builds keep one pointer per thread,
  // which leaves the records' layout alone; elsewhere the answer is always yes.
  bool HeldByThisThread() const {
#if defined(DRAVON_ASSERTS)
    return HeldHere == this;
#else
    return true;
#endif
  }

 private:
  static constexpr int YieldAfterSpins = 256;
  std::atomic<std::uint32_t> word_{0};

#if defined(DRAVON_ASSERTS)
  static inline thread_local const SpinLock* HeldHere = nullptr;
  static void NoteHeld(const SpinLock* lock) {
    DRAVON_ASSERT_MSG((lock == nullptr) != (HeldHere == nullptr), "no thread holds two spin locks");
    HeldHere = lock;
  }
#else
  static void NoteHeld(const SpinLock*) {}
#endif
};

}  // namespace dravon

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "engine/platform/wait_word.h"

namespace dravon {

namespace {

// The kernel reads the word as a plain 32-bit integer.
static_assert(sizeof(WaitWord) == sizeof(std::uint32_t) && WaitWord::is_always_lock_free);

std::uint32_t* Address(WaitWord& word) { return reinterpret_cast<std::uint32_t*>(&word); }

}  // namespace

void WaitWhileEquals(WaitWord& word, std::uint32_t value) {
  // The kernel sleeps only while the word still holds `value`, checked under
  // its own lock, so a WakeOne after any change cannot slip past.
  while (word.load(std::memory_order_acquire) == value)
    syscall(SYS_futex, Address(word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void WakeOne(WaitWord& word) {
  syscall(SYS_futex, Address(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void WakeMany(WaitWord& word, int count) {
  syscall(SYS_futex, Address(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace dravon

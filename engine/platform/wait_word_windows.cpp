#include <windows.h>

#include "engine/platform/wait_word.h"

namespace dravon {

static_assert(sizeof(WaitWord) == sizeof(std::uint32_t) && WaitWord::is_always_lock_free);

void WaitWhileEquals(WaitWord& word, std::uint32_t value) {
  // WaitOnAddress compares and sleeps as one step against WakeByAddress*.
  while (word.load(std::memory_order_acquire) == value) WaitOnAddress(&word, &value, sizeof value, INFINITE);
}

void WakeOne(WaitWord& word) { WakeByAddressSingle(&word); }

void WakeMany(WaitWord& word, int count) {
  // The system wakes one or all; a few single wakes stand for "some".
  constexpr int SingleWakesAtMost = 16;
  if (count > SingleWakesAtMost) {
    WakeByAddressAll(&word);
    return;
  }
  for (int i = 0; i < count; ++i) WakeByAddressSingle(&word);
}

}  // namespace dravon

/*
 * Raises single history bytes and halves or clears the whole table, with each access a relaxed
 * atomic of its own.
 */
#include "engine/board/history.h"

namespace dravon {

std::uint8_t History[64][64];

namespace {

std::atomic_ref<std::uint8_t> HistoryRef(int from, int to) {
  return std::atomic_ref<std::uint8_t>(History[to][from]);
}

}  // namespace

// The load and store are separate, so a concurrent point can be lost. At 255 all entries halve,
// 200 becoming 100, and this one then takes `restart` instead of 127.
void HistoryCut(int from, int to, std::uint8_t restart) {
  const std::uint8_t old = HistoryRef(from, to).load(std::memory_order_relaxed);
  if (old != 255) {
    HistoryRef(from, to).store(static_cast<std::uint8_t>(old + 1), std::memory_order_relaxed);
    return;
  }
  for (int t = 0; t < 64; ++t) {
    for (int f = 0; f < 64; ++f) {
      auto entry = HistoryRef(f, t);
      entry.store(static_cast<std::uint8_t>(entry.load(std::memory_order_relaxed) >> 1),
                  std::memory_order_relaxed);
    }
  }
  HistoryRef(from, to).store(restart, std::memory_order_relaxed);
}

void ClearHistory() {
  for (int t = 0; t < 64; ++t) {
    for (int f = 0; f < 64; ++f) HistoryRef(f, t).store(0, std::memory_order_relaxed);
  }
}

}  // namespace dravon

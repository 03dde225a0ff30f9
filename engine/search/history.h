// The history table: 64 x 64 bytes indexed [to][from], shared by every search
// thread without a lock. A lost update only blurs the move order, so each byte
// is read and written as a relaxed atomic and the race stays well defined.
#pragma once

#include <atomic>
#include <cstdint>

namespace dravon {

extern std::uint8_t History[64][64];

inline std::uint8_t HistoryByte(int to, int from) {
  return std::atomic_ref<std::uint8_t>(History[to][from]).load(std::memory_order_relaxed);
}

}  // namespace dravon

// The history table: 64 x 64 bytes stored [to][from], shared by every search
// thread without a lock. Its operations take the squares in move order
// (from, to). A quiet move that refutes a node earns a point (the search
// calls HistoryCut); the generators order quiet moves by half their byte,
// which is why the table sits with them in the board.
//
// Deliberate benign race: a lost increment, or a halving interleaved with an
// increment, only blurs the move order. Each byte is read and written as one
// relaxed atomic, so the race stays well defined.
#pragma once

#include <atomic>
#include <cstdint>

namespace dravon {

extern std::uint8_t History[64][64];

inline std::uint8_t HistoryByte(int from, int to) {
  return std::atomic_ref<std::uint8_t>(History[to][from]).load(std::memory_order_relaxed);
}

// After the entry's byte reaches its top the table halves, so recent
// refutations keep outweighing old ones; the entry that overflowed restarts at
// `restart` (128 for the ordinary cut-off, 127 on a split point's).
void HistoryCut(int from, int to, std::uint8_t restart = 128);

// All 4096 bytes to 0: at initialisation and for a new game.
void ClearHistory();

}  // namespace dravon

// Search thread records: one per thread in one engine-wide table, as many as
// the engine's thread limit (the usable processors, at most MaxThreads).
// Each thread owns its ply stack, move buffer and key history; the records
// travel as arguments through the search (PlyRecord::threadRecord). They are
// board state: make-move writes each position's key into the history the ply
// record points to, and setting a position or playing a game move fills
// thread 0's stack and history.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/board/position.h"
#include "engine/records/engine_records.h"

namespace dravon {

// The standard benchmark's widest run (the most any run may use is MaxThreads).
constexpr int StandardThreads = 8;
// 100 plies of up to 256 moves: a list can never run past the buffer.
constexpr int MoveBufferWords = MaxPly * 256;

// Each record fills whole pages of the usual 4 KB, and the table starts on a
// page: a record's pages are then its thread's alone, first written (and so
// placed on a machine of several memory nodes) by the thread that uses them.
constexpr std::size_t ThreadRecordBytes = 4096;

// A plain record, so it can be zeroed and copied; the two words other threads
// read while it is in use are reached through std::atomic_ref (see the helpers below).
struct SearchThread {
  // Written only by the owning thread (relaxed), summed by any thread.
  std::uint64_t nodeCount;
  // 0 before the thread is handed its start, its start word while it works,
  // -1 once it has finished.
  std::int32_t startCopy;
  PlyRecord* plyStack;  // ply 0 of this thread; MaxPly records follow
  void* plyStackBlock;  // block owned by a secondary thread's stack, for release
  Move* moveBuffer;     // MoveBufferWords moves
  // Full keys by plyIndex: [KeyHistoryRoot - 100, KeyHistoryRoot) hold earlier
  // game positions (most recent last), [KeyHistoryRoot, +100) the search path.
  std::uint64_t keyHistory[KeyHistorySize];

  // The rest of the record's page; nothing reads it.
  unsigned char pagePadding[ThreadRecordBytes - 40 - sizeof(std::uint64_t) * KeyHistorySize];

  std::uint64_t* historyAt(int plyIndex) { return &keyHistory[KeyHistoryRoot + plyIndex]; }
};
static_assert(sizeof(SearchThread) == ThreadRecordBytes, "a thread record is one page");

inline std::uint64_t LoadNodeCount(const SearchThread& t) {
  return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(t.nodeCount))
      .load(std::memory_order_relaxed);
}
inline void StoreNodeCount(SearchThread& t, std::uint64_t n) {
  std::atomic_ref<std::uint64_t>(t.nodeCount).store(n, std::memory_order_relaxed);
}
inline std::int32_t LoadStartCopy(const SearchThread& t) {
  return std::atomic_ref<std::int32_t>(const_cast<std::int32_t&>(t.startCopy))
      .load(std::memory_order_acquire);
}
inline void StoreStartCopy(SearchThread& t, std::int32_t value) {
  std::atomic_ref<std::int32_t>(t.startCopy).store(value, std::memory_order_release);
}

// The records of threads 0 .. ThreadRecordCapacity - 1. The standard eight
// are static (thread 0's record serves the board before any initialisation);
// an engine sized for more threads gets a block of its own at initialisation
// and gives it back at release.
extern SearchThread* ThreadRecordTable;
extern int ThreadRecordCapacity;
SearchThread* StandardThreadRecords();

// Thread 0's stack: record 0 lies below the root (supplies the opponent's side
// to move and the window the root's evaluation reads); record 1 is the root.
extern PlyRecord MainPlyStack[MaxPly + 1];
inline PlyRecord* MainRoot() { return &MainPlyStack[1]; }

}  // namespace dravon

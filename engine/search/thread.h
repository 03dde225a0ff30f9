// Search thread records: one per thread, eight in one engine-wide table.
// Each thread owns its ply stack, move buffer and key history; the records
// travel as arguments through the search (PlyRecord::threadRecord).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/board/position.h"

namespace dravon {

constexpr int MaxThreads = 8;
// 100 plies of up to 256 moves: a list can never run past the buffer.
constexpr int MoveBufferWords = MaxPly * 256;

struct SearchThread {
  // Written only by the owning thread (relaxed), summed by any thread.
  std::uint64_t nodeCount;
  std::atomic<std::int32_t> startCopy;
  PlyRecord* plyStack;       // ply 0 of this thread; MaxPly records follow
  void* plyStackBlock;       // block owned by a secondary thread's stack, for release
  Move* moveBuffer;          // MoveBufferWords moves
  // Full keys by plyIndex: [KeyHistoryRoot - 100, KeyHistoryRoot) hold earlier
  // game positions (most recent last), [KeyHistoryRoot, +100) the search path.
  std::uint64_t keyHistory[KeyHistorySize];

  std::uint64_t* historyAt(int plyIndex) { return &keyHistory[KeyHistoryRoot + plyIndex]; }
};

extern SearchThread ThreadRecordTable[MaxThreads];

// Thread 0's stack: record 0 lies below the root (supplies the opponent's side
// to move and the window the root's evaluation reads); record 1 is the root.
extern PlyRecord MainPlyStack[MaxPly + 1];
inline PlyRecord* MainRoot() { return &MainPlyStack[1]; }

}  // namespace dravon

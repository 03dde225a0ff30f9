#include "engine/interface/hash_tables.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/board/history.h"
#include "engine/eval/pawn_hash.h"
#include "engine/platform/memory.h"
#include "engine/platform/os_thread.h"
#include "engine/platform/processors.h"
#include "engine/search/transposition.h"

namespace dravon {

HashMemoryBlocks HashMemory;

namespace {

// The main table is cleared in pieces of 2 MB (a huge page each), handed out
// one at a time to whichever clearing thread asks next, so a thread the
// system refuses, or one that runs slowly, only leaves more for the others.
constexpr std::size_t GranulesPerPiece = 8;
// Below this a table clears faster than threads start.
constexpr std::size_t ParallelClearBytes = std::size_t{64} << 20;
// Clearing is bound by memory and by the system's page faults; past this
// many threads neither goes faster.
constexpr int MaxClearThreads = 32;
constexpr std::size_t ClearThreadStackBytes = std::size_t{256} << 10;

std::atomic<bool> ClearAbandoned{false};

struct ClearWork {
  std::atomic<std::size_t> nextPiece{0};
  std::size_t pieces = 0;
  std::size_t granules = 0;
};

void ClearPieces(ClearWork& work) {
  for (;;) {
    if (ClearAbandoned.load(std::memory_order_relaxed)) return;
    const std::size_t piece = work.nextPiece.fetch_add(1, std::memory_order_relaxed);
    if (piece >= work.pieces) return;
    ClearTableGranules(piece * GranulesPerPiece, GranulesPerPiece);
  }
}

void ClearThreadMain(void* argument) { ClearPieces(*static_cast<ClearWork*>(argument)); }

// The transposition table, on as many threads as there are processors but
// one (up to MaxClearThreads), the calling thread among them: the processor
// left over keeps the front end's command loop answering. False when cut short.
bool ClearMainTable() {
  ClearWork work;
  work.granules = ClearGranules();
  work.pieces = (work.granules + GranulesPerPiece - 1) / GranulesPerPiece;
  PlatformThread helpers[MaxClearThreads - 1];
  int started = 0;
  if (TranspositionTable.tableBytes >= ParallelClearBytes) {
    const int wanted = std::clamp(UsableProcessorCount() - 1, 1, MaxClearThreads) - 1;
    while (started < wanted && StartThread(ClearThreadMain, &work, ClearThreadStackBytes, helpers[started]))
      ++started;
  }
  ClearPieces(work);
  for (int i = 0; i < started; ++i) JoinThread(helpers[i]);
  return !ClearAbandoned.load(std::memory_order_relaxed);
}

void LayTables() {
  PawnHashTable = {static_cast<PawnHashSlot*>(HashMemory.secondTable), HashMemory.secondIndexMask};
  SetupSegments(HashMemory.mainTable, HashMemory.mainBytes);
}

}  // namespace

bool AllocateHashTables(const HashSplit& split) {
  ReleaseHashTables();
  HashMemory.secondTable = AllocateBlock(split.secondBytes, HashTableAlignment);
  if (HashMemory.secondTable == nullptr) return false;
  HashMemory.secondBytes = split.secondBytes;
  HashMemory.secondIndexMask = split.secondIndexMask;
  PawnHashTable = {static_cast<PawnHashSlot*>(HashMemory.secondTable), split.secondIndexMask};

  // The main table takes what the machine can give, in whole MiB (beyond
  // 1 GiB in steps of a sixty-fourth, so that a refusal is soon settled).
  for (std::uint64_t bytes = split.mainBytes; bytes >= MinMainTableBytes;
       bytes -= bytes > 1024 * MiB ? (bytes / 64) & ~std::uint64_t{MiB - 1} : MiB) {
    HashMemory.mainTable = AllocateBlock(bytes, HashTableAlignment);
    if (HashMemory.mainTable != nullptr) {
      HashMemory.mainBytes = bytes;
      return true;
    }
  }
  ReleaseHashTables();
  return false;
}

ReplaceResult ReplaceHashTables(const HashSplit& split) {
  // Beside the present tables first: a refusal then changes nothing.
  void* const second = AllocateBlock(split.secondBytes, HashTableAlignment);
  void* const main = second != nullptr ? AllocateBlock(split.mainBytes, HashTableAlignment) : nullptr;
  if (main != nullptr) {
    SetupSegments(nullptr, 0);
    ReleaseHashTables();
    HashMemory = {main, split.mainBytes, second, split.secondBytes, split.secondIndexMask};
    LayTables();
    return ReplaceResult::Replaced;
  }
  ReleaseBlock(second);
  // The new tables do not fit beside the old ones, but may in their place:
  // the old ones go first, and the main table takes what can be had.
  SetupSegments(nullptr, 0);
  if (!AllocateHashTables(split) && !AllocateHashTables(SplitHashSize(0))) return ReplaceResult::Lost;
  LayTables();
  return ReplaceResult::Replaced;
}

void ReleaseHashTables() {
  ReleaseBlock(HashMemory.mainTable);
  ReleaseBlock(HashMemory.secondTable);
  HashMemory = HashMemoryBlocks{};
  PawnHashTable = PawnHashTableState{};
}

bool ClearLearnedTables() {
  const bool whole = ClearMainTable();
  std::memset(History, 0, sizeof History);
  // An all-zero pawn entry matches no real key (short of a check-word accident).
  if (HashMemory.secondTable != nullptr) std::memset(HashMemory.secondTable, 0, HashMemory.secondBytes);
  return whole;
}

void AbandonTableClears(bool abandon) { ClearAbandoned.store(abandon, std::memory_order_relaxed); }

}  // namespace dravon

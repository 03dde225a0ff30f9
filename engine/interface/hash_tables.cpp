#include "engine/interface/hash_tables.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/board/history.h"
#include "engine/eval/pawn_hash.h"
#include "engine/platform/memory.h"
#include "engine/platform/os_thread.h"
#include "engine/platform/processors.h"
#include "engine/search/search_threads.h"
#include "engine/search/transposition.h"

namespace dravon {

HashMemoryBlocks HashMemory;

namespace {

// The main table is cleared in pieces of 2 MB (a huge page each) by the
// pooled search threads. On one memory node the pieces are handed out one at
// a time to whichever thread asks next, so a thread that runs slowly only
// leaves more for the others. On several nodes each thread clears a fixed
// share from its own node: a page lies on the node that first wrote it, so
// the table is spread over the nodes as the threads are, and no node's
// memory carries every probe.
constexpr std::size_t GranulesPerPiece = 8;
constexpr std::size_t ClearThreadStackBytes = std::size_t{256} << 10;
std::atomic<bool> ClearAbandoned{false};

struct ClearWork {
  std::atomic<std::size_t> nextPiece{0};
  std::size_t pieces = 0;
  bool fixedShares = false;
};

void ClearPiece(std::size_t piece) { ClearTableGranules(piece * GranulesPerPiece, GranulesPerPiece); }

void ClearShare(int share, int shares, void* context) {
  ClearWork& work = *static_cast<ClearWork*>(context);
  if (work.fixedShares) {
    const PieceRange range = SharePieces(work.pieces, share, shares);
    for (std::size_t piece = range.first; piece < range.last; ++piece) {
      if (ClearAbandoned.load(std::memory_order_relaxed)) return;
      ClearPiece(piece);
    }
    return;
  }
  for (;;) {
    if (ClearAbandoned.load(std::memory_order_relaxed)) return;
    const std::size_t piece = work.nextPiece.fetch_add(1, std::memory_order_relaxed);
    if (piece >= work.pieces) return;
    ClearPiece(piece);
  }
}

void ClearHelperMain(void* argument) { ClearShare(0, 1, argument); }

// The transposition table as the plan says; false when cut short. Pieces
// that come as they are free may also go to threads of our own, started for
// the clear, when the engine has fewer pooled threads than the plan wants
// (an engine sized for one thread under an address-space limit).
bool ClearMainTable(const TableClearPlan& plan) {
  ClearWork work;
  work.pieces = (ClearGranules() + GranulesPerPiece - 1) / GranulesPerPiece;
  work.fixedShares = plan.fixedShares;
  PlatformThread helpers[MaxClearThreads];
  int started = 0;
  if (!plan.fixedShares) {
    const int wanted = std::min(plan.shares - 1 - PooledThreadCount(), MaxClearThreads);
    while (started < wanted && StartThread(ClearHelperMain, &work, ClearThreadStackBytes, helpers[started]))
      ++started;
  }
  RunOnPoolThreads(ClearShare, &work, plan.shares);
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

TableClearPlan PlanTableClear(std::uint64_t tableBytes, int nodes, int usableProcessors) {
  if (nodes > 1) return {MaxThreads, true};
  if (tableBytes < ParallelClearBytes) return {1, false};
  return {std::clamp(usableProcessors - 1, 1, MaxClearThreads), false};
}

bool ClearLearnedTables() {
  const ProcessorTopology& topology = SystemTopology();
  return ClearLearnedTables(PlanTableClear(TranspositionTable.tableBytes, topology.nodes, topology.usable()));
}

bool ClearLearnedTables(const TableClearPlan& plan) {
  const bool whole = ClearMainTable(plan);
  std::memset(History, 0, sizeof History);
  // An all-zero pawn entry matches no real key (short of a check-word accident).
  if (HashMemory.secondTable != nullptr) std::memset(HashMemory.secondTable, 0, HashMemory.secondBytes);
  return whole;
}

void AbandonTableClears(bool abandon) { ClearAbandoned.store(abandon, std::memory_order_relaxed); }

}  // namespace dravon

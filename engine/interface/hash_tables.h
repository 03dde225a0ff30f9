// The two hash-table blocks. The engine obtains them once at initialisation
// and lays the owning subsystems' tables over them: the main block is the
// transposition table (SetupSegments), the second block the pawn hash table
// (PawnHashTable).
#pragma once

#include <cstdint>

#include "engine/interface/hash_split.h"

namespace dravon {

constexpr std::uint32_t HashTableAlignment = 64;  // one entry group per cache line

struct HashMemoryBlocks {
  void* mainTable = nullptr;
  std::uint64_t mainBytes = 0;  // may be less than the split asked for: see AllocateHashTables
  void* secondTable = nullptr;
  std::uint32_t secondBytes = 0;
  std::uint32_t secondIndexMask = 0;
};

extern HashMemoryBlocks HashMemory;

// Releases any earlier blocks, then obtains the second block and the main
// block, both 64-byte aligned. When the main block cannot be had it is asked
// for again 1 MiB smaller, down to MinMainTableBytes. Returns false (holding
// nothing) when either block is unobtainable.
bool AllocateHashTables(const HashSplit& split);

void ReleaseHashTables();

enum class ReplaceResult {
  Replaced,  // new tables, not yet cleared; HashMemory tells their sizes
  Lost,      // not even the smallest tables could be had: the engine has none
};

// New tables for the split, laid out but not cleared. First obtained beside the present ones,
// at exactly the split's sizes; when they do not fit there, the present ones
// are given back first and the new ones obtained as AllocateHashTables does
// (the main table as large as can be had), at worst the smallest split. Not
// while a search runs.
ReplaceResult ReplaceHashTables(const HashSplit& split);

// How the transposition table is cleared: in 2 MB pieces, on up to `shares`
// threads (the caller and pooled search threads, RunOnPoolThreads), either
// each taking the next piece as it is free, or each a fixed share of
// consecutive pieces cleared from its own memory node. A page lies on the
// node that first wrote it, so fixed shares spread the table over the nodes
// as the threads are spread.
struct TableClearPlan {
  int shares = 1;
  bool fixedShares = false;
};
// Below this a table clears faster than threads wake.
constexpr std::uint64_t ParallelClearBytes = std::uint64_t{64} << 20;
// Clearing is bound by memory and by the system's page faults; on one node,
// past this many threads neither goes faster.
constexpr int MaxClearThreads = 32;
// On several nodes: every pooled thread, fixed shares, whatever the size. On
// one: a table of ParallelClearBytes or more on as many threads as there are
// processors but one (up to MaxClearThreads; the processor left over keeps a
// front end's command loop answering), pieces as they come; a smaller one on
// the caller alone.
TableClearPlan PlanTableClear(std::uint64_t tableBytes, int nodes, int usableProcessors);

// Clears the learned tables: transposition table, history, pawn hash, in
// this order, the transposition table as PlanTableClear says for this
// machine (or as `plan` says). False when a clear was cut short
// (AbandonTableClears): the transposition table is then not wholly cleared.
bool ClearLearnedTables();
bool ClearLearnedTables(const TableClearPlan& plan);

// For a front end about to shut the engine down: while set, a transposition
// table clear under way ends within a piece, and later ones do nothing.
void AbandonTableClears(bool abandon);

}  // namespace dravon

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
};

extern HashMemoryBlocks HashMemory;

// Releases any earlier blocks, then obtains the second block and the main
// block, both 64-byte aligned. When the main block cannot be had it is asked
// for again 1 MiB smaller, down to MinMainTableBytes. Returns false (holding
// nothing) when either block is unobtainable.
bool AllocateHashTables(const HashSplit& split);

void ReleaseHashTables();

// Obtains both blocks at exactly the split's sizes while the present ones are
// still held, then gives the old ones back and lays the tables over the new
// (cleared). Returns false, with the present tables untouched, when the new
// blocks cannot be had. Not while a search runs.
bool ReplaceHashTables(const HashSplit& split);

// Clears the learned tables: transposition table, history, pawn hash, in
// this order.
void ClearLearnedTables();

}  // namespace dravon

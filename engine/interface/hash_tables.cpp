#include "engine/interface/hash_tables.h"

#include <algorithm>
#include <cstring>

#include "engine/board/history.h"
#include "engine/eval/pawn_hash.h"
#include "engine/platform/memory.h"
#include "engine/search/transposition.h"

namespace dravon {

HashMemoryBlocks HashMemory;

bool AllocateHashTables(const HashSplit& split) {
  ReleaseHashTables();
  HashMemory.secondTable = AllocateBlock(split.secondBytes, HashTableAlignment);
  if (HashMemory.secondTable == nullptr) return false;
  HashMemory.secondBytes = split.secondBytes;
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

bool ReplaceHashTables(const HashSplit& split) {
  void* const second = AllocateBlock(split.secondBytes, HashTableAlignment);
  void* const main = second != nullptr ? AllocateBlock(split.mainBytes, HashTableAlignment) : nullptr;
  if (main == nullptr) {
    ReleaseBlock(second);
    return false;
  }
  SetupSegments(nullptr, 0);
  ReleaseHashTables();
  HashMemory.mainTable = main;
  HashMemory.mainBytes = split.mainBytes;
  HashMemory.secondTable = second;
  HashMemory.secondBytes = split.secondBytes;
  PawnHashTable = {static_cast<PawnHashSlot*>(HashMemory.secondTable), split.secondIndexMask};
  SetupSegments(main, split.mainBytes);
  ClearLearnedTables();
  return true;
}

void ReleaseHashTables() {
  ReleaseBlock(HashMemory.mainTable);
  ReleaseBlock(HashMemory.secondTable);
  HashMemory = HashMemoryBlocks{};
  PawnHashTable = PawnHashTableState{};
}

void ClearLearnedTables() {
  ClearTable();
  std::memset(History, 0, sizeof History);
  // An all-zero pawn entry matches no real key (short of a check-word accident).
  if (HashMemory.secondTable != nullptr) std::memset(HashMemory.secondTable, 0, HashMemory.secondBytes);
}

}  // namespace dravon

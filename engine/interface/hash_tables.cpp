#include "engine/interface/hash_tables.h"

#include <cstring>

#include "engine/platform/memory.h"
#include "engine/search/history.h"
#include "engine/search/transposition.h"

namespace dravon {

HashMemoryBlocks HashMemory;

bool AllocateHashTables(const HashSplit& split) {
  ReleaseHashTables();
  HashMemory.secondTable = AllocateBlock(split.secondBytes, HashTableAlignment);
  if (HashMemory.secondTable == nullptr) return false;
  HashMemory.secondBytes = split.secondBytes;
  HashMemory.secondIndexMask = split.secondIndexMask;

  // The main table takes what the machine can give, in whole MiB.
  for (std::uint32_t bytes = split.mainBytes; bytes >= MinMainTableBytes; bytes -= MiB) {
    HashMemory.mainTable = AllocateBlock(bytes, HashTableAlignment);
    if (HashMemory.mainTable != nullptr) {
      HashMemory.mainBytes = bytes;
      return true;
    }
  }
  ReleaseHashTables();
  return false;
}

void ReleaseHashTables() {
  ReleaseBlock(HashMemory.mainTable);
  ReleaseBlock(HashMemory.secondTable);
  HashMemory = HashMemoryBlocks{};
}

void ClearLearnedTables() {
  ClearTable();
  std::memset(History, 0, sizeof History);
  // An all-zero pawn entry matches no real key (short of a check-word accident).
  if (HashMemory.secondTable != nullptr) std::memset(HashMemory.secondTable, 0, HashMemory.secondBytes);
}

}  // namespace dravon

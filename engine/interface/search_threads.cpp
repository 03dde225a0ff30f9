#include "engine/interface/search_threads.h"

#include <cstring>

#include "engine/platform/memory.h"

namespace dravon {

namespace {

void ResetRecord(SearchThread& record) {
  record.nodeCount = 0;
  StoreStartCopy(record, 0);
  record.plyStack = nullptr;
  record.plyStackBlock = nullptr;
  record.moveBuffer = nullptr;
  std::memset(record.keyHistory, 0, sizeof record.keyHistory);
}

void ReleaseRecordBuffers(SearchThread& record) {
  ReleaseBlock(record.moveBuffer);
  ReleaseBlock(record.plyStackBlock);
  ResetRecord(record);
}

}  // namespace

SearchThread* InitThreadRecord(int i) {
  if (i < 0 || i >= MaxThreads) return nullptr;
  SearchThread& record = ThreadRecordTable[i];

  // 1. Ply stack: thread 0's is static, the others' are blocks of their own.
  if (i == 0) {
    record.plyStack = MainRoot();
  } else if (record.plyStackBlock == nullptr) {
    record.plyStackBlock = AllocateBlock(PlyStackBytes, alignof(PlyRecord) > 64 ? alignof(PlyRecord) : 64);
    if (record.plyStackBlock == nullptr) {
      ReleaseRecordBuffers(record);
      return nullptr;
    }
    std::memset(record.plyStackBlock, 0, PlyStackBytes);
    record.plyStack = static_cast<PlyRecord*>(record.plyStackBlock);
  }

  // 2. Move buffer; the root's list starts at its beginning.
  if (record.moveBuffer == nullptr) {
    record.moveBuffer = static_cast<Move*>(AllocateBlock(MoveBufferBytes));
    if (record.moveBuffer == nullptr) {
      ReleaseRecordBuffers(record);
      return nullptr;
    }
  }
  record.plyStack[0].moveListEnd = record.moveBuffer;

  // 3. Not started.
  StoreStartCopy(record, 0);

  // 4. Every ply knows its thread and starts without remembered moves.
  for (int ply = 0; ply < MaxPly; ++ply) {
    PlyRecord& r = record.plyStack[ply];
    r.hashMove = 0;
    r.killer1 = 0;
    r.threadIndex = static_cast<std::uint8_t>(i);
    r.threadRecord = &record;
  }
  if (i == 0) {
    record.plyStack[0].plyIndex = 0;
    // The root's split point (the one that stands for the whole search) is
    // attached here once the parallel search provides it.
  }
  return &record;
}

void ReleaseThreadRecords() {
  for (SearchThread& record : ThreadRecordTable) ReleaseRecordBuffers(record);
}

}  // namespace dravon

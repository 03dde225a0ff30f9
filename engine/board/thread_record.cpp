/*
 * Provides zero-initialised static storage for thread records and the main ply stack.
 */
#include "engine/board/thread_record.h"

namespace dravon {

namespace {
alignas(ThreadRecordBytes) SearchThread StandardRecords[StandardThreads];
}

SearchThread* StandardThreadRecords() { return StandardRecords; }
// Constant-initialised, so it is valid before any static constructor runs.
SearchThread* ThreadRecordTable = StandardRecords;
int ThreadRecordCapacity = StandardThreads;
PlyRecord MainPlyStack[MaxPly + 1];

}  // namespace dravon

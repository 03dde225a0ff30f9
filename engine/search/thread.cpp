/*
 * Static storage for thread 0's stack and the thread records, whose pointers start null.
 */
#include "engine/search/thread.h"

namespace dravon {

SearchThread ThreadRecordTable[MaxThreads];
PlyRecord MainPlyStack[MaxPly + 1];

}  // namespace dravon

// Set-up of the search threads' records and buffers at initialisation.
// Thread 0 is the thread that calls EngineRun and uses the static MainPlyStack;
// threads 1.. get their ply stacks from the platform's fixed blocks.
#pragma once

#include "engine/search/thread.h"

namespace dravon {

constexpr std::size_t PlyStackBytes = MaxPly * sizeof(PlyRecord);
constexpr std::size_t MoveBufferBytes = MoveBufferWords * sizeof(Move);

// Sets up record i (0 .. MaxThreads - 1) with its ply stack and move buffer.
// Returns the record, or nullptr when a buffer could not be had; the record
// then holds nothing. Calling it again keeps the buffers the record has.
SearchThread* InitThreadRecord(int i);

// Releases every thread's buffers and zeroes the eight records.
void ReleaseThreadRecords();

}  // namespace dravon

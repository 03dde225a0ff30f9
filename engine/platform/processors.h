// The processors this process may run on, how they group into memory (NUMA)
// nodes, and binding a thread to one of them or to one node. "Processor i"
// means the i-th processor of the process's usable set, as the set was when
// it was first asked for; binding later threads cannot shrink it. Processor
// sets are sized for the machine, not a fixed mask, so any processor count
// works.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dravon {

// The usable processors and their nodes. Built once (before any search),
// with the processor sets the bindings need already made, so binding a
// thread allocates nothing.
struct ProcessorTopology {
  std::vector<int> cpus;    // system numbers of the usable processors, ascending
  std::vector<int> nodeOf;  // for each usable processor, its node (0 .. nodes - 1)
  int nodes = 1;            // nodes holding at least one usable processor
  // Usable processor indices taking the nodes in turn (the first of node 0,
  // the first of node 1, ..., then the second of each): thread i goes to the
  // node of spread[i mod usable], so threads fill the nodes evenly.
  std::vector<int> spread;
  // Processor sets as the system takes them: one per usable processor and
  // one per node, each `setBytes` long.
  std::size_t setBytes = 0;
  std::vector<std::vector<unsigned long>> processorSets;
  std::vector<std::vector<unsigned long>> nodeSets;
  std::vector<unsigned long> allSet;

  int usable() const { return static_cast<int>(cpus.size()); }
};

// Builds the topology of `usableCpus` (system numbers) from the processors
// of each node, in node order. Processors no node lists form one node
// of their own. System numbers are the kernel's on Linux and 64 * group +
// the processor's bit in its group on Windows, so that machines of more than
// 64 logical processors (several processor groups) are counted whole.
ProcessorTopology BuildProcessorTopology(std::vector<int> usableCpus,
                                         const std::vector<std::vector<int>>& nodeMembers);

// Builds the topology of `usableCpus` (system numbers) from a directory laid
// out like the kernel's /sys/devices/system/node: entries node<N> with a
// file cpulist ("0-7,16-23"). Processors no node lists (or a missing
// directory) form one node of their own.
ProcessorTopology ReadProcessorTopology(const std::string& nodeDirectory, std::vector<int> usableCpus);

// This machine, read on first use: on Linux from sysfs and the process's
// affinity set, on Windows from the processor groups and the NUMA nodes.
const ProcessorTopology& SystemTopology();

// Where search thread `thread` of `threads` runs. One node: unbound. Several
// nodes: each thread anywhere on its node of the spread. Never on one
// processor, even when every processor gets a thread: on a busy machine a
// thread held to a processor that another program takes cannot move, and
// every thread waiting for its results waits with it, where the system
// would have moved an unbound one to a processor just given up. A single
// thread is never bound.
struct ThreadPlacement {
  int node = -1;       // -1: not bound
  int processor = -1;  // usable processor index; -1: anywhere on `node`
  bool bound() const { return node >= 0; }
};
ThreadPlacement PlaceThread(const ProcessorTopology& topology, int thread, int threads);

// Where the memory of search thread `thread` belongs. On several nodes it is
// the node PlaceThread gives that thread in every run of more than one
// thread, so a pooled thread bound there before it first touches its record,
// its stacks and its share of the tables keeps them on its own node; on one
// node nowhere in particular (unbound).
ThreadPlacement HomePlacement(const ProcessorTopology& topology, int thread);

// Share `share` of `shares` of `pieces` pieces: [first, last), consecutive,
// the shares as even as can be (the first ones a piece more) and together
// all the pieces. A share outside 0 .. shares - 1 is empty.
struct PieceRange {
  std::size_t first = 0;
  std::size_t last = 0;
};
PieceRange SharePieces(std::size_t pieces, int share, int shares);

// Applies a placement to the calling thread; an unbound one changes nothing.
// Binding is a hint: a refusal leaves the thread as it was.
void BindCurrentThread(const ProcessorTopology& topology, ThreadPlacement placement);

// Number of processors in the usable set; at least 1.
int UsableProcessorCount();

// Restricts the calling thread to processor i of the usable set. A refusal
// or an i outside the set leaves the thread as it was: binding is a hint.
void BindCurrentThreadToProcessor(int i);

// Lets the calling thread run on the whole usable set again.
void UnbindCurrentThread();

// The calling thread's processor set, kept so that a binding can be undone
// exactly (a caller may have narrowed its own set before). Room for 8192
// processors, without an allocation.
struct ThreadAffinity {
  alignas(8) unsigned char mask[1024];
  std::size_t bytes = 0;
  bool valid = false;
};
ThreadAffinity CurrentThreadAffinity();
// Puts the set back; an invalid record leaves the thread as it is.
void RestoreThreadAffinity(const ThreadAffinity& affinity);

}  // namespace dravon

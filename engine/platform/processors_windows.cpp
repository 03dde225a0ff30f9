#include <windows.h>

#include <cstring>

#include "engine/platform/processor_sets.h"
#include "engine/platform/processors.h"

namespace dravon {

namespace {

// A processor group holds up to 64 logical processors, one bit each of its
// affinity word; a processor's system number is 64 * group + bit.
constexpr int GroupBits = 64;
constexpr int BitsPerWord = 8 * sizeof(unsigned long);

KAFFINITY ActiveMask(WORD group) {
  const DWORD count = GetActiveProcessorCount(group);
  return count >= GroupBits ? ~KAFFINITY{0} : (KAFFINITY{1} << count) - 1;
}

WORD CurrentGroup() {
  GROUP_AFFINITY affinity{};
  return GetThreadGroupAffinity(GetCurrentThread(), &affinity) != 0 ? affinity.Group : 0;
}

// Every active processor of every group, unless the process was started on
// a narrower set of its own group: then that set alone, as it was asked for.
std::vector<int> UsableProcessors() {
  std::vector<int> cpus;
  const WORD groups = GetActiveProcessorGroupCount();
  const WORD own = CurrentGroup();
  DWORD_PTR processMask = 0, systemMask = 0;
  // Both masks read 0 when the process already runs in several groups.
  const bool narrowed = GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) != 0 &&
                        processMask != 0 && processMask != (ActiveMask(own) & systemMask);
  for (WORD g = 0; g < groups; ++g) {
    if (narrowed && g != own) continue;
    const KAFFINITY mask = narrowed ? static_cast<KAFFINITY>(processMask) : ActiveMask(g);
    for (int bit = 0; bit < GroupBits; ++bit)
      if ((mask >> bit) & 1) cpus.push_back(GroupBits * g + bit);
  }
  if (cpus.empty()) cpus.push_back(0);
  return cpus;
}

// The NUMA nodes, each inside one group as the system reports it.
std::vector<std::vector<int>> NodeMembers() {
  std::vector<std::vector<int>> nodes;
  ULONG highest = 0;
  if (GetNumaHighestNodeNumber(&highest) == 0) return nodes;
  for (ULONG node = 0; node <= highest && node < 4096; ++node) {
    GROUP_AFFINITY affinity{};
    if (GetNumaNodeProcessorMaskEx(static_cast<USHORT>(node), &affinity) == 0) continue;
    std::vector<int> members;
    for (int bit = 0; bit < GroupBits; ++bit)
      if ((affinity.Mask >> bit) & 1) members.push_back(GroupBits * affinity.Group + bit);
    nodes.push_back(std::move(members));
  }
  return nodes;
}

KAFFINITY GroupMaskOf(const std::vector<unsigned long>& set, std::size_t group) {
  KAFFINITY mask = 0;
  for (int bit = 0; bit < GroupBits; bit += BitsPerWord) {
    const std::size_t word = (group * GroupBits + static_cast<std::size_t>(bit)) / BitsPerWord;
    if (word < set.size()) mask |= static_cast<KAFFINITY>(set[word]) << bit;
  }
  return mask;
}

}  // namespace

// A thread runs in one group at a time: the set's part in the thread's own
// group when it has one there, else its part in the first group it names.
void ApplyProcessorSet(const std::vector<unsigned long>& set, std::size_t bytes) {
  if (set.empty() || bytes == 0) return;
  const std::size_t groups = (set.size() * BitsPerWord + GroupBits - 1) / GroupBits;
  std::size_t group = CurrentGroup();
  if (group >= groups || GroupMaskOf(set, group) == 0) {
    group = 0;
    while (group < groups && GroupMaskOf(set, group) == 0) ++group;
    if (group == groups) return;
  }
  GROUP_AFFINITY affinity{};
  affinity.Group = static_cast<WORD>(group);
  affinity.Mask = GroupMaskOf(set, group);
  SetThreadGroupAffinity(GetCurrentThread(), &affinity, nullptr);
}

// Taken once, before the engine binds any thread.
const ProcessorTopology& SystemTopology() {
  static const ProcessorTopology topology = BuildProcessorTopology(UsableProcessors(), NodeMembers());
  return topology;
}

ThreadAffinity CurrentThreadAffinity() {
  ThreadAffinity affinity{};
  GROUP_AFFINITY group{};
  static_assert(sizeof group <= sizeof affinity.mask);
  if (GetThreadGroupAffinity(GetCurrentThread(), &group) != 0) {
    std::memcpy(affinity.mask, &group, sizeof group);
    affinity.bytes = sizeof group;
    affinity.valid = true;
  }
  return affinity;
}

void RestoreThreadAffinity(const ThreadAffinity& affinity) {
  if (!affinity.valid || affinity.bytes != sizeof(GROUP_AFFINITY)) return;
  GROUP_AFFINITY group{};
  std::memcpy(&group, affinity.mask, sizeof group);
  SetThreadGroupAffinity(GetCurrentThread(), &group, nullptr);
}

}  // namespace dravon

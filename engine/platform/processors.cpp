/*
 * Turns a list of usable processors and the members of each memory node into one topology, then
 * answers placement questions from it. ReadProcessorTopology parses the node directory and hands
 * over to BuildProcessorTopology, which numbers the nodes, orders the spread and makes the
 * processor sets. PlaceThread and HomePlacement only look up the spread; the binding functions
 * pass a ready-made set to ApplyProcessorSet. Threads, spread entries and placements use indices
 * into `cpus`, while the bits of the sets are system numbers.
 */
#include "engine/platform/processors.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/platform/processor_sets.h"

namespace dravon {

namespace {

constexpr int BitsPerWord = 8 * sizeof(unsigned long);

// "0-3,8,10-11" -> 0 1 2 3 8 10 11; malformed pieces are skipped.
std::vector<int> ParseCpuList(const std::string& text) {
  std::vector<int> cpus;
  std::stringstream pieces(text);
  std::string piece;
  while (std::getline(pieces, piece, ',')) {
    int first = -1, last = -1;
    char dash = 0;
    std::stringstream in(piece);
    if (!(in >> first) || first < 0) continue;
    last = first;
    // A lone number leaves no dash to read, so the test is false and `last` stays equal to
    // `first`. A wrong separator, a missing end or a reversed range such as "5-2" drops the whole
    // piece.
    if (in >> dash && (dash != '-' || !(in >> last) || last < first)) continue;
    // The cap keeps a huge range from filling memory: numbers from 1048576 up are dropped.
    for (int cpu = first; cpu <= last && cpu < (1 << 20); ++cpu) cpus.push_back(cpu);
  }
  return cpus;
}

// Each number must be non-negative and below 8 * `bytes`, since the word index is not checked.
// With 64-bit words, processor 70 sets bit 6 of word 1.
std::vector<unsigned long> SetOf(const std::vector<int>& cpus, std::size_t bytes) {
  std::vector<unsigned long> set(bytes / sizeof(unsigned long), 0);
  for (int cpu : cpus) set[static_cast<std::size_t>(cpu / BitsPerWord)] |= 1ul << (cpu % BitsPerWord);
  return set;
}

}  // namespace

ProcessorTopology BuildProcessorTopology(std::vector<int> usableCpus,
                                         const std::vector<std::vector<int>>& nodeMembers) {
  ProcessorTopology t;
  // Sorting comes first because unique only drops neighbouring duplicates, and because the set
  // width below takes the last element as the highest number.
  std::sort(usableCpus.begin(), usableCpus.end());
  usableCpus.erase(std::unique(usableCpus.begin(), usableCpus.end()), usableCpus.end());
  usableCpus.erase(std::remove_if(usableCpus.begin(), usableCpus.end(), [](int c) { return c < 0; }),
                   usableCpus.end());
  // Keeps the list non-empty, so the call to back() below is valid and usable() is at least 1.
  if (usableCpus.empty()) usableCpus.push_back(0);
  t.cpus = usableCpus;

  // Each usable processor's node; only nodes with usable processors count.
  t.nodeOf.assign(t.cpus.size(), -1);
  t.nodes = 0;
  for (const auto& members : nodeMembers) {
    bool used = false;
    for (std::size_t i = 0; i < t.cpus.size(); ++i) {
      // A processor listed by two nodes stays with the first one that claims it.
      if (t.nodeOf[i] < 0 && std::find(members.begin(), members.end(), t.cpus[i]) != members.end()) {
        t.nodeOf[i] = t.nodes;
        used = true;
      }
    }
    // A node without usable processors takes no number, so node numbers have no gaps and may
    // differ from the system's own.
    if (used) ++t.nodes;
  }
  const bool unlisted = std::any_of(t.nodeOf.begin(), t.nodeOf.end(), [](int n) { return n < 0; });
  if (unlisted) {
    for (int& n : t.nodeOf)
      if (n < 0) n = t.nodes;
    ++t.nodes;
  }

  // The spread: the nodes in turn, each giving its next processor.
  std::vector<std::vector<int>> byNode(static_cast<std::size_t>(t.nodes));
  for (std::size_t i = 0; i < t.cpus.size(); ++i)
    byNode[static_cast<std::size_t>(t.nodeOf[i])].push_back(static_cast<int>(i));
  // With indices 0, 1, 2 on node 0 and 3 on node 1, the rounds give 0 3, then 1, then 2. The loop
  // ends because each index sits in exactly one node's list.
  for (std::size_t round = 0; t.spread.size() < t.cpus.size(); ++round)
    for (const auto& members : byNode)
      if (round < members.size()) t.spread.push_back(members[round]);

  // The sets, whole words wide enough for the highest processor number.
  const std::size_t words = static_cast<std::size_t>(t.cpus.back() / BitsPerWord) + 1;
  // A highest processor of 70 with 64-bit words needs 70 / 64 + 1 = 2 words, 16 bytes; all sets
  // share this length.
  t.setBytes = words * sizeof(unsigned long);
  for (int cpu : t.cpus) t.processorSets.push_back(SetOf({cpu}, t.setBytes));
  for (const auto& members : byNode) {
    std::vector<int> cpus;
    cpus.reserve(members.size());
    for (int i : members) cpus.push_back(t.cpus[static_cast<std::size_t>(i)]);
    t.nodeSets.push_back(SetOf(cpus, t.setBytes));
  }
  t.allSet = SetOf(t.cpus, t.setBytes);
  return t;
}

ProcessorTopology ReadProcessorTopology(const std::string& nodeDirectory, std::vector<int> usableCpus) {
  // Node numbers and their processors, in node order.
  std::vector<std::pair<int, std::vector<int>>> listed;
  std::error_code error;
  // A directory that cannot be opened yields no entries, so every processor ends up in the one
  // unlisted node.
  for (const auto& entry : std::filesystem::directory_iterator(nodeDirectory, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 5 || name.compare(0, 4, "node") != 0 ||
        !std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::ifstream file(entry.path() / "cpulist");
    std::string text;
    std::getline(file, text);
    listed.emplace_back(std::stoi(name.substr(4)), ParseCpuList(text));
  }
  // Directory order is unspecified; sorting on the parsed number puts node2 before node10, which
  // sorting names would not.
  std::sort(listed.begin(), listed.end());
  std::vector<std::vector<int>> members;
  members.reserve(listed.size());
  for (auto& [number, cpus] : listed) members.push_back(std::move(cpus));
  return BuildProcessorTopology(std::move(usableCpus), members);
}

ThreadPlacement PlaceThread(const ProcessorTopology& topology, int thread, int threads) {
  const int usable = topology.usable();
  if (threads <= 1 || thread < 0 || thread >= threads || usable == 0) return {};
  if (topology.nodes <= 1) return {};
  // More threads than processors wrap round the spread: with 4 usable, thread 5 takes the slot of
  // thread 1.
  const int slot = topology.spread[static_cast<std::size_t>(thread % usable)];
  return {topology.nodeOf[static_cast<std::size_t>(slot)], -1};
}

// Must use the same spread lookup as PlaceThread, or a thread's memory would belong to a different
// node from the one it runs on.
ThreadPlacement HomePlacement(const ProcessorTopology& topology, int thread) {
  const int usable = topology.usable();
  if (topology.nodes <= 1 || thread < 0 || usable == 0) return {};
  const int slot = topology.spread[static_cast<std::size_t>(thread % usable)];
  return {topology.nodeOf[static_cast<std::size_t>(slot)], -1};
}

PieceRange SharePieces(std::size_t pieces, int share, int shares) {
  if (shares <= 0 || share < 0 || share >= shares) return {};
  const auto n = static_cast<std::size_t>(shares);
  const auto k = static_cast<std::size_t>(share);
  const std::size_t base = pieces / n, extra = pieces % n;
  // Each earlier share holds `base` pieces, and the first `extra` of them one more. 10 pieces in 4
  // shares give base 2, extra 2: [0,3), [3,6), [6,8), [8,10).
  const std::size_t first = k * base + std::min(k, extra);
  return {first, first + base + (k < extra ? 1 : 0)};
}

void BindCurrentThread(const ProcessorTopology& topology, ThreadPlacement placement) {
  if (!placement.bound()) return;
  // A valid processor index takes precedence over the node; one out of range falls back to the
  // node, and a node out of range binds nothing.
  if (placement.processor >= 0 && placement.processor < topology.usable())
    ApplyProcessorSet(topology.processorSets[static_cast<std::size_t>(placement.processor)],
                      topology.setBytes);
  else if (placement.node < topology.nodes)
    ApplyProcessorSet(topology.nodeSets[static_cast<std::size_t>(placement.node)], topology.setBytes);
}

int UsableProcessorCount() { return SystemTopology().usable(); }

void BindCurrentThreadToProcessor(int i) {
  const ProcessorTopology& t = SystemTopology();
  if (i < 0 || i >= t.usable()) return;
  ApplyProcessorSet(t.processorSets[static_cast<std::size_t>(i)], t.setBytes);
}

// Applies the topology's whole usable set, not the set the thread had before it was bound;
// RestoreThreadAffinity serves that case.
void UnbindCurrentThread() {
  const ProcessorTopology& t = SystemTopology();
  ApplyProcessorSet(t.allSet, t.setBytes);
}

}  // namespace dravon

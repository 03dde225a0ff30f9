// Thread placement on machines of several memory nodes, read from fake
// sysfs node directories: the threads spread evenly over the nodes, each
// bound to its node and never to one processor, and the processor sets fit
// any processor count.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/processors.h"

namespace dravon {
namespace {

namespace fs = std::filesystem;

// A directory laid out like /sys/devices/system/node with the given cpulists.
class FakeNodes {
 public:
  explicit FakeNodes(const std::vector<std::string>& cpulists) {
    root_ = fs::temp_directory_path() /
            ("dravon-nodes-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(root_);
    for (std::size_t n = 0; n < cpulists.size(); ++n) {
      fs::create_directories(root_ / ("node" + std::to_string(n)));
      std::ofstream(root_ / ("node" + std::to_string(n)) / "cpulist") << cpulists[n] << "\n";
    }
    // Entries the reader must pass over.
    std::ofstream(root_ / "online") << "0-" << cpulists.size() - 1 << "\n";
    fs::create_directories(root_ / "power");
  }
  ~FakeNodes() { fs::remove_all(root_); }
  std::string path() const { return root_.string(); }

 private:
  fs::path root_;
  static inline int counter_ = 0;
};

std::vector<int> Range(int first, int last) {
  std::vector<int> cpus;
  for (int c = first; c <= last; ++c) cpus.push_back(c);
  return cpus;
}

// Threads per node, and how many were bound to one processor.
struct Placement {
  std::map<int, int> perNode;
  int single = 0;
};

Placement PlaceAll(const ProcessorTopology& t, int threads) {
  Placement p;
  for (int i = 0; i < threads; ++i) {
    const ThreadPlacement place = PlaceThread(t, i, threads);
    if (!place.bound()) continue;
    ++p.perNode[place.node];
    if (place.processor >= 0) ++p.single;
  }
  return p;
}

TEST(PlatformTopology, CpuListsAndNodesAreRead) {
  FakeNodes nodes({"0-3,8-11", "4-7,12-15"});
  const ProcessorTopology t = ReadProcessorTopology(nodes.path(), Range(0, 15));
  EXPECT_EQ(t.nodes, 2);
  ASSERT_EQ(t.usable(), 16);
  for (int cpu : {0, 3, 8, 11}) EXPECT_EQ(t.nodeOf[static_cast<std::size_t>(cpu)], 0) << cpu;
  for (int cpu : {4, 7, 12, 15}) EXPECT_EQ(t.nodeOf[static_cast<std::size_t>(cpu)], 1) << cpu;
  // The spread takes the nodes in turn.
  ASSERT_EQ(t.spread.size(), 16u);
  EXPECT_EQ(t.cpus[static_cast<std::size_t>(t.spread[0])], 0);
  EXPECT_EQ(t.cpus[static_cast<std::size_t>(t.spread[1])], 4);
  EXPECT_EQ(t.cpus[static_cast<std::size_t>(t.spread[2])], 1);
}

// Two nodes of eight, four of 32, and an affinity set with holes that leaves
// the nodes uneven: per node, how many of `threads` threads. A thread is
// never bound to one processor, not even when every processor gets one: a
// thread that cannot move off a processor another program takes holds up
// every thread that waits for its results.
TEST(PlatformTopology, ThreadsSpreadEvenlyOverTheNodes) {
  struct Case {
    const char* name;
    std::vector<std::string> cpulists;
    std::vector<int> usable;
    int threads;
    std::map<int, int> perNode;  // empty: nobody bound
  };
  std::vector<int> holes = {0, 2, 4, 6, 8, 9, 10, 11, 12, 13, 14, 15};  // node 0 keeps 4, node 1 all 8
  const Case cases[] = {
      {"2x8, all 16", {"0-7", "8-15"}, Range(0, 15), 16, {{0, 8}, {1, 8}}},
      {"2x8, 4 threads", {"0-7", "8-15"}, Range(0, 15), 4, {{0, 2}, {1, 2}}},
      {"2x8, 5 threads", {"0-7", "8-15"}, Range(0, 15), 5, {{0, 3}, {1, 2}}},
      {"2x8, 64 threads", {"0-7", "8-15"}, Range(0, 15), 64, {{0, 32}, {1, 32}}},
      {"4x32, all 128",
       {"0-31", "32-63", "64-95", "96-127"},
       Range(0, 127),
       128,
       {{0, 32}, {1, 32}, {2, 32}, {3, 32}}},
      {"4x32, 10 threads",
       {"0-31", "32-63", "64-95", "96-127"},
       Range(0, 127),
       10,
       {{0, 3}, {1, 3}, {2, 2}, {3, 2}}},
      {"holes, all 12", {"0-7", "8-15"}, holes, 12, {{0, 4}, {1, 8}}},
      {"holes, 8 threads", {"0-7", "8-15"}, holes, 8, {{0, 4}, {1, 4}}},
      {"holes, 10 threads", {"0-7", "8-15"}, holes, 10, {{0, 4}, {1, 6}}},
      {"one node, all 8", {"0-7"}, Range(0, 7), 8, {}},
      {"one node, 4 of 8", {"0-7"}, Range(0, 7), 4, {}},
      {"one node, 20 on 8", {"0-7"}, Range(0, 7), 20, {}},
      {"2x8, one thread", {"0-7", "8-15"}, Range(0, 15), 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeNodes nodes(c.cpulists);
    const ProcessorTopology t = ReadProcessorTopology(nodes.path(), c.usable);
    const Placement p = PlaceAll(t, c.threads);
    EXPECT_EQ(p.perNode, c.perNode);
    EXPECT_EQ(p.single, 0);
  }
}

// A pooled thread settles on its home node before it first writes its
// record and stacks; every later run must place it on that same node, or the
// memory it set up there is remote for the whole run.
TEST(PlatformTopology, HomeNodeIsWhereEveryRunPlacesTheThread) {
  const std::vector<std::vector<std::string>> machines = {
      {"0-7", "8-15"}, {"0-3,8-11", "4-7,12-15"}, {"0-31", "32-63", "64-95", "96-127"}, {"0-2", "3"}};
  for (const auto& cpulists : machines) {
    SCOPED_TRACE(cpulists.front());
    FakeNodes nodes(cpulists);
    const ProcessorTopology t = ReadProcessorTopology(nodes.path(), Range(0, 127));
    ASSERT_GT(t.nodes, 1);
    for (int threads = 2; threads <= 2 * t.usable() + 3; ++threads) {
      for (int i = 0; i < threads; ++i) {
        const ThreadPlacement home = HomePlacement(t, i);
        ASSERT_TRUE(home.bound()) << i;
        EXPECT_EQ(home.processor, -1);  // the node, not one processor of it
        ASSERT_EQ(home.node, PlaceThread(t, i, threads).node) << i << " of " << threads;
      }
    }
  }
  // One node: nowhere in particular.
  FakeNodes one({"0-7"});
  const ProcessorTopology t = ReadProcessorTopology(one.path(), Range(0, 7));
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(HomePlacement(t, i).bound()) << i;
}

// The table is cleared in fixed shares of 2 MB pieces, share k by pooled
// thread k from its home node (share 0 by the caller on thread 0's node):
// the pieces each node ends up holding. Every piece belongs to one share,
// the shares follow each other, and the nodes hold the table as the threads
// lie on them, also when there are more shares than pieces.
TEST(PlatformTopology, TableSharesSpreadOverTheNodesAsThePoolIs) {
  struct Case {
    const char* name;
    std::vector<std::string> cpulists;
    std::vector<int> usable;
    int shares;
    std::size_t pieces;
    std::map<int, std::size_t> perNode;
  };
  const std::vector<std::string> four = {"0-31", "32-63", "64-95", "96-127"};
  std::vector<int> holes = {0, 2, 4, 6, 8, 9, 10, 11, 12, 13, 14, 15};  // node 0 keeps 4, node 1 all 8
  const Case cases[] = {
      {"4x32, 128 threads, 4 GB", four, Range(0, 127), 128, 2048, {{0, 512}, {1, 512}, {2, 512}, {3, 512}}},
      {"4x32, 128 threads, 16 MB", four, Range(0, 127), 128, 8, {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
      {"4x32, 10 threads", four, Range(0, 127), 10, 1000, {{0, 300}, {1, 300}, {2, 200}, {3, 200}}},
      {"4x32, 256 threads", four, Range(0, 127), 256, 1024, {{0, 256}, {1, 256}, {2, 256}, {3, 256}}},
      {"2x8 interleaved, 16 threads", {"0-3,8-11", "4-7,12-15"}, Range(0, 15), 16, 101, {{0, 51}, {1, 50}}},
      {"holes, 12 threads", {"0-7", "8-15"}, holes, 12, 120, {{0, 40}, {1, 80}}},
      {"2x8, more threads than pieces", {"0-7", "8-15"}, Range(0, 15), 16, 3, {{0, 2}, {1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeNodes nodes(c.cpulists);
    const ProcessorTopology t = ReadProcessorTopology(nodes.path(), c.usable);
    std::map<int, std::size_t> perNode;
    std::size_t next = 0;
    for (int share = 0; share < c.shares; ++share) {
      const PieceRange range = SharePieces(c.pieces, share, c.shares);
      ASSERT_EQ(range.first, next) << share;
      ASSERT_GE(range.last, range.first);
      EXPECT_LE(range.last - range.first, c.pieces / static_cast<std::size_t>(c.shares) + 1);
      next = range.last;
      if (range.last > range.first) perNode[HomePlacement(t, share).node] += range.last - range.first;
    }
    EXPECT_EQ(next, c.pieces);
    EXPECT_EQ(perNode, c.perNode);
  }
  // A share outside the shares is empty.
  EXPECT_EQ(SharePieces(10, 3, 3).last, SharePieces(10, 3, 3).first);
  EXPECT_EQ(SharePieces(10, -1, 3).last, 0u);
  EXPECT_EQ(SharePieces(10, 0, 0).last, 0u);
}

// Processors no node lists, or no node directory at all: one node.
TEST(PlatformTopology, MissingNodeDataMeansOneNode) {
  const ProcessorTopology none = ReadProcessorTopology("/nonexistent/dravon/nodes", Range(0, 5));
  EXPECT_EQ(none.nodes, 1);
  EXPECT_EQ(none.usable(), 6);
  FakeNodes partial({"0-1", ""});  // a node without processors does not count
  const ProcessorTopology t = ReadProcessorTopology(partial.path(), Range(0, 3));
  EXPECT_EQ(t.nodes, 2);  // node 0, and the unlisted 2 and 3 together
  EXPECT_EQ(t.nodeOf[2], 1);
  EXPECT_EQ(t.nodeOf[3], 1);
}

// Processor numbers beyond a 1024-bit mask get sets of their own size.
TEST(PlatformTopology, SetsCoverProcessorNumbersBeyondTheFixedMask) {
  FakeNodes nodes({"0-1023", "1024-2047"});
  const ProcessorTopology t = ReadProcessorTopology(nodes.path(), {1, 1500, 2047});
  EXPECT_EQ(t.nodes, 2);
  EXPECT_GE(t.setBytes * 8, 2048u);
  ASSERT_EQ(t.processorSets.size(), 3u);
  // Bit c of the words is processor c, the layout the kernel takes.
  const auto members = [](const std::vector<unsigned long>& set) {
    std::vector<int> cpus;
    constexpr int bits = 8 * sizeof(unsigned long);
    for (std::size_t w = 0; w < set.size(); ++w)
      for (int b = 0; b < bits; ++b)
        if ((set[w] >> b) & 1) cpus.push_back(static_cast<int>(w) * bits + b);
    return cpus;
  };
  EXPECT_EQ(t.processorSets[2].size() * sizeof(unsigned long), t.setBytes);
  EXPECT_EQ(members(t.processorSets[2]), std::vector<int>{2047});
  EXPECT_EQ(members(t.nodeSets[1]), (std::vector<int>{1500, 2047}));
}

// The real machine: binding by placement puts a thread on its node.
TEST(PlatformTopology, BindingFollowsThePlacementOnThisMachine) {
  const ProcessorTopology& t = SystemTopology();
  const int usable = t.usable();
  std::thread([&] {
    const ThreadPlacement last = PlaceThread(t, usable - 1, usable);
    BindCurrentThread(t, last);
    if (last.bound()) {
      const auto at = std::find(t.cpus.begin(), t.cpus.end(), sched_getcpu());
      ASSERT_NE(at, t.cpus.end());
      EXPECT_EQ(t.nodeOf[static_cast<std::size_t>(at - t.cpus.begin())], last.node);
    }
    UnbindCurrentThread();
  }).join();
}

}  // namespace
}  // namespace dravon

// The UCI adapter's hash and thread work: resizes, first starts and clears
// run off the command loop, isready is answered after them, stop and quit
// meanwhile; a Threads above the engine's limit rebuilds the engine when set,
// keeping its tables. No test here depends on timing: the slow work is held
// where it allocates, by the allocation gate, until the test lets it go.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/interface/engine.h"
#include "engine/interface/hash_tables.h"
#include "engine/platform/memory.h"
#include "frontend/processor.h"
#include "tests/uci_fixture.h"

namespace dravon {
namespace {

// Holds every allocation of the hash's size class (8 MiB or more: the
// tables, nothing a command loop allocates) until released. A guard of a
// minute turns a command loop that waits for it into a failure, not a hang.
struct AllocationHold {
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool released = false;
  int held = 0;
};
AllocationHold Hold;

bool HoldLargeBlocks(std::size_t bytes) {
  if (bytes < (std::size_t{8} << 20)) return true;
  std::unique_lock lock(Hold.mutex);
  if (!Hold.holding) return true;
  ++Hold.held;
  Hold.changed.notify_all();
  Hold.changed.wait_for(lock, std::chrono::minutes(1), [] { return Hold.released; });
  return true;
}

class UciTablesTest : public UciFixture {
 protected:
  void TearDown() override {
    Release();
    SetAllocationGate(nullptr);
    UciFixture::TearDown();
  }

  // From now on a table allocation waits for Release().
  void HoldTables() {
    std::lock_guard lock(Hold.mutex);
    Hold.holding = true;
    Hold.released = false;
    Hold.held = 0;
    SetAllocationGate(HoldLargeBlocks);
  }
  // Waits until the table work is held in its allocation.
  bool TableWorkIsHeld() {
    std::unique_lock lock(Hold.mutex);
    return Hold.changed.wait_for(lock, std::chrono::minutes(1), [] { return Hold.held > 0; });
  }
  bool StillHeld() {
    std::lock_guard lock(Hold.mutex);
    return !Hold.released;
  }
  void Release() {
    {
      std::lock_guard lock(Hold.mutex);
      Hold.released = true;
    }
    Hold.changed.notify_all();
  }
};

// While a resize is under way the loop goes on: stop, position and options
// are taken at once, the hash work after it (a new game's clear, a rebuild
// for more threads) queues behind it, isready is owed until the tables are
// ready, and then answered once for each isready, in order.
TEST_F(UciTablesTest, IsreadyWaitsForAResizeWhileTheLoopAnswers) {
  Send("isready");
  ASSERT_EQ(Take(), std::vector<std::string>{"readyok"});
  const int more = static_cast<int>(std::min<std::uint32_t>(EngineThreadLimit() + 2, UciMaxThreads));
  HoldTables();
  adapter_->Handle("setoption name Hash value 64");
  ASSERT_TRUE(TableWorkIsHeld());
  adapter_->Handle("isready");
  adapter_->Handle("stop");
  adapter_->Handle("ucinewgame");
  adapter_->Handle("setoption name Threads value " + std::to_string(more));
  adapter_->Handle("position startpos moves e2e4");
  adapter_->Handle("setoption name MultiPV value 2");
  adapter_->Handle("isready");
  // Every command above returned while the allocation was still held, and
  // nothing is ready yet.
  EXPECT_TRUE(StillHeld());
  const std::vector<std::string> meanwhile = Take();
  EXPECT_EQ(std::find(meanwhile.begin(), meanwhile.end(), "readyok"), meanwhile.end());
  Release();
  adapter_->WaitForTables();
  std::vector<std::string> lines = Take();
  // The Threads line says the threads share the processors when they outnumber them.
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return StartsWith(l, "info string "); }),
              lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"readyok", "readyok"}));
  EXPECT_EQ(HashMemory.mainBytes, 56u << 20);
  EXPECT_EQ(EngineThreadLimit(), static_cast<std::uint32_t>(more));
  // The position taken meanwhile is the one searched.
  lines = GoAndWait("go depth 3");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(StartsWith(lines.back(), "bestmove "));
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find(" multipv 2 ") != std::string::npos; }),
            lines.end());
}

// The first start with a Hash set before it runs off the loop too, and a go
// sent before its readyok waits for it and searches on the new tables.
TEST_F(UciTablesTest, FirstStartRunsOffTheLoopAndAGoWaitsForIt) {
  HoldTables();
  adapter_->Handle("setoption name Hash value 32");
  adapter_->Handle("isready");
  ASSERT_TRUE(TableWorkIsHeld());
  adapter_->Handle("stop");
  EXPECT_TRUE(StillHeld());
  EXPECT_TRUE(Take().empty());
  // The go below must wait for the start, whenever that ends.
  std::thread releaser([this] { Release(); });
  const std::vector<std::string> lines = GoAndWait("go depth 4");
  releaser.join();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "readyok");
  EXPECT_TRUE(StartsWith(lines.back(), "bestmove "));
  EXPECT_EQ(HashMemory.mainBytes, 28u << 20);
}

// quit during a start or resize is answered without waiting for the rest of
// the work's clear; the readyok already owed is still written.
TEST_F(UciTablesTest, QuitDuringTableWorkEndsTheLoop) {
  Send("isready");
  Take();
  HoldTables();
  adapter_->Handle("setoption name Hash value 64");
  adapter_->Handle("isready");
  ASSERT_TRUE(TableWorkIsHeld());
  Release();
  EXPECT_FALSE(adapter_->Handle("quit"));
  EXPECT_EQ(Take(), std::vector<std::string>{"readyok"});
}

// Threads above the engine's limit: the engine's threads are rebuilt when the
// option is set, the tables and what they learned stay, and the go after it
// rebuilds nothing.
TEST_F(UciTablesTest, ThreadsAboveTheLimitRebuildWhenSetAndKeepTheTables) {
  Send("position startpos");
  ASSERT_TRUE(StartsWith(GoAndWait("go depth 8").back(), "bestmove "));
  const std::uint32_t before = EngineThreadLimit();
  ASSERT_GE(before, 1u);
  const int more =
      std::min(static_cast<int>(std::max<std::uint32_t>(before, ProcessorCount())) + 3, UciMaxThreads);
  void* const table = HashMemory.mainTable;
  const std::int32_t filled = EngineHashFull();
  ASSERT_GT(filled, 0);

  Send("setoption name Threads value " + std::to_string(more));
  EXPECT_EQ(EngineThreadLimit(), static_cast<std::uint32_t>(more));
  EXPECT_EQ(HashMemory.mainTable, table);
  EXPECT_EQ(EngineHashFull(), filled);  // learned entries kept
  Take();

  const std::vector<std::string> lines = GoAndWait("go depth 6");
  ASSERT_TRUE(StartsWith(lines.back(), "bestmove "));
  EXPECT_EQ(EngineThreadLimit(), static_cast<std::uint32_t>(more));
  EXPECT_EQ(HashMemory.mainTable, table);
}

// "uci" advertises a Hash the machine can give now: no more than the
// physical memory (the range setoption takes) nor the memory available.
TEST_F(UciTablesTest, AdvertisedHashIsWhatCanBeHad) {
  EXPECT_GE(UciMaxHashMb(), 1);
  EXPECT_LE(UciMaxHashMb(), UciHashLimitMb());
  // The upper end of the range is tried, not refused: what cannot be had
  // falls back, and the message names the size in use.
  Send("isready");
  Take();
  SetAllocationGate([](std::size_t bytes) { return bytes <= (std::size_t{40} << 20); });
  Send("setoption name Hash value " + std::to_string(UciHashLimitMb()));
  SetAllocationGate(nullptr);
  const std::vector<std::string> lines = Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "info string error: could not get " + std::to_string(UciHashLimitMb()) +
                          " MB of hash memory; using " +
                          std::to_string((HashMemory.mainBytes + HashMemory.secondBytes) >> 20) + " MB");
  EXPECT_EQ(HashMemory.mainBytes, 40u << 20);
}

#ifndef _WIN32
// Under an address-space limit the hash leaves room for the threads: every
// go gets a real search, not the one-thread depth-1 answer of a search
// thread that could not start. The program runs as a user would start it,
// under `ulimit -v`.
TEST(UciAddressSpaceLimit, SearchesAreNormalUnderUlimit) {
  const std::string program = DRAVON_CLI_PATH;
  if (program.find("emulated") != std::string::npos)
    GTEST_SKIP() << "an emulator needs address space of its own";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs address space of its own";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  GTEST_SKIP() << "a sanitizer's shadow memory needs address space of its own";
#endif
#endif
  for (const int kilobytes : {60000, 120000, 200000}) {
    SCOPED_TRACE(kilobytes);
    const std::string base = ::testing::TempDir() + "dravon_ulimit_" + std::to_string(kilobytes);
    // Each command waits for the answer before it (a go for its bestmove),
    // as a GUI would; the loop only polls, so the outcome does not depend on time.
    std::string script = R"sh(ulimit -v @K || exit 1
rm -f '@B.in'; mkfifo '@B.in' || exit 1
'@P' uci <'@B.in' >'@B.out' 2>&1 &
exec 3>'@B.in'
wait_for() { n=0; until [ "$(grep -c "^$1" '@B.out')" -ge "$2" ]; do
  n=$((n+1)); [ $n -gt 6000 ] && return 1; sleep 0.01; done; }
echo uci >&3; echo 'setoption name Threads value 2' >&3; echo isready >&3; wait_for readyok 1
echo 'position startpos' >&3; echo 'go depth 6' >&3; wait_for bestmove 1
echo 'setoption name Hash value 1024' >&3; echo isready >&3; wait_for readyok 2
echo 'go depth 6' >&3; wait_for bestmove 2
echo quit >&3; exec 3>&-; wait
rm -f '@B.in'
)sh";
    for (const auto& [mark, text] : {std::pair<std::string, std::string>{"@K", std::to_string(kilobytes)},
                                     {"@B", base},
                                     {"@P", program}})
      for (std::size_t at = script.find(mark); at != std::string::npos;
           at = script.find(mark, at + text.size()))
        script.replace(at, mark.size(), text);
    std::FILE* shell = popen("sh", "w");
    ASSERT_NE(shell, nullptr);
    std::fputs(script.c_str(), shell);
    ASSERT_EQ(pclose(shell), 0);
    std::FILE* file = std::fopen((base + ".out").c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.append(buffer, n);
    std::fclose(file);
    std::remove((base + ".out").c_str());
    EXPECT_EQ(out.find("could not start"), std::string::npos) << out;
    std::size_t bestmoves = 0, deep = 0;
    for (std::size_t at = 0; (at = out.find("bestmove ", at)) != std::string::npos; ++at) ++bestmoves;
    for (std::size_t at = 0; (at = out.find("info depth 6 ", at)) != std::string::npos; ++at) ++deep;
    EXPECT_EQ(bestmoves, 2u) << out;
    EXPECT_GE(deep, 2u) << out;
  }
}
#endif

}  // namespace
}  // namespace dravon

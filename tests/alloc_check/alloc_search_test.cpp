// A search allocates nothing: every record, buffer and table exists before it
// starts. The counter sees the whole process, so the reports, the set-up from
// the request and any thread the run starts are included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/interface/engine.h"
#include "frontend/benchmark_opening.h"
#include "frontend/request_builder.h"
#include "tests/alloc_check/alloc_counter.h"

namespace dravon {
namespace {

// An allocation whose block never leaves the function may be removed by the
// optimiser (new/delete and malloc/free pairs may be elided, a container's
// buffer too). Every block below is stored through a volatile pointer before
// it is freed, so it escapes and no compiler may drop the allocation; the
// counter then has a real call to see.
void* volatile Sink = nullptr;
void Escape(void* block) { Sink = block; }

// The counter must see each way a program reaches the heap, or a zero below
// would mean nothing.
TEST(AllocationCounter, SeesEveryKindOfAllocation) {
  struct Case {
    const char* what;
    void (*allocate)();
  };
  const Case cases[] = {
      {"new",
       [] {
         int* block = new int(1);
         Escape(block);
         delete block;
       }},
      {"new[]",
       [] {
         char* block = new char[64];
         Escape(block);
         delete[] block;
       }},
      {"aligned new",
       [] {
         void* block = ::operator new (64, std::align_val_t{64});
         Escape(block);
         ::operator delete (block, std::align_val_t{64});
       }},
      {"malloc",
       [] {
         void* block = std::malloc(32);
         Escape(block);
         std::free(block);
       }},
      {"calloc",
       [] {
         void* block = std::calloc(4, 8);
         Escape(block);
         std::free(block);
       }},
      {"posix_memalign",
       [] {
         void* block = nullptr;
         ASSERT_EQ(posix_memalign(&block, 64, 128), 0);
         Escape(block);
         std::free(block);
       }},
      {"string",
       [] {
         std::string text(200, 'x');
         Escape(text.data());
       }},
      {"vector",
       [] {
         std::vector<int> numbers(100);
         Escape(numbers.data());
       }},
      {"other thread",
       [] {
         std::thread([] {
           int* block = new int(2);
           Escape(block);
           delete block;
         }).join();
       }},
  };
  for (const Case& c : cases) {
    alloccheck::StartCounting();
    c.allocate();
    EXPECT_GE(alloccheck::StopCounting(), 1u) << c.what;
  }
}

// Reports land in fixed records; the handler keeps a count and allocates nothing.
std::uint64_t LastNodes = 0;
int PvReports = 0;
int StopAtDepth = 0;

std::int32_t OnReport(ReportMessage message, std::uint32_t, std::uint32_t, const ReportHeader* record) {
  if (message == ReportMessage::ReportPv) {
    const PvReport& pv = ReportRecord<PvReport>(record);
    ++PvReports;
    LastNodes = pv.nodes;
    if (StopAtDepth > 0 && pv.depth >= StopAtDepth) EngineStop();
  }
  return 0;
}

class SearchAllocation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(EngineInit(OnReport, &pv_, &currentMove_, &depth_, &nodes_, &hash_, 16 * 1024),
              EngineInitialised);
  }
  static void TearDownTestSuite() { EngineShutdown(); }

  static PvReport pv_;
  static CurrentMoveReport currentMove_;
  static DepthReport depth_;
  static NodesReport nodes_;
  static HashReport hash_;
};
PvReport SearchAllocation::pv_{};
CurrentMoveReport SearchAllocation::currentMove_{};
DepthReport SearchAllocation::depth_{};
NodesReport SearchAllocation::nodes_{};
HashReport SearchAllocation::hash_{};

struct SearchCase {
  const char* name;
  const char* fen;  // empty: the benchmark's opening from the initial position
  std::vector<std::string> moves;
  std::int16_t mode;
  std::int16_t depth;
};

TEST_F(SearchAllocation, NoHeapAllocationDuringARun) {
  const SearchCase cases[] = {
      {"benchmark position", "", {}, ModeDepth, 7},
      {"analysis stopped from the report", "", {}, ModeAnalysis, 0},
      {"tactics with promotions",
       "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
       {},
       ModeDepth,
       5},
      {"king and pawn ending", "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", {}, ModeDepth, 12},
      {"rook ending", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {}, ModeDepth, 8},
      {"in check, game moves played", "", {"e2e4", "d7d5", "f1b5"}, ModeDepth, 6},
      {"mate found", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {}, ModeDepth, 6},
      {"timed", "", {"e2e4", "e7e5"}, ModeTimed, 0},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The request is the front end's business and is built before counting starts.
    auto request = std::make_unique<EngineRequest>();
    if (*c.fen == '\0' && c.moves.empty()) {
      request->useStartPosition = 1;
      std::memcpy(request->moves, BenchmarkOpening, sizeof BenchmarkOpening);
      request->moveCount = BenchmarkOpeningMoves;
    } else {
      ASSERT_TRUE(FillRequestPosition(*request, c.fen, c.moves).ok());
    }
    request->threadCount = 1;
    request->lineCount = 1;
    request->mode = c.mode;
    request->depth = c.depth;
    request->timeLeft = 2;  // ModeTimed: a short move
    request->movesToGo = 40;
    StopAtDepth = c.mode == ModeAnalysis ? 7 : 0;
    PvReports = 0;
    LastNodes = 0;

    alloccheck::StartCounting();
    EngineNewGame();
    EngineRun(request.get());
    EngineReportNodes();
    const std::uint64_t allocations = alloccheck::StopCounting();

    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(PvReports, 0) << "the run must really have searched";
    EXPECT_GT(LastNodes, 0u);
  }
}

// A wide run: 32 threads, whatever the processors, started and ended inside
// the counted span together with their split points and placements.
class WideSearchAllocation : public SearchAllocation {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(EngineInit(OnReport, &pv_, &currentMove_, &depth_, &nodes_, &hash_, 16 * 1024, WideThreads),
              EngineInitialised);
  }
  static constexpr std::uint32_t WideThreads = 32;
};

TEST_F(WideSearchAllocation, NoHeapAllocationDuringAThirtyTwoThreadRun) {
  for (const std::int16_t mode : {ModeDepth, ModeAnalysis}) {
    SCOPED_TRACE(mode);
    auto request = std::make_unique<EngineRequest>();
    request->useStartPosition = 1;
    std::memcpy(request->moves, BenchmarkOpening, sizeof BenchmarkOpening);
    request->moveCount = BenchmarkOpeningMoves;
    request->threadCount = WideThreads;
    request->lineCount = 1;
    request->mode = mode;
    request->depth = 9;
    StopAtDepth = mode == ModeAnalysis ? 9 : 0;
    PvReports = 0;
    LastNodes = 0;

    alloccheck::StartCounting();
    EngineNewGame();
    EngineRun(request.get());
    EngineReportNodes();
    const std::uint64_t allocations = alloccheck::StopCounting();

    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(PvReports, 0);
    EXPECT_GT(LastNodes, 0u);
  }
}

}  // namespace
}  // namespace dravon

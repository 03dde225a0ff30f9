// The reports of a run: their conversions, and the order a run sends them in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "engine/search/reports.h"
#include "engine/search/search.h"
#include "tests/search_fixture.h"

namespace dravon::searchtest {
namespace {

// Checks the raw-to-reported score conversion at both signs and on either side of the limit
// between centipawns and mates.
TEST(ScoreToReport, MateDistancesAndCentipawns) {
  struct Case {
    std::int32_t score;
    int reported;
    int kind;
  };
  // The mate rows fit (32760 - |score|) / 8 rounded down, with the sign kept: 32744 gives 16 / 8 =
  // 2, and 20481 gives 12279 / 8 = 1534. One step lower, 20480 is still centipawns and fits score
  // * 100 / 256 = 8000. In the same way 208 gives 81.25, reported as 81, but 1 and -1 must not
  // shrink to 0.
  const Case cases[] = {
      {32752, 1, ScoreKindMate},      {32744, 2, ScoreKindMate},        {-32744, -2, ScoreKindMate},
      {-32752, -1, ScoreKindMate},    {20481, 1534, ScoreKindMate},     {20480, 8000, ScoreKindCentipawns},
      {0, 0, ScoreKindCentipawns},    {1, 1, ScoreKindCentipawns},      {-1, -1, ScoreKindCentipawns},
      {208, 81, ScoreKindCentipawns}, {-208, -81, ScoreKindCentipawns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    const ReportedScore r = ScoreToReport(c.score);
    EXPECT_EQ(r.scoreKind, c.kind);
    EXPECT_EQ(r.score, c.reported);
  }
}

TEST(MoveToReport, PromotionsBecomeInterfacePieces) {
  const Square e7 = ParseSquare("e7"), e8 = ParseSquare("e8");
  const std::pair<std::uint32_t, std::uint8_t> cases[] = {
      {TypeOrdinary, 0},
      {TypeEnPassant, 0},
      {TypePromoQueen, InterfaceWhiteQueen},
      {TypePromoRook, InterfaceWhiteRook},
      {TypePromoBishop, InterfaceWhiteBishop},
      {TypePromoKnight, InterfaceWhiteKnight},
  };
  for (const auto& [type, piece] : cases) {
    // DetachedBit and 0xD0 are set in every case, so a conversion that let them leak into a
    // square, the kind or the promotion would fail here.
    const InterfaceMove m = MoveToReport(EncodeMove(e7, e8, type | DetachedBit, 0xD0));
    EXPECT_EQ(m.from, e7);
    EXPECT_EQ(m.to, e8);
    EXPECT_EQ(m.kind, 0);
    EXPECT_EQ(m.promotion, piece) << type;
  }
}

class RunReportsTest : public EngineFixture {};

// 341 first and 340 last; every iteration from 7 on sends its own line, and
// the lines and depth reports never go back in depth.
TEST_F(RunReportsTest, DepthRunSendsStartLinesAndFinalLineInOrder) {
  constexpr int Depth = 9;
  RunDepth("8/5k2/3p4/8/3P4/8/5K2/8 w - - 0 1", Depth);
  const std::vector<LoggedReport> log = Log();
  // An assertion, not an expectation, because front() and back() below need a log that is not
  // empty.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front().message, ReportMessage::ReportStarted);
  EXPECT_EQ(log.back().message, ReportMessage::ReportPv);
  EXPECT_EQ(log.back().depth, Depth);

  std::set<int> lineDepths;
  // Lines and depth reports are each compared only with their own kind. Equal depths pass, since
  // one iteration may send several lines.
  int lastLine = 0, lastDepthReport = 0;
  for (const LoggedReport& r : log) {
    if (r.message == ReportMessage::ReportPv) {
      EXPECT_GE(r.depth, lastLine);
      EXPECT_GT(r.pvLength, 0);
      lastLine = r.depth;
      lineDepths.insert(r.depth);
    } else if (r.message == ReportMessage::ReportDepth) {
      EXPECT_GE(r.depth, lastDepthReport);
      lastDepthReport = r.depth;
    }
  }
  for (int d = 7; d <= Depth; ++d) EXPECT_TRUE(lineDepths.count(d)) << d;
  // The check of front() shows only that the run opens with a start report; the count rules out a
  // second one later.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const LoggedReport& r) { return r.message == ReportMessage::ReportStarted; }),
            1);
}

// An analysis run has no limit of its own: it ends when stopped, with its
// last line. Node reports asked for from another thread meanwhile never wait.
TEST_F(RunReportsTest, StopEndsAnAnalysisRun) {
  EngineRequest request = RequestFor(BenchmarkFen, ModeAnalysis);
  // The task holds a reference to request. As run is declared later it is destroyed first, and its
  // destructor waits for the task, so request outlives the search even if an assertion leaves the
  // test early.
  std::future<void> run = std::async(std::launch::async, [&] { EngineRun(&request); });
  // Waits until the search is well under way; the one-millisecond wait also paces the polling. The
  // second condition ends the loop if the run finishes before 20000 nodes.
  while (NodeTotal() < 20000 && run.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
  }
  for (int i = 0; i < 100; ++i) EngineReportNodes();
  EngineStop();
  // Ready means EngineRun has returned, which the checks of the idle state and of the last message
  // depend on.
  ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(EngineIsRunning(), 0);
  const std::vector<LoggedReport> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().message, ReportMessage::ReportPv);
}

}  // namespace
}  // namespace dravon::searchtest

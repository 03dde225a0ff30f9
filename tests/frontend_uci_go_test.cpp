/*
 * Checks, without running a search, the two pure conversions at the edges of the UCI adapter. On
 * the way in, the words of a go command pass through ParseGo into a GoCommand, and PlanGo turns
 * that into engine request fields plus the stops the adapter keeps itself. On the way out, scores
 * and PV reports become the text of info lines.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/uci_format.h"
#include "frontend/uci_go.h"
#include "frontend/words.h"

namespace dravon {
namespace {

// One go command and what must come of it; the rows fill these fields by position, so their order
// matters.
struct PlanCase {
  const char* words;
  int side;
  std::int16_t mode;
  // Whole seconds, like the increment: 300 ms on the clock gives 0 here, so only stopAfterMs still
  // shows the real limit.
  std::int32_t timeLeft;
  std::int32_t increment;
  std::int16_t movesToGo;
  std::int16_t depth;
  std::int16_t ponder;
  // Milliseconds until the adapter stops the search itself; -1 means it sets no such stop, while 0
  // is a real one, expected when the clock is already negative.
  std::int64_t stopAfterMs;
  bool hold;
};

TEST(UciGo, LimitsBecomeRequestFieldsAndAdapterStops) {
  // Side 1 must read btime and binc: the second row expects 9 and 3, not 10 and 2. Its stop is
  // 9000 - 50 = 8950, but 80 ms left gives 40, half the clock.
  const PlanCase cases[] = {
      {"wtime 10000 btime 9000 winc 100 binc 100", 0, ModeTimed, 10, 0, 32767, 0, 0, 9950, false},
      {"wtime 10000 btime 9000 winc 2500 binc 3000 movestogo 40", 1, ModeTimed, 9, 3, 40, 0, 0, 8950, false},
      // Under the engine's 350 ms minimum budget the adapter keeps the move inside the clock.
      {"wtime 300 btime 300", 0, ModeTimed, 0, 0, 32767, 0, 0, 250, false},
      {"wtime 80 btime 80", 1, ModeTimed, 0, 0, 32767, 0, 0, 40, false},
      {"wtime -20 btime 100", 0, ModeTimed, 0, 0, 32767, 0, 0, 0, false},
      {"depth 5", 0, ModeDepth, 0, 0, 0, 5, 0, -1, false},
      {"depth 0", 0, ModeDepth, 0, 0, 0, 1, 0, -1, false},
      {"depth 500", 0, ModeDepth, 0, 0, 0, 67, 0, -1, false},
      {"depth 9 movetime 700", 0, ModeDepth, 0, 0, 0, 9, 0, 700, false},
      {"movetime 1500", 0, ModeAnalysis, 0, 0, 0, 0, 0, 1500, false},
      {"wtime 60000 btime 60000 movetime 1000", 0, ModeTimed, 60, 0, 32767, 0, 0, 1000, false},
      {"infinite", 0, ModeAnalysis, 0, 0, 0, 0, 0, -1, true},
      {"", 0, ModeAnalysis, 0, 0, 0, 0, 0, -1, false},
      {"ponder wtime 10000 btime 10000", 0, ModeTimed, 10, 0, 32767, 0, 2, -1, true},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.words);
    GoCommand go;
    ASSERT_EQ(ParseGo(SplitWords(c.words), go), "");
    auto request = std::make_unique<EngineRequest>();
    // Leftover values that no row expects, so a row wanting 0 fails if PlanGo leaves either field
    // unwritten.
    request->depth = 33;
    request->ponder = 7;
    const GoPlan plan = PlanGo(go, c.side, *request);
    EXPECT_EQ(request->mode, c.mode);
    EXPECT_EQ(request->timeLeft, c.timeLeft);
    EXPECT_EQ(request->increment, c.increment);
    EXPECT_EQ(request->movesToGo, c.movesToGo);
    EXPECT_EQ(request->depth, c.depth);
    EXPECT_EQ(request->ponder, c.ponder);
    EXPECT_EQ(plan.stopAfterMs, c.stopAfterMs);
    EXPECT_EQ(plan.holdBestmove, c.hold);
  }
}

TEST(UciGo, PonderHitBudgetStaysInsideTheClock) {
  GoCommand go;
  ASSERT_EQ(ParseGo(SplitWords("ponder wtime 10000 btime 10000 winc 100 binc 100"), go), "");
  auto request = std::make_unique<EngineRequest>();
  // A 25th of the clock plus the increment: 400 + 100 = 500 ms.
  EXPECT_EQ(PlanGo(go, 0, *request).ponderHitBudgetMs, 10000 / 25 + 100);
  GoCommand low;
  ASSERT_EQ(ParseGo(SplitWords("ponder wtime 120 btime 120 winc 5000 binc 5000"), low), "");
  // The same sum would give 4 + 5000 ms on a 120 ms clock, so the budget is cut to 120 - 50 = 70.
  EXPECT_EQ(PlanGo(low, 1, *request).ponderHitBudgetMs, 70);
}

TEST(UciFormat, ScoresBecomeCentipawnsAndMovesToMate) {
  struct Case {
    std::int16_t score, kind;
    const char* text;
  };
  // A report of 81 is the engine's pawn (208 units, reported as 208 x 100 / 256).
  const Case cases[] = {{81, 1, "cp 100"}, {-81, 1, "cp -100"}, {0, 1, "cp 0"},
                        {1, 1, "cp 1"},    {-1, 1, "cp -1"},    {1, 2, "mate 1"},
                        {3, 2, "mate 3"},  {-2, 2, "mate -2"},  {-1, 2, "mate -1"}};
  for (const Case& c : cases) EXPECT_EQ(UciScore(c.score, c.kind), c.text) << c.score << "/" << c.kind;
}

TEST(UciFormat, PvReportBecomesAnInfoLine) {
  PvReport report{};
  report.flags = PvFlagsBase | PvFlagLowerBound;
  report.depth = 9;
  report.selectiveDepth = 14;
  report.score = -81;
  report.scoreKind = ScoreKindCentipawns;
  report.nodes = 123456;
  report.pvLength = 2;
  // Squares count up each file: 52 = 6 x 8 + 4 is g5, and 54 is g7.
  report.pv[0] = {52, 54, 0, 0};
  report.pv[1] = {14, 15, 0, InterfaceWhiteKnight};
  // The nps figure is 123456 nodes x 1000 / 500 ms = 246912.
  EXPECT_EQ(
      UciPvLine(report, 500, 37, false),
      "info depth 9 seldepth 14 score cp -100 lowerbound nodes 123456 nps 246912 hashfull 37 time 500 pv "
      "g5g7 b7b8n");
  // With several lines each says its place, 1 the best.
  report.extraLines = 2;
  EXPECT_EQ(
      UciPvLine(report, 500, 0, true),
      "info depth 9 seldepth 14 multipv 3 score cp -100 lowerbound nodes 123456 nps 246912 hashfull 0 time "
      "500 pv g5g7 b7b8n");
}

}  // namespace
}  // namespace dravon

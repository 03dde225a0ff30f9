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
      // Clock words without the mover's clock: an empty clock, not an endless analysis.
      {"btime 1000", 0, ModeTimed, 0, 0, 32767, 0, 0, 0, false},
      {"wtime 1000", 1, ModeTimed, 0, 0, 32767, 0, 0, 0, false},
      {"winc 1000", 0, ModeTimed, 0, 1, 32767, 0, 0, 0, false},
      {"movestogo 10", 1, ModeTimed, 0, 0, 10, 0, 0, 0, false},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.words);
    GoCommand go;
    ASSERT_EQ(ParseGo(SplitWords(c.words), go), "");
    auto request = std::make_unique<EngineRequest>();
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

// After the ponderhit the move is the one the same go without ponder would
// have been: the engine gets the same limits (nodes, depth, mate, the clock
// it budgets from) and the adapter's stop is the same, counted from the hit.
TEST(UciGo, PonderPlansTheMoveTheSameGoWithoutPonderWouldBe) {
  struct Case {
    const char* words;
    int overhead;
  };
  const Case cases[] = {
      {"wtime 10000 btime 10000 winc 100 binc 100", 30},
      {"wtime 10000 btime 10000 movestogo 1", 30},  // the plain move stops at 90 %, not at the cap
      {"wtime 120 btime 120 winc 5000 binc 5000", 30},
      {"wtime 1200 btime 1200 winc 5000 binc 5000", 500},
      {"wtime 60000 btime 60000 movetime 1000", 30},
      {"nodes 1000", 30},
      {"wtime 5000 btime 5000 nodes 1000", 30},
      {"depth 5", 30},
      {"depth 9 movetime 700", 30},
      {"movetime 250", 30},
      {"mate 3", 30},
      {"", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    GoCommand plainGo;
    GoCommand ponderGo;
    ASSERT_EQ(ParseGo(SplitWords(c.words), plainGo), "");
    ASSERT_EQ(ParseGo(SplitWords(std::string("ponder ") + c.words), ponderGo), "");
    auto plain = std::make_unique<EngineRequest>();
    auto ponder = std::make_unique<EngineRequest>();
    const GoPlan plainPlan = PlanGo(plainGo, 1, *plain, c.overhead);
    const GoPlan ponderPlan = PlanGo(ponderGo, 1, *ponder, c.overhead);
    EXPECT_EQ(plain->ponder, 0);
    EXPECT_EQ(ponder->ponder, 2);
    EXPECT_EQ(ponder->mode, plain->mode);
    EXPECT_EQ(ponder->clockInMs, plain->clockInMs);
    EXPECT_EQ(ponder->timeLeftMs, plain->timeLeftMs);
    EXPECT_EQ(ponder->incrementMs, plain->incrementMs);
    EXPECT_EQ(ponder->movesToGo, plain->movesToGo);
    EXPECT_EQ(ponder->moveOverheadMs, plain->moveOverheadMs);
    EXPECT_EQ(ponder->depth, plain->depth);
    EXPECT_EQ(ponder->nodeLimit, plain->nodeLimit);
    EXPECT_EQ(ponder->mateMoves, plain->mateMoves);
    EXPECT_EQ(ponder->searchToLimit, plain->searchToLimit);
    EXPECT_EQ(ponderPlan.stopAtNodes, plainPlan.stopAtNodes);
    // While pondering nothing of ours stops the search; the hit starts the plain move's stop.
    EXPECT_EQ(ponderPlan.stopAfterMs, -1);
    EXPECT_TRUE(ponderPlan.holdBestmove);
    EXPECT_EQ(ponderPlan.ponderHitBudgetMs, plainPlan.stopAfterMs);
  }
}

// Each limit word at the edges of what it takes: clamped where a value
// still means something, refused where it cannot.
TEST(UciGo, LimitWordsAtTheirEdges) {
  struct Case {
    const char* words;
    int movesToGo, depth, mate, perft;
    std::uint64_t nodes;
    std::int64_t wtime, moveTime;
  };
  const Case cases[] = {
      {"movestogo 1", 1, -1, 0, -1, 0, -1, -1},
      {"movestogo 0", 1, -1, 0, -1, 0, -1, -1},  // the last move before the control, not no control
      {"movestogo -3", 1, -1, 0, -1, 0, -1, -1},
      {"movestogo 32767", 32767, -1, 0, -1, 0, -1, -1},
      {"movestogo 40000", 32767, -1, 0, -1, 0, -1, -1},
      {"depth 0", 0, 0, 0, -1, 0, -1, -1},
      {"depth -4", 0, 0, 0, -1, 0, -1, -1},
      {"depth 1000", 0, 1000, 0, -1, 0, -1, -1},
      {"depth 1001", 0, 1000, 0, -1, 0, -1, -1},
      {"mate 1", 0, -1, 1, -1, 0, -1, -1},
      {"mate 1001", 0, -1, 1000, -1, 0, -1, -1},
      {"perft 1", 0, -1, 0, 1, 0, -1, -1},
      {"perft 10", 0, -1, 0, 10, 0, -1, -1},
      {"nodes 1", 0, -1, 0, -1, 1, -1, -1},
      {"wtime 0", 0, -1, 0, -1, 0, 0, -1},
      {"wtime -1", 0, -1, 0, -1, 0, 0, -1},
      {"wtime 1099511627776", 0, -1, 0, -1, 0, MaxGoMilliseconds, -1},
      {"wtime 1099511627777", 0, -1, 0, -1, 0, MaxGoMilliseconds, -1},
      {"movetime 0", 0, -1, 0, -1, 0, -1, 0},
      {"movetime -7", 0, -1, 0, -1, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    GoCommand go;
    ASSERT_EQ(ParseGo(SplitWords(c.words), go), "");
    EXPECT_EQ(go.movesToGo, c.movesToGo);
    EXPECT_EQ(go.depth, c.depth);
    EXPECT_EQ(go.mate, c.mate);
    EXPECT_EQ(go.perft, c.perft);
    EXPECT_EQ(go.nodes, c.nodes);
    EXPECT_EQ(go.time[0], c.wtime);
    EXPECT_EQ(go.moveTime, c.moveTime);
  }
  for (const char* refused : {"perft 0", "perft 11", "mate 0", "mate -2", "nodes 0", "nodes -1", "depth",
                              "movestogo 3.5", "wtime 10s", "wtime 1000.5", "depth 3 movetime"}) {
    GoCommand go;
    EXPECT_NE(ParseGo(SplitWords(refused), go), "") << refused;
  }
}

// Words of other programs are skipped with the values after them; what
// follows still counts, searchmoves included.
TEST(UciGo, UnknownWordsAreSkippedWithTheirValues) {
  struct Case {
    const char* words;
    std::vector<std::string> skipped;
    int depth;
    std::vector<std::string> searchMoves;
  };
  const Case cases[] = {
      {"byoyomi 0 depth 3", {"byoyomi 0"}, 3, {}},
      {"foo", {"foo"}, -1, {}},
      {"depth 4 foo bar 7 searchmoves e2e4 d2d4", {"foo bar 7"}, 4, {"e2e4", "d2d4"}},
      {"searchmoves e2e4 e1g1 depth 5", {}, 5, {"e2e4", "e1g1"}},
      {"searchmoves", {}, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    GoCommand go;
    ASSERT_EQ(ParseGo(SplitWords(c.words), go), "");
    EXPECT_EQ(go.skipped, c.skipped);
    EXPECT_EQ(go.depth, c.depth);
    EXPECT_EQ(go.searchMoves, c.searchMoves);
  }
}

// The cap keeps back the larger of the 50 ms margin and the move overhead;
// below twice that it takes half of the clock.
TEST(UciGo, ClockCapKeepsBackTheLargerOfMarginAndOverhead) {
  struct Case {
    std::int64_t clock, overhead, cap;
  };
  const Case cases[] = {
      {10000, 0, 9950},    {10000, 50, 9950},   {10000, 51, 9949}, {10000, 1000, 9000},
      {10000, 5000, 5000}, {10001, 5000, 5001}, {1500, 1000, 750}, {2001, 1000, 1001},
      {101, 0, 51},        {100, 0, 50},        {99, 0, 49},       {0, 30, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ClockCap(c.clock, c.overhead), c.cap) << c.clock << " " << c.overhead;
}

// The Move Overhead reaches the adapter's stop, also the one after a ponderhit.
TEST(UciGo, MoveOverheadAboveTheMarginShortensTheStop) {
  struct Case {
    const char* words;
    int overhead;
    std::int64_t stopAfterMs, ponderHitBudgetMs;
  };
  const Case cases[] = {
      {"wtime 10000 btime 10000", 30, 9950, -1},
      {"wtime 10000 btime 10000", 1000, 9000, -1},
      {"wtime 10000 btime 10000 movetime 9500", 1000, 9000, -1},
      {"wtime 1500 btime 1500", 1000, 750, -1},
      // The clock's cap (1200 - 500) counts from the ponderhit.
      {"ponder wtime 1200 btime 1200 winc 5000 binc 5000", 500, -1, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.words << ", overhead " << c.overhead);
    GoCommand go;
    ASSERT_EQ(ParseGo(SplitWords(c.words), go), "");
    auto request = std::make_unique<EngineRequest>();
    const GoPlan plan = PlanGo(go, 0, *request, c.overhead);
    EXPECT_EQ(plan.stopAfterMs, c.stopAfterMs);
    EXPECT_EQ(plan.ponderHitBudgetMs, c.ponderHitBudgetMs);
    EXPECT_EQ(request->moveOverheadMs, c.overhead);
  }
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

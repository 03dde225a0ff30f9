// The root's own steps, seen through the lines it reports: the aspiration
// window with its re-searches, and the engine's own time limit. A scripted
// clock makes both deterministic: the lines are never held back for being
// early, and the time limits act at the same node on every run.
#include <gtest/gtest.h>

#include <vector>

#include "engine/board/thread_record.h"
#include "engine/platform/clock.h"
#include "engine/search/engine_state.h"
#include "engine/search/limits.h"
#include "engine/search/time_check.h"
#include "tests/search_fixture.h"

namespace dravon::searchtest {
namespace {

// --- Aspiration window --------------------------------------------------

// Every read is a hundred seconds later: no line counts as early.
Tick LateClock() {
  static Tick now = 0;
  return now += 100000;
}

class AspirationTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    SetTickReader(LateClock);
  }
  void TearDown() override {
    SetTickReader(nullptr);
    EngineFixture::TearDown();
  }

  std::vector<LoggedReport> Lines(const char* fen, int depth) {
    EngineNewGame();
    const std::size_t before = Log().size();
    RunDepth(fen, depth);
    std::vector<LoggedReport> lines;
    const std::vector<LoggedReport> log = Log();
    for (std::size_t i = before; i < log.size(); ++i)
      if (log[i].message == ReportMessage::ReportPv) lines.push_back(log[i]);
    return lines;
  }
};

struct AspirationCase {
  const char* fen;
  int depth;
  bool failsHigh;  // some line is a lower bound
  bool failsLow;   // some line is an upper bound
};

// The score of each moves far from the last iteration's (a queen hanging, a
// knight to win back) at the depths given.
const AspirationCase AspirationCases[] = {
    {"4k3/8/8/8/8/8/4q3/R3K3 w - - 0 1", 4, true, true},
    {"r1b1kb1r/pppp1ppp/5n2/4q3/4n3/2N2Q2/PPPPBPPP/R1B1K2R w KQkq - 0 1", 5, true, true},
    {"rnbqkbnr/ppp2ppp/8/3pp3/4P3/5Q2/PPPP1PPP/RNB1KBNR w KQkq - 0 3", 4, true, true},
};

TEST_F(AspirationTest, BoundsAreSearchedAgainUntilTheScoreIsExact) {
  bool sawWidening = false;  // a fail-high searched again finds more
  for (const AspirationCase& c : AspirationCases) {
    SCOPED_TRACE(c.fen);
    const std::vector<LoggedReport> lines = Lines(c.fen, c.depth);
    ASSERT_GE(lines.size(), 2u);
    bool sawHigh = false, sawLow = false;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      const LoggedReport& line = lines[i];
      const LoggedReport& next = lines[i + 1];
      sawHigh |= line.flags == PvFlagLowerBound;
      sawLow |= line.flags == PvFlagUpperBound;
      // A first move that failed low is searched again, fully open below, at once.
      if (line.flags == PvFlagUpperBound) {
        SCOPED_TRACE("upper bound " + std::to_string(line.score) + " at depth " + std::to_string(line.depth));
        EXPECT_EQ(next.depth, line.depth);
        EXPECT_EQ(next.firstMove, line.firstMove);
        EXPECT_LE(next.score, line.score);
        EXPECT_NE(next.flags, PvFlagUpperBound);
      }
      // A move that failed high is searched again above its bound: a later
      // line of its depth never scores below it.
      if (line.flags == PvFlagLowerBound && next.depth == line.depth) {
        EXPECT_GE(next.score, line.score);
        sawWidening |= next.firstMove == line.firstMove && next.score > line.score;
      }
    }
    EXPECT_EQ(sawHigh, c.failsHigh);
    EXPECT_EQ(sawLow, c.failsLow);
    EXPECT_EQ(lines.back().depth, c.depth);
    EXPECT_EQ(lines.back().flags, 0u) << "the search ends on an exact score";
  }
  EXPECT_TRUE(sawWidening);
}

// A score that stays close to the last one needs no second search.
TEST_F(AspirationTest, AQuietPositionStaysInsideTheWindow) {
  for (const LoggedReport& line : Lines("4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 1", 6))
    EXPECT_EQ(line.flags, 0u) << "depth " << line.depth << " score " << line.score;
}

// --- The engine's own time limit ------------------------------------------

// Time runs with the work done: one millisecond per 200 nodes. Far beyond any
// budget the clock stops the run itself, so that a time limit that never acts
// fails the test instead of hanging it.
constexpr Tick RunawayMs = 20000;
Tick ScriptedNow = 0;
bool RunawayStopped = false;
Tick WorkClock() {
  ScriptedNow = static_cast<Tick>(LoadNodeCount(ThreadRecordTable[0]) / 200);
  if (ScriptedNow >= RunawayMs && !RunawayStopped) {
    RunawayStopped = true;
    SearchControl.fetch_or(StopRequest, std::memory_order_relaxed);
  }
  return ScriptedNow;
}

class TimedStopTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ScriptedNow = 0;
    RunawayStopped = false;
    StoreNodeCount(ThreadRecordTable[0], 0);  // the clock starts at the run's first node
    SetTickReader(WorkClock);
  }
  void TearDown() override {
    SetTickReader(nullptr);
    EngineFixture::TearDown();
  }
};

struct TimedCase {
  std::int32_t secondsLeft;  // sudden death, no increment: the budgets are a 25th and a 12.5th of it
  Tick target;
  Tick max;
  bool hardStop;  // the hard budget ends an iteration that began in time
};

const TimedCase TimedCases[] = {
    {10, 400, 800, false}, {2, MinimumBudgetMs, MinimumBudgetMs, true},  // both raised to the floor
};

TEST_F(TimedStopTest, TheSearchStopsItselfWithinItsBudget) {
  for (const TimedCase& c : TimedCases) {
    SCOPED_TRACE("seconds left " + std::to_string(c.secondsLeft));
    EngineNewGame();
    StoreNodeCount(ThreadRecordTable[0], 0);
    EngineRequest request = RequestFor(BenchmarkFen, ModeTimed);
    request.timeLeft = c.secondsLeft;
    request.movesToGo = WholeGame;
    EngineRun(&request);
    ASSERT_FALSE(RunawayStopped) << "the time limit never stopped the search";
    EXPECT_EQ(SearchClock.searchTarget, c.target);
    EXPECT_EQ(SearchClock.searchMax, c.max);

    // An iteration that ends after half the target is the last one; one that
    // runs into the hard budget is cut there, though not at once: each search
    // polls the clock first after 1000 and then every 200 full-width nodes
    // that finish their move loop, here up to about 300 ms of this clock.
    const Tick spent = ScriptedNow - SearchClock.searchStartTick;
    if (c.hardStop) {
      EXPECT_GE(spent, c.max);
      EXPECT_LE(spent, 2 * c.max);
    } else {
      EXPECT_GE(spent, c.target / 2);
      EXPECT_LT(spent, c.max);
    }

    const std::vector<LoggedReport> lines = Messages(ReportMessage::ReportPv);
    ASSERT_FALSE(lines.empty());
    EXPECT_FALSE(lines.back().firstMove.empty());
    EXPECT_GE(lines.back().depth, 2);
  }
}

// Without a time limit the same clock never stops a search short of its depth.
TEST_F(TimedStopTest, ADepthSearchIgnoresTheClock) {
  StoreNodeCount(ThreadRecordTable[0], 0);
  RunDepth(BenchmarkFen, 7);
  EXPECT_FALSE(RunawayStopped);
  EXPECT_GT(ScriptedNow - SearchClock.searchStartTick, TimedCases[0].max);
  const std::vector<LoggedReport> lines = Messages(ReportMessage::ReportPv);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().depth, 7);
}

}  // namespace
}  // namespace dravon::searchtest

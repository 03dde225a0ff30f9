// The time budgets of a timed move, to the millisecond: each case is worked
// out from the rule in engine/search/limits.h, so a changed share, reserve
// or cap shows as a wrong figure rather than passing a bound.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/search/limits.h"

namespace dravon {
namespace {

struct SecondsCase {
  const char* name;
  std::int32_t seconds, increment, reserveSeconds;
  std::int16_t movesToGo, reserveMoves;
  std::uint32_t target, max;
};

TEST(TimedBudgetExact, SecondClocks) {
  const SecondsCase cases[] = {
      // One move: all but 3 s, less the reserve of an eighth of the clock
      // (3750): 27000 - 3750 both.
      {"one move to go", 30, 0, 0, 1, 0, 23250, 23250},
      // Increment 2 s: the 20 planned moves pay for 12 (60000 over
      // (19 x 2 + 60) x 1000 / 20 = 4900); 5000 per move plus 40 %, three
      // targets for the hard budget.
      {"increment with moves to go", 60, 2, 0, 40, 0, 7000, 21000},
      // Reserve of 60 s over 20 moves: the average is 80000 / 24 = 3333,
      // the near-control cap twice that; the hard limit 17000 - 4 x 416.
      {"four moves to a control with a reserve", 20, 0, 60, 4, 20, 6666, 15336},
      // Five moves is still near the control: 2 x 85000 / 25 = 6800 caps
      // the 7000; the hard limit 22000 - 5 x 425.
      {"five moves to a control with a reserve", 25, 0, 60, 5, 20, 6800, 19875},
      // The hard limit 1000 - 2 x 350 = 300 squeezes the target below
      // 500: three quarters of the share after 3 s, 75000 / 200 = 375.
      {"squeezed target", 4, 0, 0, 2, 0, 375, 375},
      // A share of 333 is below the 350 reserve: the minimum, and the hard
      // budget no more than the target.
      {"share below the reserve", 10, 0, 0, 30, 0, 350, 350},
      // Sudden death with an increment: one planned move (2000 / 4850
      // rounds to 0), its share capped at the clock less a second.
      {"sudden death, tiny clock with increment", 2, 5, 0, WholeGame, 0, 1000, 1000},
      {"sudden death, no increment", 60, 0, 0, WholeGame, 0, 2400, 4800},
  };
  for (const SecondsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRequest request{};
    request.mode = ModeTimed;
    request.timeLeft = c.seconds;
    request.increment = c.increment;
    request.reserveTime = c.reserveSeconds;
    request.movesToGo = c.movesToGo;
    request.reserveMoves = c.reserveMoves;
    const ResultLimits limits = TimedBudget(request, false);
    EXPECT_EQ(limits.targetTime, c.target);
    EXPECT_EQ(limits.maxTime, c.max);
  }
}

struct MsCase {
  const char* name;
  std::int64_t clock, increment;
  std::int16_t movesToGo;
  std::int32_t overhead;
  bool ponderNote;
  std::uint32_t target, max;
};

TEST(TimedBudgetExact, MillisecondClocks) {
  const MsCase cases[] = {
      // 40 moves: (60000 - 40 x 12) / 40 = 1488; three targets are under half the clock.
      {"40 moves", 60000, 0, 40, 0, false, 1488, 4464},
      // A fifth more after a pondered move: 1488 + 297.
      {"40 moves, pondered", 60000, 0, 40, 0, true, 1785, 5355},
      // 10000 + 9 x 1000 - 30 - 10 x 12 = 18850 over ten moves; the hard
      // budget stops at half of what the overhead leaves (9970 / 2).
      {"increments over ten moves", 10000, 1000, 10, 30, false, 1885, 4985},
      // Two moves: 9946 / 2 = 4973, more than two fifths of 9970.
      {"two moves", 10000, 0, 2, 30, false, 3988, 4985},
      // One move: six and nine tenths of 10000 - 30 - 12 = 9958 (the
      // increment of a move not yet played does not count).
      {"one move", 10000, 500, 1, 30, false, 5974, 8962},
      // A second of sudden death plans for 10 moves, with the increments the
      // clock holds (1000 / 500 = 2 of the 9 to come): 1000 + 2 x 500 - 30 -
      // 120 = 1850, 185 each.
      {"sudden death with increment", 1000, 500, WholeGame, 30, false, 185, 485},
      // A minute plans for 20: (60000 - 30 - 20 x 12) / 20.
      {"sudden death", 60000, 0, WholeGame, 30, false, 2986, 8958},
      // Below about a second the reserve is a quarter of what the overhead
      // leaves, so a short clock is still shared: (500 - 30 - 470 / 4) / 10 =
      // 35, where a full reserve (120) would leave it unused for ever.
      {"half a second of sudden death", 500, 0, WholeGame, 30, false, 35, 105},
      // (100 - 30 - 70 / 4) / 10: a move still searches for five milliseconds.
      {"100 ms of sudden death", 100, 0, WholeGame, 30, false, 5, 15},
      // The clock holds nine of the increments to come: (100 + 9 x 10 - 30 - 17) / 10.
      {"100 ms with 10 ms increments", 100, 10, WholeGame, 30, false, 14, 35},
      // More than 50 moves to go plans for 50: (60000 - 600) / 50.
      {"100 moves to go", 60000, 0, 100, 0, false, 1188, 3564},
      // The overhead is clamped to 60 s: usable 140000.
      {"overhead beyond a minute", 200000, 0, 2, 100000, false, 56000, 70000},
      // Nothing left after the overhead and the reserves: a millisecond.
      {"empty clock", 40, 0, WholeGame, 30, false, 1, 1},
  };
  for (const MsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRequest request{};
    request.mode = ModeTimed;
    request.clockInMs = 1;
    request.timeLeftMs = c.clock;
    request.incrementMs = c.increment;
    request.movesToGo = c.movesToGo;
    request.moveOverheadMs = c.overhead;
    const ResultLimits limits = TimedBudgetMs(request, c.ponderNote);
    EXPECT_EQ(limits.targetTime, c.target);
    EXPECT_EQ(limits.maxTime, c.max);
  }
}

}  // namespace
}  // namespace dravon

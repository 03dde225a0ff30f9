// Search limits from a request: the depth limit, the soft and hard time
// budgets of the move, and the limit bits of SearchControl.
#pragma once

#include <cstdint>

#include "engine/records/engine_records.h"
#include "engine/search/engine_state.h"

namespace dravon {

constexpr std::int32_t DepthCap = 67;
constexpr std::uint32_t MinimumBudgetMs = 350;
constexpr std::int16_t WholeGame = 32767;  // movesToGo: no time control before the game ends
constexpr std::int16_t PonderRequest = 2;

struct LimitsState {
  // A request that pondered makes the next timed moves a fifth longer: the
  // opponent's thinking time was ours too. Cleared for a new game.
  bool timedPonderNote = false;

  // Of the current request. A mate seen in two iterations in a row, or at
  // depth 7 or more, ends a game move or a benchmark run; analysis goes on to
  // its own limits, where deeper iterations find the shorter mates.
  bool mateEndsRun = true;
  std::int32_t mateMoves = 0;  // above 0: a proven mate in at most this many moves ends the run
  bool exactMates = false;     // mates are proven and shortened by the mate search (mate_search.h)
  // Above 0: only these root moves are searched.
  std::int32_t searchMoveCount = 0;
  InterfaceMove searchMoves[RequestSearchMoveCapacity] = {};
};
extern LimitsState Limits;

inline void ClearPonderNote() { Limits.timedPonderNote = false; }

// The ModeTimed budgets for the request's clock. Every divisor is kept at 1
// or more: a request with movesToGo 0 or less counts as one move to go.
ResultLimits TimedBudget(const EngineRequest& request, bool ponderNote);

// The ModeTimed budgets of a millisecond clock (clockInMs): an even share of
// what the clock and the increments give the moves to go (20 when the clock
// must last the game, 10 to 20 below two seconds), after the move overhead
// and a latency reserve for each of those moves (at most a quarter of what
// the overhead leaves, so that a short clock is still shared), counting no
// more increments than the clock holds, and at least three quarters of the
// increment once the clock holds a few; never more than two fifths of the
// clock for the soft budget and half of it for the hard one (a tenth kept
// back with one move to go).
// Clocks of any size are clamped, so nothing overflows; a nearly empty clock
// gives budgets of a millisecond.
ResultLimits TimedBudgetMs(const EngineRequest& request, bool ponderNote);
constexpr std::int64_t MaxClockMs = std::int64_t{1} << 40;  // about 35 years
constexpr std::int32_t MaxMoveOverheadMs = 60000;
// Moves planned for when the clock must last the game. Each move spends a
// share of what is left, so the clock shrinks by a twentieth or so a move and
// never runs out by the plan; a short clock then shares the rest the same way.
constexpr std::int64_t SuddenDeathMoves = 20;
// Below two seconds the plan shortens to a move per tenth of a second, down
// to this: a game played that fast ends on the board long before twenty more
// shares of its last second would have been spent.
constexpr std::int64_t ShortClockMoves = 10;
constexpr std::int64_t ShortClockMsPerMove = 100;
// What one move costs beyond its search on a loaded machine: the pipes, the
// front end, starting threads. Kept back for every move to go.
constexpr std::int64_t MoveLatencyReserveMs = 12;
// The latency reserve never takes more than this share (1 / N) of the clock
// after the overhead: below about a second of sudden death it shrinks with it.
constexpr std::int64_t LatencyReserveShare = 4;
constexpr std::int64_t MaxPlannedMoves = 50;
// Millisecond-clock moves with a hard budget below this use one thread.
constexpr std::uint32_t MinThreadedBudgetMs = 60;

// Sets Engine.limits, the contempt, the ponder note, the analysis limits of
// Limits and NoTimeLimit / PonderFlag of SearchControl. maxDepth always ends
// up within 0..67.
void SetSearchLimits(const EngineRequest& request);

}  // namespace dravon

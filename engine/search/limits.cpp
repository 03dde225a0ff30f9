#include "engine/search/limits.h"

#include <algorithm>

namespace dravon {

LimitsState Limits;

namespace {

// Budgets in milliseconds. The arithmetic is 64-bit so that no clock value
// can overflow; for every sane request it equals the 32-bit rule.
using Ms = std::int64_t;

ResultLimits Finish(Ms target, Ms max) {
  constexpr Ms Top = 0xFFFFFFFF;
  target = std::clamp<Ms>(target, MinimumBudgetMs, Top);
  max = std::clamp<Ms>(max, target, Top);
  return {DepthCap, static_cast<std::uint32_t>(target), static_cast<std::uint32_t>(max)};
}

}  // namespace

ResultLimits TimedBudget(const EngineRequest& request, bool ponderNote) {
  const Ms T = request.timeLeft;
  const Ms I = request.increment;
  const Ms R = request.reserveTime;
  const Ms M = std::max<Ms>(request.movesToGo, 1);
  const Ms RM = request.reserveMoves;

  // 1.-2. With an increment the moves to plan for are those the clock and
  // the increments together would pay for, at most 20.
  const Ms cap = I > 0 ? 20 : 25;
  Ms n = M;
  if (I > 0) {
    n = std::min(n, cap);
    if (n > 2) {
      const Ms x = std::max<Ms>(((n - 1) * I + T) * 1000 / n, 1);
      n = std::max<Ms>(T * 1000 / x, 1);
    }
  }

  // 3. Sudden death without increment.
  if (I <= 0 && M == WholeGame) return Finish(40 * T, 80 * T);

  // 4. The time left shared evenly over the moves still to play.
  const Ms per = T * 1000 / n;

  // 5. Sudden death with increment.
  if (M == WholeGame) {
    const Ms target = std::max<Ms>(std::min(per, T * 1000 - 1000), MinimumBudgetMs);
    Ms max = 3 * target / 2;
    max = std::min(max, T * cap * 80 / n);
    max = std::min(max, T * 1000 - 1000);
    return Finish(target, std::max(max, target));
  }

  // 6. Moves to a time control.
  const Ms reserveSplit = std::max<Ms>(RM + n, 1);
  // a. The average over the moves of this control and the reserve.
  const Ms avg = R > 0 ? (R + T) * 1000 / reserveSplit : per;
  const Ms minReserve = std::max<Ms>(avg / 8, MinimumBudgetMs);
  // b. One move left: all but 3 s of it; more moves: the share and 40 %, a
  // fifth more again after a pondered move.
  Ms target = T * 1000 - 3000;
  if (n > 1) {
    target = per + per * 40 / 100;
    if (ponderNote) target += target * 20 / 100;
  }
  // c.-d. Near the control, at most twice the average; never past the hard
  // limit that keeps a reserve for every remaining move.
  if (n <= 5 && R > 0) target = std::min(target, 2 * ((R + T) * 1000 / reserveSplit));
  const Ms hard = (T - 3) * 1000 - minReserve * n;
  target = std::min(target, hard);
  // e.-g. A target squeezed below 500 ms gets three quarters of the share of
  // the time after the reserve, and never less than the minimum budget; the
  // hard budget is three targets within the hard limit.
  if (target < 500 && n > 1 && T * 1000 > 1500) target = std::max(target, (T - 3) * 75000 / (n * 100));
  target = std::max<Ms>(target, MinimumBudgetMs);
  Ms max = std::max(std::min(3 * target, hard), target);
  if (per <= minReserve) max = target;
  // 7. Both budgets, rounded and capped as every budget is.
  return Finish(target, max);
}

ResultLimits TimedBudgetMs(const EngineRequest& request, bool ponderNote) {
  const Ms overhead = std::clamp<Ms>(request.moveOverheadMs, 0, MaxMoveOverheadMs);
  const Ms clock = std::clamp<Ms>(request.timeLeftMs, 0, MaxClockMs);
  const Ms increment = std::clamp<Ms>(request.incrementMs, 0, MaxClockMs);
  const Ms movesToGo = request.movesToGo == WholeGame
                           ? std::clamp<Ms>(clock / ShortClockMsPerMove, ShortClockMoves, SuddenDeathMoves)
                           : std::clamp<Ms>(request.movesToGo, 1, MaxPlannedMoves);
  const Ms usable = std::max<Ms>(clock - overhead, 0);
  // What the moves to go may spend on searching: the clock and their
  // increments, less the overhead and each move's own latency. A short clock
  // cannot pay a full reserve for every planned move; it keeps back a share
  // of itself instead, so the reserve shrinks with the clock and the last
  // few hundred milliseconds are still searched with.
  const Ms latency = std::min(MoveLatencyReserveMs * movesToGo, usable / LatencyReserveShare);
  // An increment comes only after its move: a clock that holds fewer of them
  // than the moves to go counts no more than it holds, so a short clock is
  // not spent on increments still to come and refills from them instead.
  const Ms increments = increment > 0 ? std::min(movesToGo - 1, clock / increment) : 0;
  const Ms pool = std::max<Ms>(clock + increment * increments - overhead - latency, 0);

  Ms target;
  Ms max;
  if (movesToGo == 1) {
    target = pool * 6 / 10;
    max = pool * 9 / 10;
  } else {
    target = pool / movesToGo;
    if (ponderNote) target += target / 5;
    // An increment refills the clock after each move: once the clock holds a
    // few of them, a move may spend most of its own.
    if (increment > 0 && usable > 3 * increment) target = std::max(target, increment * 3 / 4);
    target = std::min(target, usable * 2 / 5);
    max = std::min(3 * target, usable / 2);
  }
  constexpr Ms Top = 0xFFFFFFFF;
  target = std::clamp<Ms>(target, 1, Top);
  max = std::clamp<Ms>(max, target, Top);
  return {DepthCap, static_cast<std::uint32_t>(target), static_cast<std::uint32_t>(max)};
}

void SetSearchLimits(const EngineRequest& request) {
  // 1.-2. A ponder request is noted for the next budget; no contempt.
  const bool ponder = request.ponder == PonderRequest;
  if (ponder) Limits.timedPonderNote = true;
  Engine.parameters.contempt = 0;
  Limits.mateEndsRun = request.searchToLimit == 0 && request.mateMoves <= 0;
  Limits.mateMoves = std::max<std::int32_t>(request.mateMoves, 0);
  Limits.exactMates = request.exactMates != 0;
  Limits.searchMoveCount = std::clamp<std::int32_t>(request.searchMoveCount, 0, RequestSearchMoveCapacity);
  std::copy_n(request.searchMoves, Limits.searchMoveCount, Limits.searchMoves);

  // 3. A request depth below 0 would never end the unsigned depth loop.
  ResultLimits& limits = Engine.limits;
  limits = {DepthCap, MinimumBudgetMs, MinimumBudgetMs};
  switch (request.mode) {
    case ModeTimed:
      limits = request.clockInMs != 0 ? TimedBudgetMs(request, Limits.timedPonderNote)
                                      : TimedBudget(request, Limits.timedPonderNote);
      break;
    case ModeDepth:
    case ModeReportOnly:
      limits.maxDepth = std::clamp<std::int32_t>(request.depth, 0, DepthCap);
      break;
    default:
      break;
  }

  // 4. Pondering never runs out of time; depth and analysis runs have no time
  // limit, pondering or not, so that after a ponder hit (EndPondering) every
  // run keeps the limits it would have had without pondering.
  if (ponder) SearchControl.fetch_or(PonderFlag, std::memory_order_relaxed);
  if (request.mode == ModeAnalysis || request.mode == ModeDepth)
    SearchControl.fetch_or(NoTimeLimit, std::memory_order_relaxed);
}

}  // namespace dravon

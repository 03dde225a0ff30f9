// The "go" command of the UCI adapter: its words, and how they become an
// EngineRequest's search fields plus the limits the adapter enforces itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interface/engine.h"

namespace dravon {

struct GoCommand {
  std::int64_t time[2] = {-1, -1};  // wtime, btime in ms; -1 absent
  std::int64_t increment[2] = {0, 0};
  int movesToGo = 0;  // 0 absent
  int depth = -1;
  std::int64_t moveTime = -1;
  std::uint64_t nodes = 0;  // 0 absent
  bool infinite = false;
  bool ponder = false;
  int perft = -1;
};

// Reads the words after "go"; returns an error text, empty on success.
std::string ParseGo(const std::vector<std::string_view>& words, GoCommand& go);

// Milliseconds kept back from the clock: the adapter never lets one move use
// more than the time left minus this, whatever the engine's own budget says.
constexpr std::int64_t ClockSafetyMs = 50;
// Clocks, increments and move times beyond this (about 35 years) are clamped.
constexpr std::int64_t MaxGoMilliseconds = std::int64_t{1} << 40;
// The "Move Overhead" option: milliseconds kept back for every move.
constexpr int UciDefaultMoveOverheadMs = 30;
constexpr int UciMaxMoveOverheadMs = 5000;

struct GoPlan {
  std::int64_t stopAfterMs = -1;        // the adapter stops the search then (from "go"); -1 never
  std::uint64_t stopAtNodes = 0;        // the engine's node limit (also in the request); 0 none
  bool holdBestmove = false;            // "infinite" and "ponder": bestmove only after stop or ponderhit
  std::int64_t ponderHitBudgetMs = -1;  // after ponderhit, the move may take this long
};

// Writes the search fields of `request` (mode, the clocks in seconds and in
// milliseconds, movesToGo, depth, ponder, the node limit) for the side to
// move (0 white, 1 black) and returns what the adapter enforces.
GoPlan PlanGo(const GoCommand& go, int sideToMove, EngineRequest& request,
              int moveOverheadMs = UciDefaultMoveOverheadMs);

// The longest a move may take with `timeLeftMs` on the clock: all but the
// larger of the safety margin and the move overhead.
std::int64_t ClockCap(std::int64_t timeLeftMs, std::int64_t moveOverheadMs = 0);

}  // namespace dravon

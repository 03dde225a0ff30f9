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

struct GoPlan {
  std::int64_t stopAfterMs = -1;        // the adapter stops the search then (from "go"); -1 never
  std::uint64_t stopAtNodes = 0;        // the adapter stops the search at this node count; 0 never
  bool holdBestmove = false;            // "infinite" and "ponder": bestmove only after stop or ponderhit
  std::int64_t ponderHitBudgetMs = -1;  // after ponderhit, the move may take this long
};

// Writes mode, timeLeft, increment, movesToGo, depth and ponder of `request`
// for the side to move (0 white, 1 black) and returns what the adapter enforces.
GoPlan PlanGo(const GoCommand& go, int sideToMove, EngineRequest& request);

// The longest a move may take with `timeLeftMs` on the clock.
std::int64_t ClockCap(std::int64_t timeLeftMs);

}  // namespace dravon

// The "go" command of the UCI adapter: its words, and how they become an
// EngineRequest's search fields plus the limits the adapter enforces itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/board/types.h"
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
  int mate = 0;                          // 0 absent: mate in at most this many moves ends the search
  std::vector<std::string> searchMoves;  // empty: every root move
  bool clockWords = false;               // wtime, btime, winc, binc or movestogo was given
  std::vector<std::string> skipped;      // unknown words, each with the values after it
};

// Reads the words after "go"; returns an error text, empty on success. An
// unknown word is skipped with the words up to the next known one (its
// values) and noted in `skipped`; a value that cannot be read is an error.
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
  std::int64_t ponderHitBudgetMs = -1;  // the adapter's stop, counted from ponderhit; -1 never
};

// Writes the search fields of `request` (mode, the clocks in seconds and in
// milliseconds, movesToGo, depth, ponder, the node limit) for the side to
// move (0 white, 1 black) and returns what the adapter enforces. Also the
// analysis fields: only a clock keeps the game rule that a mate found twice
// ends the search; infinite, depth, nodes, movetime and mate searches go on
// to their own limits, so the shortest mate is found.
GoPlan PlanGo(const GoCommand& go, int sideToMove, EngineRequest& request,
              int moveOverheadMs = UciDefaultMoveOverheadMs);

// Looks go's searchmoves up among the `legal` moves of the position, in the
// form a request carries them (a promotion letter in either case); returns
// the entries that are not legal there, which are left out.
std::vector<std::string> ResolveSearchMoves(const GoCommand& go, const std::vector<Move>& legal,
                                            std::vector<InterfaceMove>& moves);

// Restricts the request's root moves to `moves` (none: every move).
void WriteSearchMoves(const std::vector<InterfaceMove>& moves, EngineRequest& request);

// The longest a move may take with `timeLeftMs` on the clock: all but the
// larger of the safety margin and the move overhead.
std::int64_t ClockCap(std::int64_t timeLeftMs, std::int64_t moveOverheadMs = 0);

}  // namespace dravon

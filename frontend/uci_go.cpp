#include "frontend/uci_go.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "engine/board/interface_move.h"
#include "engine/board/notation.h"
#include "frontend/input_text.h"

namespace dravon {

namespace {

// A whole number; one too large for 64 bits is read as the largest (or
// smallest) one, so that absurd clocks are clamped rather than refused.
bool ReadNumber(std::string_view text, std::int64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    value = text.front() == '-' ? std::numeric_limits<std::int64_t>::min()
                                : std::numeric_limits<std::int64_t>::max();
    return true;
  }
  return ec == std::errc();
}

std::int32_t WholeSeconds(std::int64_t ms) {
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(ms / 1000, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::string ParseGo(const std::vector<std::string_view>& words, GoCommand& go) {
  static constexpr std::string_view Numeric[] = {"wtime", "btime", "winc",  "binc",  "movestogo",
                                                 "depth", "mate",  "nodes", "perft", "movetime"};
  const auto known = [](std::string_view word) {
    return word == "infinite" || word == "ponder" || word == "searchmoves" ||
           std::find(std::begin(Numeric), std::end(Numeric), word) != std::end(Numeric);
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "infinite") {
      go.infinite = true;
      continue;
    }
    if (word == "ponder") {
      go.ponder = true;
      continue;
    }
    if (word == "searchmoves") {
      // The moves run up to the next word of go.
      const std::size_t first = i + 1;
      while (i + 1 < words.size() && !known(words[i + 1])) ++i;
      go.searchMoves.assign(words.begin() + static_cast<std::ptrdiff_t>(first),
                            words.begin() + static_cast<std::ptrdiff_t>(i + 1));
      continue;
    }
    if (!known(word)) {
      // Other programs' words (byoyomi, ...) and their values are passed over;
      // the rest of the command still counts.
      std::string skipped(word);
      while (i + 1 < words.size() && !known(words[i + 1])) skipped += " " + std::string(words[++i]);
      go.skipped.push_back(std::move(skipped));
      continue;
    }
    std::int64_t value = 0;
    if (i + 1 >= words.size() || !ReadNumber(words[i + 1], value))
      return "go: " + std::string(word) + " needs a whole number" +
             (i + 1 < words.size() ? ", not " + QuotedInput(words[i + 1]) : std::string());
    ++i;
    // A clock that has run out may be sent as a negative number: it is simply
    // empty. Beyond about 35 years every clock is the same.
    const std::int64_t ms = std::clamp<std::int64_t>(value, 0, MaxGoMilliseconds);
    if (word == "wtime") {
      go.time[0] = ms;
    } else if (word == "btime") {
      go.time[1] = ms;
    } else if (word == "winc") {
      go.increment[0] = ms;
    } else if (word == "binc") {
      go.increment[1] = ms;
    } else if (word == "movestogo") {
      go.movesToGo = static_cast<int>(std::clamp<std::int64_t>(value, 1, 32767));
    } else if (word == "depth") {
      go.depth = static_cast<int>(std::clamp<std::int64_t>(value, 0, 1000));
    } else if (word == "movetime") {
      go.moveTime = ms;
    } else if (word == "mate") {
      if (value <= 0) return "go: mate needs a positive number of moves";
      go.mate = static_cast<int>(std::min<std::int64_t>(value, 1000));
    } else if (word == "nodes") {
      if (value <= 0) return "go: nodes needs a positive number";
      go.nodes = static_cast<std::uint64_t>(value);
    } else {
      if (value < 1 || value > 10) return "go: perft depth must be from 1 to 10";
      go.perft = static_cast<int>(value);
    }
    if (word == "wtime" || word == "btime" || word == "winc" || word == "binc" || word == "movestogo")
      go.clockWords = true;
  }
  return {};
}

std::int64_t ClockCap(std::int64_t timeLeftMs, std::int64_t moveOverheadMs) {
  // Below twice the margin the margin would eat the clock: take half of what is left instead.
  const std::int64_t margin = std::max(ClockSafetyMs, moveOverheadMs);
  return timeLeftMs > 2 * margin ? timeLeftMs - margin : timeLeftMs / 2;
}

GoPlan PlanGo(const GoCommand& go, int sideToMove, EngineRequest& request, int moveOverheadMs) {
  GoPlan plan;
  request.timeLeft = request.increment = request.reserveTime = 0;
  request.movesToGo = request.reserveMoves = request.depth = request.ponder = 0;
  request.clockInMs = 0;
  request.timeLeftMs = request.incrementMs = 0;
  request.moveOverheadMs = moveOverheadMs;
  request.nodeLimit = 0;
  const int us = sideToMove & 1;
  // Clock words without our own clock (only the other side's, an increment,
  // moves to go) still mean a game on the clock: ours is taken as empty.
  const std::int64_t clock = go.time[us] >= 0 ? go.time[us] : go.clockWords ? 0 : -1;

  if (go.infinite) {
    request.mode = ModeAnalysis;
    plan.holdBestmove = true;
  } else if (clock >= 0) {
    // The engine plans in milliseconds; the whole seconds are kept beside them.
    request.mode = ModeTimed;
    request.clockInMs = 1;
    request.timeLeftMs = clock;
    request.incrementMs = go.increment[us];
    request.timeLeft = WholeSeconds(clock);
    request.increment = WholeSeconds(go.increment[us]);
    request.movesToGo = static_cast<std::int16_t>(go.movesToGo > 0 ? go.movesToGo : 32767);
    plan.stopAfterMs = ClockCap(clock, moveOverheadMs);
  } else if (go.depth >= 0) {
    request.mode = ModeDepth;
    // Depth 0 would search nothing and leave no move to play.
    request.depth = static_cast<std::int16_t>(std::clamp(go.depth, 1, MaxReportedDepth));
  } else {
    request.mode = ModeAnalysis;
  }
  if (!go.infinite && go.moveTime >= 0)
    plan.stopAfterMs = plan.stopAfterMs < 0 ? go.moveTime : std::min(plan.stopAfterMs, go.moveTime);
  // The engine counts the nodes itself, so that a limit ends the search on
  // the same node every time; infinite searches have none. A ponder search
  // keeps its limit: the bestmove waits for the ponderhit all the same.
  if (!go.infinite) {
    plan.stopAtNodes = go.nodes;
    request.nodeLimit = go.nodes;
  }
  request.searchToLimit = go.infinite || clock < 0 ? 1 : 0;
  request.mateMoves = static_cast<std::int16_t>(go.mate);
  // Analysis and mate requests get the shortest mates, pondered or not (a
  // hit keeps every limit of the go); clock games keep the tree they have
  // always searched.
  request.exactMates = go.infinite || clock < 0 ? 1 : 0;

  if (go.ponder) {
    // While pondering the opponent's clock runs: no stop of ours. The hit
    // makes it the move the same go without ponder would have been: the
    // engine takes up its own budgets and limits from then on
    // (EnginePonderHit), and the adapter's stop (the clock's cap, movetime)
    // counts from the hit.
    request.ponder = 2;
    plan.holdBestmove = true;
    plan.ponderHitBudgetMs = plan.stopAfterMs;
    plan.stopAfterMs = -1;
  }
  return plan;
}

std::vector<std::string> ResolveSearchMoves(const GoCommand& go, const std::vector<Move>& legal,
                                            std::vector<InterfaceMove>& moves) {
  std::vector<InterfaceMove> found;
  std::vector<std::string> dropped;
  for (const std::string& text : go.searchMoves) {
    std::string lower = text;
    if (lower.size() == 5) lower[4] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[4])));
    const auto it = std::find_if(legal.begin(), legal.end(), [&](Move m) { return MoveText(m) == lower; });
    if (it == legal.end())
      dropped.push_back(text);
    else
      found.push_back(MoveToReport(*it));
  }
  moves = std::move(found);
  return dropped;
}

void WriteSearchMoves(const std::vector<InterfaceMove>& moves, EngineRequest& request) {
  // Repeats are harmless, so a longer list than the request holds loses only repeats.
  const std::size_t count = std::min<std::size_t>(moves.size(), RequestSearchMoveCapacity);
  std::copy_n(moves.begin(), count, request.searchMoves);
  request.searchMoveCount = static_cast<std::int16_t>(count);
}

}  // namespace dravon

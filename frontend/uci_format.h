// Text of the UCI adapter's answers: the engine's reports as "info" lines,
// scores in centipawns or moves to mate, and the board for "d".
#pragma once

#include <cstdint>
#include <string>

#include "engine/interface/engine.h"
#include "frontend/request_builder.h"

namespace dravon {

// "cp N" or "mate N" for a PvReport's score and scoreKind. Reports carry
// centipawns of a 256-unit pawn; UCI wants a pawn of 100, and the engine's
// pawn is 208 units, so N = score x 256 / 208, rounded. Mates are given in plies and
// become moves, negative when the side to move is mated.
std::string UciScore(std::int16_t score, std::int16_t scoreKind);

// "info depth .. seldepth .. [multipv K] score .. nodes .. nps .. hashfull ..
// time .. pv ..". `elapsedMs` is measured by the adapter from its "go";
// `hashFull` is per mille; the line's place K (1 the best) is given when
// several lines are wanted.
std::string UciPvLine(const PvReport& report, std::uint64_t elapsedMs, int hashFull, bool withLineNumber);
std::string UciCurrentMoveLine(const CurrentMoveReport& report);
std::string UciDepthLine(const DepthReport& report);
std::string UciNodesLine(std::uint64_t nodes, std::uint64_t elapsedMs, int hashFull);

// The board as a diagram, White at the bottom, then "Fen: ...".
std::string UciBoardText(const GameBoard& board);

}  // namespace dravon

/*
 * Builds the text a UCI client reads from the engine's report records and from a board. The
 * functions work from their arguments alone, so they share no state and need no order of calls.
 * The line for a variation takes its score from UciScore and computes its speed the same way as
 * the nodes line.
 */
#include "frontend/uci_format.h"

#include "engine/board/fen.h"
#include "engine/board/position.h"

namespace dravon {

namespace {

// A time of 0 ms counts as 1 ms, which avoids a division by zero. Multiplying first keeps the
// precision: 5000 nodes in 20 ms give 250000.
std::uint64_t NodesPerSecond(std::uint64_t nodes, std::uint64_t elapsedMs) {
  return elapsedMs == 0 ? nodes * 1000 : nodes * 1000 / elapsedMs;
}

}  // namespace

std::string UciScore(std::int16_t score, std::int16_t scoreKind) {
  // Mate scores step by 8 per move of the mating side, so the report already counts moves.
  if (scoreKind == ScoreKindMate) return "mate " + std::to_string(score);
  // Rounded to the nearest, halves away from zero, so a position and its mirror read alike.
  const int scaled = static_cast<int>(score) * 256;
  // Adding 104, half the divisor, rounds a division that would truncate: 100 becomes 25600, then
  // 25704 / 208 = 123. Negative scores are negated first so that -100 gives -123.
  return "cp " + std::to_string(scaled >= 0 ? (scaled + 104) / 208 : -((-scaled + 104) / 208));
}

std::string UciPvLine(const PvReport& report, std::uint64_t elapsedMs, int hashFull, bool withLineNumber) {
  std::string line =
      "info depth " + std::to_string(report.depth) + " seldepth " + std::to_string(report.selectiveDepth);
  // extraLines counts from 0, while multipv counts from 1.
  if (withLineNumber) line += " multipv " + std::to_string(report.extraLines + 1);
  line += " score " + UciScore(report.score, report.scoreKind);
  if (report.flags & PvFlagLowerBound) line += " lowerbound";
  if (report.flags & PvFlagUpperBound) line += " upperbound";
  line += " nodes " + std::to_string(report.nodes) + " nps " +
          std::to_string(NodesPerSecond(report.nodes, elapsedMs)) + " hashfull " + std::to_string(hashFull) +
          " time " + std::to_string(elapsedMs);
  // The clamp keeps the loop inside 0 to MaxReportedPv whatever length the record carries; at 0
  // the word "pv" is left out too.
  const int length =
      report.pvLength < 0 ? 0 : (report.pvLength > MaxReportedPv ? MaxReportedPv : report.pvLength);
  if (length > 0) line += " pv";
  for (int i = 0; i < length; ++i) {
    line += ' ';
    line += InterfaceMoveText(report.pv[i]);
  }
  return line;
}

std::string UciCurrentMoveLine(const CurrentMoveReport& report) {
  return "info currmove " + InterfaceMoveText(report.move) + " currmovenumber " +
         std::to_string(report.moveNumber);
}

std::string UciDepthLine(const DepthReport& report) {
  return "info depth " + std::to_string(report.depth) + " seldepth " + std::to_string(report.selectiveDepth);
}

std::string UciNodesLine(std::uint64_t nodes, std::uint64_t elapsedMs, int hashFull) {
  return "info nodes " + std::to_string(nodes) + " nps " + std::to_string(NodesPerSecond(nodes, elapsedMs)) +
         " hashfull " + std::to_string(hashFull) + " time " + std::to_string(elapsedMs);
}

std::string UciBoardText(const GameBoard& board) {
  // Indexed directly by piece code, so the letters must stay in the order of the codes; the range
  // check below prints a blank for other values.
  static constexpr char Letters[] = "..PpNnBbRrQqKk";
  const PlyRecord& root = board.Record();
  const std::string rule = " +---+---+---+---+---+---+---+---+\n";
  std::string text = rule;
  for (int rank = 7; rank >= 0; --rank) {
    for (int file = 0; file < 8; ++file) {
      const int code = root.board[MakeSquare(file, rank)];
      text += " | ";
      text += (code >= WhitePawn && code <= BlackKing) ? Letters[code] : ' ';
    }
    text += " | " + std::to_string(rank + 1) + "\n" + rule;
  }
  // Unlike the info lines, this text spans several lines and ends with a newline.
  text += "   a   b   c   d   e   f   g   h\n\nFen: " + board.Fen() + "\n";
  return text;
}

}  // namespace dravon

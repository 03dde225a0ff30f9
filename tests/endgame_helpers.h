// Runs the endgame step on whole positions for the endgame tests.
#pragma once

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "engine/board/fen.h"
#include "engine/board/position.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"
#include "engine/endgame/endgame.h"
#include "engine/endgame/kpk.h"
#include "tests/colour_mirror.h"

namespace dravon::endgametest {

using dravon::ColourMirrored;

constexpr std::uint8_t StartScale = 120;

struct Probed {
  EndgameOutcome outcome{};
  EvalScratch scratch{};
  PlyRecord record{};  // the record after the step
};

inline PositionRecord FromFen(std::string_view fen) {
  const FenReading reading = ReadFen(fen);
  EXPECT_TRUE(reading.ok()) << fen << ": " << reading.error;
  return reading.position;
}

// A position from a list of men, for placements a FEN reader refuses.
inline PositionRecord Place(std::initializer_list<std::pair<std::string_view, PieceCode>> men,
                            int sideToMove = White) {
  PositionRecord p{};
  for (const auto& [square, code] : men) {
    const int s = ParseSquare(square);
    if (s < 0 || s > 63) throw std::invalid_argument("bad square " + std::string(square));
    p.board[s] = code;
  }
  p.sideToMove = static_cast<std::uint8_t>(sideToMove);
  return p;
}

inline PieceCode PieceOf(char letter, int colour) {
  const std::string_view letters = "PNBRQ";
  return static_cast<PieceCode>(WhitePawn + 2 * static_cast<int>(letters.find(letter)) + colour);
}

// "white/black" piece letters, for example "NB/N", on fixed squares, with the
// kings and pawns where given. The placements need not be legal.
inline PositionRecord Build(std::string_view pieces, const char* whiteKing, const char* blackKing,
                            std::initializer_list<const char*> whitePawns,
                            std::initializer_list<const char*> blackPawns, int sideToMove) {
  static const char* const squares[] = {"c4", "f6", "b2", "g3", "e6", "d2", "h4", "a5", "f1", "c8"};
  PositionRecord p{};
  // A misspelt square in a test table must fail the test, not write before the board.
  const auto put = [&p](const char* square, std::uint8_t code) {
    const int s = ParseSquare(square);
    if (s < 0 || s > 63) throw std::invalid_argument(std::string("bad square ") + square);
    p.board[s] = code;
  };
  p.sideToMove = static_cast<std::uint8_t>(sideToMove);
  put(whiteKing, WhiteKing);
  put(blackKing, BlackKing);
  for (const char* s : whitePawns) put(s, WhitePawn);
  for (const char* s : blackPawns) put(s, BlackPawn);
  int colour = White, next = 0;
  for (const char c : pieces) {
    if (c == '/') {
      colour = Black;
      continue;
    }
    put(squares[next++], static_cast<std::uint8_t>(PieceOf(c, colour)));
  }
  return p;
}

// Runs the endgame step on `record` (its parent in front of it) with both
// scale bytes at StartScale.
inline Probed ProbeRecord(PlyRecord* record, std::int32_t unscaledWhite) {
  Probed p;
  p.scratch.scaleWhiteAhead = StartScale;
  p.scratch.scaleBlackAhead = StartScale;
  p.outcome = EndgameTerm(record, p.scratch, unscaledWhite);
  p.record = *record;
  return p;
}

// The position at the root, reached by a move that captured and promoted
// nothing (the parent has the same pieces), at remaining depth 6.
inline Probed Probe(const PositionRecord& position, std::int32_t unscaledWhite = 0) {
  InitStaticTables();
  // The exact tables some handlers read (the wrong bishop among them).
  InitKingPawnTables();
  SetPosition(position);
  PlyRecord* root = MainRoot();
  root[-1].materialSignature = root->materialSignature;
  root->remainingDepth = 6;
  root->pliesSinceEval = 9;
  return ProbeRecord(root, unscaledWhite);
}

inline Probed Probe(std::string_view fen, std::int32_t unscaledWhite = 0) {
  return Probe(FromFen(fen), unscaledWhite);
}

// The final value of an exit, from White's view.
inline std::int32_t FinalWhite(const Probed& p) {
  return p.record.sideToMove == White ? -p.record.evalResult : p.record.evalResult;
}

}  // namespace dravon::endgametest

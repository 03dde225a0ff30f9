// Small helpers shared by the board, FEN, move-generation and perft tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

#include "engine/board/fen.h"
#include "engine/board/position.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"

namespace dravon::boardtest {

inline Square Sq(std::string_view name) { return ParseSquare(name); }

inline Bitboard Squares(std::initializer_list<std::string_view> names) {
  Bitboard b = 0;
  for (auto n : names) b |= Bitboard{1} << ParseSquare(n);
  return b;
}

// Loads a FEN into thread 0's root through SetPosition; fails the test on a bad FEN.
inline PlyRecord& LoadFen(std::string_view fen) {
  InitStaticTables();
  const FenReading reading = ReadFen(fen);
  EXPECT_TRUE(reading.ok()) << fen << ": " << reading.error;
  SetPosition(reading.position);
  MainRoot()->halfmoveClock = static_cast<std::uint8_t>(reading.halfmoveClock);
  return *MainRoot();
}

}  // namespace dravon::boardtest

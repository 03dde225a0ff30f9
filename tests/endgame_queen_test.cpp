// Queen endings: the escorted passed pawn, and the queen against a rook or
// bishop pawn on its seventh rank, with the short searches that show the
// lone king held or lost as the tables say.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/endgame/minor_endings_squares.h"
#include "engine/endgame/queen_endings.h"
#include "tests/endgame_helpers.h"
#include "tests/search_fixture.h"

namespace dravon {
namespace {

using endgametest::ColourMirrored;
using endgametest::FinalWhite;
using endgametest::FromFen;
using endgametest::Probe;
using endgametest::Probed;

struct QueenCase {
  const char* name;
  const char* fen;
  bool draw;                // DrawExit(0); else the evaluation goes on
  std::int32_t adjustment;  // White's view, when it goes on
};

void ExpectQueenCase(const QueenCase& c, bool mirrorToo) {
  SCOPED_TRACE(c.name);
  const PositionRecord position = FromFen(c.fen);
  const Probed a = Probe(position);
  EXPECT_EQ(a.outcome.finished, c.draw);
  if (c.draw) {
    EXPECT_EQ(FinalWhite(a), 0);
  } else {
    EXPECT_EQ(a.outcome.adjustment, c.adjustment);
  }
  if (!mirrorToo) return;
  const Probed b = Probe(ColourMirrored(position));
  EXPECT_EQ(b.outcome.finished, a.outcome.finished);
  EXPECT_EQ(b.outcome.adjustment, -a.outcome.adjustment);
  EXPECT_EQ(b.record.evalResult, a.record.evalResult);
}

TEST(EndgameQueen, EscortedPassedPawn) {
  const QueenCase cases[] = {
      {"queen covers b8", "Q7/1P6/6k1/3q4/8/8/8/4K3 w - - 0 1", false, 512},
      {"queen elsewhere", "8/1P6/6k1/3q4/8/8/8/Q3K3 w - - 0 1", false, 0},
      {"both escorted", "Q7/1P6/6k1/8/8/6p1/8/4K2q w - - 0 1", false, 0},
  };
  for (const QueenCase& c : cases) ExpectQueenCase(c, true);
}

TEST(EndgameQueen, QueenAgainstPawnOnTheSeventh) {
  const QueenCase cases[] = {
      // Ka8, a7, White to move: the queen on c8 would win, elsewhere a draw
      // while the black king is outside a5-d8.
      {"a7, queen h2", "K7/P7/8/8/8/8/7q/7k w - - 0 1", true, 0},
      {"a7, black king c6", "K7/P7/2k5/8/8/8/8/7q w - - 0 1", false, 0},
      // The corner in front of a c7 pawn is a8.
      {"c7, king in the corner", "K7/2P5/8/8/8/8/7q/7k w - - 0 1", true, 0},
      {"c7, king on b8", "1K6/2P5/8/8/8/7q/8/7k w - - 0 1", true, 0},
      {"h7, king on g8", "6K1/7P/8/8/8/q7/8/k7 b - - 0 1", true, 0},
      {"h7, black king near", "6K1/7P/5k2/8/8/q7/8/8 b - - 0 1", false, 0},
      {"pawn on b7", "K7/1P6/8/8/8/8/7q/7k w - - 0 1", false, 0},
      {"pawn on the sixth", "K7/8/P7/8/8/8/7q/7k w - - 0 1", false, 0},
      // The queen next to the defending king, nothing guarding it, the pawn's side to move:
      // Kxb7 and a8=Q, so no draw to claim.
      {"queen hangs to the king", "K7/Pq6/8/8/8/8/8/6k1 w - - 0 1", false, 0},
  };
  for (const QueenCase& c : cases) ExpectQueenCase(c, true);
}

TEST(EndgameQueen, NearKingBoxesAreColourMirrors) {
  for (std::size_t i = 0; i < QueenPawnRows[White].size(); ++i) {
    SCOPED_TRACE(i);
    const QueenPawnRow& white = QueenPawnRows[White][i];
    const QueenPawnRow& black = QueenPawnRows[Black][i];
    EXPECT_EQ(white.pawn, black.pawn ^ 7);
    EXPECT_NE(white.toMove, black.toMove);
    EXPECT_EQ(white.zone, RankMirrored(black.zone));
    EXPECT_EQ(white.attackingKing, RankMirrored(black.attackingKing));
    EXPECT_EQ(white.draw, RankMirrored(black.draw));
  }
  // c2 with the black king on d1 and Black to move: the white king on e4 is
  // near enough, and so is the black king on e5 in the mirror.
  ExpectQueenCase({"c2, white king e4", "Q7/8/8/8/4K3/8/2p5/3k4 b - - 0 1", false, 0}, true);
}

class EndgameQueenSearch : public searchtest::EngineFixture {};

TEST_F(EndgameQueenSearch, NearKingWinsFarKingDraws) {
  // Black king c6: the queen mates soon.
  RunDepth("K7/P7/2k5/8/8/8/8/7q w - - 0 1", 8);
  std::vector<searchtest::LoggedReport> lines = Messages(ReportMessage::ReportPv);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().scoreKind, ScoreKindMate);
  EXPECT_LT(lines.back().score, 0);
  // Black king h1: the draw the table claims holds in the search too.
  RunDepth("K7/P7/8/8/8/8/7q/7k w - - 0 1", 8);
  lines = Messages(ReportMessage::ReportPv);
  EXPECT_EQ(lines.back().scoreKind, ScoreKindCentipawns);
  EXPECT_LT(std::abs(lines.back().score), 100);
}

}  // namespace
}  // namespace dravon

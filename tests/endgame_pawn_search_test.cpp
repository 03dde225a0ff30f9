// Short searches through pawn endings, where a static rule could misjudge what play shows: the
// corner fortress with the attacking king already in, a fortress that holds, and single-pawn
// endings whose exact result the search must keep at the root.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/search_fixture.h"

namespace dravon::searchtest {
namespace {

class PawnEndingSearch : public EngineFixture {
 protected:
  LoggedReport LastLine(const char* fen, int depth) {
    RunDepth(fen, depth);
    const std::vector<LoggedReport> lines = Messages(ReportMessage::ReportPv);
    EXPECT_FALSE(lines.empty()) << fen;
    return lines.empty() ? LoggedReport{} : lines.back();
  }
};

TEST_F(PawnEndingSearch, KingOnC7BreaksTheCorner) {
  // b7+ Ka7 b8=Q is mate: no draw may be claimed here.
  const LoggedReport win = LastLine("k7/2K5/pP6/P7/8/8/8/8 w - - 0 1", 6);
  EXPECT_EQ(win.scoreKind, ScoreKindMate);
  EXPECT_EQ(win.score, 2);
  EXPECT_EQ(win.firstMove, "b6b7");
  // One move earlier, Black's only move walks into it.
  const LoggedReport lost = LastLine("8/k1K5/pP6/P7/8/8/8/8 b - - 0 1", 6);
  EXPECT_EQ(lost.scoreKind, ScoreKindMate);
  EXPECT_LT(lost.score, 0);
  EXPECT_EQ(lost.firstMove, "a7a8");
}

TEST_F(PawnEndingSearch, CornerFortressHoldsInPlay) {
  const LoggedReport line = LastLine("k7/8/pP6/P2K4/8/8/8/8 w - - 0 1", 9);
  EXPECT_EQ(line.scoreKind, ScoreKindCentipawns);
  EXPECT_LT(std::abs(line.score), 50);
}

TEST_F(PawnEndingSearch, SinglePawnResultsSurviveTheSearch) {
  // e4 against the opposition: a draw with White to move, a win with Black to move.
  const LoggedReport drawn = LastLine("8/4k3/8/4K3/4P3/8/8/8 w - - 0 1", 8);
  EXPECT_EQ(drawn.scoreKind, ScoreKindCentipawns);
  EXPECT_EQ(drawn.score, 0);
  const LoggedReport lost = LastLine("8/4k3/8/4K3/4P3/8/8/8 b - - 0 1", 8);
  EXPECT_EQ(lost.scoreKind, ScoreKindCentipawns);
  EXPECT_LT(lost.score, -400);
  // b7 with the queen promotion stalemating: the search finds the rook or the win all the same.
  const LoggedReport rook = LastLine("8/1P6/k7/8/K7/8/8/8 w - - 0 1", 6);
  EXPECT_TRUE(rook.scoreKind == ScoreKindMate || rook.score > 400) << rook.score;
  EXPECT_NE(rook.firstMove, "b7b8q");
}

}  // namespace
}  // namespace dravon::searchtest

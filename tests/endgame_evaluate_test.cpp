// The endgame step inside the evaluation: exits end it, adjustments join the
// unscaled score before scaling.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/eval/eval_scratch.h"
#include "engine/eval/evaluate.h"
#include "engine/eval/psqt.h"
#include "tests/endgame_helpers.h"

namespace dravon {
namespace {

PlyRecord* LoadForEvaluate(const char* fen) {
  InitStaticTables();
  InitEvalTables();
  SetPosition(endgametest::FromFen(fen));
  PlyRecord* root = MainRoot();
  root[-1].materialSignature = root->materialSignature;
  root->remainingDepth = 6;
  return root;
}

TEST(EndgameInEvaluate, ExitsEndTheEvaluation) {
  // King and knight against king: 0 at once, and no deeper search.
  PlyRecord* root = LoadForEvaluate("8/8/3k4/8/8/4K3/5N2/8 b - - 0 1");
  EXPECT_EQ(EvaluateStandalone(root), 0);
  EXPECT_EQ(root->remainingDepth, -2);
  EXPECT_EQ(root->evalScore, 0);
  // King and rook against king, White to move: the mate value from Black's view.
  root = LoadForEvaluate("8/8/8/3k4/8/8/8/R3K3 w - - 0 1");
  EXPECT_EQ(EvaluateStandalone(root), -(8 * (-48 + 14) + 1664));
  EXPECT_EQ(root->pliesSinceEval, 0);
}

TEST(EndgameInEvaluate, ScaleBytesReachTheMaterialScore) {
  // Bishop against a single pawn: White can never be ahead, Black still can.
  PlyRecord* root = LoadForEvaluate("7K/8/8/8/8/1k6/2p5/7B b - - 0 1");
  EvaluateStandalone(root);
  EXPECT_EQ(EvalScratchOf(root).scaleWhiteAhead, 0);
  EXPECT_EQ(root->materialScore, 0);
  EXPECT_EQ(root->evalScore, 0);
}

}  // namespace
}  // namespace dravon

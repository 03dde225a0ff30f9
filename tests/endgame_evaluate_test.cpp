// The endgame step inside the evaluation: exits end it, adjustments join the
// unscaled score before scaling.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <string>

#include "engine/endgame/kpk.h"
#include "engine/eval/eval_scratch.h"
#include "engine/eval/psqt.h"
#include "engine/evaluate/eval_trace.h"
#include "engine/evaluate/evaluate.h"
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

// The trace names the handler, its adjustment, the scale bytes it leaves and
// its exit, so that the final score follows from the printed lines.
TEST(EndgameInEvaluate, TraceShowsTheHandlerStep) {
  InitKingPawnTables();
  struct Case {
    const char* fen;
    std::vector<std::string> lines;  // each found in the trace, in this order
  };
  const Case cases[] = {
      // King and pawn against king: the table's win ends the evaluation.
      {"k7/8/7P/6K1/8/8/8/8 w - - 0 1",
       {"material and piece squares (phase  0)         320", "endgame handler 0   - v -      kings and pawns",
        "  scales (x/128) when ahead  White  113  Black  113  (from 113)",
        "  exit                       finish    1536", "evaluation                                   1536"}},
      // A lone knight: dead draw.
      {"8/8/3k4/8/8/4K3/5N2/8 b - - 0 1",
       {"endgame handler 1   N v -      knight and pawns", "  exit                       dead draw      0",
        "evaluation                                      0"}},
      // Bishop against a single pawn: only the scale byte changes, and the
      // evaluation goes on to the pawn terms.
      {"7K/8/8/8/8/1k6/2p5/7B b - - 0 1",
       {"endgame handler 5   B v -      bishop and pawns",
        "  adjustment                                    0",
        "  scales (x/128) when ahead  White    0  Black  114  (from 114)",
        "  exit                       none, the evaluation goes on", "pawn structure"}},
      // Queen against rook: an adjustment only.
      {"8/8/8/3k4/8/8/2r5/Q3K3 w - - 0 1",
       {"endgame handler 30  Q v R      queen against rook",
        "  adjustment                                  192",
        "  exit                       none, the evaluation goes on"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    const std::string trace = FormatEvalTrace(LoadForEvaluate(c.fen));
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      at = trace.find(line, at);
      ASSERT_NE(at, std::string::npos) << line << "\n" << trace;
    }
  }
  // Beyond the handler table no endgame lines are printed.
  EXPECT_EQ(FormatEvalTrace(LoadForEvaluate("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"))
                .find("endgame handler"),
            std::string::npos);
}

}  // namespace
}  // namespace dravon

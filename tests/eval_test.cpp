/*
 * Checks the static evaluation from single numbers up to whole positions. The driver tests build
 * three adjacent ply records by hand, so material weighting, lazy exits and scratch storage can be
 * worked out without a board. The later tests read positions from FEN, load them into the main
 * root and run the standalone evaluation there, with the score turned to White's view where two
 * sides are compared. That root is shared, so each load replaces the position before it. Tables
 * must be initialised before table values are read or whole positions are scored.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/board/fen.h"
#include "engine/board/makemove.h"
#include "engine/board/tables.h"
#include "engine/eval/eval_scratch.h"
#include "engine/eval/evaluate.h"
#include "engine/eval/psqt.h"
#include "engine/search/thread.h"

namespace dravon {
namespace {

// Can be called from every test that needs it, in any order, because repeating the set-up leaves
// the table values as they are.
void InitTables() {
  InitStaticTables();
  InitEvalTables();
}

// Squares count up the files, so the rank sits in the low three bits and s ^ 7 flips it: e4 is 35
// and becomes 36, e5.
TEST(PieceSquareTable, FileMajorWithBlackMirroredByRank) {
  InitTables();
  struct Case {
    int code;
    const char* square;
    std::int32_t value;
  };
  const Case cases[] = {
      {WhitePawn, "e4", 48},   {WhitePawn, "f3", 0},    {WhitePawn, "h3", -16},  {WhitePawn, "a7", 96},
      {BlackPawn, "h6", -16},  {BlackPawn, "a2", 96},   {WhiteKnight, "g1", -8}, {BlackKnight, "g8", -8},
      {WhiteBishop, "g2", 32}, {WhiteBishop, "h1", 16}, {WhiteRook, "d8", 32},   {BlackRook, "e1", 32},
      {WhiteQueen, "b3", 24},  {BlackQueen, "b6", 24},  {WhiteKing, "g1", 0},    {BlackKing, "e8", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PieceSquareTable[c.code][ParseSquare(c.square)], c.value) << c.code << " on " << c.square;
  }
  // Each White code is followed by the Black code of the same piece, hence the step of 2 and the
  // code + 1.
  for (int code = WhitePawn; code <= WhiteKing; code += 2) {
    for (Square s = 0; s < 64; ++s) ASSERT_EQ(PieceSquareTable[code + 1][s ^ 7], PieceSquareTable[code][s]);
  }
  InitEvalTables();  // a second start-up must not transform again
  EXPECT_EQ(PieceSquareTable[WhitePawn][ParseSquare("e4")], 48);
}

// A hand-made stack: [0] the previous ply, [1] the evaluated record, [2] the
// record whose storage holds the scratch.
class EvaluateDriverTest : public ::testing::Test {
 protected:
  // The previous ply's scores are from the other side's view, so their differences change sign
  // when carried over. There the full score is 50 below material, which adds 50 here.
  void SetUp() override {
    stack_[1].incrementalScore = 1000;
    stack_[1].plyIndex = 10;
    stack_[1].remainingDepth = 3;
    stack_[1].pliesSinceEval = 1;  // margin 144
    stack_[0].materialScore = -1200;
    stack_[0].evalScore = -1250;
    stack_[0].pawnScore = -1230;
  }
  // The phase sits in the top byte of the signature's low word. It is stored whole, so 74 reaches
  // Evaluate as 74 and counts there as 10.
  void SetPhase(int phase) { stack_[1].materialSignature.low = static_cast<std::uint32_t>(phase) << 24; }
  void SetWindow(std::int32_t alpha, std::int32_t beta) {
    stack_[0].alpha = alpha;
    stack_[0].beta = beta;
  }
  PlyRecord stack_[3] = {};
};

// The expected values follow U = floor(incremental * (180 - phase) / 128), then floor(U * (113 +
// phase / 2) / 128). For 1000 at phase 74, the phase counts as 10: 1000 * 170 / 128 gives 1328,
// and 1328 * 118 / 128 gives 1224.
TEST_F(EvaluateDriverTest, PhaseWeightingAndFloorScaling) {
  struct Case {
    std::int32_t incremental;
    int phase;
    std::int32_t material;
  };
  const Case cases[] = {
      {-11, 74, -14},     // the start position: U = -15, scale 118
      {1000, 0, 1241},    // U = 1406, scale 113
      {1000, 64, 1241},   // phase is taken modulo 64
      {1000, 74, 1224},   // U = 1328, scale 118
      {-1000, 0, -1243},  // both floor divisions round down
      {-1, 30, -2},       // U = -2, scale 128
  };
  for (const Case& c : cases) {
    stack_[1].incrementalScore = c.incremental;
    SetPhase(c.phase);
    // Clearing the previous record also wipes its window, so this must come before SetWindow. The
    // very wide window then keeps lazy exits out of the way.
    stack_[0] = {};
    SetWindow(-32760, 32760);
    EXPECT_EQ(Evaluate(&stack_[1]), c.material) << c.incremental << " at phase " << c.phase;
    EXPECT_EQ(stack_[1].materialScore, c.material);
    EXPECT_EQ(stack_[1].evalScore, c.material);
    EXPECT_EQ(stack_[1].pliesSinceEval, 0);
  }
}

// A lazy exit returns the estimate plus the margin when that is still below alpha, or minus the
// margin when still above beta. With the window 1500 to 1600, the first test gives 1291 + 656 =
// 1947 and decides nothing, while the second gives 1261 + 144 = 1405 and fails low.
TEST_F(EvaluateDriverTest, LazyExitsReturnBoundsAgainstThePreviousWindow) {
  // material 1241; first estimate 1241 - 1200 + 1250 = 1291; second 1241 - 1230 + 1250 = 1261.
  struct Case {
    const char* name;
    std::int32_t alpha, beta;
    int remainingDepth, plyIndex, pliesSinceEval;
    std::int32_t result, evalScore, pawnScore;
    bool full;
  };
  const Case cases[] = {
      {"first test fails low", 2000, 2100, 3, 10, 1, 1291 + 512 + 144, 1291, 1241 - 1200 + 1230, false},
      {"first test fails high", -100, 600, 3, 10, 1, 1291 - 512 - 144, 1291, 1241 - 1200 + 1230, false},
      {"second test fails low", 1500, 1600, 3, 10, 1, 1261 + 144, 1261, 1241, false},
      {"second test fails high", 900, 1000, 3, 10, 1, 1261 - 144, 1261, 1241, false},
      {"inside the window", 1000, 1300, 3, 10, 1, 1241, 1241, 1241, true},
      {"deep nodes use the wide margin", 2000, 2100, 9, 10, 1, 1241, 1241, 1241, true},
      {"near the root the wide margin", 2000, 2100, 3, 6, 1, 1241, 1241, 1241, true},
      {"margin grows with the plies", 2000, 2100, 3, 10, 2, 1291 + 512 + 176, 1291, 1271, false},
      {"last margin", 4600, 4700, 3, 10, 55, 1291 + 512 + 2720, 1291, 1271, false},
      {"beyond the last margin", 4600, 4700, 3, 10, 250, 1291 + 512 + 2720, 1291, 1271, false},
  };
  // The record's inputs are set again for each case because a full evaluation resets
  // pliesSinceEval to 0, which would change the next margin.
  for (const Case& c : cases) {
    SetPhase(0);
    SetWindow(c.alpha, c.beta);
    stack_[1].remainingDepth = static_cast<std::int8_t>(c.remainingDepth);
    stack_[1].plyIndex = static_cast<std::uint8_t>(c.plyIndex);
    stack_[1].pliesSinceEval = static_cast<std::uint8_t>(c.pliesSinceEval);
    EXPECT_EQ(Evaluate(&stack_[1]), c.result) << c.name;
    EXPECT_EQ(stack_[1].evalResult, c.result) << c.name;
    EXPECT_EQ(stack_[1].evalScore, c.evalScore) << c.name;
    EXPECT_EQ(stack_[1].pawnScore, c.pawnScore) << c.name;
    EXPECT_EQ(stack_[1].materialScore, 1241) << c.name;
    // Only a full evaluation restarts the count. A lazy exit leaves it alone, so the margin can
    // keep growing along a line of estimated nodes.
    EXPECT_EQ(stack_[1].pliesSinceEval, c.full ? 0 : c.pliesSinceEval) << c.name;
  }
}

// The scratch shares storage with the next record, so recognisable values go into the fields that
// must survive before Evaluate runs, and are compared afterwards.
TEST_F(EvaluateDriverTest, ScratchStaysInsideWhatMakeMoveOverwrites) {
  SearchThread owner{};
  Move listEnd[1];
  PlyRecord& next = stack_[2];
  next.killer1 = 0x12345678;
  next.killer2 = 0x9ABC;
  next.threadIndex = 5;
  next.savedFlags = 0x33;
  next.threadRecord = &owner;
  next.preSearchEnd = listEnd;
  next.bestMove = 0x0BADF00D;
  next.hashMove = 0x0DEFACED;
  SetPhase(20);
  SetWindow(-32760, 32760);
  Evaluate(&stack_[1]);

  const EvalScratch& scratch = EvalScratchOf(&stack_[1]);
  // Phase 20 gives a scale of 113 + 20 / 2 = 123 and a weight of 180 - 20 = 160, so the unscaled
  // score is 1250.
  EXPECT_EQ(scratch.scaleWhiteAhead, 113 + 10);
  EXPECT_EQ(scratch.scaleBlackAhead, 113 + 10);
  EXPECT_EQ(scratch.unscaledScore, 1000 * 160 / 128);
  EXPECT_EQ(next.killer1, 0x12345678u);
  EXPECT_EQ(next.killer2, 0x9ABC);
  EXPECT_EQ(next.threadIndex, 5);
  EXPECT_EQ(next.savedFlags, 0x33);
  EXPECT_EQ(next.threadRecord, &owner);
  EXPECT_EQ(next.preSearchEnd, listEnd);
  EXPECT_EQ(next.bestMove, 0x0BADF00Du);
  EXPECT_EQ(next.hashMove, 0x0DEFACEDu);
}

// Index 55 is the last step; larger counts, up to the 255 an eight-bit counter can hold, keep its
// margin.
TEST(LazyMargin, TableAndLimit) {
  EXPECT_EQ(LazyMargin(0), 0);
  EXPECT_EQ(LazyMargin(1), 144);
  EXPECT_EQ(LazyMargin(2), 176);
  EXPECT_EQ(LazyMargin(3), 224);
  EXPECT_EQ(LazyMargin(55), 2720);
  EXPECT_EQ(LazyMargin(56), 2720);
  EXPECT_EQ(LazyMargin(255), 2720);
}

// --- Whole positions ---

std::int32_t WhiteScore(const PositionRecord& position) {
  SetPosition(position);
  PlyRecord* root = MainRoot();
  // The raw score's sign depends on the side to move, so it is converted before positions with
  // different sides to move are compared.
  return ToWhiteView(*root, EvaluateStandalone(root));
}

PositionRecord FromFen(const std::string& fen) {
  const FenReading reading = ReadFen(fen);
  // A failed expectation does not stop the test, so the message names the FEN that any later odd
  // score came from.
  EXPECT_TRUE(reading.ok()) << fen << ": " << reading.error;
  return reading.position;
}

// Board flipped rank for rank, colours and side to move swapped, castling and
// en passant mirrored.
PositionRecord ColourMirrored(const PositionRecord& p) {
  PositionRecord m{};
  // The two colours of a piece differ in the lowest code bit. Empty is kept apart because flipping
  // it would give another code.
  for (Square s = 0; s < 64; ++s) m.board[s ^ 7] = p.board[s] == Empty ? Empty : p.board[s] ^ 1;
  m.sideToMove = p.sideToMove ^ 1;
  const int epRank = p.epSquare & 7;
  // Only ranks with index 2 or 5 hold a real en passant square: f6 (45) becomes f3 (42). Other
  // values become 0, since flipping 0 itself would give 7.
  m.epSquare = epRank == 2 || epRank == 5 ? p.epSquare ^ 7 : 0;
  // Each castling right trades places with its neighbouring bit, so 0x01 becomes 0x02 and a full
  // 0x0F stays the same.
  m.castling = static_cast<std::uint8_t>(((p.castling & 0x05) << 1) | ((p.castling & 0x0A) >> 1));
  return m;
}

TEST(Evaluate, StartPositionFromBlacksView) {
  InitTables();
  SetPosition(StartPosition);
  PlyRecord* root = MainRoot();
  // The sides are equal, so just the tempo remains, counted against Black with White to move: -11
  // becomes -15 after weighting and -14 after scaling.
  EXPECT_EQ(EvaluateStandalone(root), -14);
  EXPECT_EQ(root->incrementalScore, -TempoHalf);
  EXPECT_EQ(root->materialScore, -14);
  EXPECT_EQ(root->pliesSinceEval, 0);
}

TEST(Evaluate, MaterialAdvantageShowsFromWhitesView) {
  InitTables();
  // White a queen up, either side to move.
  EXPECT_GT(WhiteScore(FromFen("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1")), 2000);
  EXPECT_GT(WhiteScore(FromFen("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1")), 2000);
  // Black a rook up.
  EXPECT_LT(WhiteScore(FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/1NBQKBNR w Kkq - 0 1")), -1000);
}

TEST(Evaluate, ColourMirroredTwinsScoreOpposite) {
  InitTables();
  const char* const positions[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r4rk1/pb1nqpp1/1p2p2p/2pn4/3P4/2NBPN2/PP3PPP/R2QR1K1 w - - 0 13",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r1bq1rk1/pp2nppp/2n1p3/3pP3/1b1P4/2NB1N2/PP3PPP/R1BQK2R b KQ - 3 9",
      "8/8/4k3/8/2B5/8/3K1N2/8 b - - 0 1",
      "6k1/5ppp/8/8/8/8/1Q3PPP/1R1R2K1 w - - 0 1",
      "1k6/1P6/8/8/8/8/6p1/6K1 w - - 0 1",
      "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
  };
  for (const char* fen : positions) {
    const PositionRecord position = FromFen(fen);
    const std::int32_t score = WhiteScore(position);
    const std::int32_t mirrored = WhiteScore(ColourMirrored(position));
    // Exact negation is too strict because the floor divisions round towards minus infinity. In
    // the phase 0 driver cases, 1000 gives 1241 but -1000 gives -1243, a gap of 2.
    EXPECT_LE(std::abs(score + mirrored), 2) << fen << ": " << score << " vs mirrored " << mirrored;
  }
}

}  // namespace
}  // namespace dravon

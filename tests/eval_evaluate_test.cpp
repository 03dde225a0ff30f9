/*
 * Checks the evaluation from its piece-square tables up to whole positions. The driver tests fill
 * a three-record stack by hand, so that the phase weighting, the scaling and the early exits can
 * be worked out with exact numbers and without a real position. The later tests read a FEN, load
 * it into the shared main root and evaluate it there, turning the result to White's view before
 * comparing. Those tests build the static and evaluation tables first, so each can run alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/board/fen.h"
#include "engine/board/makemove.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"
#include "engine/eval/eval_scratch.h"
#include "engine/eval/psqt.h"
#include "engine/evaluate/evaluate.h"
#include "tests/colour_mirror.h"

namespace dravon {
namespace {

// Repeated calls are harmless: the piece-square test runs the evaluation set-up twice and expects
// unchanged values, so each test may call this without regard to the others.
void InitTables() {
  InitStaticTables();
  InitEvalTables();
}

// Values are stored from the owner's side, with no sign change for Black: a black pawn on h6 reads
// -16, just as a white pawn on h3 does. Squares count up the ranks within a file, so s ^ 7 turns
// the rank over and keeps the file: e4 is 4 * 8 + 3 = 35, and 35 ^ 7 = 36 is e5.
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
  for (int code = WhitePawn; code <= WhiteKing; code += 2) {
    // A black piece's code is the white code plus one, which is why the outer loop steps by two.
    // ASSERT stops at the first wrong square instead of reporting a whole broken table.
    for (Square s = 0; s < 64; ++s) ASSERT_EQ(PieceSquareTable[code + 1][s ^ 7], PieceSquareTable[code][s]);
  }
  InitEvalTables();  // a second start-up must not transform again
  EXPECT_EQ(PieceSquareTable[WhitePawn][ParseSquare("e4")], 48);
}

// A hand-made stack: [0] the previous ply, [1] the evaluated record, [2] the
// record whose storage holds the scratch.
class EvaluateDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A bare board in the endgame phase: no pawn term and no scale change.
    stack_[1].flags = EndgamePhase;
    // At phase 0 this becomes a material score of 1241, the base of all the lazy-exit numbers
    // below.
    stack_[1].incrementalScore = 1000;
    // Ply 10 with remaining depth 3 selects the narrow margins; the cases with depth 9 or ply 6
    // show either one switching to the wide margin.
    stack_[1].plyIndex = 10;
    stack_[1].remainingDepth = 3;
    stack_[1].pliesSinceEval = 1;  // margin 144
    // The previous ply's scores are from the other side's view, so their differences change sign
    // for the evaluated record: eval minus material is -50 and counts as +50, eval minus pawn
    // score is -20 and counts as +20.
    stack_[0].materialScore = -1200;
    stack_[0].evalScore = -1250;
    stack_[0].pawnScore = -1230;
  }
  // The phase sits in the top byte of the signature's low word; the rest of that word is set to
  // zero.
  void SetPhase(int phase) { stack_[1].materialSignature.low = static_cast<std::uint32_t>(phase) << 24; }
  // The window goes into the previous record, because that is where the evaluation of stack_[1]
  // reads it. The lazy tests compare it with the result without changing its sign.
  void SetWindow(std::int32_t alpha, std::int32_t beta) {
    stack_[0].alpha = alpha;
    stack_[0].beta = beta;
  }
  PlyRecord stack_[3] = {};
};

// Two steps, each a floor division: U = incremental * (180 - phase) / 128, then material = U *
// (113 + phase / 2) / 128, with the phase taken modulo 64. For 1000 at phase 74 the phase counts
// as 10, so U = 170000 / 128 = 1328 and 1328 * 118 / 128 = 1224.
TEST_F(EvaluateDriverTest, PhaseWeightingAndFloorScaling) {
  struct Case {
    std::int32_t incremental;
    int phase;
    std::int32_t material;
  };
  // The negative rows tell floor from truncation: -1000 at phase 0 gives -1406.25, floored to
  // -1407, then -1242.1, floored to -1243. Truncating both times would give -1241.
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
    // Clearing the previous scores and opening the window wide keeps the lazy exits from firing,
    // so the stored scores come from a full evaluation.
    stack_[0] = {};
    SetWindow(-32760, 32760);
    EXPECT_EQ(Evaluate(&stack_[1]), c.material) << c.incremental << " at phase " << c.phase;
    EXPECT_EQ(stack_[1].materialScore, c.material);
    EXPECT_EQ(stack_[1].evalScore, c.material);
    EXPECT_EQ(stack_[1].pliesSinceEval, 0);
  }
}

// Each estimate is the new material score plus the part of the previous evaluation assumed to
// carry over. If the estimate lies outside the window by more than the margin, the result is the
// estimate moved by that margin towards the window, while evalScore keeps the plain estimate.
TEST_F(EvaluateDriverTest, LazyExitsReturnBoundsAgainstThePreviousWindow) {
  // material 1241; first estimate 1241 - 1200 + 1250 = 1291; second 1241 - 1230 + 1250 = 1261.
  struct Case {
    const char* name;
    std::int32_t alpha, beta;
    int remainingDepth, plyIndex, pliesSinceEval;
    std::int32_t result, evalScore, pawnScore;
    bool full;
  };
  // The first test widens the margin by 512. With margin 144, 1291 + 656 = 1947 stays below alpha
  // 2000, and 1291 - 656 = 635 is above beta 600. Alpha 1500 is not settled by 1947 but is by the
  // second test's 1261 + 144 = 1405. For the window 1000 to 1300 neither 1405 nor 1261 - 144 =
  // 1117 falls outside, so the full evaluation runs.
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
  for (const Case& c : cases) {
    // The loop shares one stack, and an evaluation may clear pliesSinceEval, so every input that
    // varies is set again for each case.
    SetPhase(0);
    SetWindow(c.alpha, c.beta);
    stack_[1].remainingDepth = static_cast<std::int8_t>(c.remainingDepth);
    stack_[1].plyIndex = static_cast<std::uint8_t>(c.plyIndex);
    stack_[1].pliesSinceEval = static_cast<std::uint8_t>(c.pliesSinceEval);
    EXPECT_EQ(Evaluate(&stack_[1]), c.result) << c.name;
    EXPECT_EQ(stack_[1].evalResult, c.result) << c.name;
    EXPECT_EQ(stack_[1].evalScore, c.evalScore) << c.name;
    // After the first exit the pawn score is itself an estimate, 1241 + 30 = 1271, carried over
    // from the previous ply. The second exit comes after the real pawn score is known, which
    // equals the material score here because the board has no pawn term.
    EXPECT_EQ(stack_[1].pawnScore, c.pawnScore) << c.name;
    EXPECT_EQ(stack_[1].materialScore, 1241) << c.name;
    // Only a full evaluation clears the count; a lazy exit leaves it, so the age of the last full
    // evaluation still sets the margin later.
    EXPECT_EQ(stack_[1].pliesSinceEval, c.full ? 0 : c.pliesSinceEval) << c.name;
  }
}

// The scratch shares storage with the next ply's record, so a field that must outlive an
// evaluation may not lie under it. Each such field gets a recognisable value before the call and
// is compared afterwards.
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
  // These values show that the scratch really was written during the call: phase 20 adds 20 / 2 =
  // 10 to the base scale of 113, and both sides start from the same scale.
  EXPECT_EQ(scratch.scaleWhiteAhead, 113 + 10);
  EXPECT_EQ(scratch.scaleBlackAhead, 113 + 10);
  // The score before scaling: the weight is 180 - 20 = 160, giving 1250.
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

TEST(LazyMargin, TableAndLimit) {
  EXPECT_EQ(LazyMargin(0), 0);
  EXPECT_EQ(LazyMargin(1), 144);
  EXPECT_EQ(LazyMargin(2), 176);
  EXPECT_EQ(LazyMargin(3), 224);
  EXPECT_EQ(LazyMargin(55), 2720);
  // The table ends at 55; larger counts take its last entry, up to the byte's maximum of 255.
  EXPECT_EQ(LazyMargin(56), 2720);
  EXPECT_EQ(LazyMargin(255), 2720);
}

// --- Whole positions ---

std::int32_t WhiteScore(const PositionRecord& position) {
  // Loading a position replaces the one in the shared root, so the score is returned by value and
  // no root pointer may be kept across calls.
  SetPosition(position);
  PlyRecord* root = MainRoot();
  return ToWhiteView(*root, EvaluateStandalone(root));
}

PositionRecord FromFen(const std::string& fen) {
  const FenReading reading = ReadFen(fen);
  // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value. A
  // bad FEN is reported with its text and the run goes on with whatever position the reader
  // returned.
  EXPECT_TRUE(reading.ok()) << fen << ": " << reading.error;
  return reading.position;
}

TEST(Evaluate, StartPositionFromBlacksView) {
  InitTables();
  SetPosition(StartPosition);
  PlyRecord* root = MainRoot();
  // Material: U = -15 at scale 118. The symmetric pawns score 0, but with every
  // centre file held by both sides the scales drop by 16: floor(-15 * 102 / 128).
  EXPECT_EQ(EvaluateStandalone(root), -12);
  // This is the -11 of the driver test's first row: at phase 74 it gives U = -15 and a material
  // score of -14. The final -12 differs only through the lowered scale.
  EXPECT_EQ(root->incrementalScore, -TempoHalf);
  EXPECT_EQ(root->materialScore, -14);
  EXPECT_EQ(root->pliesSinceEval, 0);
}

// The limits are loose on purpose of sign and rough size only, so changes to positional terms need
// not disturb them.
TEST(Evaluate, MaterialAdvantageShowsFromWhitesView) {
  InitTables();
  // White a queen up, either side to move.
  EXPECT_GT(WhiteScore(FromFen("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1")), 2000);
  // Same board with the other side to move: the raw result changes its point of view, and
  // WhiteScore must turn it back so that the sign stays positive.
  EXPECT_GT(WhiteScore(FromFen("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1")), 2000);
  // Black a rook up.
  EXPECT_LT(WhiteScore(FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/1NBQKBNR w Kkq - 0 1")), -1000);
}

// Colour symmetry is exact by construction: every colour pair is one routine
// over a mirrored view. Known exceptions, none of them in this table: two or
// more queens of a side (a White queen counts the White queens before it,
// a Black queen all Black queens), and 8-bit lane sums of exactly -128.
TEST(Evaluate, ColourMirroredTwinsScoreOpposite) {
  InitTables();
  const char* const positions[] = {
      // Openings and middlegames.
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
      "r4rk1/pb1nqpp1/1p2p2p/2pn4/3P4/2NBPN2/PP3PPP/R2QR1K1 w - - 0 13",
      "r1bq1rk1/pp2nppp/2n1p3/3pP3/1b1P4/2NB1N2/PP3PPP/R1BQK2R b KQ - 3 9",
      "r1bq1rk1/2p1bppp/p1np1n2/1p2p3/4P3/1BP2N1P/PP1P1PP1/RNBQR1K1 b - - 0 9",
      "r1bq1rk1/pppnbppp/4pn2/3p2B1/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 3 7",
      "rnbqkb1r/1p2pppp/p2p1n2/6B1/3NP3/2N5/PPP2PPP/R2QKB1R b KQkq - 1 6",
      "r1bq1rk1/pppnn1bp/3p2p1/3Ppp2/2P1P3/2N2P2/PP2BBPP/R2QNRK1 w - - 0 12",
      "rnbqk1nr/ppp2ppp/4p3/3pP3/1b1P4/2N5/PPP2PPP/R1BQKBNR b KQkq - 0 4",
      "rn1qkbnr/pp2pppp/2p5/3pPb2/3P4/8/PPP2PPP/RNBQKBNR w KQkq - 1 4",
      "r1b2rk1/pp1nqppp/2p1pn2/3p4/2PP4/2NBPN2/PPQ2PPP/R3K2R w KQ - 0 10",
      "r1bq1rk1/pp2bppp/2n1pn2/8/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 10",
      "r2q1rk1/pb2bppp/1pn1pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/R2Q1RK1 w - - 0 10",
      "rn1q1rk1/pb2bppp/1p2pn2/2pp4/3P1P2/2PBPN2/PP1N2PP/R1BQ1RK1 w - - 0 9",
      "r1bq1rk1/pp2ppbp/2np1np1/8/2PNP3/2N1B3/PP2BPPP/R2QK2R w KQ - 2 9",
      "rnbq1rk1/pp3pbp/3p1np1/2pP4/4P3/2N5/PP2BPPP/R1BQK1NR w KQ - 1 8",
      "2kr1b1r/ppp2ppp/2n5/3q4/3P2b1/5N2/PPP1BPPP/RNBQ1RK1 w - - 4 8",
      "r1bqk2r/ppp2ppp/2p2n2/2b1p3/4P3/3P1N2/PPP2PPP/RNBQKB1R w KQkq - 0 6",
      "r1bqkb1r/pp3ppp/2n1pn2/2pp4/3P4/2P1PN2/PP1N1PPP/R1BQKB1R w KQkq - 0 6",
      "1n1Rkb1r/p4ppp/4q3/4p1B1/4P3/8/PPP2PPP/2K5 b k - 1 17",
      "6k1/5ppp/8/8/8/8/1Q3PPP/1R1R2K1 w - - 0 1",
      // Pins, outposts, trapped and shut-in bishops, open files, king attacks.
      "r1bqk2r/pppp1ppp/2n2n2/4p3/1bB1P3/2N2N2/PPPP1PPP/R1BQK2R w KQkq - 4 5",
      "r2qk2r/1b2bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP2PPP/R2QK2R w KQkq - 0 10",
      "r1bq1rk1/pp3ppp/2n2n2/3Np3/2B1P3/8/PPP2PPP/R2QK2R w KQ - 0 10",
      "2r3k1/1R3ppp/p3p3/8/8/P5P1/5P1P/3R2K1 w - - 0 30",
      "r1b2rk1/ppq2pp1/2n1p2Q/3pP3/3P4/3B1N2/PP3PPP/R4RK1 w - - 0 15",
      "r2qkbnr/Bpp2ppp/1pn5/3pp3/3P4/4P3/PPP2PPP/RN1QKBNR w KQkq - 0 6",
      "3r2k1/5ppp/8/3q4/8/8/5PPP/3RQ1K1 b - - 0 1",
      "r2qk3/8/8/8/1p1p4/1P1P4/B7/R2QK3 w - - 0 1",
      "rn1q1rk1/pbp1bppp/1p2pn2/3p4/2PP4/2N1PN2/PP1B1P1P/R2Q1RK1 w - - 0 8",
      "r4rk1/pp3ppp/2n5/2bqp3/8/2P2N2/PP1Q1PPP/R1B1R1K1 b - - 0 14",
      "2kr3r/ppp2ppp/2n5/2b1q3/4P3/2N2Q2/PPP2PPP/R4RK1 w - - 0 12",
      "r3r1k1/pp3pbp/2p3p1/3n4/3P4/2NB4/PP3PPP/R3R1K1 w - - 0 18",
      "kq6/8/8/8/8/3K4/6PP/r5BQ w - - 0 1",
      "r2q2k1/5ppp/8/8/8/8/5PPP/R4RK1 w - - 0 1",
      // Endgames.
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "8/8/4k3/8/2B5/8/3K1N2/8 b - - 0 1",
      "1k6/1P6/8/8/8/8/6p1/6K1 w - - 0 1",
      "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
      "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
      "8/5pk1/6p1/7p/P6P/6P1/r4PK1/1R6 w - - 0 40",
      "8/1p3kpp/p1p1pn2/P1P5/1P1PB3/4K1P1/7P/8 w - - 0 35",
      "8/8/1p2k1p1/p1p2p1p/P1P2P1P/1P2K1P1/8/8 w - - 0 45",
      "8/8/2k5/p1p5/P1P5/1K6/8/8 w - - 0 50",
      "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
      "6k1/1R6/8/p7/P4r2/8/5PK1/8 b - - 0 45",
      "8/6k1/6p1/3Q3p/7P/6P1/q4PK1/8 w - - 0 50",
      "8/5k2/4b3/1p1p4/1P1P1B2/4K3/8/8 w - - 0 45",
      "1K6/PP6/8/8/8/8/8/7k w - - 0 1",
      "8/8/3k4/3p4/3P4/3K4/8/8 b - - 0 1",
      // Levers, hanging pawns, blockaders, passed pawns with rooks and pieces around them.
      "r1bq1rk1/pp3ppp/2n1pn2/2pp4/3P1P2/2PBPN2/PP4PP/RNBQ1RK1 w - - 0 8",
      "r2q1rk1/1b2bppp/p2ppn2/1p6/3NPP2/2N1B3/PPPQ2PP/2KR1B1R w - - 0 12",
      "2r2rk1/pp1q1ppp/2n1p3/3pP3/3P4/P1N2N2/1P3PPP/2RQ1RK1 w - - 0 16",
      "r4rk1/pp1b1ppp/2n1p3/q2pP3/3P4/P1PB1N2/5PPP/R2QK2R b KQ - 0 13",
      "3r1rk1/p4ppp/1p2p3/2n1P3/2P5/1N3P2/P3R1PP/3R2K1 w - - 0 24",
      "2r3k1/5ppp/p3p3/1p1nP3/3P4/P4N2/1P3PPP/2R3K1 b - - 0 28",
      "5rk1/1p3ppp/p7/2PP4/8/6P1/r4PKP/3R1R2 w - - 0 30",
      "6k1/3R1pp1/7p/3P4/8/6P1/r4P1P/6K1 b - - 0 38",
      "8/5pk1/1P4p1/P6p/7P/6P1/1r3PK1/1R6 w - - 0 45",
      "2r3k1/3P1ppp/8/2R5/8/8/5PPP/6K1 w - - 0 35",
      "r4rk1/5ppp/1p6/pP1p4/P2nP3/3B4/5PPP/R4RK1 w - - 0 25",
      "3qk2r/8/3p1p2/8/4PP2/8/8/3QR1K1 w - - 0 1",
      "r2qk3/4p3/8/3n4/3P4/8/8/R2QK3 w - - 0 1",
      "k7/5K2/4P3/8/8/7R/7Q/q3r3 w - - 0 1",
      "k7/rp6/rp2P3/3P1P2/7N/8/7R/6RK w - - 0 1",
      "k7/8/6pr/6pr/8/N7/4P3/KR2R3 w - - 0 1",
  };
  for (const char* fen : positions) {
    const PositionRecord position = FromFen(fen);
    const std::int32_t score = WhiteScore(position);
    // The twin has the colours exchanged, so what favoured White now favours Black. Both scores
    // are in White's view, hence the exact negation with no tolerance for rounding.
    const std::int32_t mirrored = WhiteScore(ColourMirrored(position));
    EXPECT_EQ(score, -mirrored) << fen;
  }
}

}  // namespace
}  // namespace dravon

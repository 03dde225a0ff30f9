// The material rules: each correction's sign and size, the scale changes, and
// which pawn conditions switch them on.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/endgame_helpers.h"

namespace dravon {
namespace {

using endgametest::Probe;
using endgametest::Probed;
using endgametest::StartScale;

constexpr int Keep = StartScale;

struct RuleCase {
  const char* name;
  const char* fen;
  std::int32_t adjustment;
  int scaleWhite, scaleBlack;
};

void ExpectRules(const RuleCase* begin, const RuleCase* end) {
  for (const RuleCase* c = begin; c != end; ++c) {
    const Probed p = Probe(c->fen, 400);
    EXPECT_FALSE(p.outcome.finished) << c->name;
    EXPECT_EQ(p.outcome.adjustment, c->adjustment) << c->name;
    EXPECT_EQ(p.scratch.scaleWhiteAhead, c->scaleWhite) << c->name;
    EXPECT_EQ(p.scratch.scaleBlackAhead, c->scaleBlack) << c->name;
    EXPECT_EQ(p.record.remainingDepth, 6) << c->name;
  }
}

TEST(EndgameRules, MinorPiecesAgainstTheBareKing) {
  const RuleCase cases[] = {
      {"N v -, only black pawns", "8/8/3k4/3p4/8/4K3/5N2/8 w - - 0 1", -224, 16, Keep},
      {"N v -, white pawns", "8/8/3k4/3p4/4P3/4K3/5N2/8 w - - 0 1", 128, Keep, Keep},
      {"N N v -, only black pawns", "8/8/3k4/3p4/8/4K3/3NN3/8 w - - 0 1", -896, 16, Keep},
      {"N N v -, white pawns", "8/8/3k4/8/4P3/4K3/3NN3/8 w - - 0 1", 0, Keep, Keep},
      {"B v -, two black pawns", "7K/8/8/8/8/1kp5/2p5/7B w - - 0 1", -240, 16, Keep},
      {"B v -, white pawns", "7K/8/8/8/8/1k6/2p3P1/7B w - - 0 1", 160, Keep, Keep},
      // A single pawn against the bishop may still queen (...c1=Q wins here):
      // no draw, but the bishop's side can never be ahead.
      {"B v -, one black pawn", "7K/8/8/8/8/1k6/2p5/7B w - - 0 1", 0, 0, Keep},
      {"N B v -, pawns", "8/8/3k4/8/4P3/4K3/3NB3/8 w - - 0 1", 0, Keep, Keep},
      {"- v N, only white pawns", "8/8/3k1n2/8/8/4K3/3P4/8 w - - 0 1", 224, Keep, 16},
  };
  ExpectRules(std::begin(cases), std::end(cases));
}

TEST(EndgameRules, CorrectionsAndScales) {
  const RuleCase cases[] = {
      {"N N v N, black pawns", "8/3n4/3k4/3p4/8/4K3/3NN3/8 w - - 0 1", -288, 16, Keep},
      {"N N v N, white pawns", "8/3n4/3k4/8/3P4/4K3/3NN3/8 w - - 0 1", 0, Keep, Keep},
      {"N N v B, black pawns", "8/3b4/3k4/3p4/8/4K3/3NN3/8 w - - 0 1", -768, 16, Keep},
      {"N B v N, black pawns", "8/3n4/3k4/3p4/8/4K3/3NB3/8 w - - 0 1", -320, 16, Keep},
      // Without pawns: + EdgeTable d4 (48) - 2 x EdgeTable of the black king.
      {"N B v N, king a8", "k7/8/5n2/8/3K4/8/3NB3/8 w - - 0 1", -320 + 48, 16, Keep},
      {"N B v N, king d6", "8/8/3k1n2/8/3K4/8/3NB3/8 w - - 0 1", -320 + 48 - 2 * 36, 16, Keep},
      {"R v -, pawns", "8/8/3k4/3p4/8/4K3/8/R7 w - - 0 1", 192, Keep, Keep},
      {"R v N, white pawns", "8/3n4/3k4/8/8/4K3/P7/R7 w - - 0 1", 128, Keep, Keep},
      {"R v N, only black pawns", "8/3n4/3k4/3p4/8/4K3/8/R7 w - - 0 1", -288, Keep, Keep},
      {"N v R, black pawns", "8/3r4/3k4/3p4/8/4K3/4N3/8 w - - 0 1", -128, Keep, Keep},
      {"N N v R", "8/3r4/3k4/8/8/4K3/3NN3/8 w - - 0 1", -192, 32, Keep},
      {"R v N N", "8/3nn3/3k4/8/8/4K3/8/R7 w - - 0 1", 192, Keep, 32},
      {"R v N N, black pawns", "8/3nn3/3k4/3p4/8/4K3/8/R7 w - - 0 1", 0, Keep, Keep},
      {"B B v N N, pawns", "8/3nn3/3k4/3p4/8/4K3/3P4/2B1B3 w - - 0 1", 32, Keep, Keep},
      {"N N v B B", "8/3bb3/3k4/8/8/4K3/3NN3/8 w - - 0 1", -32, Keep, Keep},
      {"N Q v Q", "8/3q4/3k4/8/8/4K3/3NQ3/8 w - - 0 1", -480, 16, Keep},
      {"R R v Q", "8/3q4/3k4/8/8/4K3/8/R6R w - - 0 1", 96, Keep, Keep},
      {"Q v R R", "r6r/8/3k4/8/8/4K3/4Q3/8 w - - 0 1", -96, Keep, Keep},
      {"N R v R, black pawns", "8/3r4/3k4/3p4/8/4K3/4N3/R7 w - - 0 1", -288, 16, Keep},
      {"N R v R, white pawns", "8/3r4/3k4/8/8/4K3/P3N3/R7 w - - 0 1", 0, Keep, Keep},
      {"N N R v N R", "8/3rn3/3k4/8/8/4K3/3NN3/R7 w - - 0 1", -288, 32, Keep},
      // The mirror of the row above, with no draw exit of its own.
      {"N R v N N R", "r7/3nn3/3k4/8/8/4K3/4N2R/8 w - - 0 1", 288, Keep, 32},
      // Rook ending: Black's rook beside its pawn (+80 for Black), the white
      // king reaches the pawn's open path (-64), one passed file (scales -16).
      {"R v R, pawns", "8/3r4/3k4/3p4/8/4K3/8/R7 w - - 0 1", -16, Keep - 16, 16},
      {"R R v R R", "r6r/8/3k4/8/8/4K3/8/R6R w - - 0 1", 0, Keep - 40, Keep - 40},
  };
  ExpectRules(std::begin(cases), std::end(cases));
}

// Every correction of the side that has no pawns, on a board where White has
// none and Black one: its size, and the scale byte it lowers. Then the same
// pieces with a white pawn, where those rules give way; the fixed balances
// hold whatever the pawns.
TEST(EndgameRules, EachCorrectionWithAndWithoutPawns) {
  struct Case {
    const char* pieces;
    std::int32_t adjustment;
    int scaleWhite, scaleBlack;
    bool fixed;  // the same with pawns
  };
  const Case cases[] = {
      {"NB/B", -288, 16, Keep, false},   {"NNB/NN", -288, 16, Keep, false}, {"NN/R", -192, 32, Keep, false},
      {"BB/B", -320, 16, Keep, false},   {"NNB/NB", -320, 16, Keep, false}, {"NBB/NN", -320, 32, Keep, false},
      {"NB/R", -256, 32, Keep, false},   {"NBB/NB", -352, 32, Keep, false}, {"NNB/BB", -352, 16, Keep, false},
      {"BB/R", -320, 32, Keep, false},   {"NBB/BB", -288, 16, Keep, false}, {"NR/R", -288, 16, Keep, false},
      {"NNR/NR", -288, 32, Keep, false}, {"NBR/NR", -320, 32, Keep, false}, {"NNR/BR", -256, 32, Keep, false},
      {"NBR/BR", -288, 32, Keep, false}, {"NQ/Q", -480, 16, Keep, false},   {"BQ/Q", -512, 16, Keep, false},
      {"BBR/BR", -320, 32, Keep, false}, {"NN/N", -288, 16, Keep, false},   {"NN/B", -768, 16, Keep, false},
      {"NB/N", -320, 16, Keep, false},   {"BB/NN", 32, Keep, Keep, true},   {"NN/BB", -32, Keep, Keep, true},
      {"BB/NB", 32, Keep, Keep, true},   {"NB/BB", -32, Keep, Keep, true},  {"BR/NN", 80, Keep, Keep, true},
      {"NN/BR", -80, Keep, Keep, true},  {"NR/NB", 56, Keep, Keep, true},   {"NB/NR", -56, Keep, Keep, true},
      {"BR/NB", 64, Keep, Keep, true},   {"NB/BR", -64, Keep, Keep, true},  {"NR/BB", 32, Keep, Keep, true},
      {"BB/NR", -32, Keep, Keep, true},  {"BR/BB", 64, Keep, Keep, true},   {"BB/BR", -64, Keep, Keep, true},
      {"RR/NR", 96, Keep, Keep, true},   {"NR/RR", -96, Keep, Keep, true},  {"RR/Q", 96, Keep, Keep, true},
      {"Q/RR", -96, Keep, Keep, true},   {"RR/BR", 48, Keep, Keep, true},   {"BR/RR", -48, Keep, Keep, true},
      {"NQ/BQ", 32, Keep, Keep, true},   {"BQ/NQ", -32, Keep, Keep, true},
  };
  for (const Case& c : cases) {
    const Probed without = Probe(endgametest::Build(c.pieces, "e1", "e8", {}, {"g6"}, White), 400);
    EXPECT_FALSE(without.outcome.finished) << c.pieces;
    EXPECT_EQ(without.outcome.adjustment, c.adjustment) << c.pieces;
    EXPECT_EQ(without.scratch.scaleWhiteAhead, c.scaleWhite) << c.pieces;
    EXPECT_EQ(without.scratch.scaleBlackAhead, c.scaleBlack) << c.pieces;
    const Probed with = Probe(endgametest::Build(c.pieces, "e1", "e8", {"b3"}, {"g6"}, White), 400);
    EXPECT_EQ(with.outcome.adjustment, c.fixed ? c.adjustment : 0) << c.pieces << " with a white pawn";
    EXPECT_EQ(with.scratch.scaleWhiteAhead, Keep) << c.pieces << " with a white pawn";
  }
}

TEST(EndgameRules, DrawsWithoutPawns) {
  const char* const fens[] = {
      "8/3n4/3k4/8/8/4K3/3NN3/8 w - - 0 1",  // N N v N
      "8/3b4/3k4/8/8/4K3/3NN3/8 b - - 0 1",  // N N v B
      "8/3r4/3k4/8/8/4K3/8/R7 w - - 0 1",    // R v R
      "8/3nn3/3k4/8/8/4K3/4N3/8 w - - 0 1",  // N v N N
  };
  for (const char* fen : fens) {
    const Probed p = Probe(fen, 400);
    EXPECT_TRUE(p.outcome.finished) << fen;
    EXPECT_EQ(p.record.evalResult, 0) << fen;
    // The parent had the same pieces: the depth stays.
    EXPECT_EQ(p.record.remainingDepth, 6) << fen;
    EXPECT_EQ(p.record.pliesSinceEval, 0) << fen;
  }
}

}  // namespace
}  // namespace dravon

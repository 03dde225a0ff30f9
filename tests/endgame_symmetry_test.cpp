// Colour symmetry of the endgame step: a position and its colour mirror get
// the opposite adjustment, exchanged scale bytes and the same exit, for piece
// sets of every handler index, each with several king placements and pawns.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "tests/endgame_helpers.h"

namespace dravon {
namespace {

using endgametest::Build;
using endgametest::ColourMirrored;
using endgametest::Probe;
using endgametest::Probed;

// The mirrored probe also gets the negated unscaled score, so 700 on one board meets -700 on its
// twin, and 0 meets 0. One piece set runs 6 x 5 x 2 x 3 = 180 times: king pairs, pawn sets, side
// to move and scores.
TEST(EndgameSymmetry, MirroredPositionsGetMirroredResults) {
  // At least one set per handler index 0..48; the mirrors cover the other colour.
  const char* const pieceSets[] = {
      "/",      "N/",     "NN/",    "/N",     "N/N",    "B/",     "NN/N",   "NB/",    "/NN",    "N/NN",
      "/B",     "NNN/N",  "NB/N",   "NN/B",   "/NB",    "BB/",    "R/",     "B/NN",   "N/NB",   "B/B",
      "/R",     "NB/B",   "NNB/NN", "R/N",    "N/R",    "/BB",    "B/NB",   "NN/NNB", "NN/R",   "NN/BB",
      "BB/NN",  "Q/",     "BB/B",   "NNB/NB", "NBB/NN", "R/NN",   "R/B",    "B/R",    "/Q",     "NB/R",
      "NB/BB",  "BB/NB",  "NBB/NB", "NNB/BB", "R/NB",   "BR/NN",  "NR/NB",  "BB/R",   "R/R",    "NR/R",
      "NBB/BB", "R/BB",   "BR/NB",  "NR/BB",  "R/NR",   "BB/NBB", "NNR/R",  "BR/R",   "NNR/NR", "BR/BB",
      "Q/R",    "R/Q",    "NR/NNR", "R/BR",   "NQ/NN",  "NBR/NR", "NNR/BR", "NR/NBR", "NR/BNN", "Q/Q",
      "BR/BR",  "NBR/BR", "NQ/Q",   "RR/NR",  "NR/RR",  "BR/NBR", "BQ/N",   "BQ/Q",   "BBR/BR", "RR/Q",
      "RR/BR",  "Q/BQ",   "Q/RR",   "NQ/BQ",  "BQ/NQ",  "RR/N",   "BQ/R",   "Q/NBR",  "RR/RR",  "B/N",
      "RQ/",    "/RQ",    "QQ/",    "RR/NBR", "Q/NRR",  "RQ/Q",
  };
  struct Kings {
    const char* white;
    const char* black;
  };
  // The mirror flips ranks and swaps colours. Thus e1/e8 maps onto itself, and d4/a8 maps onto
  // a1/d5, the last pair; b6/h1 becomes h8/b3, which is not listed.
  const Kings kings[] = {{"e1", "e8"}, {"d4", "a8"}, {"b6", "h1"}, {"c3", "h5"}, {"g7", "a4"}, {"a1", "d5"}};
  // An initializer_list only points at its backing array. Those arrays live as long as pawns
  // because it is built by aggregate initialisation.
  struct Pawns {
    std::initializer_list<const char*> white, black;
  };
  const Pawns pawns[] = {{{}, {}}, {{"b3"}, {}}, {{}, {"g6"}}, {{"b3"}, {"g6"}}, {{}, {"g6", "c5"}}};
  const std::int32_t unscaled[] = {700, -700, 0};

  std::set<int> indices;
  int finished = 0, adjusted = 0;
  for (const char* set : pieceSets) {
    for (const Kings& k : kings) {
      for (const Pawns& pw : pawns) {
        for (int side = White; side <= Black; ++side) {
          for (const std::int32_t u : unscaled) {
            const PositionRecord position = Build(set, k.white, k.black, pw.white, pw.black, side);
            const Probed a = Probe(position, u);
            // Only the unmirrored record is collected, so the coverage check below counts what the
            // listed sets reach themselves, not what their mirrors reach.
            indices.insert(a.record.materialSignature.egIndex());
            const Probed b = Probe(ColourMirrored(position), -u);
            const char* where = set;
            // A differing exit stops the whole test, while the comparisons after it report a
            // failure and go on to the next case.
            ASSERT_EQ(a.outcome.finished, b.outcome.finished) << where << " kings " << k.white << k.black;
            EXPECT_EQ(a.outcome.adjustment, -b.outcome.adjustment)
                << where << " kings " << k.white << k.black;
            EXPECT_EQ(a.scratch.scaleWhiteAhead, b.scratch.scaleBlackAhead) << where;
            EXPECT_EQ(a.scratch.scaleBlackAhead, b.scratch.scaleWhiteAhead) << where;
            EXPECT_EQ(a.record.evalResult, b.record.evalResult) << where << " kings " << k.white << k.black;
            EXPECT_EQ(a.record.remainingDepth, b.record.remainingDepth) << where;
            finished += a.outcome.finished;
            adjusted += a.outcome.adjustment != 0;
          }
        }
      }
    }
  }
  for (int index = 0; index < EndgameHandlerCount; ++index) EXPECT_TRUE(indices.count(index)) << index;
  // The table really reaches the rules, not only positions without knowledge.
  EXPECT_GT(finished, 100);
  // Without these minimum counts the test could pass on nothing, since an adjustment of 0 equals
  // its own negation.
  EXPECT_GT(adjusted, 1000);
}

}  // namespace
}  // namespace dravon

// The mating formulas and piece-against-piece estimates on positions chosen
// for their worked figures.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/endgame/formulas.h"
#include "tests/endgame_helpers.h"

namespace dravon {
namespace {

using endgametest::FinalWhite;
using endgametest::Place;
using endgametest::Probe;
using endgametest::Probed;
using endgametest::StartScale;

std::int32_t Finished(const PositionRecord& position) {
  const Probed p = Probe(position);
  EXPECT_TRUE(p.outcome.finished);
  return FinalWhite(p);
}

TEST(EndgameFormulas, KnightBishopMateDrivesTheKingToTheBishopsCorners) {
  // White Ke4 and Nd4 (CentreTable 20 each): the mate value 8 x (sum - corner) + 1664.
  struct Case {
    const char* bishop;
    std::int32_t bishopCentre;
    const char* king;
    std::int32_t corner;
  };
  const Case cases[] = {
      {"c1", 12, "a1", 0},  {"c1", 12, "h8", 0}, {"c1", 12, "a8", 72}, {"c1", 12, "h1", 72},
      {"b1", 10, "a8", 0},  {"b1", 10, "h1", 0}, {"b1", 10, "a1", 72}, {"b1", 10, "h8", 72},
      {"c1", 12, "d6", 48},  // CornerTable d6 (rank 6, file d) away from any corner
  };
  for (const Case& c : cases) {
    const auto position =
        Place({{"e4", WhiteKing}, {"d4", WhiteKnight}, {c.bishop, WhiteBishop}, {c.king, BlackKing}});
    EXPECT_EQ(Finished(position), 8 * (20 + 20 + c.bishopCentre - c.corner) + 1664)
        << "bishop " << c.bishop << ", king " << c.king;
  }
  // The worked figure: dark bishop, black king a1 then a8: v is 72 smaller.
  const std::int32_t a1 = Finished(endgametest::FromFen("8/8/8/8/3NK3/8/8/k1B5 w - - 0 1"));
  const std::int32_t a8 = Finished(endgametest::FromFen("k7/8/8/8/3NK3/8/8/2B5 w - - 0 1"));
  EXPECT_EQ(a1, 8 * 52 + 1664);
  EXPECT_EQ(a1 - a8, 8 * 72);
}

TEST(EndgameFormulas, RookMateRewardsTheCentralKingAndTheKingOnTheEdge) {
  // Each file nearer the centre for the white king adds 16.
  const char* const whiteKings[] = {"a1", "b1", "c1", "d1"};
  for (int i = 0; i < 4; ++i) {
    const auto position = Place({{whiteKings[i], WhiteKing}, {"g1", WhiteRook}, {"h8", BlackKing}});
    EXPECT_EQ(Finished(position), 8 * (0 + 8 + 2 * i) + 1664) << whiteKings[i];
  }
  // The black king in the corner instead of the centre: 8 x 48 = 384 more.
  const auto corner = Place({{"a1", WhiteKing}, {"g1", WhiteRook}, {"h8", BlackKing}});
  const auto centre = Place({{"a1", WhiteKing}, {"g1", WhiteRook}, {"d5", BlackKing}});
  EXPECT_EQ(Finished(corner) - Finished(centre), 384);
}

TEST(EndgameFormulas, QueenAgainstRook) {
  // Kings one square apart, the black king on the edge: 192 + 384.
  const Probed adjacent =
      Probe(Place({{"b4", WhiteKing}, {"h1", WhiteQueen}, {"a4", BlackKing}, {"h8", BlackRook}}, Black));
  EXPECT_FALSE(adjacent.outcome.finished);
  EXPECT_EQ(adjacent.outcome.adjustment, 576);
  EXPECT_EQ(Probe("7r/8/8/8/k1K5/8/8/7Q b - - 0 1").outcome.adjustment, 192 + 320);
  // The rook side's view: White's rook against Black's queen, black king on d4.
  EXPECT_EQ(Probe("7q/8/8/8/3k4/8/8/K6R w - - 0 1").outcome.adjustment, -(64 * 3 + 64 * 4));
  EXPECT_EQ(Probe("7q/8/8/8/3k4/8/8/K6R w - - 0 1").scratch.scaleWhiteAhead, StartScale);
}

TEST(EndgameFormulas, RookAndKnightAgainstRook) {
  // 112 + CentreTable d4 (20) - 2 x CentreTable a8 (8) - 8 x distance 4.
  EXPECT_EQ(Finished(endgametest::FromFen("k7/8/8/8/3K4/8/4N2R/1r6 w - - 0 1")), 84);
  EXPECT_EQ(Finished(endgametest::FromFen("1R6/4n2r/8/3k4/8/8/8/K7 b - - 0 1")), -84);
}

TEST(EndgameFormulas, RookAgainstBishopByTheDefendingKingsCorner) {
  struct Case {
    const char* name;
    const char* fen;
    std::int32_t adjustment;
    int scaleWhite;
  };
  const Case cases[] = {
      {"dark bishop, king in its corner", "8/2b5/8/5K2/8/7R/8/k7 w - - 0 1", -256 + 2 * 48, 128},
      {"dark bishop, king next to its corner", "8/2b5/8/5K2/8/7R/8/1k6 w - - 0 1", -256 + 2 * 42, 128},
      {"dark bishop, king in the centre", "8/2b5/8/5K2/3k4/7R/8/8 w - - 0 1", -256, 16},
      {"light bishop, king in the wrong corner", "8/1b6/8/5K2/8/7R/8/k7 w - - 0 1", -256 + 6, 16},
      {"one black pawn: the corner counts once", "8/2b5/8/5K1p/8/7R/8/k7 w - - 0 1", -256 + 48, 16},
      {"two black pawns: no corner term", "8/2b5/7p/5K1p/8/7R/8/k7 w - - 0 1", -256, 16},
      {"white pawns", "8/2b5/8/5K2/8/6PR/8/k7 w - - 0 1", 80, StartScale},
  };
  for (const Case& c : cases) {
    const Probed p = Probe(c.fen);
    EXPECT_FALSE(p.outcome.finished) << c.name;
    EXPECT_EQ(p.outcome.adjustment, c.adjustment) << c.name;
    EXPECT_EQ(p.scratch.scaleWhiteAhead, c.scaleWhite) << c.name;
    EXPECT_EQ(p.scratch.scaleBlackAhead, StartScale) << c.name;
  }
}

TEST(EndgameFormulas, RookAndBishopAgainstRookReplacesTheMaterialBalance) {
  struct Case {
    const char* name;
    const char* fen;
    std::int32_t unscaled, adjustment;
  };
  // E = 64 + 8 x (CentreTable difference) + 64 on the edge + 64 unless the
  // defending rook holds the rank in front + 64 with the attacking rook there
  // - 16 x the king distance; the result replaces U by E.
  const Case cases[] = {
      {"king on rank 8, boxed in", "3k4/7R/3K4/8/2B5/8/8/r7 w - - 0 1", 500, -500 + 96 + 64 + 128 - 32},
      {"defending rook on the rank in front", "3k4/r6R/3K4/8/2B5/8/8/8 w - - 0 1", 500, -500 + 96 + 64 - 32},
      {"king on file a", "2R4r/8/8/8/k1K5/8/8/5B2 w - - 0 1", 500, -500 + 96 + 64 + 64 - 32},
      {"king in the centre", "8/8/8/3k4/8/3K4/1B6/R6r w - - 0 1", 300, -300 + 64 - 16 - 32},
      {"the side with the bishop is not ahead", "3k4/7R/3K4/8/2B5/8/8/r7 w - - 0 1", -1, 0},
  };
  for (const Case& c : cases) {
    const Probed p = Probe(c.fen, c.unscaled);
    EXPECT_FALSE(p.outcome.finished) << c.name;
    EXPECT_EQ(p.outcome.adjustment, c.adjustment) << c.name;
    EXPECT_EQ(p.scratch.scaleWhiteAhead, 64) << c.name;
    EXPECT_EQ(p.scratch.scaleBlackAhead, StartScale) << c.name;
  }
  // White pawns: no knowledge.
  const Probed withPawn = Probe("3k4/7R/3K4/8/2B5/P7/8/r7 w - - 0 1", 500);
  EXPECT_EQ(withPawn.outcome.adjustment, 0);
  EXPECT_EQ(withPawn.scratch.scaleWhiteAhead, StartScale);
}

}  // namespace
}  // namespace dravon

// Pawn endings with several pawns: the corner fortresses, the rook-pawn draw, pawn races and
// the king flood fills, and exact colour symmetry of the whole pawn-ending handler.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/endgame/kpk.h"
#include "engine/endgame/pawn_endings.h"
#include "engine/endgame/pawn_endings_territory.h"
#include "tests/board_helpers.h"
#include "tests/endgame_helpers.h"

namespace dravon {
namespace {

using boardtest::Sq;
using boardtest::Squares;
using endgametest::ColourMirrored;
using endgametest::FinalWhite;
using endgametest::FromFen;
using endgametest::Probe;
using endgametest::Probed;
using endgametest::StartScale;

class PawnEndings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitStaticTables();
    InitKingPawnTables();
  }

  // The general evaluation alone on the root record, with its subtotals.
  static std::int32_t Evaluated(const PositionRecord& position, PawnEndingTerms& terms,
                                EvalScratch& scratch) {
    SetPosition(position);
    PlyRecord* root = MainRoot();
    root[-1].materialSignature = root->materialSignature;
    root->remainingDepth = 6;
    scratch.scaleWhiteAhead = scratch.scaleBlackAhead = StartScale;
    EndgameProbe probe{root, &scratch, root->materialSignature, 0, false};
    return PawnEndingEvaluation(probe, &terms);
  }
};

struct FortressCase {
  const char* fen;
  bool drawExit;
  const char* what;
};

TEST_F(PawnEndings, CornerFortressesHoldUnlessTheKingBreaksIn) {
  const FortressCase cases[] = {
      {"8/1k6/pP6/P7/8/8/8/4K3 w - - 0 1", true, "a5 b6 against a6, king b7"},
      {"k7/8/pP6/P2K4/8/8/8/8 w - - 0 1", true, "king a8, White king d5"},
      {"1k6/8/pP6/P7/8/8/8/2K5 b - - 0 1", true, "king b8, Black to move"},
      {"k7/2K5/pP6/P7/8/8/8/8 w - - 0 1", false, "White king c7: b7+ and b8=Q mate"},
      {"k1K5/8/pP6/P7/8/8/8/8 w - - 0 1", false, "White king c8"},
      {"7k/8/6Pp/7P/8/8/8/3K4 w - - 0 1", true, "the king's wing: g6 h5 against h6"},
      {"7k/5K2/6Pp/7P/8/8/8/8 w - - 0 1", false, "the king's wing, White king f7"},
      {"5K1k/8/6Pp/7P/8/8/8/8 b - - 0 1", false, "the king's wing, White king f8"},
      {"8/2k5/pP6/P7/8/8/8/4K3 b - - 0 1", false, "king c7 is outside the corner"},
      {"8/1k6/pP6/P7/8/7P/8/4K3 w - - 0 1", false, "a third White pawn"},
  };
  for (const FortressCase& c : cases) {
    for (const bool mirrored : {false, true}) {
      const PositionRecord p = mirrored ? ColourMirrored(FromFen(c.fen)) : FromFen(c.fen);
      const Probed probed = Probe(p);
      if (c.drawExit) {
        EXPECT_TRUE(probed.outcome.finished) << c.what << (mirrored ? " mirrored" : "");
        EXPECT_EQ(FinalWhite(probed), 0) << c.what;
      } else {
        EXPECT_TRUE(!probed.outcome.finished || FinalWhite(probed) != 0)
            << c.what << (mirrored ? " mirrored" : "");
      }
      EXPECT_EQ(probed.record.remainingDepth, 6) << c.what;
    }
  }
}

TEST_F(PawnEndings, RookPawnsAgainstTheCornerAreDrawn) {
  struct Case {
    const char* fen;
    bool drawn;
    const char* what;
  };
  const Case cases[] = {
      {"8/8/6k1/8/7P/7P/2K5/8 w - - 0 1", true, "doubled h-pawns, the king reaches h8"},
      {"8/8/6k1/8/P7/P7/2K5/8 b - - 0 1", false, "doubled a-pawns, the king too far"},
      {"8/2K5/8/P1k5/P7/8/8/8 w - - 0 1", false, "White king c7 keeps the king out"},
      {"8/8/6k1/8/6PP/8/2K5/8 w - - 0 1", false, "g- and h-pawns"},
  };
  for (const Case& c : cases) {
    for (const bool mirrored : {false, true}) {
      const PositionRecord p = mirrored ? ColourMirrored(FromFen(c.fen)) : FromFen(c.fen);
      const Probed probed = Probe(p);
      EXPECT_EQ(probed.outcome.finished, c.drawn) << c.what << (mirrored ? " mirrored" : "");
      if (c.drawn) {
        EXPECT_EQ(FinalWhite(probed), 0) << c.what;
      }
    }
  }
}

// A passed pawn the other king cannot catch, no passer on the other side: the race counts in
// full. a5 queens in three moves, White to move: 50 - 2 * 3 + 1.
TEST_F(PawnEndings, UnstoppablePasserWinsTheRace) {
  PawnEndingTerms terms{};
  EvalScratch scratch{};
  const std::int32_t v = Evaluated(FromFen("7k/8/7p/P6P/6K1/8/8/8 w - - 0 1"), terms, scratch);
  EXPECT_EQ(terms.race[White], 45);
  EXPECT_EQ(terms.race[Black], 0);
  EXPECT_EQ(terms.sum, terms.pathCount[White] - terms.pathCount[Black] + terms.fileScore + 4 * 45);
  EXPECT_EQ(v, 8 * terms.sum);

  // The black king near the queening square catches it: no race, far less for White.
  PawnEndingTerms caught{};
  const std::int32_t near = Evaluated(FromFen("1k6/8/7p/P6P/6K1/8/8/8 w - - 0 1"), caught, scratch);
  EXPECT_EQ(caught.race[White], 0);
  EXPECT_LT(near, v - 8 * 4 * 40);
}

// With the kings equally far from the queening square, the side of the pawn to move races at
// the same pace whatever its colour.
TEST_F(PawnEndings, EqualKingDistancesRaceAlikeForBothColours) {
  // c5 queens in three moves; both kings three moves from c8, White's nearer c7.
  const PositionRecord white = FromFen("8/5k2/8/K1P5/8/8/8/8 w - - 0 1");
  PawnEndingTerms a{}, b{};
  EvalScratch scratch{};
  const std::int32_t va = Evaluated(white, a, scratch);
  const std::int32_t vb = Evaluated(ColourMirrored(white), b, scratch);
  EXPECT_EQ(a.race[White], 45);
  EXPECT_EQ(b.race[Black], 45);
  EXPECT_EQ(va, -vb);
}

// Every protected passer the other king can catch lowers the other side's scale by 16; eight
// of them must stop at 0, not wrap round to a multiplier above one.
TEST_F(PawnEndings, ScaleLoweringSaturates) {
  PawnEndingTerms terms{};
  EvalScratch scratch{};
  Evaluated(FromFen("8/8/8/4k3/8/8/PPPPPPPP/K7 b - - 0 1"), terms, scratch);
  EXPECT_EQ(scratch.scaleBlackAhead, 0);
  EXPECT_EQ(scratch.scaleWhiteAhead, StartScale);
  Evaluated(ColourMirrored(FromFen("8/8/8/4k3/8/8/PPPPPPPP/K7 b - - 0 1")), terms, scratch);
  EXPECT_EQ(scratch.scaleWhiteAhead, 0);
  // Two of them: 16 each.
  Evaluated(FromFen("8/8/8/4k3/8/8/6PP/K7 b - - 0 1"), terms, scratch);
  EXPECT_EQ(scratch.scaleBlackAhead, StartScale - 32);
}

TEST_F(PawnEndings, KingFloodFills) {
  // Open board: the territory is what each king reaches first; both kings still own their
  // own wing, and the region holds everything the territory touches.
  SetPosition(FromFen("8/8/8/8/8/8/8/K6k w - - 0 1"));
  const PlyRecord& r = *MainRoot();
  const KingTerritorySets t = KingTerritories(r, 0, 0);
  EXPECT_TRUE(t.territory[White] & SquareBit[Sq("a5")]);
  EXPECT_TRUE(t.territory[Black] & SquareBit[Sq("h5")]);
  EXPECT_FALSE(t.territory[White] & SquareBit[Sq("h5")]);
  EXPECT_EQ(t.territory[White] & t.territory[Black], 0u);
  EXPECT_EQ(KingSpread(t.territory[White]) & ~t.region[White], 0u);

  // Reach: squares within k king moves, less those next to the other king (g1, g2).
  const KingReachSets reach = KingReach(r);
  EXPECT_EQ(reach.reach[White][1], Squares({"a1", "a2", "b1", "b2"}));
  EXPECT_EQ(PopCount(reach.reach[White][6]), 7 * 7 - 2);
  EXPECT_FALSE(reach.reach[White][6] & Squares({"g1", "g2", "h3"}));

  // A pawn's attacks bar the king until it takes the pawn.
  SetPosition(FromFen("8/8/8/8/3p4/8/8/K6k w - - 0 1"));
  const KingReachSets barred = KingReach(*MainRoot());
  EXPECT_FALSE(barred.reach[White][3] & SquareBit[Sq("c3")]);
  EXPECT_FALSE(barred.reach[White][3] & SquareBit[Sq("d4")]);  // only through c3
  EXPECT_TRUE(barred.reach[White][4] & SquareBit[Sq("d4")]);
  EXPECT_FALSE(barred.reach[White][4] & SquareBit[Sq("c3")]);
  EXPECT_TRUE(barred.reach[White][5] & SquareBit[Sq("c3")]);
  // On the third rank, about to run, a black pawn bars nothing.
  SetPosition(FromFen("8/8/8/8/8/3p4/8/K6k w - - 0 1"));
  EXPECT_TRUE(KingReach(*MainRoot()).reach[White][2] & SquareBit[Sq("c2")]);
}

// A deterministic spread of pawn endings with two to six pawns: the mirrored board gets the
// mirrored result exactly, exits and scale bytes included.
TEST_F(PawnEndings, ColourMirrorIsExact) {
  std::uint64_t seed = 0x9E3779B97F4A7C15u;
  const auto next = [&seed](int n) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int>((seed >> 33) % static_cast<std::uint64_t>(n));
  };
  int finished = 0, adjusted = 0, checked = 0;
  while (checked < 4000) {
    PositionRecord p{};
    const int wk = next(64), bk = next(64);
    if (KingDistance[wk][bk] < 2) continue;
    p.board[wk] = WhiteKing;
    p.board[bk] = BlackKing;
    const int pawns = 2 + next(5);
    for (int i = 0; i < pawns; ++i) {
      const Square s = MakeSquare(next(8), 1 + next(6));
      if (p.board[s] == Empty) p.board[s] = static_cast<std::uint8_t>(WhitePawn + next(2));
    }
    p.sideToMove = static_cast<std::uint8_t>(next(2));
    p.epSquare = 0xFF;
    const Probed a = Probe(p, 300);
    const Probed b = Probe(ColourMirrored(p), -300);
    ASSERT_EQ(a.outcome.finished, b.outcome.finished) << checked;
    ASSERT_EQ(a.outcome.adjustment, -b.outcome.adjustment) << checked;
    ASSERT_EQ(a.scratch.scaleWhiteAhead, b.scratch.scaleBlackAhead) << checked;
    ASSERT_EQ(a.scratch.scaleBlackAhead, b.scratch.scaleWhiteAhead) << checked;
    ASSERT_EQ(a.record.evalResult, b.record.evalResult) << checked;
    ASSERT_EQ(a.record.remainingDepth, b.record.remainingDepth) << checked;
    finished += a.outcome.finished;
    adjusted += a.outcome.adjustment != 0;
    ++checked;
  }
  EXPECT_GT(finished, 30);
  EXPECT_GT(adjusted, 2000);
}

}  // namespace
}  // namespace dravon

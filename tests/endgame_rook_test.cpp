// Rook endings with pawns and bishop-and-rook endings: the worked figures of
// the passed-pawn terms and the single-pawn rule, and their colour mirrors.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/eval/psqt.h"
#include "tests/endgame_helpers.h"

namespace dravon {
namespace {

using endgametest::ColourMirrored;
using endgametest::FromFen;
using endgametest::Probe;
using endgametest::Probed;
using endgametest::StartScale;

constexpr int Keep = StartScale;

struct RookCase {
  const char* name;
  const char* fen;
  std::int32_t adjustment;  // White's view
  int scaleWhite, scaleBlack;
};

void ExpectRookCases(const RookCase* begin, const RookCase* end) {
  InitStaticTables();
  InitEvalTables();  // the passed-pawn values
  for (const RookCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    const PositionRecord position = FromFen(c->fen);
    const Probed a = Probe(position);
    EXPECT_FALSE(a.outcome.finished);
    EXPECT_EQ(a.outcome.adjustment, c->adjustment);
    EXPECT_EQ(a.scratch.scaleWhiteAhead, c->scaleWhite);
    EXPECT_EQ(a.scratch.scaleBlackAhead, c->scaleBlack);
    const Probed b = Probe(ColourMirrored(position));
    EXPECT_EQ(b.outcome.adjustment, -c->adjustment);
    EXPECT_EQ(b.scratch.scaleWhiteAhead, c->scaleBlack);
    EXPECT_EQ(b.scratch.scaleBlackAhead, c->scaleWhite);
  }
}

TEST(EndgameRook, PassedPawnTerms) {
  const RookCase cases[] = {
      // The rook on a8 in front of its a7 pawn: +80 - 176 - 8 x 22 - 144.
      {"rook in front on the queening square", "R7/P5k1/8/7p/7P/8/2K5/1r6 w - - 0 1", -416, Keep - 16,
       Keep - 16},
      // Passed a- and h-pawns against no passed pawn.
      {"passed pawns on two files", "3rk3/8/8/4p3/P3P2P/8/8/3RK3 w - - 0 1", 512, Keep, Keep},
      // Both have a passed pawn: scales lower. The white rook behind its b4
      // pawn (+80), the black king in front of it (-56), the black rook
      // behind its g3 pawn (-80).
      {"both passed", "6r1/8/1k6/8/1P6/6p1/8/1R1K4 w - - 0 1", -56, Keep - 16, Keep - 16},
      // A black rook behind the white passed pawn: -64.
      {"their rook behind", "6k1/8/8/3P3p/7P/8/3r4/5RK1 w - - 0 1", -64, Keep - 16, Keep - 16},
  };
  ExpectRookCases(std::begin(cases), std::end(cases));
}

TEST(EndgameRook, SinglePawn) {
  const RookCase cases[] = {
      // No white man attacks the e-file (w = 0): no -64; the black king in
      // front of the pawn: -56.
      {"king in front", "8/4k3/6KR/4P3/8/8/8/r7 w - - 0 1", -56, Keep - 16, Keep - 16},
      // White covers e2-e4 only, the black king reaches e5-e7: -64 and scale
      // 16, on top of the king in front (-56) and the rook on the file (+80).
      {"king reaches the open path", "7r/8/4k3/8/4P3/8/8/K3R3 w - - 0 1", -56 + 80 - 64, 16, Keep - 16},
      // The rook cuts the king off on the d-file, our king near the pawn.
      {"king cut off", "7r/8/6k1/1P6/8/1K6/8/3R4 w - - 0 1", 224, Keep - 16, Keep - 16},
      // Our king too far for the cut-off; their king below the rook's rank,
      // the rook not on the eighth: +128.
      {"king below the rook", "7r/8/8/1P3R2/8/6k1/8/4K3 w - - 0 1", 128, Keep - 16, Keep - 16},
  };
  ExpectRookCases(std::begin(cases), std::end(cases));
}

TEST(EndgameRook, BishopsAndRooks) {
  const RookCase cases[] = {
      {"opposite bishops", "4k2r/4b3/8/8/8/8/4B3/R3K3 w - - 0 1", 0, Keep - 32, Keep - 32},
      {"same bishops", "4k2r/3b4/8/8/8/8/4B3/R3K3 w - - 0 1", 0, Keep, Keep},
  };
  ExpectRookCases(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace dravon

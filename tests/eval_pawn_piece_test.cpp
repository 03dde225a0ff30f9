// Pawn terms that depend on the pieces: levers, hanging pawns, blockaders
// and passed-pawn advances. Every board carries enough material that no
// endgame rule takes the evaluation over; each figure is also checked on the
// colour-mirrored board, where the other colour must earn exactly the same.
#include <gtest/gtest.h>

#include <string>

#include "engine/board/fen.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"
#include "engine/eval/eval_accumulators.h"
#include "engine/eval/eval_scratch.h"
#include "engine/eval/psqt.h"
#include "engine/evaluate/eval_trace.h"
#include "engine/evaluate/evaluate.h"
#include "tests/endgame_helpers.h"

namespace dravon {
namespace {

using endgametest::ColourMirrored;
using endgametest::FromFen;

struct Traced {
  EvalTermTrace trace{};
  bool full = false;  // the piece terms ran
};

Traced TraceOf(const PositionRecord& position) {
  InitStaticTables();
  InitEvalTables();
  SetPosition(position);
  PlyRecord* root = MainRoot();
  EvalScratchOf(root).whiteAttacks = 0;
  Traced t;
  EvaluateStandalone(root, &t.trace);
  t.full = EvalScratchOf(root).whiteAttacks != 0;  // holds the king's squares after the piece terms
  return t;
}

// Whether the board's endgame flag is what the figure assumes.
bool InEndgamePhase(const PositionRecord& position) {
  SetPosition(position);
  return (MainRoot()->flags & EndgamePhase) != 0;
}

// The file-lane part of one term, from the colour's own side.
int Lanes(const Traced& t, Colour colour, EvalTerm term) { return t.trace.files[colour][term].WideSum(); }

TEST(PawnLevers, WorkedFigures) {
  struct Case {
    const char* name;
    const char* fen;
    int levers[2], rooks[2], supported[2];  // White, Black
  };
  const Case cases[] = {
      // e5 against the Black king on e8 (weight 3 on the e-file), the rook
      // behind on e1, f4 covering; d5 against the White king on g1 (weight 1).
      {"lever, rook and support", "3qk2r/8/3p4/8/4PP2/8/8/3QR1K1 w - - 0 1", {3, 1}, {2, 0}, {1, 0}},
      // e5 is covered twice by Black, once by White: it still counts, and its
      // support counts twice. Black: d5 and f5 (weights 1 + 2).
      {"doubly covered and supported", "3qk2r/8/3p1p2/8/4PP2/8/8/3QR1K1 w - - 0 1", {3, 3}, {2, 0}, {2, 0}},
      // Without f4 the doubly covered e5 is no lever.
      {"doubly covered, not supported", "3qk2r/8/3p1p2/8/4P3/8/8/3QR1K1 w - - 0 1", {0, 3}, {0, 0}, {0, 0}},
      // The double step reaches e4, which f5 covers.
      {"double step", "3qk2r/8/8/5p2/8/8/4P3/3QR1K1 w - - 0 1", {3, 0}, {2, 0}, {0, 0}},
      {"double step blocked on e3", "3qk2r/8/8/5p2/8/4N3/4P3/3QR1K1 w - - 0 1", {0, 0}, {0, 0}, {0, 0}},
      // g5 is on the wing of the White king on g1: no lever; from c1 it counts
      // (weight 2 on the g-file against the Black king on g8). h5 is on
      // Black's own king wing.
      {"own king wing", "3q1rk1/8/7p/8/6P1/8/8/3QR1K1 w - - 0 1", {0, 0}, {0, 0}, {0, 0}},
      {"other wing", "3q1rk1/8/7p/8/6P1/8/8/2KQR3 w - - 0 1", {2, 0}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PositionRecord position = FromFen(c.fen);
    ASSERT_FALSE(InEndgamePhase(position));
    for (const bool mirrored : {false, true}) {
      const Traced t = TraceOf(mirrored ? ColourMirrored(position) : position);
      ASSERT_TRUE(t.full);
      for (const Colour colour : {White, Black}) {
        const int i = mirrored ? colour ^ 1 : colour;
        EXPECT_EQ(Lanes(t, colour, TermPawnLevers), c.levers[i]) << mirrored << colour;
        EXPECT_EQ(Lanes(t, colour, TermLeverRooks), c.rooks[i]) << mirrored << colour;
        EXPECT_EQ(Lanes(t, colour, TermSupportedLevers), c.supported[i]) << mirrored << colour;
      }
    }
  }
}

// Hanging pawns (file lanes) and blockaders (piece accumulator), from the
// colour's own side.
TEST(PawnTargets, WorkedFigures) {
  struct Case {
    const char* name;
    const char* fen;
    Colour colour;
    EvalTerm term;
    int lanes, pieces;
  };
  const Case cases[] = {
      // a4 is attacked by the rook on a8 and defended only by the rook on a1.
      {"defended by a piece only", "r2qk3/8/8/8/P7/8/8/R2QK3 w - - 0 1", White, TermHangingPawns, -1, 0},
      {"defended by a pawn", "r2qk3/8/8/8/P7/1P6/8/R2QK3 w - - 0 1", White, TermHangingPawns, 0, 0},
      {"Black pawn, no defender", "r2q3k/8/8/p7/8/8/8/R2QK3 w - - 0 1", Black, TermHangingPawns, -1, 0},
      {"Black pawn beside its king", "r2q4/8/1k6/p7/8/8/8/R2QK3 w - - 0 1", Black, TermHangingPawns, 0, 0},
      // Isolated d4, kept from passing by e7, so weak; its stop square d5:
      // rank 5 of the table, d-file 4.
      {"knight before d4", "r2qk3/4p3/8/3n4/3P4/8/8/R2QK3 w - - 0 1", Black, TermBlockaders, 0, 4},
      // Isolated c2, stop c3: rank 3, c-file 3.
      {"knight before c2", "r2qk3/1p6/8/8/8/2n5/2P5/R2QK3 w - - 0 1", Black, TermBlockaders, 0, 3},
      // Isolated f7, stop f6, seen from Black as f3: rank 3, f-file 4.
      {"knight before f7", "r2q3k/5p2/5N2/8/8/8/6P1/R2QK3 w - - 0 1", White, TermBlockaders, 0, 4},
      // A king holds the stop square as well as a piece: d5 before d6 is d4 for Black.
      {"king before d6", "r2qk3/8/3p4/3K4/8/8/4P3/R2Q4 w - - 0 1", White, TermBlockaders, 0, 4},
      {"a pawn is no blockader", "r2qk3/8/8/3p4/3P4/8/8/R2QK3 w - - 0 1", Black, TermBlockaders, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PositionRecord position = FromFen(c.fen);
    for (const bool mirrored : {false, true}) {
      const Colour colour = mirrored ? static_cast<Colour>(c.colour ^ 1) : c.colour;
      const Traced t = TraceOf(mirrored ? ColourMirrored(position) : position);
      ASSERT_TRUE(t.full);
      EXPECT_EQ(Lanes(t, colour, c.term), c.lanes) << mirrored;
      EXPECT_EQ(t.trace.pieces[colour][c.term], c.pieces) << mirrored;
    }
  }
}

// The value of each passed pawn, from its own side, in 8-point steps.
TEST(PassedPawnAdvance, WorkedFigures) {
  struct Pawn {
    const char* square;
    int value;
  };
  struct Case {
    const char* name;
    const char* fen;
    bool endgame;
    std::initializer_list<Pawn> pawns;
  };
  const Case cases[] = {
      // e8 attacked by nobody: contested (k = 0), h = 16, 16 - 4.
      {"e7 alone", "k7/q3P3/r7/8/8/8/1Q6/1R5K w - - 0 1", false, {{"e7", 12}}},
      // The rook behind makes e8 free: 24 - 4, and rook-behind e7 6 ...
      {"e7 with a rook behind", "k7/q3P3/r7/8/8/8/1Q6/4R2K w - - 0 1", false, {{"e7", 26}}},
      // ... counted twice in the endgame phase.
      {"e7 with a rook behind, endgame", "k7/4P3/6rr/8/8/8/7N/1R2R2K w - - 0 1", true, {{"e7", 32}}},
      // Only the first man below counts: the knight on e3 hides the rook.
      {"rook hidden behind a knight", "k7/q3P3/r7/8/8/4N3/1Q6/4R2K w - - 0 1", false, {{"e7", 12}}},
      // A Black man on the stop square: blocked[e6] - 4, no walk at all.
      {"blocked on the stop square", "k7/q3r3/4P3/8/8/8/1Q6/1R5K w - - 0 1", false, {{"e6", -9}}},
      // The stop square is Black's alone: the walk ends at once.
      {"stop square lost", "k7/q7/r3P3/8/8/8/1Q6/1R5K w - - 0 1", false, {{"e6", -4}}},
      // A Black rook behind: e7 and e8, attacked by the White king only,
      // count as contested (2 x 1 - 2 = 0): h = 2 x 8 + 16 = 32, 32 / 2 - 4.
      {"Black rook behind", "k7/5K2/4P3/8/8/7R/7Q/q3r3 w - - 0 1", false, {{"e6", 12}}},
      // A free run from e3 to e8 behind the rook: h = 160, 160 / 32 - 4.
      {"free run from the second rank", "k7/8/6pr/6pr/8/N7/4P3/KR2R3 w - - 0 1", true, {{"e2", 1}}},
      // e6 between the passed d5 and f5 in the endgame: 16 / 2 - 4 +
      // connected[rank 5] 60. d5 and f5 each walk to the eighth rank
      // (h = 48, 48 / 4 - 4) past e6's rank: (stop-defended[8] 0 + [6] 16) / 2.
      {"connected and side support",
       "k7/rp6/rp2P3/3P1P2/7N/8/7R/6RK w - - 0 1",
       true,
       {{"d5", 16}, {"e6", 72}, {"f5", 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PositionRecord position = FromFen(c.fen);
    ASSERT_EQ(InEndgamePhase(position), c.endgame);
    for (const bool mirrored : {false, true}) {
      const Traced t = TraceOf(mirrored ? ColourMirrored(position) : position);
      ASSERT_TRUE(t.full);
      Bitboard expected = 0;
      for (const Pawn& pawn : c.pawns) {
        const Square sq = ParseSquare(pawn.square) ^ (mirrored ? 7 : 0);
        expected |= Bitboard{1} << sq;
        EXPECT_EQ(t.trace.passedPawn[sq], pawn.value) << pawn.square << (mirrored ? " mirrored" : "");
      }
      EXPECT_EQ(t.trace.passedSquares & expected, expected) << mirrored;
    }
  }
}

TEST(EvalTrace, ListsThePawnTermsWithPieces) {
  InitStaticTables();
  InitEvalTables();
  SetPosition(FromFen("k7/rp6/rp2P3/3P1P2/7N/8/7R/6RK w - - 0 1"));
  const std::string trace = FormatEvalTrace(MainRoot());
  EXPECT_NE(trace.find("  e6                          White   72"), std::string::npos) << trace;
  EXPECT_NE(trace.find("  passed pawns total"), std::string::npos) << trace;
}

}  // namespace
}  // namespace dravon

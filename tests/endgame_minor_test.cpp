// Minor-piece endings with pawns: each drawing pattern on a position it must
// call a draw and on a close variant it must not, the handlers' own values,
// their colour mirrors, and short searches that the won variants stay won.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/endgame/exits.h"
#include "engine/endgame/minor_endings.h"
#include "engine/endgame/minor_endings_squares.h"
#include "engine/endgame/minor_endings_stalemate.h"
#include "engine/endgame/minor_endings_tables.h"
#include "tests/endgame_helpers.h"
#include "tests/search_fixture.h"

namespace dravon {
namespace {

using endgametest::ColourMirrored;
using endgametest::FinalWhite;
using endgametest::FromFen;
using endgametest::Probe;
using endgametest::Probed;
using endgametest::StartScale;

constexpr int Keep = StartScale;
constexpr int Half = StartScale / 2;
constexpr std::int32_t NoExit = 0x7FFFFFFF;

struct EndingCase {
  const char* name;
  const char* fen;
  std::int32_t exitValue;   // White's view; NoExit when the evaluation goes on
  std::int32_t adjustment;  // when it goes on
  int scaleWhite = Keep, scaleBlack = Keep;
};

// The position and its colour mirror both give the expected result.
void ExpectEnding(const EndingCase& c) {
  SCOPED_TRACE(c.name);
  const PositionRecord position = FromFen(c.fen);
  const Probed a = Probe(position);
  if (c.exitValue == NoExit) {
    EXPECT_FALSE(a.outcome.finished);
    EXPECT_EQ(a.outcome.adjustment, c.adjustment);
    EXPECT_EQ(a.scratch.scaleWhiteAhead, c.scaleWhite);
    EXPECT_EQ(a.scratch.scaleBlackAhead, c.scaleBlack);
  } else {
    EXPECT_TRUE(a.outcome.finished);
    EXPECT_EQ(FinalWhite(a), c.exitValue);
  }
  const Probed b = Probe(ColourMirrored(position));
  EXPECT_EQ(a.outcome.finished, b.outcome.finished);
  EXPECT_EQ(a.outcome.adjustment, -b.outcome.adjustment);
  EXPECT_EQ(a.scratch.scaleWhiteAhead, b.scratch.scaleBlackAhead);
  EXPECT_EQ(a.scratch.scaleBlackAhead, b.scratch.scaleWhiteAhead);
  EXPECT_EQ(a.record.evalResult, b.record.evalResult);
  EXPECT_EQ(a.record.remainingDepth, b.record.remainingDepth);
}

TEST(EndgameMinorKnight, CornerPatterns) {
  const EndingCase cases[] = {
      // Ka8 Pa7 against Kc7: the knight must gain a tempo. Black to move,
      // king on dark c7, knight on light b1: 1 ^ 1 ^ 0 = 0, a draw.
      {"parity draw", "K7/P1k5/8/8/8/8/8/1N6 b - - 0 1", 0, 0},
      {"parity, knight on dark a1", "K7/P1k5/8/8/8/8/8/N7 b - - 0 1", NoExit, 128},
      {"parity, White to move", "K7/P1k5/8/8/8/8/8/1N6 w - - 0 1", NoExit, 128},
      {"parity draw on the h-file", "7K/5k1P/8/8/8/8/8/6N1 b - - 0 1", 0, 0},
      {"parity, second pawn a6", "K7/P1k5/P7/8/8/8/8/1N6 b - - 0 1", 0, 0},
      {"parity, second pawn a5", "K7/P1k5/8/P7/8/8/8/1N6 b - - 0 1", NoExit, 128},
      // The lone king in the corner: a draw only with Black to move, since
      // with White to move Nc7 mates.
      {"corner, Black to move", "k7/P7/1K2N3/8/8/8/8/8 b - - 0 1", 0, 0},
      {"corner, White to move", "k7/P7/1K2N3/8/8/8/8/8 w - - 0 1", NoExit, 128},
      {"corner, pawn off the a-file", "k7/P7/1K2N3/8/8/8/6P1/8 b - - 0 1", NoExit, 128},
      // Our a6 blocked by their a7, their king in front.
      {"blocked rook pawn", "1k6/p7/P7/8/8/8/8/4K1N1 w - - 0 1", 0, 0},
      {"blocked rook pawn, king c7", "8/p1k5/P7/8/8/8/8/4K1N1 w - - 0 1", NoExit, 128},
      {"other pawns", "4k3/8/3p4/8/4P3/4K3/5N2/8 w - - 0 1", NoExit, 128},
  };
  for (const EndingCase& c : cases) ExpectEnding(c);
}

TEST(EndgameMinorBishop, DrawingPatternsAndVariants) {
  const EndingCase cases[] = {
      // 1. Bishop a7 in front of the b6 pawn.
      {"bishop shut in", "k7/B7/1P6/8/8/8/8/4K3 w - - 0 1", 0, 0},
      {"bishop shut in, king c8", "2k5/B7/1P6/8/8/8/8/4K3 w - - 0 1", NoExit, 160},
      // 2. a6 against a7 with the dark bishop.
      {"blocked a-pawn", "1k6/p7/P7/8/8/8/3B4/4K3 w - - 0 1", 0, 0},
      // Not the pattern, though still a draw: Kc7-b8 comes in time (a search agrees).
      {"blocked a-pawn, king d7", "8/p2k4/P7/8/8/8/3B4/4K3 w - - 0 1", NoExit, 160},
      {"blocked g-pawn, light bishop", "6k1/6p1/6P1/8/8/8/8/3BK3 w - - 0 1", 0, 0},
      // A black pawn below the blocked one: no rule-2 draw.
      {"blocked a-pawn, black a4", "1k6/p7/P7/8/p7/8/3B4/4K3 w - - 0 1", NoExit, 160},
      // 3. Double chains; rule T: -640, and -256 more for a pawn on rank 2.
      {"double chain", "1k6/p1p5/P1P5/8/8/8/8/4KB2 w - - 0 1", 0, 0},
      {"double chain, black a3", "1k6/p1p5/P1P5/8/8/p7/8/4KB2 w - - 0 1", NoExit, -640},
      {"double chain, black c2", "1k6/p1p5/P1P5/8/8/8/2p5/4KB2 w - - 0 1", NoExit, -896},
      {"double chain, black b3", "1k6/p1p5/P1P5/8/8/1p6/8/4KB2 w - - 0 1", NoExit, 160},
      // 4. A single blocked rook pawn with b7 beside it.
      {"single blocked a-pawn", "1k6/pP6/P7/8/8/8/8/4KB2 w - - 0 1", NoExit, 160, 16, Keep},
      // 5. Chain fortress b7 c6 against b6 c5.
      {"chain fortress", "k7/1p6/1Pp5/2P5/8/4B3/8/4K3 w - - 0 1", NoExit, 160, 16, Keep},
      {"chain fortress, king e8", "4k3/1p6/1Pp5/2P5/8/4B3/8/4K3 w - - 0 1", NoExit, 160},
      // 6. The wrong rook pawn.
      {"wrong bishop, king b8", "1k6/8/8/8/P7/8/8/2B1K3 w - - 0 1", 0, 0},
      // Their king from c8 is first in the corner: 2 * 2 + 7 - 7.
      {"wrong bishop, king c8 in the race", "2k5/8/8/8/8/P7/8/2B1K3 w - - 0 1", 4, 0},
      {"wrong bishop, pawn runs", "8/8/P7/8/8/8/8/2B1K2k w - - 0 1", NoExit, 160},
      // Black's a4 holds White's a2 back: d = 2, so 2 * 2 + 7 - 5 = 6.
      {"wrong bishop, lever a4", "8/8/2k5/8/p7/8/P7/2B4K w - - 0 1", 6, 0},
      {"wrong bishop, lever, king near", "8/8/8/8/p7/1K6/P7/2B4k w - - 0 1", NoExit, 160},
      // 7. Black stalemated behind its own blocked pawn.
      {"stalemate", "4k3/2K1p3/4P1PB/8/8/8/8/8 b - - 0 1", 0, 0},
      {"stalemate, White to move", "4k3/2K1p3/4P1PB/8/8/8/8/8 w - - 0 1", NoExit, 160},
  };
  for (const EndingCase& c : cases) ExpectEnding(c);
}

TEST(EndgameMinorBishop, OppositeBishops) {
  const EndingCase cases[] = {
      // b8 is dark, Black's bishop light and the king far: 1.b8=Q wins.
      // Scales halved; v = -32 (dark white bishop), pawn on light b7: +32.
      {"single pawn runs", "8/1P6/5k2/7b/8/8/7B/2K5 w - - 0 1", NoExit, 32, Half, Half},
      {"single pawn, bishop on the path", "8/1P6/3b1k2/8/8/8/8/2K2B2 w - - 0 1", 0, 0},
      {"single pawn, king on the path", "1k6/8/1P6/8/8/8/8/2K2Bb1 w - - 0 1", 0, 0},
      // The king next to b8, which White's dark bishop covers.
      {"single pawn, king beside a covered square", "8/kP6/8/5b2/8/8/7B/2K5 w - - 0 1", NoExit, 32, Half,
       Half},
      // Rule 1: the king in front of the pawn on the other colour.
      {"king blocks on light b7", "8/1k6/8/8/1P6/8/7B/2K1b3 w - - 0 1", 0, 0},
      {"same bishops, king on dark b6", "8/8/1k6/8/1P6/8/7B/2K1b3 w - - 0 1", NoExit, 0},
      // d4 and e3 on dark squares, e6 light: 3 x -32.
      {"pawns on the bishop's colour", "4k3/8/4p3/8/3P4/4P2b/8/2B1K3 w - - 0 1", NoExit, -96, Half, Half},
      // The same with Black's bishop next to White's king, unguarded: White wins it, no halving.
      {"a bishop hangs", "4k3/8/4p3/8/3P4/4P3/8/2B1Kb2 w - - 0 1", NoExit, -96},
      // The a-pawn with the wrong bishop, the other pawn stopped by Black's bishop.
      {"wrong corner held", "k7/8/6b1/P7/4P3/8/8/2B1K3 w - - 0 1", 0, 0},
      {"wrong corner, path free", "k7/8/8/P7/4P3/8/8/1bB1K3 w - - 0 1", NoExit, 0, Half, Half},
  };
  for (const EndingCase& c : cases) ExpectEnding(c);
}

TEST(EndgameMinorBishop, TwoBishops) {
  const EndingCase cases[] = {
      // 8 x (-14 + 12 + 12 + 14) + 1664.
      {"mate", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 1856, 0},
      {"both colours with pawns", "4k3/4p3/8/8/8/8/8/2B1KB2 w - - 0 1", NoExit, 0},
      {"one colour with own pawns", "4k3/4p3/8/8/4P3/4B3/8/2B1K3 w - - 0 1", NoExit, -640},
      {"one colour, only their pawns", "4k3/4p3/8/8/8/4B3/8/2B1K3 w - - 0 1", NoExit, -1024, 32, Keep},
  };
  for (const EndingCase& c : cases) ExpectEnding(c);
  // Same-coloured bishops alone never mate: no further search.
  const Probed p = Probe("4k3/8/8/8/8/4B3/8/2B1K3 w - - 0 1");
  EXPECT_TRUE(p.outcome.finished);
  EXPECT_EQ(p.record.remainingDepth, -2);
}

// The wrong rook pawn far from queening: a lone king on any square of the
// corner box (a7 a8 b7 b8, or g7 g8 h7 h8) is a draw outright; from a square
// beside the box it wins the race there, and the exit says how far it had
// to go: 2 x distance to the corner + 7 - its rank.
TEST(EndgameMinorBishop, WrongBishopCornerBoxSquares) {
  const EndingCase cases[] = {
      {"king a8", "k7/8/8/8/P7/8/8/2B1K3 w - - 0 1", 0, 0},
      {"king b8", "1k6/8/8/8/P7/8/8/2B1K3 w - - 0 1", 0, 0},
      {"king a7", "8/k7/8/8/P7/8/8/2B1K3 w - - 0 1", 0, 0},
      {"king b7", "8/1k6/8/8/P7/8/8/2B1K3 w - - 0 1", 0, 0},
      {"king c8", "2k5/8/8/8/P7/8/8/2B1K3 w - - 0 1", 4, 0},
      {"king c7", "8/2k5/8/8/P7/8/8/2B1K3 w - - 0 1", 5, 0},
      {"king a6", "8/8/k7/8/P7/8/8/2B1K3 w - - 0 1", 6, 0},
      {"king b6", "8/8/1k6/8/P7/8/8/2B1K3 w - - 0 1", 6, 0},
      {"king h8", "7k/8/8/8/7P/8/8/4KB2 w - - 0 1", 0, 0},
      {"king g8", "6k1/8/8/8/7P/8/8/4KB2 w - - 0 1", 0, 0},
      {"king h7", "8/7k/8/8/7P/8/8/4KB2 w - - 0 1", 0, 0},
      {"king g7", "8/6k1/8/8/7P/8/8/4KB2 w - - 0 1", 0, 0},
      {"king f8", "5k2/8/8/8/7P/8/8/4KB2 w - - 0 1", 4, 0},
      {"king f7", "8/5k2/8/8/7P/8/8/4KB2 w - - 0 1", 5, 0},
      {"king h6", "8/8/7k/8/7P/8/8/4KB2 w - - 0 1", 6, 0},
      {"king g6", "8/8/6k1/8/7P/8/8/4KB2 w - - 0 1", 6, 0},
  };
  for (const EndingCase& c : cases) ExpectEnding(c);
}

// The defending king's squares of the fixed patterns, each square on its
// own and a square beside them: the rook pawn blocked on the sixth against
// the knight (a8 b8, g8 h8), the bishop shut in on the seventh (a8 b7, h8 g7).
TEST(EndgameMinorBishop, FixedPatternKingSquares) {
  const EndingCase cases[] = {
      {"knight, blocked a-pawn, king a8", "k7/p7/P7/8/8/8/8/4K1N1 w - - 0 1", 0, 0},
      {"knight, blocked a-pawn, king b8", "1k6/p7/P7/8/8/8/8/4K1N1 w - - 0 1", 0, 0},
      {"knight, blocked a-pawn, king c8", "2k5/p7/P7/8/8/8/8/4K1N1 w - - 0 1", NoExit, 128},
      {"knight, blocked h-pawn, king h8", "7k/7p/7P/8/8/8/8/1N2K3 w - - 0 1", 0, 0},
      {"knight, blocked h-pawn, king g8", "6k1/7p/7P/8/8/8/8/1N2K3 w - - 0 1", 0, 0},
      {"knight, blocked h-pawn, king f8", "5k2/7p/7P/8/8/8/8/1N2K3 w - - 0 1", NoExit, 128},
      {"bishop a7, king a8", "k7/B7/1P6/8/8/8/8/4K3 w - - 0 1", 0, 0},
      {"bishop a7, king b7", "8/Bk6/1P6/8/8/8/8/4K3 w - - 0 1", 0, 0},
      {"bishop a7, king a6", "8/B7/kP6/8/8/8/8/4K3 w - - 0 1", NoExit, 160},
      {"bishop h7, king h8", "7k/7B/6P1/8/8/8/8/4K3 w - - 0 1", 0, 0},
      {"bishop h7, king g7", "8/6kB/6P1/8/8/8/8/4K3 w - - 0 1", 0, 0},
      {"bishop h7, king h6", "8/7B/6Pk/8/8/8/8/4K3 w - - 0 1", NoExit, 160},
  };
  for (const EndingCase& c : cases) ExpectEnding(c);
}

TEST(EndgameMinorBishop, PatternTablesAreFileMirrors) {
  for (std::size_t i = 0; i < ChainFortresses[0].size(); ++i) {
    const ChainFortress& a = ChainFortresses[0][i];
    const ChainFortress& b = ChainFortresses[1][i];
    EXPECT_EQ(FileMirrored(a.theirPawns), b.theirPawns) << i;
    EXPECT_EQ(FileMirrored(a.extraOurs), b.extraOurs) << i;
    EXPECT_EQ(FileMirrored(a.defendingKing), b.defendingKing) << i;
    EXPECT_EQ(FileMirrored(a.avoidedByKing), b.avoidedByKing) << i;
  }
  for (const BlockedFilePattern& row : BlockedFilePatterns) {
    int twins = 0;
    for (const BlockedFilePattern& other : BlockedFilePatterns) {
      twins += other.file == 7 - row.file && other.darkBishop != row.darkBishop &&
               other.defendingKing == FileMirrored(row.defendingKing) &&
               other.avoidedByKing == FileMirrored(row.avoidedByKing);
    }
    EXPECT_EQ(twins, 1) << row.file;
  }
}

TEST(EndgameMinorStalemate, KingAndPawnsOnly) {
  InitStaticTables();
  struct Case {
    const char* fen;
    bool black;
  };
  const Case cases[] = {
      {"4k3/2K1p3/4P1PB/8/8/8/8/8 b - - 0 1", true},
      {"4k3/2K1p3/4P1PB/8/8/8/8/8 w - - 0 1", false},   // not Black's move
      {"4k3/2K1p3/4P1P1/8/8/8/8/7B b - - 0 1", false},  // f8 free
      {"4k3/2K1p3/4P1PB/8/8/7p/8/8 b - - 0 1", false},  // h3 can step
      {"4k3/2K1p3/4PbPB/8/8/8/8/8 b - - 0 1", false},   // a bishop of its own
      {"3Rk3/4p3/4P1P1/3K4/8/8/8/8 b - - 0 1", false},  // in check: not stalemate
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", true},
  };
  for (const Case& c : cases) {
    SetPosition(FromFen(c.fen));
    EXPECT_EQ(StalemateTest(*MainRoot(), Black), c.black) << c.fen;
  }
}

class EndgameMinorSearch : public searchtest::EngineFixture {};

// The variants called won above stay won in a short search with the
// handlers in the evaluation.
TEST_F(EndgameMinorSearch, WonVariantsStayWon) {
  struct Case {
    const char* fen;
    int depth;
    int minCentipawns;  // or a mate for the side to move when 0
  };
  const Case cases[] = {
      {"k7/P7/1K2N3/8/8/8/8/8 w - - 0 1", 4, 0},      // Nc7 mate
      {"8/1P6/5k2/7b/8/8/7B/2K5 w - - 0 1", 6, 500},  // b8=Q
      {"8/8/P7/8/8/8/8/2B1K2k w - - 0 1", 8, 500},    // the pawn runs
      {"4k3/2K1p3/4P1PB/8/8/8/8/8 w - - 0 1", 8, 0},  // g7 and mate
      {"8/kP6/8/5b2/8/8/7B/2K5 w - - 0 1", 6, 500},   // b8=Q, defended by the bishop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    RunDepth(c.fen, c.depth);
    const std::vector<searchtest::LoggedReport> lines = Messages(ReportMessage::ReportPv);
    ASSERT_FALSE(lines.empty());
    const searchtest::LoggedReport& last = lines.back();
    if (c.minCentipawns == 0) {
      EXPECT_EQ(last.scoreKind, ScoreKindMate);
      EXPECT_GT(last.score, 0);
    } else {
      EXPECT_TRUE(last.scoreKind == ScoreKindMate || last.score >= c.minCentipawns) << last.score;
    }
  }
}

}  // namespace
}  // namespace dravon

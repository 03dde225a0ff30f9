// Endgame draw rules against an independent engine's verdicts. Each table
// holds placements the rule used to call drawn that a mate search (or a deep
// search with a decisive score) proved won, and placements where the rule is
// right and must still end in a draw. The verdicts were found once, when the
// tables were written; every case is checked on the position and on its
// colour mirror.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "engine/endgame/endgame.h"
#include "engine/endgame/kpk.h"
#include "engine/eval/psqt.h"
#include "engine/evaluate/evaluate.h"
#include "tests/endgame_helpers.h"

namespace dravon {
namespace {

using endgametest::ColourMirrored;
using endgametest::FromFen;
using endgametest::Probe;
using endgametest::Probed;

// A won position must evaluate clearly for the winner, not just avoid the exit.
constexpr std::int32_t WonMargin = 100;

enum Verdict { WhiteWins, BlackWins, Drawn };

struct OracleCase {
  const char* fen;
  Verdict verdict;
};

class EndgameOracle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitStaticTables();
    InitEvalTables();
    InitKingPawnTables();
  }

  // The full static evaluation from White's view.
  static std::int32_t EvaluatedWhite(const PositionRecord& position) {
    SetPosition(position);
    PlyRecord* root = MainRoot();
    root[-1].materialSignature = root->materialSignature;
    root->remainingDepth = 6;
    return ToWhiteView(*root, EvaluateStandalone(root));
  }

  static void ExpectVerdict(const PositionRecord& position, Verdict verdict) {
    const Probed probed = Probe(position);
    if (verdict == Drawn) {
      EXPECT_EQ(probed.outcome.exit, EndgameExit::Draw);
      return;
    }
    EXPECT_NE(probed.outcome.exit, EndgameExit::Draw);
    EXPECT_NE(probed.outcome.exit, EndgameExit::DeadDraw);
    const std::int32_t score = EvaluatedWhite(position);
    if (verdict == WhiteWins) {
      EXPECT_GT(score, WonMargin);
    } else {
      EXPECT_LT(score, -WonMargin);
    }
  }

  static void ExpectTable(std::initializer_list<OracleCase> cases) {
    for (const OracleCase& c : cases) {
      SCOPED_TRACE(c.fen);
      const PositionRecord position = FromFen(c.fen);
      ExpectVerdict(position, c.verdict);
      SCOPED_TRACE("colour mirror");
      const Verdict mirrored = c.verdict == Drawn ? Drawn : c.verdict == WhiteWins ? BlackWins : WhiteWins;
      ExpectVerdict(ColourMirrored(position), mirrored);
    }
  }
};

// Knight and a7 pawn against the king near a8: a draw only with a single
// pawn and the king on a8 or b7 (on b8 it stands in check from the pawn).
TEST_F(EndgameOracle, KnightAndRookPawn) {
  ExpectTable({
      {"1k6/P7/P7/8/2K5/3N4/8/8 b - - 0 1", WhiteWins}, {"1kN5/P7/K7/8/8/8/8/8 b - - 0 1", WhiteWins},
      {"1k2N3/P7/1K6/8/8/8/8/8 b - - 0 1", WhiteWins},  {"1k6/P1N5/K7/8/8/8/8/8 b - - 0 1", WhiteWins},
      {"1k6/P7/K7/8/N7/8/8/8 b - - 0 1", WhiteWins},    {"1k6/P7/KN6/8/8/8/8/8 b - - 0 1", WhiteWins},
      {"k4K2/P7/8/N7/8/P7/8/8 b - - 0 1", WhiteWins},   {"k7/P7/8/3K4/8/8/P3N3/8 b - - 0 1", WhiteWins},
      {"1k6/P7/8/P7/K7/8/8/6N1 b - - 0 1", WhiteWins},  {"4N3/Pk6/8/P7/8/8/7K/8 b - - 0 1", WhiteWins},
      {"k3N3/P7/8/2K5/8/P7/8/8 b - - 0 1", WhiteWins},  {"1k6/P7/8/2N2K2/8/P7/8/8 b - - 0 1", WhiteWins},
      {"8/Pk6/8/8/K1N5/8/8/8 b - - 0 1", Drawn},        {"k7/P7/4K3/8/8/8/8/2N5 b - - 0 1", Drawn},
      {"k1N3K1/P7/8/8/8/8/8/8 b - - 0 1", Drawn},       {"8/Pk6/2N5/8/2K5/8/8/8 b - - 0 1", Drawn},
      {"k7/P7/8/8/8/6N1/2K5/8 b - - 0 1", Drawn},       {"8/Pk6/8/8/8/3K4/3N4/8 b - - 0 1", Drawn},
      {"k7/P7/8/8/8/8/K5N1/8 b - - 0 1", Drawn},
  });
}

// Opposite bishops and one pawn: the defending bishop holds the path unless
// it hangs with the pawn's side to move or its own king in check.
TEST_F(EndgameOracle, OppositeBishopsOnePawn) {
  ExpectTable({
      {"8/3b4/1B1K4/8/4P3/8/8/6k1 b - - 0 1", WhiteWins},
      {"8/1b6/P7/8/5B2/4k2K/8/8 b - - 0 1", WhiteWins},
      {"8/3b4/1B1K4/8/4P3/8/8/7k w - - 0 1", WhiteWins},
      {"8/1P6/8/5B2/6K1/6b1/8/5k2 w - - 0 1", WhiteWins},
      {"4BK2/8/8/8/8/6b1/k4P2/8 w - - 0 1", WhiteWins},
      {"8/4k1B1/8/8/8/6P1/b7/K7 w - - 0 1", WhiteWins},
      {"8/8/3K4/8/1b6/P4k1B/8/8 w - - 0 1", WhiteWins},
      {"8/4b3/5P2/6k1/8/7B/8/3K4 w - - 0 1", WhiteWins},
      {"2Kb4/8/4P2k/8/8/8/4B3/8 w - - 0 1", WhiteWins},
      {"8/1k6/8/1K1P3B/1b6/8/8/8 w - - 0 1", WhiteWins},
      {"8/8/8/8/3Kb3/8/5P2/1k4B1 w - - 0 1", WhiteWins},
      // The bishop hangs but its side is to move and not in check.
      {"8/3b4/1B1K4/8/4P3/8/8/7k b - - 0 1", Drawn},
      {"8/1b6/P7/8/5B2/5k1K/8/8 b - - 0 1", Drawn},
      {"8/6k1/8/8/8/3P4/B5K1/b7 b - - 0 1", Drawn},
      {"1k6/8/5B2/1P6/8/5b2/7K/8 w - - 0 1", Drawn},
      {"4b3/8/8/7k/8/K7/7P/4B3 b - - 0 1", Drawn},
      {"8/8/7k/6P1/K7/6b1/B7/8 b - - 0 1", Drawn},
      {"8/3B4/8/4b3/4k3/4P3/2K5/8 b - - 0 1", Drawn},
      {"3B4/8/8/8/K7/P7/4b3/1k6 w - - 0 1", Drawn},
      {"8/8/8/8/2kP1B2/8/8/1b1K4 b - - 0 1", Drawn},
      {"8/7k/8/1b6/8/5KP1/5B2/8 b - - 0 1", Drawn},
  });
}

// Bishops of one colour, the defending king in front of the pawn on the other colour: held,
// unless the pawn's side takes the bishop and keeps its pawn (guarded, too far from their king,
// or one step from a square our bishop guards) or trades bishops into a won king-and-pawn ending.
TEST_F(EndgameOracle, SameBishopsKingInFront) {
  ExpectTable({
      {"3kb3/8/8/1B4K1/8/8/3P4/8 w - - 0 1", WhiteWins},   // Bxe8 Kxe8: the king is ahead
      {"8/8/8/8/3k4/5p2/7b/5KB1 b - - 0 1", BlackWins},    // ...Bxg1 Kxg1, the same for Black
      {"5kB1/K7/8/8/5P2/8/b7/8 w - - 0 1", WhiteWins},     // the king is four steps from f4
      {"8/8/6p1/8/1k3b2/8/6K1/2B5 b - - 0 1", BlackWins},  // ...Bxc1
      {"8/8/5K2/k7/8/P7/2b5/1B6 w - - 0 1", WhiteWins},    // Bxc2 guards a4 and bars it
      {"8/4k3/4B3/4P3/8/1b6/8/2K5 w - - 0 1", WhiteWins},  // Bxb3 guards e6
      {"8/2K1B3/5b2/8/2k5/8/2P5/8 w - - 0 1", WhiteWins},  // Bxf6 guards c3
      {"8/7K/3kB3/8/2bP4/8/8/8 w - - 0 1", WhiteWins},     // Bxc4 guards d5
      {"8/8/8/K5bk/7P/8/3B4/8 w - - 0 1", WhiteWins},      // Bxg5: h4 bars the king's reply
      {"8/1k6/8/8/8/1P6/7B/2K1b3 w - - 0 1", Drawn},
      {"8/6p1/8/6Kb/8/3B4/2k5/8 b - - 0 1", Drawn},   // ...Kxd3 Kxh5
      {"3kb3/8/8/1B6/3P4/8/8/6K1 w - - 0 1", Drawn},  // Bxe8 Kxe8 is a drawn pawn ending
  });
}

// The queen against a rook or bishop pawn on its seventh rank: with the
// queen's king this near, the queen side wins.
TEST_F(EndgameOracle, QueenAgainstSeventhRankPawn) {
  ExpectTable({
      {"1K6/2P5/3q4/3k4/8/8/8/8 b - - 0 1", BlackWins}, {"6K1/7P/8/6q1/4k3/8/8/8 w - - 0 1", BlackWins},
      {"K7/P7/8/8/2k2q2/8/8/8 w - - 0 1", BlackWins},   {"2K5/2P5/8/4k3/1q6/8/8/8 w - - 0 1", BlackWins},
      {"4k3/1KP5/8/3q4/8/8/8/8 w - - 0 1", BlackWins},  {"5K2/5P2/1k6/8/8/8/6q1/8 w - - 0 1", BlackWins},
      {"8/4KP2/8/1kq5/8/8/8/8 w - - 0 1", BlackWins},   {"K7/P7/8/8/8/4k3/8/4q3 b - - 0 1", BlackWins},
      {"2K5/2P5/4k1q1/8/8/8/8/8 b - - 0 1", BlackWins}, {"8/4KP2/8/3k4/8/8/8/3q4 b - - 0 1", BlackWins},
      {"2q4K/5P2/8/6k1/8/8/8/8 w - - 0 1", BlackWins},  {"4K3/5P2/8/3k4/8/7q/8/8 b - - 0 1", BlackWins},
      {"4K3/5P2/4q3/8/4k3/8/8/8 w - - 0 1", BlackWins}, {"K3k3/P7/8/6q1/8/8/8/8 w - - 0 1", BlackWins},
      {"K7/P7/8/8/1k6/1q6/8/8 w - - 0 1", BlackWins},   {"6K1/5P2/5q2/8/2k5/8/8/8 b - - 0 1", Drawn},
      {"1K3k2/2P5/8/8/8/2q5/8/8 b - - 0 1", Drawn},     {"5K2/5P2/8/8/8/5k2/8/3q4 w - - 0 1", Drawn},
      {"8/1KP1q3/8/8/5k2/8/8/8 b - - 0 1", Drawn},      {"1K5q/2P5/8/8/6k1/8/8/8 w - - 0 1", Drawn},
      {"6K1/5P2/8/8/8/5q2/3k4/8 b - - 0 1", Drawn},     {"5K2/5P2/8/8/8/8/5q2/5k2 w - - 0 1", Drawn},
  });
}

// Rook pawns against the bare king in pawn endings: a pawn behind one on the
// seventh still keeps the king from the corner.
TEST_F(EndgameOracle, RookPawnsAgainstTheCorner) {
  ExpectTable({
      {"5k2/7P/7P/2K5/8/8/8/8 b - - 0 1", WhiteWins},
      {"2k5/P7/P7/8/8/P7/7K/8 b - - 0 1", WhiteWins},
      {"2k5/P7/P7/8/8/2K5/8/8 b - - 0 1", WhiteWins},
      {"8/5k1P/7P/K7/8/8/8/8 b - - 0 1", WhiteWins},
      {"8/P6K/P1k5/8/8/8/8/8 b - - 0 1", WhiteWins},
      {"5k2/7P/2K4P/8/8/8/8/8 b - - 0 1", WhiteWins},
      {"8/5k1P/7P/8/8/7P/8/6K1 b - - 0 1", WhiteWins},
      {"3K4/P7/P1k5/8/8/P7/8/8 b - - 0 1", WhiteWins},
      {"8/P7/P1k5/P7/3K4/8/8/8 b - - 0 1", WhiteWins},
      {"2k5/P7/P7/8/P7/8/5K2/8 b - - 0 1", WhiteWins},
      {"8/8/5K2/3k4/P7/8/P7/8 b - - 0 1", Drawn},
      {"8/8/8/P7/Pk6/7K/8/8 b - - 0 1", Drawn},
      {"8/8/2K5/5k1P/7P/8/8/8 w - - 0 1", Drawn},
      {"k7/P7/P7/5K2/8/P7/8/8 w - - 0 1", Drawn},
      {"8/K5k1/8/8/7P/7P/8/8 w - - 0 1", Drawn},
      {"8/8/8/2k3K1/P7/P7/8/8 w - - 0 1", Drawn},
      {"7k/8/5K1P/8/8/8/7P/8 b - - 0 1", Drawn},
      {"8/7k/8/7P/7P/4K3/8/8 b - - 0 1", Drawn},
  });
}

// A rook pawn with the bishop that does not control the queening corner: a
// draw only when the defending king gets to the corner before the pawn and
// the other king, and never when the defender's own passed pawn runs.
TEST_F(EndgameOracle, WrongBishopCornerRace) {
  ExpectTable({
      {"2k5/P7/P6K/8/8/8/7B/8 b - - 0 1", WhiteWins},
      {"4k3/8/3K4/P7/8/8/8/B7 b - - 0 1", WhiteWins},
      {"8/4k3/8/B7/8/5p2/P7/K7 b - - 0 1", BlackWins},
      {"8/7B/8/4K2P/6k1/7P/8/8 b - - 0 1", WhiteWins},
      {"8/8/k1K5/6B1/8/P7/8/8 w - - 0 1", WhiteWins},
      {"8/8/5p2/8/2k4P/8/6B1/K7 b - - 0 1", WhiteWins},
      {"8/4k1B1/8/3K4/8/P7/P7/8 b - - 0 1", WhiteWins},
      {"8/8/P5K1/2k5/8/4B3/P7/8 b - - 0 1", WhiteWins},
      {"5k2/8/4B2P/8/8/8/7P/4K3 w - - 0 1", WhiteWins},
      {"8/6k1/8/8/5BK1/P7/P7/8 b - - 0 1", WhiteWins},
      {"4k3/8/3K4/7P/8/5B2/8/8 w - - 0 1", WhiteWins},
      {"4B3/8/5k1P/8/3K4/8/8/8 b - - 0 1", WhiteWins},
      {"5k2/8/8/8/6K1/P7/7B/8 w - - 0 1", WhiteWins},
      {"8/8/5K2/3k4/7B/P7/7p/8 b - - 0 1", BlackWins},
      {"8/P7/2k5/8/8/8/4p3/B5K1 b - - 0 1", BlackWins},
      {"1K4B1/8/8/4k3/7P/8/2p5/8 w - - 0 1", BlackWins},
      {"8/8/B7/4k3/7P/8/p7/7K b - - 0 1", BlackWins},
      {"8/1k6/3B4/8/8/2K5/P4p2/8 w - - 0 1", BlackWins},
      {"6B1/8/7P/7k/8/5K2/5p2/8 b - - 0 1", BlackWins},
      {"8/8/8/K2B3P/7k/8/8/8 b - - 0 1", Drawn},
      {"6B1/8/4k3/8/8/2p4P/2K5/8 b - - 0 1", Drawn},
      {"8/8/2k2B2/3p4/1K6/P7/8/8 w - - 0 1", Drawn},
      {"8/8/1B6/8/8/4k3/P7/4K3 b - - 0 1", Drawn},
      {"2k5/8/3K1B2/P7/8/8/8/8 b - - 0 1", Drawn},
      {"8/8/3k4/8/6K1/P7/8/4B3 b - - 0 1", Drawn},
      {"3k4/8/8/8/7P/8/2B5/1K6 w - - 0 1", Drawn},
      {"8/8/1k6/1B6/K7/7P/8/8 b - - 0 1", Drawn},
      {"8/8/8/2k5/P7/8/6K1/2B5 b - - 0 1", Drawn},
      {"8/8/3k4/7P/8/6Kp/6B1/8 b - - 0 1", Drawn},
      // Their runner is slower than our pawn, is taken at once, or is seen through the square it
      // leaves; their king takes our stopped pawn; our king is no nearer the corner than theirs.
      {"8/8/1b6/7P/3k4/8/5K1p/8 w - - 0 1", Drawn},
      {"8/8/8/7p/1P6/b7/2k1K3/8 b - - 0 1", Drawn},
      {"7k/7P/8/K6B/6pP/8/8/8 b - - 0 1", Drawn},
      {"1B6/8/5k2/8/P2p4/8/3K4/8 b - - 0 1", Drawn},
      {"4K3/7p/5b1p/7P/8/8/8/k7 b - - 0 1", Drawn},
  });
}

// Wins the draw rules used to miss because they let only the kings move, or
// let a bishop that is lost at once hold: the bishop's side moves the bishop
// or the pawn first, spare pawn moves win a zugzwang, the attacking king
// mates. Each must evaluate clearly for the winner, by at least two pawns; the
// real draw beside the first stays drawn.
TEST_F(EndgameOracle, MovesOfTheWinningSideCount) {
  constexpr std::int32_t ClearWin = 200;
  const OracleCase cases[] = {
      {"2k5/8/P6B/8/8/8/2K5/8 w - - 0 1", WhiteWins},        // Bf4 covers b8, a7 takes b7
      {"2k5/8/P6B/8/8/8/2K5/8 b - - 0 1", Drawn},            // ...Kb8 first
      {"K7/8/8/7P/3k4/5B2/8/8 b - - 0 1", WhiteWins},        // h6 takes g7, Bh5 covers g6 and f7
      {"8/8/5b2/3K4/7p/8/8/k7 w - - 0 1", BlackWins},        // the same idea for Black
      {"8/7k/6pP/7P/8/7P/8/3B1K2 w - - 0 1", WhiteWins},     // hxg6
      {"8/2B5/1k6/8/K6p/P7/8/8 b - - 0 1", BlackWins},       // ...Kxc7 and the h-pawn runs
      {"k7/8/8/2Pb4/2K5/8/8/B7 w - - 0 1", WhiteWins},       // Kxd5
      {"7k/7B/6PK/8/8/8/8/8 w - - 0 1", WhiteWins},          // g7 mate
      {"k7/B7/1PK5/8/8/8/8/8 w - - 0 1", WhiteWins},         // mate in 5
      {"6k1/4B1p1/6P1/8/3K4/8/6P1/8 w - - 0 1", WhiteWins},  // g2 gives the spare moves
      {"k1K5/p7/P7/8/8/7B/8/8 w - - 0 1", WhiteWins},        // Bg2 mate
      {"5k2/8/5K1P/8/7P/7P/8/8 w - - 0 1", WhiteWins},       // h7 takes g8 while Kf6 holds g7
      {"8/K7/8/8/7P/1p4kB/8/8 b - - 0 1", BlackWins},        // ...Kxh3 and the b-pawn runs
      {"2K5/8/1k3p2/B7/8/P7/8/8 b - - 0 1", BlackWins},      // ...Kxa5 and the f-pawn runs
      {"3k4/8/8/P7/5K2/6B1/2p5/8 w - - 0 1", BlackWins},     // our king blocks the way to c1
      {"8/5k2/7P/6K1/1p6/7B/8/8 w - - 0 1", WhiteWins},      // Kg5 guards g6
      {"4K1B1/8/8/8/7p/7P/7P/k7 w - - 0 1", WhiteWins},      // Kf7 holds the corner
      {"1K6/2p5/8/7P/3k3P/8/8/1B6 b - - 0 1", WhiteWins},    // h6 bars g7 for good, h5 guards g6
      {"K7/3k4/8/6pP/2B5/8/8/8 b - - 0 1", Drawn},           // h6 leaves g6: ...Kg6 takes it
      {"8/7B/1p1k4/7P/8/8/K6P/8 b - - 0 1", WhiteWins},      // h6 and h4: their king stays out
      {"8/2B5/5p2/P1k5/8/8/P3K3/8 w - - 0 1", WhiteWins},    // a6, Ba5 and a7
      {"8/1k6/7p/3K3p/8/8/1b6/8 b - - 0 1", BlackWins},      // ...h4: the two-pawn table
      {"8/1k6/7p/3K3p/8/8/1b6/8 w - - 0 1", Drawn},          // Ke4 first
      {"3k4/8/2b5/p3K3/8/6P1/8/8 b - - 0 1", BlackWins},     // as if the g-pawn were not there
      {"8/8/7k/1P6/7p/3K2b1/8/8 w - - 0 1", Drawn},          // the b-pawn outruns their king
      {"8/8/6p1/P1k1K3/8/P7/8/6B1 b - - 0 1", Drawn},        // ...g5 hands the move back
  };
  for (const OracleCase& c : cases) {
    SCOPED_TRACE(c.fen);
    for (const bool mirrored : {false, true}) {
      SCOPED_TRACE(mirrored ? "colour mirror" : "as given");
      const PositionRecord position = mirrored ? ColourMirrored(FromFen(c.fen)) : FromFen(c.fen);
      Verdict verdict = c.verdict;
      if (mirrored && verdict != Drawn) verdict = verdict == WhiteWins ? BlackWins : WhiteWins;
      if (verdict == Drawn) {
        EXPECT_EQ(Probe(position).outcome.exit, EndgameExit::Draw);
        continue;
      }
      const std::int32_t score = EvaluatedWhite(position);
      EXPECT_GE(verdict == WhiteWins ? score : -score, ClearWin);
    }
  }
}

}  // namespace
}  // namespace dravon

// The selective steps on positions chosen for them: the null move's zugzwang
// verification, the singular extension, and where a null move may be tried.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/board/attacks.h"
#include "engine/search/engine_state.h"
#include "engine/search/selective.h"
#include "tests/search_fixture.h"

namespace dravon::searchtest {
namespace {

class SelectiveTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Watched() = {};
  }
  void TearDown() override {
    SelectiveSettings = {};
    NullMoveWatch = nullptr;
    Engine.parameters.nullMoveParameter = EngineParameters{}.nullMoveParameter;
    EngineFixture::TearDown();
  }

  // The last line of a fresh fixed-depth search.
  LoggedReport Search(const char* fen, int depth) {
    EngineNewGame();
    RunDepth(fen, depth);
    const std::vector<LoggedReport> lines = Messages(ReportMessage::ReportPv);
    EXPECT_FALSE(lines.empty()) << fen;
    return lines.empty() ? LoggedReport{} : lines.back();
  }

  struct NullMoveLog {
    int tried = 0;
    int cutOffs = 0;
    int verificationsFailed = 0;
    std::string firstFault;  // the first null move tried where it must not be
  };
  static NullMoveLog& Watched() {
    static NullMoveLog log;
    return log;
  }

  // Judges each node from its board alone, not from the flags the search reads.
  static void Watch(const PlyRecord& node, NullMoveEvent event) {
    NullMoveLog& log = Watched();
    if (event == NullMoveEvent::CutOff) ++log.cutOffs;
    if (event == NullMoveEvent::VerificationFailed) ++log.verificationsFailed;
    if (event != NullMoveEvent::Tried) return;
    ++log.tried;
    const std::string fault = Fault(node);
    if (log.firstFault.empty()) log.firstFault = fault;
  }

  static std::string Fault(const PlyRecord& node) {
    const int us = node.sideToMove;
    const Square king = LowestSquare(node.men[WhiteKing + us]);
    if (AttackersOf(node, king, us ^ 1) != 0) return "in check";

    bool piece = false;
    for (Square s = 0; s < 64; ++s)
      piece |= KindOf(node.board[s]) >= WhiteKnight && KindOf(node.board[s]) <= WhiteQueen;
    if (!piece) return "kings and pawns only";

    const Move last = node.lastMove;
    if (MoveFrom(last) == MoveTo(last)) return "right after a null move";

    // A pawn that has just moved and is passed, with the game in its endgame.
    const Square to = MoveTo(last);
    const PlyRecord& before = (&node)[-1];
    if (node.board[to] == WhitePawn + (us ^ 1) && before.materialSignature.phase() < EndgamePhaseLimit) {
      const int file = FileOfSquare(to), rank = RankOfSquare(to);
      bool blocked = false;
      for (int f = file - 1; f <= file + 1; ++f) {
        for (int r = 0; r < 8 && f >= 0 && f < 8; ++r) {
          const bool ahead = us == Black ? r > rank : r < rank;
          blocked |= ahead && node.board[MakeSquare(f, r)] == WhitePawn + us;
        }
      }
      if (!blocked) return "right after a passed-pawn push";
    }
    return "";
  }
};

// White wins by the waiting move Kh6: Black to move must give up the rook or
// the queen. A pass would hold, so the unverified null move lets Black off and
// White finds nothing; the verification sees through it.
TEST_F(SelectiveTest, VerifiedNullMoveFindsTheZugzwang) {
  const char* const fen = "1q1k4/2Rr4/8/2Q3K1/8/8/8/8 w - - 0 1";
  NullMoveWatch = Watch;
  const LoggedReport verified = Search(fen, 6);
  EXPECT_EQ(verified.firstMove, "g5h6");
  EXPECT_GT(verified.score, 300);
  EXPECT_GT(Watched().verificationsFailed, 0);

  SelectiveSettings.nullMoveVerification = false;
  const LoggedReport unverified = Search(fen, 6);
  EXPECT_NE(unverified.firstMove, "g5h6");
  EXPECT_LT(unverified.score, 200);
}

struct TacticCase {
  const char* fen;
  int depth;
  const char* move;
  int minScore;  // centipawns: the tactic wins at least this much
};

// At these depths only the extended search sees the win: a skewer on the
// seventh rank, a trapped queen, a rook lift against the king.
const TacticCase SingularCases[] = {
    {"R7/P4k2/8/8/8/8/r7/6K1 w - - 0 1", 4, "a8h8", 400},
    {"r4rk1/ppp2ppp/2n5/2bqp3/8/P2PB3/1PP1NPPP/R2Q1RK1 w - - 0 1", 3, "e2c3", 200},
    {"5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - 0 1", 5, "e3g3", 300},
};

class SingularTest : public SelectiveTest, public ::testing::WithParamInterface<TacticCase> {};

TEST_P(SingularTest, ExtensionSeesTheTacticAtThisDepth) {
  const TacticCase& c = GetParam();
  const LoggedReport extended = Search(c.fen, c.depth);
  EXPECT_EQ(extended.firstMove, c.move);
  EXPECT_GE(extended.score, c.minScore);

  SelectiveSettings.singularExtension = false;
  const LoggedReport plain = Search(c.fen, c.depth);
  EXPECT_TRUE(plain.firstMove != c.move || plain.score < c.minScore) << plain.firstMove << " " << plain.score;
}

INSTANTIATE_TEST_SUITE_P(Tactics, SingularTest, ::testing::ValuesIn(SingularCases));

// Searches rich in checks, in null moves after null moves, and in passed pawns
// of the endgame: every null move tried is judged from the board.
TEST_F(SelectiveTest, NullMoveOnlyWhereAllowed) {
  NullMoveWatch = Watch;
  const std::pair<const char*, int> searches[] = {
      {BenchmarkFen, 7},
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 6},
      {"8/2k5/8/1PP3p1/6P1/8/5rK1/4R3 w - - 0 1", 9},
      {"8/8/4kp2/3p4/1P1B4/2P1K3/8/3b4 b - - 0 1", 9},
  };
  for (const auto& [fen, depth] : searches) {
    SCOPED_TRACE(fen);
    Watched() = {};
    Search(fen, depth);
    EXPECT_GT(Watched().tried, 0);
    EXPECT_GT(Watched().cutOffs, 0);
    EXPECT_EQ(Watched().firstFault, "");
  }
}

TEST_F(SelectiveTest, NoNullMoveWhenForbidden) {
  NullMoveWatch = Watch;
  // Kings and pawns alone: zugzwang is the rule there.
  Search("8/ppp2k2/8/8/8/8/PPP2K2/8 w - - 0 1", 9);
  EXPECT_EQ(Watched().tried, 0);

  // Switched off by its parameter.
  Watched() = {};
  Engine.parameters.nullMoveParameter = 0;
  Search(BenchmarkFen, 6);
  EXPECT_EQ(Watched().tried, 0);
}

// The selective steps change the tree, not the rules: the searches stay
// deterministic, and still find the mates and mate distances of the mate table
// (search_mate_test.cpp) with every step on.
TEST_F(SelectiveTest, SelectiveStepsMakeTheSameDepthCheaper) {
  const LoggedReport selective = Search(BenchmarkFen, 7);
  EXPECT_EQ(Search(BenchmarkFen, 7).nodes, selective.nodes);

  Engine.parameters.nullMoveParameter = 0;
  SelectiveSettings = {false, false, false};
  const LoggedReport full = Search(BenchmarkFen, 7);
  EXPECT_LT(selective.nodes * 2, full.nodes);
}

}  // namespace
}  // namespace dravon::searchtest

// Mates, stalemates and draws: the search's scores against known answers.
#include <gtest/gtest.h>

#include "engine/interface/hash_tables.h"
#include "engine/platform/clock.h"
#include "engine/search/iteration.h"
#include "engine/search/root_search.h"
#include "engine/search/search.h"
#include "tests/search_fixture.h"

namespace dravon::searchtest {
namespace {

struct MateCase {
  const char* fen;
  const char* firstMove;
  int moves;  // mate in this many moves
};

// Each has a single mating first move (checked against an outside engine).
const MateCase MateCases[] = {
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", 1},
    {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "a8a1", 1},
    {"6rk/6pp/8/6N1/8/8/8/6QK w - - 0 1", "g5f7", 1},
    {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "d5f6", 2},
    {"r2Bk2r/ppp2ppp/3p4/2bNp3/2Pnn1b1/3P4/PP2NPPP/R2QKB1R b KQkq - 1 1", "d4f3", 2},
    {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", "f6a6", 3},
    {"7k/7p/8/8/4b3/5r2/5P1P/R5RK b - - 0 1", "f3a3", 3},
};

class MateTest : public EngineFixture, public ::testing::WithParamInterface<MateCase> {};

TEST_P(MateTest, FindsTheMateWithItsDistance) {
  const MateCase& c = GetParam();
  RunDepth(c.fen, 7);
  const std::vector<LoggedReport> lines = Messages(ReportMessage::ReportPv);
  ASSERT_FALSE(lines.empty());
  const LoggedReport& last = lines.back();
  EXPECT_EQ(last.scoreKind, ScoreKindMate);
  EXPECT_EQ(last.score, c.moves);
  EXPECT_EQ(last.firstMove, c.firstMove);
  // A mate seen in two iterations in a row ends the run before the depth limit.
  EXPECT_LT(last.depth, 7);
}

INSTANTIATE_TEST_SUITE_P(KnownMates, MateTest, ::testing::ValuesIn(MateCases));

class RootWithoutMovesTest : public EngineFixture {};

// Stalemate and mate on the board: nothing is searched and the run closes
// with a node report (no line was ever found).
TEST_F(RootWithoutMovesTest, EndsWithANodeReport) {
  for (const char* fen : {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"}) {
    SCOPED_TRACE(fen);
    const std::size_t before = Log().size();
    RunDepth(fen, 5);
    const std::vector<LoggedReport> log = Log();
    ASSERT_EQ(log.size(), before + 2);
    EXPECT_EQ(log[before].message, ReportMessage::ReportStarted);
    EXPECT_EQ(log[before + 1].message, ReportMessage::ReportNodes);
    EXPECT_EQ(log[before + 1].nodes, 0u);
  }
}

// Draw rules need the game's history and clock, which a request cannot carry:
// these runs set the root up directly and call the iteration loop.
class DrawTest : public EngineFixture {
 protected:
  // Each load starts a new game: the table knows nothing of the clock.
  void Load(const char* fen, std::initializer_list<const char*> gameMoves = {}) {
    ClearLearnedTables();
    const FenReading reading = ReadFen(fen);
    ASSERT_TRUE(reading.ok()) << reading.error;
    SetPosition(reading.position);
    MainRoot()->halfmoveClock = static_cast<std::uint8_t>(reading.halfmoveClock);
    for (const char* m : gameMoves) ASSERT_EQ(PlayGameMove(ParseMoveText(m)), 1) << m;
  }
  std::int32_t Search(int depth) {
    SearchControl.store(NoTimeLimit);
    ResetRunReports();
    Engine.runStartTick = TickCount();
    IterationLoop(350, 350, depth);
    SearchControl.store(0);
    return RootState.rootScore;
  }
  std::string BestMove() const { return MoveText(RootState.pvBuffer[0] & 0x00E0FFFF); }
};

TEST_F(DrawTest, FiftyMoveRuleDrawsEveryQuietLine) {
  const char* const queenUp = "8/8/8/4k3/8/8/8/3QK3 w - - %d 80";
  char fen[64];
  std::snprintf(fen, sizeof fen, queenUp, 0);
  Load(fen);
  EXPECT_GT(Search(4), 1000);
  std::snprintf(fen, sizeof fen, queenUp, 99);
  Load(fen);
  EXPECT_EQ(Search(4), 0);
}

TEST_F(DrawTest, FiftyMoveRuleDoesNotUndoAMate) {
  Load("6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80");
  EXPECT_EQ(Search(3), ScoreMax - MateStep);
  EXPECT_EQ(BestMove(), "a1a8");
}

TEST_F(DrawTest, RepetitionSavesTheLosingSide) {
  // A queen down, black can only hope to repeat: ...Kg8 returns to the
  // position after its first ...Kg8.
  const char* const start = "7k/8/8/8/8/K7/8/3Q4 b - - 0 1";
  Load(start);
  EXPECT_LT(Search(4), -1000);
  Load(start, {"h8g8", "d1e1", "g8h8", "e1d1"});
  EXPECT_EQ(Search(4), 0);
  EXPECT_EQ(BestMove(), "h8g8");
}

}  // namespace
}  // namespace dravon::searchtest

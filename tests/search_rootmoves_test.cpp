// The root move list and the root-only knowledge: legal moves only, each with
// the evaluation after it, the zugzwang guard and the trap-move hints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/evaluate/evaluate.h"
#include "engine/search/root_hints.h"
#include "engine/search/root_search.h"
#include "engine/search/rootmoves.h"
#include "tests/search_fixture.h"

namespace dravon::searchtest {
namespace {

class RootMovesTest : public EngineFixture {
 protected:
  void Load(const char* fen) {
    const FenReading reading = ReadFen(fen);
    ASSERT_TRUE(reading.ok()) << fen << ": " << reading.error;
    SetPosition(reading.position);
  }
  std::vector<std::string> RootMoveTexts() const {
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(RootMoveList.rootMoveCount));
    for (int i = 0; i < RootMoveList.rootMoveCount; ++i)
      texts.push_back(MoveText(RootMoves()[i] & 0x00E0FFFF));
    return texts;
  }
  // The ordering byte of the root move with these squares (-1: no such move).
  int OrderOf(const char* text) const {
    for (int i = 0; i < RootMoveList.rootMoveCount; ++i)
      if (MoveText(RootMoves()[i] & 0x00E0FFFF) == text) return static_cast<int>(MoveOrder(RootMoves()[i]));
    return -1;
  }
  int MarkedMoves() const {
    return static_cast<int>(std::count_if(RootMoves(), RootMoves() + RootMoveList.rootMoveCount,
                                          [](Move m) { return MoveOrder(m) != 0; }));
  }
};

// The same moves as an independent legality check, castling out of check excluded.
TEST_F(RootMovesTest, ListHoldsExactlyTheLegalMoves) {
  const char* const fens[] = {
      BenchmarkFen,
      "r3k2r/8/8/8/4q3/8/8/R3K2R w KQkq - 0 1",  // in check, every right still set
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2P1k3/8/3pP3/8/8/5K2/8 w - d6 0 1",  // en passant and promotions
      "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",       // stalemate
  };
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    Load(fen);
    BuildRootMoves();
    GameBoard board;
    ASSERT_EQ(board.Load(fen), "");
    std::vector<std::string> expected;
    for (Move m : board.LegalMoves()) expected.push_back(MoveText(m));
    std::vector<std::string> listed = RootMoveTexts();
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
  }
  Load(BenchmarkFen);
  EXPECT_EQ(BuildRootMoves(), 44);
}

// Whatever the root's fields held before, each root move's score is the full
// static evaluation of the position after it.
TEST_F(RootMovesTest, ScoresAreTheEvaluationAfterEachMove) {
  Load(BenchmarkFen);
  MainRoot()->incrementalScore = 12345;  // stale figures from an earlier run
  MainPlyStack[0].evalScore = -999;
  const int count = BuildRootMoves();
  std::vector<Move> buffer(MoveBufferWords);
  for (int i = 0; i < count; ++i) {
    GameBoard board;
    ASSERT_EQ(board.Load(BenchmarkFen), "");
    InterfaceMove played;
    const std::string text = MoveText(RootMoves()[i] & 0x00E0FFFF);
    ASSERT_EQ(board.Play(text, played), "") << text;
    SearchThread thread{};
    thread.moveBuffer = buffer.data();
    PlyRecord records[3]{};
    records[1] = board.RootFor(thread);
    EXPECT_EQ(RootMoveScores[i], EvaluateStandalone(&records[1])) << text;
  }
}

TEST_F(RootMovesTest, FlippingTwiceRestoresTheRoot) {
  for (const char* fen :
       {BenchmarkFen, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K1R1 w Qkq - 0 1"}) {
    SCOPED_TRACE(fen);
    Load(fen);
    BuildRootMoves();
    const PlyRecord before = *MainRoot();
    FlipBoard(MainRoot());
    EXPECT_NE(std::memcmp(before.board, MainRoot()->board, 64), 0);
    FlipBoard(MainRoot());
    const PlyRecord& after = *MainRoot();
    EXPECT_EQ(std::memcmp(before.board, after.board, 64), 0);
    EXPECT_EQ(std::memcmp(before.men, after.men, sizeof before.men), 0);
    EXPECT_EQ(std::memcmp(before.sight, after.sight, sizeof before.sight), 0);
    EXPECT_EQ(before.flags, after.flags);
    EXPECT_EQ(before.sideToMove, after.sideToMove);
    EXPECT_EQ(before.kingSquare[0], after.kingSquare[0]);
    EXPECT_EQ(before.kingSquare[1], after.kingSquare[1]);
    EXPECT_EQ(before.materialSignature.low, after.materialSignature.low);
    EXPECT_EQ(before.materialSignature.high, after.materialSignature.high);
  }
}

// The bishop on g4 invites h3xg4, which opens the h-file; the pattern holds
// for both colours.
TEST_F(RootMovesTest, TrapHintMarksTheMoveForEitherColour) {
  const struct {
    const char* fen;
    const char* trap;
  } cases[] = {
      {"3qk2r/7n/8/7p/6b1/7P/5PP1/6K1 w k - 0 1", "h3g4"},
      {"6k1/5pp1/7p/6B1/7P/8/7N/3QK2R b K - 0 1", "h6g5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    Load(c.fen);
    BuildRootMoves();
    RootMoveHints();
    EXPECT_EQ(OrderOf(c.trap), 0xD0);
    EXPECT_EQ(MarkedMoves(), 1);
  }
}

// The hint costs the move its place in the first ordering, nothing more.
TEST_F(RootMovesTest, MarkedMoveStartsBehindByItsValue) {
  const char* const fen = "3qk2r/7n/8/7p/6b1/7P/5PP1/6K1 w k - 0 1";
  Load(fen);
  const int count = BuildRootMoves();
  const std::vector<std::string> texts = RootMoveTexts();
  const std::vector<std::int32_t> plain(RootMoveScores, RootMoveScores + count);
  Load(fen);
  PrepareSearch();
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(RootMoveScores[i], plain[i] - (texts[i] == "h3g4" ? 0xD0 : 0));
    EXPECT_EQ(MoveOrder(RootMoves()[i]), 0u);
  }
}

TEST_F(RootMovesTest, BenchmarkPositionMatchesNoHint) {
  Load(BenchmarkFen);
  BuildRootMoves();
  RootMoveHints();
  EXPECT_EQ(MarkedMoves(), 0);
}

TEST_F(RootMovesTest, ZugzwangGuardSwitchesTheNullMoveOffInBareEndings) {
  const struct {
    const char* fen;
    bool nullMoveStays;
  } cases[] = {
      {"8/8/4k3/2b5/8/3BK3/4P3/8 w - - 0 1", true},  // a bishop each: too much material for the guard
      {"8/8/4k3/8/8/3NK3/4P3/8 w - - 0 1", false},   // a knight and one pawn
      {"6k1/6pp/8/8/8/8/PP6/6K1 w - - 0 1", true},   // two free pawns each
      {"6k1/7p/8/8/8/8/PP6/6K1 w - - 0 1", false},   // black is down to one pawn
      {"6k1/8/8/p6p/P6P/8/8/6K1 w - - 0 1", false},  // two pawns each, all of them blocked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    Load(c.fen);
    BuildRootMoves();
    MainRoot()->flags |= NullMoveAllowed;
    RootMoveHints();
    EXPECT_EQ((MainRoot()->flags & NullMoveAllowed) != 0, c.nullMoveStays);
  }
}

}  // namespace
}  // namespace dravon::searchtest

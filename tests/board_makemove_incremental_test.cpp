// Walks every pseudo-legal move of a depth-3 tree and compares what make-move
// kept incrementally with the same state rebuilt from the board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/board/attacks.h"
#include "engine/board/makemove.h"
#include "engine/board/movegen.h"
#include "engine/eval/psqt.h"
#include "tests/board_helpers.h"

namespace dravon {
namespace {

// Reduces a list to a sorted one of the low 24 bits, so that two generators can be compared
// whatever their order or top byte. A duplicated move still shows, because the lengths then
// differ.
std::vector<Move> Squared(const Move* begin, const Move* end) {
  std::vector<Move> moves;
  for (const Move* m = begin; m != end; ++m) moves.push_back(*m & 0x00FFFFFF);
  std::sort(moves.begin(), moves.end());
  return moves;
}

// Recurses through consecutive ply records and stacks the move lists in one buffer, so the caller
// must provide room for both below the root.
class IncrementalWalk {
 public:
  // Returns the number of legal leaves, checking every record on the way.
  std::uint64_t Walk(PlyRecord* r, int depth, Move* list) {
    const bool inCheck = r->checkSquare != NotInCheck;
    Move* const end = inCheck ? GenEvasions(*r, list) : GenAll(*r, list);
    // The second list sits right behind the first and is needed only for the comparison, so deeper
    // levels may overwrite it from end onwards.
    Move* const bareEnd = inCheck ? GenEvasionsUnordered(*r, end) : GenAllUnordered(*r, end);
    EXPECT_EQ(Squared(list, end), Squared(end, bareEnd)) << WriteFen(*r);
    std::uint64_t leaves = 0;
    for (Move* m = list; m != end; ++m) {
      // Writes the child into r[1] and leaves r as it was, so nothing is unmade and the next move
      // simply overwrites the child.
      MakeMove(r, *m);
      PlyRecord& child = r[1];
      const bool legal = !IsMoverInCheck(child);
      // The verdict reached before the move must agree with the one read from the position after
      // it.
      EXPECT_EQ(IsLegalMove(*r, *m), legal) << WriteFen(*r) << " move " << std::hex << *m;
      if (!legal) continue;
      Check(child);
      leaves += depth == 1 ? 1 : Walk(&child, depth - 1, end);
      // A failed ASSERT leaves only Check, so this test is what ends the walk at the first
      // failure.
      if (::testing::Test::HasFailure()) return leaves;
    }
    return leaves;
  }

 private:
  // Copies the record, rebuilds the derived fields of the copy from its board, and compares the
  // two. It returns void because the ASSERT macros need that.
  static void Check(const PlyRecord& c) {
    PlyRecord fresh;
    std::memcpy(&fresh, &c, sizeof(PlyRecord));
    RebuildMen(fresh);
    FindKings(fresh);
    ComputeMaterial(fresh);
    ComputeSight(fresh);
    ComputeCheckSquare(fresh);
    const std::string where = WriteFen(c);
    ASSERT_EQ(0, std::memcmp(c.men, fresh.men, sizeof(c.men))) << where;
    ASSERT_EQ(c.kingSquare[0], fresh.kingSquare[0]) << where;
    ASSERT_EQ(c.kingSquare[1], fresh.kingSquare[1]) << where;
    ASSERT_EQ(c.materialSignature.low, fresh.materialSignature.low) << where;
    ASSERT_EQ(c.materialSignature.high, fresh.materialSignature.high) << where;
    ASSERT_EQ(c.flags & EndgamePhase, fresh.flags & EndgamePhase) << where;
    ASSERT_EQ(0, std::memcmp(c.sight, fresh.sight, sizeof(c.sight))) << where;
    ASSERT_EQ(c.checkSquare, fresh.checkSquare) << where;
    ASSERT_EQ(c.key, ComputeKey(c)) << where;
    ASSERT_EQ(c.pawnKey, ComputePawnKey(c)) << where;
    // If the parent holds B - TempoHalf, changing sign and taking off two halves gives -B -
    // TempoHalf, so the same form holds at every ply.
    ASSERT_EQ(c.incrementalScore, MaterialBalance(c) - TempoHalf) << where;
    ASSERT_EQ(*c.threadRecord->historyAt(c.plyIndex), FullKey(c)) << where;
    // Rights never outlive their king or rook.
    ASSERT_EQ(c.flags & 0x0F, SanitizeCastling(fresh)) << where;
  }
};

class IncrementalState : public ::testing::TestWithParam<const char*> {};

TEST_P(IncrementalState, MatchesRecomputationAfterEveryMove) {
  InitEvalTables();
  PlyRecord& root = boardtest::LoadFen(GetParam());
  // The root needs a matching start value, because every later score is derived from it by
  // increments.
  root.incrementalScore = MaterialBalance(root) - TempoHalf;
  std::vector<Move> buffer(MoveBufferWords);
  IncrementalWalk walk;
  walk.Walk(&root, 3, buffer.data());
}

// Between them the positions offer castling, an open en-passant square and pawns one step from
// promotion, the last with Black to move.
INSTANTIATE_TEST_SUITE_P(
    Positions, IncrementalState,
    ::testing::Values("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
                      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
                      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
                      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1"));

}  // namespace
}  // namespace dravon

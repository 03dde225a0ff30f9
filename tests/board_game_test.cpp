/*
 * Plays game moves on the main root, where the new position replaces the root at ply 0 and the one
 * before it moves to MainPlyStack[0]. The key history shifts back by one in step. Each test loads
 * a position first, because root, history and move count are global.
 */
#include <gtest/gtest.h>

#include "engine/board/game.h"
#include "engine/board/notation.h"
#include "tests/board_helpers.h"

namespace dravon {
namespace {

using boardtest::LoadFen;
using boardtest::Sq;

TEST(GameMoves, PlaysLegalMovesAndShiftsTheHistory) {
  LoadFen(StartFen);
  // Taken before the move, since the root is then overwritten; afterwards this key must be found
  // one slot back.
  const std::uint64_t startKey = FullKey(*MainRoot());
  ASSERT_EQ(PlayGameMove(ParseMoveText("e2e4")), 1);
  EXPECT_EQ(GameMoveCount, 1u);
  EXPECT_EQ(MainRoot()->sideToMove, Black);
  EXPECT_EQ(MainPlyStack[0].sideToMove, White);
  EXPECT_EQ(MainRoot()->plyIndex, 0);
  EXPECT_EQ(MoveType(MainRoot()->lastMove), TypeDoubleStep);  // the kind is completed from the board
  EXPECT_EQ(*ThreadRecordTable[0].historyAt(0), FullKey(*MainRoot()));
  EXPECT_EQ(*ThreadRecordTable[0].historyAt(-1), startKey);
}

TEST(GameMoves, RefusedMovesLeaveTheRootAlone) {
  LoadFen(StartFen);
  const std::string before = WriteFen(*MainRoot());
  // In turn: a pawn step too long, the opponent's man, no knight move, castling through own men,
  // and a move to its own square.
  for (const char* text : {"e2e5", "e7e5", "g1g3", "e1g1", "a1a1"}) {
    EXPECT_EQ(PlayGameMove(ParseMoveText(text)), 0) << text;
  }
  EXPECT_EQ(WriteFen(*MainRoot()), before);
  EXPECT_EQ(GameMoveCount, 0u);
  // A pinned man may not move, and the king may not castle out of check.
  LoadFen("4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1");
  EXPECT_EQ(PlayGameMove(ParseMoveText("e1g1")), 0);
  // The bishop on e2 shields its king from the rook on e7.
  LoadFen("4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1");
  EXPECT_EQ(PlayGameMove(ParseMoveText("e2d3")), 0);
}

TEST(GameMoves, PromotionChoiceAndRookCaptureOnItsCorner) {
  LoadFen("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
  // The knight type must be honoured and not replaced by a queen.
  ASSERT_EQ(PlayGameMove(EncodeMove(Sq("a7"), Sq("b8"), TypePromoKnight)), 1);
  EXPECT_EQ(MainRoot()->board[Sq("b8")], WhiteKnight);
  LoadFen("r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq - 0 1");
  ASSERT_EQ(PlayGameMove(ParseMoveText("g2h1")), 1);
  EXPECT_EQ(MainRoot()->flags & 0x0F, CastleWhiteQueen | CastleBlackKing | CastleBlackQueen);
}

TEST(GameMoves, NullMovePasses) {
  LoadFen("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
  const std::uint64_t key = MainRoot()->key;
  PlayNullMove();
  EXPECT_EQ(MainRoot()->sideToMove, Black);
  // The side to move has changed but key has not, so key leaves the side out; the history stores
  // FullKey.
  EXPECT_EQ(MainRoot()->key, key);
  EXPECT_EQ(MainRoot()->flags & EpPossible, 0);
  EXPECT_EQ(GameMoveCount, 1u);
  EXPECT_EQ(*ThreadRecordTable[0].historyAt(0), FullKey(*MainRoot()));
}

}  // namespace
}  // namespace dravon

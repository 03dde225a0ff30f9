#include <gtest/gtest.h>

#include "engine/board/fen.h"
#include "engine/board/makemove.h"
#include "engine/board/position.h"
#include "engine/board/tables.h"
#include "engine/board/thread_record.h"

namespace dravon {

// Make-move copies the parent's position block (board through sight) into the
// child in one piece; the fields after it belong to the child's ply (its
// window, best score, killers) and must come through untouched.
TEST(PlyRecordLayout, MakeMoveCopiesThePositionBlockAndLeavesThePlysOwnFields) {
  InitStaticTables();
  SetPosition(StartPosition);
  PlyRecord* const root = MainRoot();
  PlyRecord* const child = root + 1;
  Move list[4] = {};
  root->moveListEnd = list + 2;
  root->alpha = -11;
  root->beta = -12;
  root->bestScore = -13;
  root->killer1 = EncodeMove(ParseSquare("b1"), ParseSquare("c3"));
  child->alpha = 21;
  child->beta = 22;
  child->bestScore = 23;
  child->killer1 = EncodeMove(ParseSquare("g8"), ParseSquare("f6"));
  child->killer2 = 0x2424;

  const Square from = ParseSquare("e2"), to = ParseSquare("e4");
  MakeMove(*root, *child, EncodeMove(from, to));

  EXPECT_EQ(child->board[from], Empty);
  EXPECT_EQ(child->board[to], WhitePawn);
  EXPECT_EQ(child->board[ParseSquare("d2")], WhitePawn);  // the rest of the board came with the copy
  EXPECT_EQ(child->men[WhitePawn], root->men[WhitePawn] ^ SquareBit[from] ^ SquareBit[to]);
  EXPECT_EQ(child->moveListEnd, root->moveListEnd);
  EXPECT_EQ(child->splitPoint, root->splitPoint);

  EXPECT_EQ(child->alpha, 21);
  EXPECT_EQ(child->beta, 22);
  EXPECT_EQ(child->bestScore, 23);
  EXPECT_EQ(child->killer1, EncodeMove(ParseSquare("g8"), ParseSquare("f6")));
  EXPECT_EQ(child->killer2, 0x2424);
}

}  // namespace dravon

// Move ordering: the history table, the killers and best-first selection.
#include <gtest/gtest.h>

#include "engine/board/fen.h"
#include "engine/board/history.h"
#include "engine/search/move_order.h"

namespace dravon {
namespace {

TEST(History, OverflowHalvesTheTableAndRestartsTheEntry) {
  ClearHistory();
  const Square g1 = ParseSquare("g1"), f3 = ParseSquare("f3");
  // The table is indexed to-square first, while HistoryByte takes the from-square first. An odd
  // value shows that halving rounds down: 201 becomes 100.
  History[ParseSquare("e4")][ParseSquare("e2")] = 201;
  for (int i = 0; i < 255; ++i) HistoryCut(g1, f3);
  EXPECT_EQ(HistoryByte(g1, f3), 255);
  EXPECT_EQ(HistoryByte(ParseSquare("e2"), ParseSquare("e4")), 201);
  // The entry is full at 255, so one more cut scales the table down instead of wrapping this entry
  // to 0.
  HistoryCut(g1, f3);  // the 256th
  EXPECT_EQ(HistoryByte(g1, f3), 128);
  EXPECT_EQ(HistoryByte(ParseSquare("e2"), ParseSquare("e4")), 100);
  ClearHistory();
  EXPECT_EQ(HistoryByte(g1, f3), 0);
}

TEST(Killers, NewKillerPushesTheOldOneDown) {
  PlyRecord r{};
  // The non-zero ordering byte shows that killers are kept as bare squares.
  const Move a = EncodeMove(ParseSquare("g1"), ParseSquare("f3"), 0, 0x40);
  const Move b = EncodeMove(ParseSquare("b1"), ParseSquare("c3"));
  UpdateKillers(r, a);
  UpdateKillers(r, b);
  EXPECT_EQ(r.killer1, b);
  EXPECT_EQ(r.killer2, MoveSquares(a));
  // Only the ordering byte differs from killer1. Comparing whole words would push b into killer2
  // and lose a.
  UpdateKillers(r, b | (0x20u << 24));  // the same squares again
  EXPECT_EQ(r.killer1, b);
  EXPECT_EQ(r.killer2, MoveSquares(a));
}

TEST(SelectBest, TakesTheLargestWordAndRefillsItsSlot) {
  const Move low = EncodeMove(10, 20, 0, 5);
  const Move tieLowTo = EncodeMove(12, 18, 0, 9);
  const Move tieHighTo = EncodeMove(3, 30, 0, 9);
  const Move last = EncodeMove(1, 2, 0, 7);
  Move list[] = {low, tieLowTo, tieHighTo, last};
  Move* end = list + 4;
  EXPECT_EQ(SelectBest(list, end), tieHighTo);  // equal ordering bytes: the higher to-square first
  EXPECT_EQ(end, list + 3);
  // The last move fills the gap, leaving low, tieLowTo, last, so list order is not preserved
  // between picks.
  EXPECT_EQ(list[2], last);
  EXPECT_EQ(SelectBest(list, end), tieLowTo);
  EXPECT_EQ(SelectBest(list, end), last);
  EXPECT_EQ(SelectBest(list, end), low);
  EXPECT_EQ(end, list);
}

}  // namespace
}  // namespace dravon

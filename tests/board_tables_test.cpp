/*
 * Spot-checks the precomputed board tables and the packed material counters against values worked
 * out by hand, with loops over all squares for properties that must hold everywhere, such as
 * symmetry or agreement between two tables. The table tests need InitStaticTables to have run,
 * which the fixture does once for the suite. Squares are numbered by file, then rank, so a file is
 * one byte of a bitboard.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/board_helpers.h"

namespace dravon {
namespace {

using boardtest::Sq;
using boardtest::Squares;

class BoardTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitStaticTables(); }
};

TEST_F(BoardTables, EdgeFlagsOfCornersAndCentre) {
  // Both nibbles repeat the same four bits: 8 for the a-file, 4 for the h-file, 2 for rank 1 and 1
  // for rank 8. So a1 is 8 + 2 = 0xA, twice.
  EXPECT_EQ(EdgeFlags[Sq("a1")], 0xAA);
  EXPECT_EQ(EdgeFlags[Sq("a8")], 0x99);
  EXPECT_EQ(EdgeFlags[Sq("h1")], 0x66);
  EXPECT_EQ(EdgeFlags[Sq("h8")], 0x55);
  EXPECT_EQ(EdgeFlags[Sq("d4")], 0x00);
}

TEST_F(BoardTables, AttackSets) {
  EXPECT_EQ(KnightAttacks[Sq("a1")], Squares({"b3", "c2"}));
  EXPECT_EQ(KingAttacks[Sq("h8")], Squares({"g7", "g8", "h7"}));
  // The set holds the squares a pawn attacks from, so White's attackers of e4 stand below it, and
  // a square on rank 1 has none.
  EXPECT_EQ(PawnAttackers[White][Sq("e4")], Squares({"d3", "f3"}));
  EXPECT_EQ(PawnAttackers[Black][Sq("e4")], Squares({"d5", "f5"}));
  EXPECT_EQ(PawnAttackers[White][Sq("a1")], 0u);
  EXPECT_EQ(PopCount(RookRays[Sq("d4")]), 14);
  EXPECT_EQ(PopCount(BishopRays[Sq("d4")]), 13);
  for (Square s = 0; s < 64; ++s) {
    Bitboard all = 0;
    // Rays run to the edge whatever men are on the board, so all eight joined must equal the rook
    // and bishop lines.
    for (int d = 0; d < 8; ++d) all |= Ray[d][s];
    EXPECT_EQ(all, RookRays[s] | BishopRays[s]) << s;
  }
}

TEST_F(BoardTables, BetweenIsSymmetricAndStrict) {
  EXPECT_EQ(Between[Sq("a1")][Sq("h8")], Squares({"b2", "c3", "d4", "e5", "f6", "g7"}));
  // An empty set has two meanings: the squares share no line, as here, or they touch, as e4 and e5
  // do.
  EXPECT_EQ(Between[Sq("a1")][Sq("b3")], 0u);
  EXPECT_EQ(Between[Sq("e4")][Sq("e5")], 0u);
  for (Square a = 0; a < 64; ++a)
    for (Square b = 0; b < 64; ++b) {
      ASSERT_EQ(Between[a][b], Between[b][a]);
      ASSERT_EQ(Between[a][b] & (SquareBit[a] | SquareBit[b]), 0u);
    }
}

TEST_F(BoardTables, RelationAndDirection) {
  EXPECT_EQ(Relation[Sq("e2")][Sq("e4")], 0x42);
  EXPECT_EQ(Relation[Sq("e1")][Sq("g1")], 0x42);
  EXPECT_EQ(Relation[Sq("d4")][Sq("e5")], 0x19);
  EXPECT_EQ(Relation[Sq("g1")][Sq("f3")], 0x04);
  EXPECT_EQ(Relation[Sq("e4")][Sq("e4")], 0);
  // Far corners: the difference table reaches df, dr = +-7 without wrapping into a neighbour entry.
  EXPECT_EQ(Relation[Sq("a1")][Sq("h8")], RelDiagonal);
  EXPECT_EQ(Relation[Sq("h8")][Sq("a1")], RelDiagonal);
  EXPECT_EQ(Relation[Sq("a8")][Sq("h1")], RelDiagonal);
  EXPECT_EQ(Relation[Sq("h1")][Sq("h8")], RelOrthogonal);
  EXPECT_EQ(Relation[Sq("a1")][Sq("h7")], 0);
  EXPECT_EQ(DirectionTo[Sq("h8")][Sq("a1")], 6);
  EXPECT_EQ(DirectionTo[Sq("b3")][Sq("a1")], 0xFF);
  // The larger of the two gaps counts: seven files against four ranks.
  EXPECT_EQ(KingDistance[Sq("a1")][Sq("h5")], 7);
  for (Square a = 0; a < 64; ++a)
    for (Square b = 0; b < 64; ++b) {
      const bool line = (Relation[a][b] & (RelDiagonal | RelOrthogonal)) != 0;
      // 0xFF stands for no direction. The loop includes a == b, where the relation is 0 and the
      // direction must be 0xFF too.
      ASSERT_EQ(line, DirectionTo[b][a] != 0xFF) << a << " " << b;
    }
}

TEST_F(BoardTables, PassedMaskAndAdjacentFiles) {
  EXPECT_EQ(PassedMask[White][Sq("e4")],
            Squares({"e5", "e6", "e7", "e8", "d6", "d7", "d8", "f6", "f7", "f8"}));
  EXPECT_EQ(PassedMask[Black][Sq("e5")],
            Squares({"e4", "e3", "e2", "e1", "d3", "d2", "d1", "f3", "f2", "f1"}));
  // Nothing beyond the h-file or before the a-file.
  EXPECT_EQ(PassedMask[White][Sq("h2")] & ~FileMask(6) & ~FileMask(7), 0u);
  EXPECT_EQ(AdjacentSpan[White][Sq("a2")], Squares({"b3", "b4", "b5", "b6", "b7", "b8"}));
  EXPECT_EQ(AdjacentFileMask[0], 0x00);
  EXPECT_EQ(AdjacentFileMask[8], 0x00);
  for (int f = 1; f < 8; ++f) EXPECT_EQ(AdjacentFileMask[f], 0xFF);
}

TEST_F(BoardTables, CastleMaskAndPromotionDeltas) {
  // A corner clears its own right: 4 for a1, 1 for h1, 8 for a8, 2 for h8. A king's square clears
  // both of its side, 0xEB & 0xEE = 0xEA. Bit 0x10 is cleared in every entry tested, even on d4.
  EXPECT_EQ(CastleMask[Sq("a1")], 0xEB);
  EXPECT_EQ(CastleMask[Sq("h1")], 0xEE);
  EXPECT_EQ(CastleMask[Sq("e1")], 0xEA);
  EXPECT_EQ(CastleMask[Sq("a8")], 0xE7);
  EXPECT_EQ(CastleMask[Sq("h8")], 0xED);
  EXPECT_EQ(CastleMask[Sq("e8")], 0xE5);
  EXPECT_EQ(CastleMask[Sq("d4")], 0xEF);
  // White queen: egIndex +17, white pawns -1, men 0, phase +13, queen counter +1.
  MaterialSignature sig{MaterialLow[WhitePawn], 0};
  // Adding the delta to a signature of one pawn must leave exactly one queen. The pawn count goes
  // down by wrapping inside its field, so a plain addition would carry into the next field.
  sig.low = FieldAdd(sig.low, PromoMaterialDeltaLow[WhiteQueen], SignatureLowTops);
  sig.high = FieldAdd(sig.high, PromoMaterialDeltaHigh[WhiteQueen], SignatureHighTops);
  EXPECT_EQ(sig.low, MaterialLow[WhiteQueen]);
  EXPECT_EQ(sig.high, MaterialHigh[WhiteQueen]);
}

TEST_F(BoardTables, HashKeysDistinctAndNonZero) {
  std::vector<std::uint64_t> keys;
  for (int code = WhitePawn; code <= BlackKing; ++code)
    for (Square s = 0; s < 64; ++s) keys.push_back(PieceKey[code][s]);
  std::sort(keys.begin(), keys.end());
  // After sorting, a zero would come first and duplicates would be neighbours. A zero key would
  // leave a man's placement without effect on an XOR key, and equal keys would make two placements
  // look alike.
  EXPECT_NE(keys.front(), 0u);
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
  EXPECT_NE(CastleEpKey[0], 0u);
}

TEST(MaterialSignatureFields, CountersNeverCarryIntoNeighbours) {
  // egIndex passing 255 wraps within its byte and leaves the pawn counts alone.
  EXPECT_EQ(FieldAdd(0x000008F0, 0x00000013, SignatureLowTops), 0x00000803u);
  // A white pawn count of 0 minus 1 wraps within its nibble, black pawns untouched.
  EXPECT_EQ(FieldSub(0x00003000, 0x00000100, SignatureLowTops), 0x00003F00u);
  EXPECT_EQ(FieldAdd(0x0000000F, 0x00000001, SignatureHighTops), 0x00000000u);
  // A board with many promoted pieces never reaches a handler through a wrapped egIndex.
  MaterialSignature crowded{static_cast<std::uint32_t>((16u << 16) | 4u), 0};  // 14 pieces, 2 kings
  // Both signatures hold index 4, but the man count above bit 16 decides: 16 men give 255, four
  // men let the index through.
  EXPECT_EQ(EndgameIndex(crowded), 255);
  MaterialSignature small{static_cast<std::uint32_t>((4u << 16) | 4u), 0};
  EXPECT_EQ(EndgameIndex(small), 4);
}

}  // namespace
}  // namespace dravon

/*
 * Checks what SetPosition derives from a bare position record: men sets, sight, material
 * signature, keys, flags and the rebuilt last move. Input that does not fit the board is dropped
 * or brought into range before it shows in the root record. The results are read from MainRoot()
 * and slot 0 of the ply stack, which are global, so each SetPosition or LoadFen replaces the
 * earlier result.
 */
#include <gtest/gtest.h>

#include "engine/board/game.h"
#include "tests/board_helpers.h"

namespace dravon {
namespace {

using boardtest::LoadFen;
using boardtest::Sq;
using boardtest::Squares;

class SetPositionTest : public ::testing::Test {
 protected:
  void SetUp() override { InitStaticTables(); }

  // Overwrites the two raw bytes after the FEN is read, so odd values of ep and side reach
  // SetPosition without the FEN reader judging them.
  static PositionRecord WithEp(int ep, int side) {
    // Pawns so that c6 (black just played c7-c5) and c3 (white just played c2-c4) are both plausible.
    PositionRecord rec = ReadFen("4k3/8/8/2p5/2P5/8/8/4K3 w - - 0 1").position;
    rec.epSquare = static_cast<std::uint8_t>(ep);
    rec.sideToMove = static_cast<std::uint8_t>(side);
    return rec;
  }
};

TEST_F(SetPositionTest, StartPositionDerivedState) {
  SetPosition(StartPosition);
  const PlyRecord& root = *MainRoot();
  const MaterialSignature sig = root.materialSignature;
  EXPECT_EQ(sig.egIndex(), 116);
  // One nibble per colour: eight pawns each.
  EXPECT_EQ((sig.low >> 8) & 0xFF, 0x88u);
  EXPECT_EQ(sig.menCount(), 32);
  EXPECT_EQ(sig.phase(), 74);
  EXPECT_EQ(sig.high, 0x11222222u);
  EXPECT_EQ(root.flags, 0x0F);  // endgamePhase clear
  EXPECT_EQ(root.kingSquare[0], Sq("e1"));
  EXPECT_EQ(root.kingSquare[1], Sq("e8"));
  EXPECT_EQ(root.men[AllMen], 0xC3C3C3C3C3C3C3C3u);
  EXPECT_EQ(root.men[WhiteMen], 0x0303030303030303u);
  EXPECT_EQ(root.men[BlackKnight], Squares({"b8", "g8"}));
  // Sight runs in all eight directions up to and including the first man of either colour, so this
  // corner sees just its three neighbours.
  EXPECT_EQ(root.sight[Sq("a1")], Squares({"a2", "b1", "b2"}));
  EXPECT_EQ(root.lastMove, 0u);
  // Slot 0 is not the root: it holds the side that is not to move.
  EXPECT_EQ(MainPlyStack[0].sideToMove, Black);
  EXPECT_EQ(*ThreadRecordTable[0].historyAt(0), FullKey(root));
  EXPECT_EQ(GameMoveCount, 0u);
  EXPECT_EQ(root.key, ComputeKey(root));
  // The rights enter only the upper 32 bits; index 15 means all four rights and no en passant.
  EXPECT_EQ(FullKey(root), root.key ^ (std::uint64_t{CastleEpKey[15]} << 32));
}

TEST_F(SetPositionTest, SightAfterE4) {
  const PlyRecord& root = LoadFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_EQ(root.sight[Sq("e4")],
            Squares({"e5", "e6", "e7", "e3", "e2", "e1", "f4", "g4", "h4", "d4", "c4", "b4",
                     "a4", "f5", "g6", "h7", "d3", "c2", "f3", "g2", "d5", "c6", "b7"}));
}

TEST_F(SetPositionTest, EnPassantByte) {
  struct Case {
    const char* name;
    int ep;
    int side;
    bool kept;
    Move lastMove;
  };
  const Case cases[] = {
      {"c6 black just moved", Sq("c6"), White, true, EncodeMove(Sq("c7"), Sq("c5"), TypeDoubleStep)},
      {"c3 white just moved", Sq("c3"), Black, true, EncodeMove(Sq("c2"), Sq("c4"), TypeDoubleStep)},
      {"e5 wrong rank", Sq("e5"), White, false, 0},
      {"c5 wrong rank", Sq("c5"), White, false, 0},
      {"c6 but black to move", Sq("c6"), Black, false, 0},
      {"d6 without a pawn on d5", Sq("d6"), White, false, 0},
      {"out of board", 200, White, false, 0},
  };
  for (const Case& c : cases) {
    SetPosition(WithEp(c.ep, c.side));
    // A kept square also yields the double step that led to it, such as c7-c5 for c6; a refused
    // one leaves lastMove at 0.
    EXPECT_EQ((MainRoot()->flags & EpPossible) != 0, c.kept) << c.name;
    EXPECT_EQ(MainRoot()->lastMove, c.lastMove) << c.name;
  }
}

TEST_F(SetPositionTest, SanitizeCastling) {
  struct Case {
    const char* fenBoard;
    std::uint8_t rights;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R", 0x0F}, {"r3k2r/8/8/8/8/8/8/R4K1R", 0x0A},  // white king on f1
      {"4k2r/8/8/8/8/8/8/R3K2R", 0x07},                                      // a8 rook missing
      {"r3k2r/8/8/8/8/8/8/R3K2n", 0x0E},                                     // h1 holds a black man
      {"r3k2r/8/8/8/8/8/8/r3K2R", 0x0B},                                     // a1 rook of the wrong colour
  };
  for (const Case& c : cases) {
    PositionRecord rec = ReadFen(std::string(c.fenBoard) + " w - - 0 1").position;
    // The FEN grants no rights, then this byte claims all four, and those without king and rook at
    // home must go. The bits are 1 for h1, 2 for h8, 4 for a1 and 8 for a8, so a white king on f1
    // costs 1 + 4 and leaves 0x0A.
    rec.castling = 0x0F;
    SetPosition(rec);
    EXPECT_EQ(MainRoot()->flags & 0x0F, c.rights) << c.fenBoard;
    EXPECT_EQ(MainPlyStack[0].flags & 0x0F, c.rights) << c.fenBoard;
  }
}

TEST_F(SetPositionTest, KeysIgnoreSideAndRightsButFullKeysDoNot) {
  // These are copies, not references, because the next load writes over the same root.
  const PlyRecord a = LoadFen("r3k2r/8/8/2pP4/8/8/8/R3K2R w KQkq c6 0 1");
  const PlyRecord b = LoadFen("r3k2r/8/8/2pP4/8/8/8/R3K2R b KQkq - 0 1");
  const PlyRecord c = LoadFen("r3k2r/8/8/2pP4/8/8/8/R3K2R w Kkq - 0 1");
  const PlyRecord d = LoadFen("r3k2r/8/8/2pP4/8/8/8/R3K2R w KQkq - 0 1");
  EXPECT_EQ(a.key, b.key);
  EXPECT_EQ(a.key, c.key);
  EXPECT_NE(FullKey(a), FullKey(d));  // en passant differs
  EXPECT_NE(FullKey(c), FullKey(d));  // rights differ
  EXPECT_EQ(FullKey(b), FullKey(d));  // side to move is not in the full key
  EXPECT_EQ(a.pawnKey, ComputePawnKey(a));
}

TEST_F(SetPositionTest, HostileBytesStayInsideTheTables) {
  PositionRecord rec{};
  // The cast keeps the low byte, so square 7 gets 259 - 256 = 3. As 37 is odd, the 64 codes all
  // differ.
  for (Square s = 0; s < 64; ++s) rec.board[s] = static_cast<std::uint8_t>(s * 37);  // codes up to 255
  rec.sideToMove = 7;
  rec.epSquare = 0xFF;
  rec.castling = 0xFF;
  SetPosition(rec);
  const PlyRecord& root = *MainRoot();
  EXPECT_LE(root.sideToMove, 1);
  EXPECT_EQ(root.flags & (EpPossible | 0x0F), 0);
  for (Square s = 0; s < 64; ++s) EXPECT_LE(root.board[s], BlackKing);
  // No kings: defined squares rather than leftovers.
  PositionRecord empty{};
  SetPosition(empty);
  // Square 0 is also a1, so a stored king square alone does not prove that a king stands there.
  EXPECT_EQ(MainRoot()->kingSquare[0], 0);
  EXPECT_EQ(MainRoot()->kingSquare[1], 0);
  EXPECT_EQ(MainRoot()->materialSignature.low, 0u);
  EXPECT_NE(MainRoot()->flags & EndgamePhase, 0);
}

}  // namespace
}  // namespace dravon

/*
 * Checks how moves are validated, made and reflected in the record that follows. A test loads a
 * FEN into the main thread's root record, plays from it or questions it directly, and compares the
 * result with values worked out by hand. LoadFen hands back the same root record on each call, so
 * a second load in a test replaces what the earlier reference showed.
 */
#include <gtest/gtest.h>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/board/game.h"
#include "engine/board/makemove.h"
#include "engine/board/notation.h"
#include "engine/board/validate.h"
#include "engine/eval/psqt.h"
#include "tests/board_helpers.h"

namespace dravon {
namespace {

using boardtest::LoadFen;
using boardtest::Sq;
using boardtest::Squares;

Move M(const char* text) { return ParseMoveText(text); }

class MakeMoveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitEvalTables(); }
  // Makes a move into the record after `r` with the type ValidateMove gives it.
  static PlyRecord& Play(PlyRecord& r, const char* text) {
    const Move m = M(text);
    const int type = ValidateMove(r, m);
    EXPECT_NE(type, MoveImpossible) << text;
    MakeMove(&r, m | (static_cast<std::uint32_t>(type) << 16));
    // The child is the next element of the record array, so a second move from the same parent
    // overwrites the first child.
    return (&r)[1];
  }
};

TEST_F(MakeMoveTest, PawnDoubleStepFromStart) {
  PlyRecord& root = LoadFen(StartFen);
  // A nonzero parent score makes the change of sign visible: the child counts from the other side,
  // so 40 must turn into -40 before the pawn's table change and the tempo are applied.
  root.incrementalScore = 40;
  const PlyRecord& c = Play(root, "e2e4");
  EXPECT_EQ(c.flags & EpPossible, 0);
  EXPECT_EQ(c.halfmoveClock, 0);
  EXPECT_EQ(c.incrementalScore, -40 - PieceSquareTable[WhitePawn][Sq("e2")] +
                                    PieceSquareTable[WhitePawn][Sq("e4")] - 2 * TempoHalf);
  EXPECT_EQ(*c.threadRecord->historyAt(1), FullKey(c));
  EXPECT_EQ(c.plyIndex, 1);
}

TEST_F(MakeMoveTest, EnPassantCapture) {
  PlyRecord* r = &LoadFen(StartFen);
  for (const char* mv : {"e2e4", "d7d5", "e4e5", "f7f5"}) r = &Play(*r, mv);
  EXPECT_NE(r->flags & EpPossible, 0);
  const PlyRecord& c = Play(*r, "e5f6");
  EXPECT_EQ(MoveType(c.lastMove), TypeEnPassant);
  EXPECT_EQ(c.board[Sq("f5")], Empty);
  EXPECT_EQ(c.board[Sq("e5")], Empty);
  EXPECT_EQ(c.board[Sq("f6")], WhitePawn);
  EXPECT_EQ(c.men[AllMen] & Squares({"e5", "f5", "f6"}), Squares({"f6"}));
  EXPECT_EQ(c.materialSignature.blackPawns(), 7);
  // The f-pawn's departure opened f7, so looking down the file from f8, the pawn that landed on f6
  // is now the first man met.
  EXPECT_TRUE(c.sight[Sq("f8")] & Squares({"f6"}));
}

TEST_F(MakeMoveTest, EqualTradeBit) {
  PlyRecord& r = LoadFen("4k3/8/8/3r4/8/8/3R4/4K3 w - - 0 1");
  EXPECT_EQ(Play(r, "d2d5").nodeFlags & ExtendRecapture, ExtendRecapture);
  PlyRecord& s = LoadFen("4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1");
  EXPECT_EQ(Play(s, "e4d5").nodeFlags & ExtendRecapture, 0);
}

TEST_F(MakeMoveTest, CastlingKingSide) {
  PlyRecord& r = LoadFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  const PlyRecord& c = Play(r, "e1g1");
  EXPECT_EQ(MoveType(c.lastMove), TypeCastling);
  EXPECT_EQ(c.board[Sq("g1")], WhiteKing);
  EXPECT_EQ(c.board[Sq("f1")], WhiteRook);
  EXPECT_EQ(c.board[Sq("h1")], Empty);
  EXPECT_EQ(c.flags & 0x0F, CastleBlackKing | CastleBlackQueen);
  EXPECT_EQ(c.kingSquare[White], Sq("g1"));
}

TEST_F(MakeMoveTest, CaptureOnRookHomeClearsTheRight) {
  PlyRecord& r = LoadFen("4k3/8/8/8/8/8/6b1/R3K2R b KQ - 0 1");
  const PlyRecord& c = Play(r, "g2h1");
  EXPECT_EQ(c.flags & 0x0F, CastleWhiteQueen);
}

TEST_F(MakeMoveTest, PromotionByCaptureWithTypeZero) {
  PlyRecord& r = LoadFen("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
  const MaterialSignature before = r.materialSignature;
  // MakeMove is called directly, with no type in the word, and the pawn still becomes a queen. A
  // pawn and a knight go and a queen comes: a net 10 in phase, 14 in egIndex and one man fewer.
  MakeMove(&r, M("a7b8"));
  const PlyRecord& c = (&r)[1];
  EXPECT_EQ(c.board[Sq("b8")], WhiteQueen);
  EXPECT_EQ(c.materialSignature.phase(), before.phase() + 13 - 3);
  EXPECT_EQ(c.materialSignature.egIndex(), before.egIndex() + 17 - 3);
  EXPECT_EQ(c.materialSignature.whitePawns(), before.whitePawns() - 1);
  EXPECT_EQ(c.materialSignature.pieceCount(WhiteQueen), 1);
  EXPECT_EQ(c.materialSignature.menCount(), before.menCount() - 1);
  EXPECT_EQ(c.checkSquare, Sq("b8"));
}

TEST_F(MakeMoveTest, DiscoveredAndDoubleCheck) {
  PlyRecord& r = LoadFen("4k3/3N4/8/8/B7/8/8/4K3 w - - 0 1");
  // From b8 the knight does not attack e8, so only the a4 bishop checks; from f6 both do, and
  // DoubleCheck replaces the square.
  EXPECT_EQ(Play(r, "d7b8").checkSquare, Sq("a4"));
  EXPECT_EQ(Play(r, "d7f6").checkSquare, DoubleCheck);
}

TEST_F(MakeMoveTest, ValidateMoveCases) {
  PlyRecord& r = LoadFen("rnbqkbnr/pppppppp/8/8/8/4N3/PPPPPPPP/R1BQKBNR w KQkq - 0 1");
  EXPECT_EQ(ValidateMove(r, M("e2e4")), MoveImpossible);
  EXPECT_EQ(ValidateMove(r, M("d2d4")), static_cast<int>(TypeDoubleStep));
  EXPECT_EQ(ValidateMove(r, M("e7e5")), MoveImpossible);  // not white's man
  EXPECT_EQ(ValidateMove(r, M("c1e3")), MoveImpossible);  // own man on e3
  EXPECT_EQ(ValidateMove(r, M("d1d3")), MoveImpossible);  // blocked line
  PlyRecord& check = LoadFen("4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1");
  EXPECT_EQ(ValidateMove(check, M("e1g1")), MoveImpossible);
  PlyRecord& free = LoadFen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
  EXPECT_EQ(ValidateMove(free, M("e1c1")), static_cast<int>(TypeCastling));
  // Only the board square is changed, so the castling right is still set: the refusal has to come
  // from finding no white rook on a1.
  free.board[Sq("a1")] = BlackRook;
  EXPECT_EQ(ValidateMove(free, M("e1c1")), MoveImpossible);
  PlyRecord* ep = &LoadFen("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1");
  ep = &Play(*ep, "d7d5");
  EXPECT_EQ(ValidateMove(*ep, M("e5d6")), static_cast<int>(TypeEnPassant));
  // One king move by each side brings White back to move with the same pawns in place, but the
  // right lasted for one reply only.
  ep = &Play(*ep, "e1e2");
  ep = &Play(*ep, "e8e7");
  EXPECT_EQ(ValidateMove(*ep, M("e5d6")), MoveImpossible);
}

TEST_F(MakeMoveTest, ExchangeTestCases) {
  PlyRecord& r = LoadFen("4k3/8/2p5/1p6/8/8/8/1R2K3 w - - 0 1");
  EXPECT_EQ(ExchangeTest(r, M("b1b5")), ExchangeLosing);
  PlyRecord& q = LoadFen("4k3/8/8/8/8/8/2q1P3/1N2K3 w - - 0 1");
  EXPECT_EQ(ExchangeTest(q, M("b1d3")), ExchangeNotLosing);
  PlyRecord& alone = LoadFen("4k3/8/8/8/8/8/2q5/1N2K3 w - - 0 1");
  EXPECT_EQ(ExchangeTest(alone, M("b1d3")), ExchangeLosing);
}

TEST_F(MakeMoveTest, AttackMapsStartPosition) {
  const PlyRecord& r = LoadFen(StartFen);
  AttackSets a;
  AttackMaps(r, a);
  // Rank numbers count from zero, so 2 is the third rank. The maps include squares held by the
  // side's own men, such as d2 and e2 for the knights.
  EXPECT_EQ(a.pawnAttacks[White], RankMaskOf(2));
  EXPECT_EQ(a.pawnAttacks[Black], RankMaskOf(5));
  EXPECT_EQ(a.knightAttacks[White], Squares({"a3", "c3", "d2", "e2", "f3", "h3"}));
  EXPECT_TRUE(a.doubleAttacks[White] & Squares({"f3"}));
  EXPECT_EQ(a.queenAttacks[Black], Squares({"c8", "e8", "c7", "d7", "e7"}));
}

}  // namespace
}  // namespace dravon

/*
 * Runs the move generators on small positions and checks which moves come out, with what type and
 * what ordering value. LoadFen fills the root record, a test may then edit its flags, board,
 * killers or hash move, and Gen collects the generator's output for Find to search. The root
 * record and the History table outlive a single test, so SetUp clears the table, and tests that
 * set a hash move or killers reset them afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/board/attacks.h"
#include "engine/board/history.h"
#include "engine/board/makemove.h"
#include "engine/board/movegen.h"
#include "tests/board_helpers.h"

namespace dravon {
namespace {

using boardtest::LoadFen;
using boardtest::Sq;

class MoveGen : public ::testing::Test {
 protected:
  void SetUp() override { std::fill(&History[0][0], &History[0][0] + 64 * 64, std::uint8_t{0}); }

  using Generator = Move* (*)(const PlyRecord&, Move*);
  // A generator writes from the start of the buffer and returns one past its last move; the result
  // is a copy, so the next call may reuse the buffer.
  std::vector<Move> Gen(Generator gen, const PlyRecord& r) {
    buffer_.resize(MoveBufferWords);
    return {buffer_.data(), gen(r, buffer_.data())};
  }
  // Returns the first match as a pointer into `moves`. When the list is a temporary, the pointer
  // is good only until the end of the statement, so the move has to be read there.
  static const Move* Find(const std::vector<Move>& moves, const char* from, const char* to,
                          std::uint32_t type = 0xFFFFFFFF) {
    for (const Move& m : moves)
      if (MoveFrom(m) == Sq(from) && MoveTo(m) == Sq(to) && (type == 0xFFFFFFFF || MoveType(m) == type))
        return &m;
    return nullptr;
  }
  std::vector<Move> buffer_;
};

TEST_F(MoveGen, StartPosition) {
  PlyRecord& r = LoadFen(StartFen);
  // The table is indexed by destination first, then origin; the generator halves the entry, so 200
  // becomes an order of 100.
  History[Sq("f3")][Sq("g1")] = 200;
  const auto moves = Gen(GenAll, r);
  ASSERT_EQ(moves.size(), 20u);
  for (Move m : moves) {
    if (KindOf(r.board[MoveFrom(m)]) == WhitePawn) {
      EXPECT_TRUE(MoveType(m) == 0 || MoveType(m) == 0x20);
    }
    EXPECT_EQ(MoveOrder(m), MoveFrom(m) == Sq("g1") && MoveTo(m) == Sq("f3") ? 100u : 0u);
  }
  EXPECT_NE(Find(moves, "e2", "e4", TypeDoubleStep), nullptr);
}

TEST_F(MoveGen, PromotionWordsAndHashMove) {
  PlyRecord& r = LoadFen("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
  auto moves = Gen(GenAll, r);
  std::vector<std::uint32_t> captureOrders;
  for (Move m : moves)
    if (MoveFrom(m) == Sq("a7") && MoveTo(m) == Sq("b8")) captureOrders.push_back(MoveOrder(m));
  EXPECT_EQ(captureOrders, (std::vector<std::uint32_t>{0xFA, 0, 0, 1}));
  const auto captures = Gen(GenCaptures, r);
  ASSERT_NE(Find(captures, "a7", "b8"), nullptr);
  EXPECT_EQ(MoveType(*Find(captures, "a7", "b8")), 0u);  // make-move promotes it to a queen
  EXPECT_EQ(MoveOrder(*Find(captures, "a7", "a8")), 0xF8u);
  EXPECT_EQ(std::count_if(captures.begin(), captures.end(), [](Move m) { return MoveTo(m) == Sq("b8"); }), 1);

  // Only the queen word is left out: the other promotions share its squares and must still be
  // generated. For e2e4 below, the hash move carries no type, yet the double step is still
  // recognised by its squares.
  r.hashMove = EncodeMove(Sq("a7"), Sq("a8"), TypePromoQueen);
  moves = Gen(GenAll, r);
  EXPECT_EQ(Find(moves, "a7", "a8", TypePromoQueen), nullptr);
  EXPECT_NE(Find(moves, "a7", "a8", TypePromoRook), nullptr);
  EXPECT_NE(Find(moves, "a7", "a8", TypePromoKnight), nullptr);
  r.hashMove = 0;

  PlyRecord& s = LoadFen(StartFen);
  s.hashMove = EncodeMove(Sq("e2"), Sq("e4"));
  EXPECT_EQ(Find(Gen(GenAll, s), "e2", "e4"), nullptr);
  s.hashMove = 0;
}

TEST_F(MoveGen, CaptureOrderingAndExchangeTest) {
  // Rook takes an undefended queen; the other rook takes a pawn that a pawn defends.
  PlyRecord& r = LoadFen("4k3/8/2p5/1p6/8/8/1R5q/1R2K3 w - - 0 1");
  auto all = Gen(GenAll, r);
  EXPECT_EQ(MoveOrder(*Find(all, "b2", "h2")), 0xF4u);
  // The c6 pawn can retake, giving a rook for a pawn, so this capture sorts below the free queen.
  // GenCaptures grades the same move on its own scale, 0xEC.
  EXPECT_EQ(MoveOrder(*Find(all, "b2", "b5")), 0xC0u);
  EXPECT_EQ(MoveOrder(*Find(Gen(GenCaptures, r), "b2", "b5")), 0xECu);
}

TEST_F(MoveGen, KillersRaiseQuietMoves) {
  PlyRecord& r = LoadFen(StartFen);
  // The 0x55 in the order bits must not hinder the match, and the second killer is held as squares
  // alone, origin in the low byte and destination above it.
  r.killer1 = EncodeMove(Sq("b1"), Sq("c3"), 0, 0x55);
  r.killer2 = static_cast<std::uint16_t>(Sq("d2") | (Sq("d4") << 8));
  const auto moves = Gen(GenAll, r);
  EXPECT_EQ(MoveOrder(*Find(moves, "b1", "c3")), 0xE0u);
  EXPECT_EQ(MoveOrder(*Find(moves, "d2", "d4")), 0xDFu);
  r.killer1 = 0;
  r.killer2 = 0;
}

TEST_F(MoveGen, EnPassantNeedsTheFlag) {
  PlyRecord& r = LoadFen("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
  EXPECT_NE(Find(Gen(GenAll, r), "e5", "f6", TypeEnPassant), nullptr);
  EXPECT_EQ(Find(Gen(GenAll, r), "e5", "d6"), nullptr);  // d5 moved earlier: no right
  r.flags &= ~EpPossible;
  EXPECT_EQ(Find(Gen(GenAll, r), "e5", "f6"), nullptr);
}

TEST_F(MoveGen, EvasionsInDoubleCheckAreKingMoves) {
  PlyRecord& r = LoadFen("4k3/8/8/8/1b6/8/3N4/r3K3 w - - 0 1");
  r.board[Sq("d2")] = Empty;  // uncover the bishop as well: double check
  // The board was edited directly, so the men sets, the sight and the check square must be rebuilt
  // before a generator reads them.
  RebuildMen(r);
  ComputeSight(r);
  ComputeCheckSquare(r);
  ASSERT_EQ(r.checkSquare, DoubleCheck);
  for (Move m : Gen(GenEvasions, r)) EXPECT_EQ(MoveFrom(m), Sq("e1"));
}

TEST_F(MoveGen, KingNeverTargetsADistantChecker) {
  PlyRecord& r = LoadFen("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
  ASSERT_EQ(r.checkSquare, Sq("a1"));
  const auto moves = Gen(GenEvasions, r);
  EXPECT_EQ(Find(moves, "e1", "a1"), nullptr);
  EXPECT_EQ(Find(moves, "e1", "d1"), nullptr);  // still on the checking line
  EXPECT_NE(Find(moves, "e1", "e2"), nullptr);
}

TEST_F(MoveGen, CastlingNeedsOwnRookAndLeavesDestinationToLegality) {
  // g1 is attacked by the c5 bishop: castling is still offered, then refused by the legality test.
  PlyRecord& r = LoadFen("4k3/8/8/2b5/8/8/8/4K2R w K - 0 1");
  const auto moves = Gen(GenAll, r);
  const Move* castle = Find(moves, "e1", "g1", TypeCastling);
  ASSERT_NE(castle, nullptr);
  EXPECT_FALSE(IsLegalMove(r, *castle));
  // An enemy rook on the corner (the own one was taken there) never castles.
  PlyRecord& s = LoadFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  // The right stays set, so only the colour of the rook on h1 can rule castling out.
  s.board[Sq("h1")] = BlackRook;
  RebuildMen(s);
  EXPECT_EQ(Find(Gen(GenAll, s), "e1", "g1"), nullptr);
}

TEST_F(MoveGen, QuietChecksIncludeDiscoveredDoubleStep) {
  PlyRecord& r = LoadFen("8/8/8/6k1/8/8/3P4/2B1K3 w - - 0 1");
  const auto moves = Gen(GenQuietChecks, r);
  EXPECT_NE(Find(moves, "d2", "d3", TypeOrdinary), nullptr);
  EXPECT_NE(Find(moves, "d2", "d4", TypeDoubleStep), nullptr);
  // Every move it yields gives check.
  PlyRecord& k = LoadFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  for (Move m : Gen(GenQuietChecks, k)) {
    EXPECT_EQ(k.board[MoveTo(m)], Empty);
    // Each move is made into the record after the root, so k stays as loaded for the next one.
    MakeMove(&k, m);
    EXPECT_NE(MainRoot()[1].checkSquare, NotInCheck) << std::hex << m;
  }
}

TEST_F(MoveGen, PawnPushesToSeventhEastFilesFirst) {
  PlyRecord& r = LoadFen("4k3/8/P5P1/8/8/8/8/4K3 w - - 0 1");
  const auto moves = Gen(GenPawnPushesTo7th, r);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(MoveFrom(moves[0]), Sq("g6"));
  EXPECT_EQ(MoveFrom(moves[1]), Sq("a6"));
}

TEST_F(MoveGen, CapturesOnlyTakeMen) {
  PlyRecord& r = LoadFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  for (Move m : Gen(GenCaptures, r)) {
    const bool promotionPush = MoveType(m) == TypePromoQueen && r.board[MoveTo(m)] == Empty;
    EXPECT_TRUE(r.board[MoveTo(m)] != Empty || MoveType(m) == TypeEnPassant || promotionPush);
  }
  // The eight are d5e6, g2h3, e2a6, f3f6, f3h3 and the e5 knight's captures on d7, f7 and g6.
  EXPECT_EQ(Gen(GenCaptures, r).size(), 8u);
}

}  // namespace
}  // namespace dravon

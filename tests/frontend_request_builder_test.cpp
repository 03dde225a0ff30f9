/*
 * Checks how a FEN string plus a list of move texts is turned into an engine request. Each test
 * zeroes a request, passes it to FillRequestPosition, then compares two outputs that must agree:
 * the board returned in the result and the fields written into the request. Tables of cases drive
 * the special moves, the FEN round trip and the refusals, where the request has to stay unchanged.
 * The last test covers a game with more moves than the request stores.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/board/fen.h"
#include "engine/interface/game_setup.h"
#include "frontend/benchmark_opening.h"
#include "frontend/request_builder.h"

namespace dravon {
namespace {

// Twenty-four plies, compared index by index with BenchmarkOpening, so the two lists must keep the
// same moves in the same order. Castling is written as the king's two-square move.
const std::vector<std::string> BenchmarkLine = {
    "d2d4", "d7d5", "c2c4", "e7e6", "b1c3", "g8f6", "c1g5", "f8e7", "e2e3", "e8g8", "g1f3", "h7h6",
    "g5h4", "b7b6", "f1d3", "c8b7", "e1g1", "b8d7", "c4d5", "f6d5", "h4e7", "d8e7", "f1e1", "c7c5"};

// Zeroes the whole object, padding included, so that fields a test does not set read as 0 and
// whole requests can be compared byte by byte.
std::unique_ptr<EngineRequest> FreshRequest() {
  auto request = std::make_unique<EngineRequest>();
  std::memset(request.get(), 0, sizeof(EngineRequest));
  return request;
}

TEST(RequestBuilder, BenchmarkLineGivesTheBenchmarkRequestAndPosition) {
  auto request = FreshRequest();
  const RequestPositionResult result = FillRequestPosition(*request, "", BenchmarkLine);
  ASSERT_TRUE(result.ok()) << result.error;
  // Twenty-four plies leave White to move at move 24 / 2 + 1 = 13. The halfmove clock is 0 because
  // c7c5 is a pawn move, and no en-passant square appears because no white pawn stands on b5 or
  // d5.
  EXPECT_EQ(result.board.Fen(), "r4rk1/pb1nqpp1/1p2p2p/2pn4/3P4/2NBPN2/PP3PPP/R2QR1K1 w - - 0 13");
  EXPECT_EQ(result.board.LegalMoves().size(), 44u);
  EXPECT_EQ(request->useStartPosition, 1);
  // Fatal on a mismatch, because the loop below takes its bound from the constant and not from the
  // request.
  ASSERT_EQ(request->moveCount, BenchmarkOpeningMoves);
  for (int i = 0; i < BenchmarkOpeningMoves; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(request->moves[i].from, BenchmarkOpening[i].from);
    EXPECT_EQ(request->moves[i].to, BenchmarkOpening[i].to);
    EXPECT_EQ(request->moves[i].kind, 0);
  }
}

// An empty `fen` means the normal starting position. `lastKind` and `lastPromotion` describe just
// the final move of the list; castling, en passant and a pass all expect kind 0, and promotions by
// Black also expect the white piece codes.
struct PlayCase {
  const char* fen;
  std::vector<std::string> moves;
  const char* reached;
  std::uint8_t lastKind;
  std::uint8_t lastPromotion;
};

TEST(RequestBuilder, SpecialMovesReachTheRightPositionAndRequestMoves) {
  const PlayCase cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 10", {"e1g1", "e8c8"}, "2kr3r/8/8/8/8/8/8/R4RK1 w - - 5 11", 0, 0},
      {"",
       {"e2e4", "a7a6", "e4e5", "d7d5", "e5d6"},
       "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3",
       0,
       0},
      {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1",
       {"e7e8n"},
       "4N3/6k1/8/8/8/8/8/4K3 b - - 0 1",
       InterfacePromotionBit,
       InterfaceWhiteKnight},
      // A promotion without a letter becomes a queen, as the engine's game moves do.
      {"8/6k1/8/8/8/8/4p3/1K6 b - - 0 40",
       {"e2e1"},
       "8/6k1/8/8/8/8/8/1K2q3 w - - 0 41",
       InterfacePromotionBit,
       InterfaceWhiteQueen},
      {"8/6k1/8/8/8/8/4p3/1K6 b - - 0 40",
       {"e2e1r"},
       "8/6k1/8/8/8/8/8/1K2r3 w - - 0 41",
       InterfacePromotionBit,
       InterfaceWhiteRook},
      // A pass hands the move over and ends the en-passant chance.
      {"",
       {"e2e4", "d7d5", "e4e5", "f7f5", "0000"},
       "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3",
       0,
       0},
  };
  for (const PlayCase& c : cases) {
    SCOPED_TRACE(c.reached);
    auto request = FreshRequest();
    const RequestPositionResult result = FillRequestPosition(*request, c.fen, c.moves);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.board.Fen(), c.reached);
    ASSERT_EQ(request->moveCount, static_cast<int>(c.moves.size()));
    // Relies on each case having at least one move; an empty list would index at -1.
    const InterfaceMove& last = request->moves[request->moveCount - 1];
    EXPECT_EQ(last.kind, c.lastKind);
    EXPECT_EQ(last.promotion, c.lastPromotion);
    // The stored move must turn back into the text it came from, except that the bare "e2e1" comes
    // back with its implied queen as "e2e1q".
    EXPECT_EQ(InterfaceMoveText(last), c.moves.back() == "e2e1" ? "e2e1q" : c.moves.back());
  }
}

// The engine's own conversion of a request board must give back the position
// the FEN names (an en-passant square only while a capture is possible).
TEST(RequestBuilder, RequestBoardsConvertBackToTheFenPosition) {
  // Both en-passant entries have an enemy pawn ready to capture (e5 beside d5, e4 beside d4), so
  // the square survives the conversion and can be compared with ReadFen's.
  const char* const fens[] = {
      "r3k2r/pppq1ppp/2n2n2/3pp3/1b1PP1b1/2N2N2/PPPQ1PPP/R3K2R w KQkq - 4 8",
      "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1",
      "rnbqkbnr/ppp2ppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3",
      "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 3",
      "8/8/8/2k5/8/8/5K2/8 b - - 12 60",
  };
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    auto request = FreshRequest();
    ASSERT_TRUE(FillRequestPosition(*request, fen, {}).ok());
    EXPECT_EQ(request->useStartPosition, 0);
    const FenReading reading = ReadFen(fen);
    const PositionRecord converted = RequestPosition(*request);
    EXPECT_EQ(std::memcmp(converted.board, reading.position.board, 64), 0);
    EXPECT_EQ(converted.sideToMove, reading.position.sideToMove);
    EXPECT_EQ(converted.castling, reading.position.castling);
    EXPECT_EQ(converted.epSquare, reading.position.epSquare);
  }
  // No pawn beside the double-stepped one: nothing to take, no square.
  auto request = FreshRequest();
  // The FEN names e3, but Black has no pawn on d4 or f4, so the request must hold 0, its value for
  // no en-passant file.
  ASSERT_TRUE(
      FillRequestPosition(*request, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", {}).ok());
  EXPECT_EQ(request->epFile, 0);
}

struct BadCase {
  const char* fen;
  std::vector<std::string> moves;
  const char* errorPart;
  const char* refusedText;  // nullptr: not an illegal-move refusal
};

TEST(RequestBuilder, BadInputIsRefusedAndLeavesTheRequestAlone) {
  // The first FEN has seven ranks and the second no kings. Unreadable text ("zz") and a pass while
  // in check are errors without a refused move; for "e2e4q" the refused text drops the surplus
  // letter.
  const BadCase cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1", {}, "bad FEN", nullptr},
      {"8/8/8/8/8/8/8/8 w - - 0 1", {}, "kings", nullptr},
      {"", {"e2e4", "e7e5", "e1e2", "zz"}, "bad move text 'zz'", nullptr},
      {"", {"e2e4", "e7e4"}, "illegal move 'e7e4'", "Error: e7e4"},
      {"", {"d2d5"}, "illegal move 'd2d5'", "Error: d2d5"},
      {"", {"e2e4q"}, "illegal move", "Error: e2e4"},
      {"", {"e1g1"}, "illegal move", "Error: e1g1"},
      // The king may not stay in check, nor may a pass leave it there.
      {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", {"e1f1", "e2e1", "a1a2"}, "illegal move 'a1a2'", "Error: a1a2"},
      {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", {"0000"}, "in check", nullptr},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.errorPart);
    auto request = FreshRequest();
    // A non-zero marker: in an all-zero request, a stray clearing of the fields before the refusal
    // would go unnoticed.
    request->moveCount = 7;
    auto before = FreshRequest();
    std::memcpy(before.get(), request.get(), sizeof(EngineRequest));
    const RequestPositionResult result = FillRequestPosition(*request, c.fen, c.moves);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
    EXPECT_EQ(result.refusedMove, c.refusedText != nullptr);
    if (c.refusedText) {
      EXPECT_EQ(RefusedMoveText(result.refused), c.refusedText);
    }
    // Byte for byte, padding included: `before` is a byte copy, and a refused
    // request must not change at all.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    EXPECT_EQ(std::memcmp(before.get(), request.get(), sizeof(EngineRequest)), 0);
  }
}

// A game longer than the request holds starts from a later position of the
// same game, moved on in steps of 256 plies.
TEST(RequestBuilder, LongGamesStartFromALaterPositionOfTheGame) {
  // Eight plies bring the knights out and home again, so the starting arrangement recurs at each
  // multiple of 8 with castling rights intact.
  const std::vector<std::string> cycle = {"g1f3", "g8f6", "f3g1", "f6g8", "b1c3", "b8c6", "c3b1", "c6b8"};
  std::vector<std::string> moves;
  while (moves.size() < 600) moves.push_back(cycle[moves.size() % cycle.size()]);
  // The 600 plies before this are 75 full cycles, so e2e4 is played from the starting arrangement
  // as ply 601.
  moves.push_back("e2e4");
  auto request = FreshRequest();
  const RequestPositionResult result = FillRequestPosition(*request, "", moves);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(request->useStartPosition, 0);
  // One step of 256 plies is enough, leaving 345 moves. As 256 is 32 full cycles, the later
  // position has its rooks at home and all four castling rights, which the next checks rely on.
  EXPECT_EQ(request->moveCount, 601 - 256);
  EXPECT_EQ(request->castling, RequestCastleA1 | RequestCastleH1 | RequestCastleA8 | RequestCastleH8);
  EXPECT_EQ(request->board[0], InterfaceWhiteRook);
  EXPECT_EQ(request->board[63], InterfaceBlackRook);
  // The move number still counts the whole game: 600 / 2 + 1 = 301, unchanged until Black replies.
  EXPECT_EQ(result.board.Fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 301");
}

}  // namespace
}  // namespace dravon

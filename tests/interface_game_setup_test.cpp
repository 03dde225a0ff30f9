#include <gtest/gtest.h>

#include "engine/board/tables.h"
#include "engine/interface/engine.h"
#include "engine/interface/engine_state.h"
#include "engine/interface/game_setup.h"
#include "engine/search/thread.h"

namespace dravon {
namespace {

constexpr Square Sq(char file, char rank) { return MakeSquare(file - 'a', rank - '1'); }

TEST(RequestPosition, ConvertsEveryInterfaceCodeAndIgnoresTheHighNibble) {
  const std::uint8_t expected[16] = {
      Empty, WhiteKing, WhiteQueen, WhiteKnight, WhiteBishop, WhiteRook, WhitePawn, Empty,
      Empty, BlackKing, BlackQueen, BlackKnight, BlackBishop, BlackRook, BlackPawn, Empty};
  EngineRequest request{};
  for (int code = 0; code < 16; ++code) {
    request.board[code] = static_cast<std::uint8_t>(code);
    request.board[code + 16] = static_cast<std::uint8_t>(0xF0 | code);
  }
  const PositionRecord position = RequestPosition(request);
  for (int code = 0; code < 16; ++code) {
    EXPECT_EQ(position.board[code], expected[code]) << code;
    EXPECT_EQ(position.board[code + 16], expected[code]) << code;
  }
}

// Kings and rooks at home; `edit` removes or moves men before the conversion.
EngineRequest HomeRequest() {
  EngineRequest request{};
  request.board[Sq('e', '1')] = InterfaceWhiteKing;
  request.board[Sq('a', '1')] = InterfaceWhiteRook;
  request.board[Sq('h', '1')] = InterfaceWhiteRook;
  request.board[Sq('e', '8')] = InterfaceBlackKing;
  request.board[Sq('a', '8')] = InterfaceBlackRook;
  request.board[Sq('h', '8')] = InterfaceBlackRook;
  request.castling = 0x0F;
  return request;
}

TEST(RequestPosition, KeepsOnlyCastlingRightsWhoseMenStandAtHome) {
  struct Case {
    Square from, to;  // a man moved away (to 255: removed)
    std::uint8_t castling;
  };
  const Case cases[] = {
      {0, 0, 0x0F},
      {Sq('e', '1'), Sq('f', '1'), CastleBlackKing | CastleBlackQueen},
      {Sq('e', '8'), Sq('d', '8'), CastleWhiteKing | CastleWhiteQueen},
      {Sq('a', '1'), 255, 0x0F & ~CastleWhiteQueen},
      {Sq('h', '1'), 255, 0x0F & ~CastleWhiteKing},
      {Sq('a', '8'), 255, 0x0F & ~CastleBlackQueen},
      {Sq('h', '8'), 255, 0x0F & ~CastleBlackKing},
  };
  for (const Case& c : cases) {
    EngineRequest request = HomeRequest();
    if (c.from != c.to) {
      if (c.to != 255) request.board[c.to] = request.board[c.from];
      request.board[c.from] = InterfaceEmpty;
    }
    EXPECT_EQ(RequestPosition(request).castling, c.castling) << c.from;
  }
  EngineRequest swapped = HomeRequest();  // a black rook on a1 gives White nothing
  swapped.board[Sq('a', '1')] = InterfaceBlackRook;
  EXPECT_EQ(RequestPosition(swapped).castling, 0x0F & ~CastleWhiteQueen);
  EngineRequest none = HomeRequest();
  none.castling = 0;
  EXPECT_EQ(RequestPosition(none).castling, 0);
}

struct EpCase {
  std::uint8_t epFile;
  Square captor;  // the capturing pawn of the side to move; 255 for none
  std::uint8_t epSquare;
};

// White to move; each case is checked again colour-mirrored with Black to move.
const EpCase EpCases[] = {
    {5, Sq('d', '5'), Sq('e', '6')},  // square 37
    {5, Sq('f', '5'), Sq('e', '6')},
    {5, 255, 0},
    {5, Sq('c', '5'), 0},  // not beside the e-file
    {1, Sq('b', '5'), Sq('a', '6')},
    {8, Sq('g', '5'), Sq('h', '6')},
    {0, Sq('d', '5'), 0},
    {9, Sq('h', '5'), 0},  // no file beyond h
    {200, Sq('h', '5'), 0},
};

constexpr Square Mirror(Square s) { return MakeSquare(FileOfSquare(s), 7 - RankOfSquare(s)); }

TEST(RequestPosition, EnPassantSquareNeedsACaptorBesideThePawn) {
  EXPECT_EQ(Sq('e', '6'), 37);
  for (const EpCase& c : EpCases) {
    for (int black = 0; black < 2; ++black) {
      EngineRequest request{};
      request.blackToMove = static_cast<std::uint8_t>(black);
      request.epFile = c.epFile;
      if (c.captor != 255)
        request.board[black ? Mirror(c.captor) : c.captor] = black ? InterfaceBlackPawn : InterfaceWhitePawn;
      const std::uint8_t expected = c.epSquare == 0 ? 0 : (black ? Mirror(c.epSquare) : c.epSquare);
      EXPECT_EQ(RequestPosition(request).epSquare, expected)
          << int(c.epFile) << (black ? " black" : " white");
    }
  }
  // A pawn of the wrong colour beside the file takes nothing.
  EngineRequest request{};
  request.board[Sq('d', '5')] = InterfaceBlackPawn;
  request.epFile = 5;
  EXPECT_EQ(RequestPosition(request).epSquare, 0);
}

TEST(SetupGame, LoadsTheRequestBoardAndKeepsTablesForTheSameGame) {
  InitStaticTables();
  EngineRequest request = HomeRequest();
  request.board[Sq('d', '2')] = InterfaceWhitePawn;
  request.blackToMove = 1;

  Engine.tablesClean = 0;
  SetupGame(request);
  EXPECT_EQ(MainRoot()->board[Sq('d', '2')], WhitePawn);
  EXPECT_EQ(MainRoot()->board[Sq('e', '8')], BlackKing);
  EXPECT_EQ(MainRoot()->sideToMove, Black);
  EXPECT_EQ(MainRoot()->flags & 0x0F, 0x0F);
  EXPECT_EQ(Engine.tablesClean, 1u) << "a different game clears the tables";

  Engine.tablesClean = 0;
  SetupGame(request);
  EXPECT_EQ(Engine.tablesClean, 0u) << "the same game keeps them";

  request.epFile = 1;  // any byte of the position differs: a new game
  SetupGame(request);
  EXPECT_EQ(Engine.tablesClean, 1u);

  Engine.tablesClean = 0;
  EngineRequest start{};
  start.useStartPosition = 1;
  SetupGame(start);
  EXPECT_EQ(Engine.tablesClean, 1u) << "leaving a custom game clears them";
  EXPECT_EQ(MainRoot()->board[Sq('e', '1')], WhiteKing);
  Engine.tablesClean = 0;
  SetupGame(start);
  EXPECT_EQ(Engine.tablesClean, 0u) << "the start position again is the same game";
}

}  // namespace
}  // namespace dravon

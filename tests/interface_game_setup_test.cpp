/*
 * Checks how a search request becomes the position the engine starts from. The first tests call
 * RequestPosition on its own and compare the men, castling rights and en passant square it
 * derives. Later ones run SetupGame and read its effect from the shared MainRoot(), from
 * Lifecycle.tablesClean and from the refusal handlers, which a fixture points at static vectors
 * and detaches afterwards. The last test goes through EngineInit, EngineRun and EngineShutdown to
 * see a refused board end the run unsearched. Root, lifecycle flag and handlers outlive a single
 * call, so tests preset or clear what they are about to compare.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/board/tables.h"
#include "engine/board/thread_record.h"
#include "engine/interface/engine.h"
#include "engine/interface/game_setup.h"
#include "engine/interface/lifecycle.h"

namespace dravon {
namespace {

// Takes the characters of a square's name and turns them into zero-based indexes: Sq('e', '6')
// becomes MakeSquare(4, 5).
constexpr Square Sq(char file, char rank) { return MakeSquare(file - 'a', rank - '1'); }

TEST(RequestPosition, ConvertsEveryInterfaceCodeAndIgnoresTheHighNibble) {
  // Indexed by interface code. Codes 7, 8 and 15 stand for no man and must come out Empty, just as
  // 0 does.
  const std::uint8_t expected[16] = {
      Empty, WhiteKing, WhiteQueen, WhiteKnight, WhiteBishop, WhiteRook, WhitePawn, Empty,
      Empty, BlackKing, BlackQueen, BlackKnight, BlackBishop, BlackRook, BlackPawn, Empty};
  EngineRequest request{};
  for (int code = 0; code < 16; ++code) {
    request.board[code] = static_cast<std::uint8_t>(code);
    // The second sixteen squares repeat the codes with the upper four bits set, so 0xF1 has to
    // convert to the same white king as 0x01.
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
  // One change to the home position and the rights that must survive it. Equal `from` and `to`
  // mean no change, which is how the first row tests the untouched position.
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
      // The copy has to come before the origin square is emptied, or the man would be lost instead
      // of moved.
      if (c.to != 255) request.board[c.to] = request.board[c.from];
      request.board[c.from] = InterfaceEmpty;
    }
    EXPECT_EQ(RequestPosition(request).castling, c.castling) << c.from;
  }
  // The right depends on the colour of the rook as well as its square; the other three rights are
  // untouched.
  EngineRequest swapped = HomeRequest();  // a black rook on a1 gives White nothing
  swapped.board[Sq('a', '1')] = InterfaceBlackRook;
  EXPECT_EQ(RequestPosition(swapped).castling, 0x0F & ~CastleWhiteQueen);
  EngineRequest none = HomeRequest();
  none.castling = 0;
  EXPECT_EQ(RequestPosition(none).castling, 0);
}

// An en passant file as the interface gives it, with the square the conversion must derive. Files
// count from 1 for a to 8 for h; 0 means none, and larger values must be treated as none too. An
// expected square of 0 also means none.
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

// Keeps the file and flips the rank, so e6 (rank index 5) becomes e3 (7 - 5 = 2) and a white
// captor on d5 becomes a black one on d4.
constexpr Square Mirror(Square s) { return MakeSquare(FileOfSquare(s), 7 - RankOfSquare(s)); }

TEST(RequestPosition, EnPassantSquareNeedsACaptorBesideThePawn) {
  // Pins the square numbering: e6 has file index 4 and rank index 5, and 4 * 8 + 5 = 37.
  EXPECT_EQ(Sq('e', '6'), 37);
  for (const EpCase& c : EpCases) {
    for (int black = 0; black < 2; ++black) {
      // The captor is the sole man placed. The pawn that made the double step is absent, so the
      // expected square rests on file, side to move and captor alone.
      EngineRequest request{};
      request.blackToMove = static_cast<std::uint8_t>(black);
      request.epFile = c.epFile;
      if (c.captor != 255)
        request.board[black ? Mirror(c.captor) : c.captor] = black ? InterfaceBlackPawn : InterfaceWhitePawn;
      // The 0 for "no square" must not go through Mirror, which would turn it into a real square.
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

  // Set to 0 by hand before a call so that a 1 afterwards can come from nothing but that call
  // clearing the tables.
  Lifecycle.tablesClean = 0;
  SetupGame(request);
  EXPECT_EQ(MainRoot()->board[Sq('d', '2')], WhitePawn);
  EXPECT_EQ(MainRoot()->board[Sq('e', '8')], BlackKing);
  EXPECT_EQ(MainRoot()->sideToMove, Black);
  // The low four bits of the root's flags carry the castling rights; HomeRequest grants all four
  // with its men at home.
  EXPECT_EQ(MainRoot()->flags & 0x0F, 0x0F);
  EXPECT_EQ(Lifecycle.tablesClean, 1u) << "a different game clears the tables";

  Lifecycle.tablesClean = 0;
  SetupGame(request);
  EXPECT_EQ(Lifecycle.tablesClean, 0u) << "the same game keeps them";

  // No black pawn stands beside the a-file, so the derived en passant square stays 0. The new game
  // must therefore be noticed from the request's own field, not from the converted position.
  request.epFile = 1;  // any byte of the position differs: a new game
  SetupGame(request);
  EXPECT_EQ(Lifecycle.tablesClean, 1u);

  Lifecycle.tablesClean = 0;
  EngineRequest start{};
  start.useStartPosition = 1;
  SetupGame(start);
  EXPECT_EQ(Lifecycle.tablesClean, 1u) << "leaving a custom game clears them";
  EXPECT_EQ(MainRoot()->board[Sq('e', '1')], WhiteKing);
  Lifecycle.tablesClean = 0;
  SetupGame(start);
  EXPECT_EQ(Lifecycle.tablesClean, 0u) << "the start position again is the same game";
}

// Collects what SetupGame refuses, for the length of one test.
class SetupRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitStaticTables();
    // The vectors are static and keep their contents from one test to the next, so each test
    // starts by emptying them.
    Moves.clear();
    Boards.clear();
    // The lambdas capture nothing and so have no fixture object to write to; that is why Moves and
    // Boards are static members.
    SetRefusedMoveHandler([](const InterfaceMove& m) { Moves.push_back(m); });
    SetRefusedBoardHandler([](BoardFault f) { Boards.push_back(f); });
  }
  void TearDown() override {
    SetRefusedMoveHandler(nullptr);
    SetRefusedBoardHandler(nullptr);
  }
  // Builds a request for the initial position and appends the moves in order, counting them in
  // moveCount. The list has to fit request.moves.
  static EngineRequest StartWith(std::initializer_list<InterfaceMove> moves) {
    EngineRequest request{};
    request.useStartPosition = 1;
    for (const InterfaceMove& m : moves) request.moves[request.moveCount++] = m;
    return request;
  }
  static inline std::vector<InterfaceMove> Moves;
  static inline std::vector<BoardFault> Boards;
};

constexpr InterfaceMove Mv(Square from, Square to) {
  return {static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to), 0, 0};
}
// A pass is written as a move whose origin and destination are the same square.
constexpr InterfaceMove Pass = {0, 0, 0, 0};

// Traces one game: d2-d5 is refused and White stays to move, then e2-e4, f7-f6 and Qh5 give check
// along h5-e8. Black's pass is refused, so e4-e5 comes on Black's turn and is refused as well, and
// g7-g6 blocks the check. White is then to move with the pawn still on e4.
TEST_F(SetupRefusalTest, RefusedMovesAreReportedAndTheRestPlayedFromThePositionBefore) {
  // d2-d5 is no move; a pass while in check would leave the passer's king
  // attacked. Both are skipped and each following move is still tried.
  const EngineRequest request = StartWith(
      {Mv(Sq('d', '2'), Sq('d', '5')), Mv(Sq('e', '2'), Sq('e', '4')), Mv(Sq('f', '7'), Sq('f', '6')),
       Mv(Sq('d', '1'), Sq('h', '5')), Pass, Mv(Sq('e', '4'), Sq('e', '5')), Mv(Sq('g', '7'), Sq('g', '6'))});
  // Refused moves do not make SetupGame fail; its result tells whether the board was accepted.
  EXPECT_TRUE(SetupGame(request));
  ASSERT_EQ(Moves.size(), 3u);
  EXPECT_EQ(Moves[0].from, Sq('d', '2'));
  EXPECT_EQ(Moves[0].to, Sq('d', '5'));
  EXPECT_EQ(Moves[1].from, Moves[1].to) << "the pass in check";
  EXPECT_EQ(Moves[2].from, Sq('e', '4')) << "White's move while Black is to move";
  const PlyRecord& root = *MainRoot();
  EXPECT_EQ(root.board[Sq('d', '2')], WhitePawn);
  EXPECT_EQ(root.board[Sq('e', '4')], WhitePawn);
  EXPECT_EQ(root.board[Sq('h', '5')], WhiteQueen);
  EXPECT_EQ(root.board[Sq('g', '6')], BlackPawn);
  EXPECT_EQ(root.sideToMove, White);
  EXPECT_TRUE(Boards.empty());

  // A pass out of check is a move like any other.
  Moves.clear();
  EXPECT_TRUE(SetupGame(StartWith({Mv(Sq('e', '2'), Sq('e', '4')), Pass, Mv(Sq('d', '2'), Sq('d', '4'))})));
  EXPECT_TRUE(Moves.empty());
  EXPECT_EQ(MainRoot()->board[Sq('d', '4')], WhitePawn);
  EXPECT_EQ(MainRoot()->sideToMove, Black);
}

TEST_F(SetupRefusalTest, BoardsNoGameCanReachAreRefusedAndNothingIsPlayed) {
  struct Case {
    const char* what;
    std::vector<std::pair<Square, std::uint8_t>> men;  // beside the kings on e1 and e8
    int sideToMove;
    BoardFault fault;
  };
  const Square e1 = Sq('e', '1'), e8 = Sq('e', '8');
  std::vector<std::pair<Square, std::uint8_t>> fifteenKnights, sixteenKnights, sixteenPawns;
  // Rank indexes 3 to 6 are ranks 4 to 7. A knight attacking e1 or d1 would stand on rank 2 or 3,
  // so the white king's step to d1 stays legal in the accepted case.
  for (Square s = Sq('a', '4'); fifteenKnights.size() < 15; ++s)
    if (RankOfSquare(s) >= 3 && RankOfSquare(s) <= 6) fifteenKnights.push_back({s, InterfaceBlackKnight});
  sixteenKnights = fifteenKnights;
  sixteenKnights.push_back({Sq('h', '6'), InterfaceBlackKnight});
  // Ranks 3 and 4 keep the pawns off the edge ranks, so their number is the one fault to find.
  for (int file = 0; file < 8; ++file)
    for (int rank : {2, 3}) sixteenPawns.push_back({MakeSquare(file, rank), InterfaceWhitePawn});
  const Case cases[] = {
      {"legal", {{Sq('a', '2'), InterfaceWhitePawn}}, White, BoardFault::None},
      {"15 knights fit", fifteenKnights, White, BoardFault::None},
      {"no white king", {{e1, InterfaceEmpty}}, White, BoardFault::KingCount},
      {"no black king", {{e8, InterfaceEmpty}}, Black, BoardFault::KingCount},
      {"two black kings", {{Sq('a', '8'), InterfaceBlackKing}}, White, BoardFault::KingCount},
      {"white pawn on rank 1", {{Sq('a', '1'), InterfaceWhitePawn}}, White, BoardFault::PawnOnEdgeRank},
      {"black pawn on rank 8", {{Sq('h', '8'), InterfaceBlackPawn}}, Black, BoardFault::PawnOnEdgeRank},
      {"white pawn on rank 8", {{Sq('c', '8'), InterfaceWhitePawn}}, White, BoardFault::PawnOnEdgeRank},
      {"16 knights", sixteenKnights, White, BoardFault::TooManyOfAKind},
      {"16 pawns", sixteenPawns, Black, BoardFault::TooManyOfAKind},
      {"black in check, white to move",
       {{Sq('e', '4'), InterfaceWhiteRook}},
       White,
       BoardFault::OpponentInCheck},
      {"white in check, black to move",
       {{Sq('b', '4'), InterfaceBlackBishop}},
       Black,
       BoardFault::OpponentInCheck},
      {"kings side by side",
       {{e8, InterfaceEmpty}, {Sq('e', '2'), InterfaceBlackKing}},
       White,
       BoardFault::OpponentInCheck},
  };
  for (const Case& c : cases) {
    Boards.clear();
    Moves.clear();
    EngineRequest request{};
    request.board[e1] = InterfaceWhiteKing;
    request.board[e8] = InterfaceBlackKing;
    // Written after the kings, so an entry can also replace one: {e1, InterfaceEmpty} takes the
    // white king off.
    for (const auto& [square, man] : c.men) request.board[square] = man;
    request.blackToMove = static_cast<std::uint8_t>(c.sideToMove);
    request.moves[0] = c.sideToMove == White ? Mv(e1, Sq('d', '1')) : Mv(e8, Sq('d', '8'));
    request.moveCount = 1;

    const bool accepted = SetupGame(request);
    EXPECT_EQ(accepted, c.fault == BoardFault::None) << c.what;
    // CheckRequestMen judges the men by number and placement and does not look for checks. A board
    // with the opponent in check passes here and is refused by SetupGame.
    EXPECT_EQ(CheckRequestMen(RequestPosition(request)),
              c.fault == BoardFault::OpponentInCheck ? BoardFault::None : c.fault)
        << c.what;
    if (c.fault == BoardFault::None) {
      EXPECT_TRUE(Boards.empty()) << c.what;
      EXPECT_EQ(MainRoot()->board[Sq('d', c.sideToMove == White ? '1' : '8')],
                c.sideToMove == White ? WhiteKing : BlackKing)
          << c.what;
    } else {
      ASSERT_EQ(Boards.size(), 1u) << c.what;
      EXPECT_EQ(Boards[0], c.fault) << c.what;
      // The engine holds the initial position, and no move was tried on it.
      EXPECT_EQ(MainRoot()->board[Sq('d', '1')], WhiteQueen) << c.what;
      EXPECT_EQ(MainRoot()->board[Sq('e', '2')], WhitePawn) << c.what;
      EXPECT_EQ(MainRoot()->sideToMove, White) << c.what;
      // On the initial position e1-d1 runs into White's own queen and e8-d8 is out of turn, so
      // trying either would have left an entry here.
      EXPECT_TRUE(Moves.empty()) << c.what;
    }
  }
}

std::vector<ReportMessage> RunMessages;
std::int32_t NoteMessage(ReportMessage message, std::uint32_t, std::uint32_t, const ReportHeader*) {
  RunMessages.push_back(message);
  return 0;
}

// Asks for depth 6, so the missing search reports come from the refusal and not from a depth of
// zero.
TEST_F(SetupRefusalTest, ARefusedBoardIsNotSearched) {
  PvReport pv{};
  CurrentMoveReport currentMove{};
  DepthReport depth{};
  NodesReport nodes{};
  HashReport hash{};
  ASSERT_EQ(EngineInit(NoteMessage, &pv, &currentMove, &depth, &nodes, &hash, 16 * 1024), EngineInitialised);
  EngineRequest request{};
  request.board[Sq('e', '1')] = InterfaceWhiteKing;  // and no black king
  request.board[Sq('d', '4')] = InterfaceWhiteQueen;
  request.mode = ModeDepth;
  request.depth = 6;
  RunMessages.clear();
  EngineRun(&request);
  // Shuts down before the first ASSERT that follows, since a failed ASSERT leaves the test at once
  // and would keep the engine initialised with pointers to these local records.
  EngineShutdown();
  ASSERT_EQ(Boards.size(), 1u);
  EXPECT_EQ(Boards[0], BoardFault::KingCount);
  // The run opens and closes as always, with nothing in between.
  EXPECT_EQ(RunMessages,
            (std::vector<ReportMessage>{ReportMessage::ReportStarted, ReportMessage::ReportNodes}));
  EXPECT_EQ(nodes.nodes, 0u);
}

}  // namespace
}  // namespace dravon

/*
 * Puts the position a search request describes on the engine's board and decides whether the
 * learned tables still belong to the same game. SetupGame drives it: a custom board is converted,
 * its men are checked, it is set and tested for check, and only then compared with the remembered
 * request, so a refused board never reaches that memory. The request's moves are then played one
 * by one from that position. Refusals go to the front end's registered handlers, and the work
 * continues without one.
 */
#include "engine/interface/game_setup.h"

#include <atomic>
#include <cstring>

#include "engine/board/attacks.h"
#include "engine/board/game.h"
#include "engine/board/thread_record.h"
#include "engine/interface/hash_tables.h"
#include "engine/interface/lifecycle.h"
#include "engine/search/limits.h"

namespace dravon {

GameSetupState GameSetup;

namespace {
std::atomic<RefusedMoveHandler> RefusedMoveHook{nullptr};
std::atomic<RefusedBoardHandler> RefusedBoardHook{nullptr};
}  // namespace

PlyRecord* EngineRootPosition() { return MainRoot(); }

void SetRefusedMoveHandler(RefusedMoveHandler handler) { RefusedMoveHook.store(handler); }

void ReportRefusedMove(const InterfaceMove& move) {
  // The pointer is loaded once into a local, so the null test and the call use the same handler
  // even if another thread replaces it in between.
  if (const RefusedMoveHandler handler = RefusedMoveHook.load()) handler(move);
}

void SetRefusedBoardHandler(RefusedBoardHandler handler) { RefusedBoardHook.store(handler); }

void ReportRefusedBoard(BoardFault fault) {
  if (const RefusedBoardHandler handler = RefusedBoardHook.load()) handler(fault);
}

namespace {

// A nibble of the material signature counts up to 15 men of one kind.
constexpr int MaxMenOfAKind = 15;

// Indexed by the low four bits of a request byte. Black codes are the white ones plus 8, and the
// codes 0, 7, 8 and 15 name no man and read as Empty.
constexpr std::uint8_t PieceByInterfaceCode[16] = {
    Empty, WhiteKing, WhiteQueen, WhiteKnight, WhiteBishop, WhiteRook, WhitePawn, Empty,
    Empty, BlackKing, BlackQueen, BlackKnight, BlackBishop, BlackRook, BlackPawn, Empty,
};

constexpr Square A1 = MakeSquare(0, 0), E1 = MakeSquare(4, 0), H1 = MakeSquare(7, 0);
constexpr Square A8 = MakeSquare(0, 7), E8 = MakeSquare(4, 7), H8 = MakeSquare(7, 7);

// One castling right: the request bit that asks for it, the men that must stand at home for it to
// count, and the bit it becomes in the position record.
struct CastlingRule {
  std::uint8_t requestBit;
  Square king;
  std::uint8_t kingCode;
  Square rook;
  std::uint8_t rookCode;
  std::uint8_t recordBit;
};
constexpr CastlingRule CastlingRules[4] = {
    {RequestCastleA1, E1, WhiteKing, A1, WhiteRook, CastleWhiteQueen},
    {RequestCastleH1, E1, WhiteKing, H1, WhiteRook, CastleWhiteKing},
    {RequestCastleA8, E8, BlackKing, A8, BlackRook, CastleBlackQueen},
    {RequestCastleH8, E8, BlackKing, H8, BlackRook, CastleBlackKing},
};

// The square passed over on file epFile - 1, when a pawn of the side to move
// beside the double-stepped pawn could take it; else 0 (none).
std::uint8_t EnPassantSquare(const PositionRecord& position, std::uint8_t epFile) {
  // Files beyond h would point off the board.
  if (epFile == 0 || epFile > 8) return 0;
  // Ranks count from 0 here. With epFile 5 and White to move, file is 4, and a white pawn on d5 or
  // f5 makes the result e6.
  const int file = epFile - 1;
  const bool blackToMove = position.sideToMove != 0;
  const int passedRank = blackToMove ? 2 : 5;
  const int captorRank = blackToMove ? 3 : 4;
  const std::uint8_t captor = blackToMove ? BlackPawn : WhitePawn;
  for (int side : {file - 1, file + 1}) {
    // A double step on the a or h file has a neighbour on one side only; without this test the
    // other side would index a square on another rank or off the board.
    if (side < 0 || side > 7) continue;
    if (position.board[MakeSquare(side, captorRank)] == captor)
      return static_cast<std::uint8_t>(MakeSquare(file, passedRank));
  }
  return 0;
}

// The engine's move word for a request move: squares copied, the kind byte by
// the first matching kind bit (castling, double step, promotion, en passant).
Move MoveFromInterface(const InterfaceMove& move) {
  std::uint32_t type = TypeOrdinary;
  if (move.kind & InterfaceCastlingBits) {
    type = TypeCastling;
  } else if (move.kind & InterfaceDoubleStepBit) {
    type = TypeDoubleStep;
  } else if (move.kind & InterfacePromotionBit) {
    switch (move.promotion) {
      case InterfaceWhiteQueen:
        type = TypePromoQueen;
        break;
      case InterfaceWhiteKnight:
        type = TypePromoKnight;
        break;
      case InterfaceWhiteBishop:
        type = TypePromoBishop;
        break;
      case InterfaceWhiteRook:
        type = TypePromoRook;
        break;
      // An unlisted promotion piece leaves the type ordinary, and PlayGameMove then decides
      // whether the move stands.
      default:
        break;
    }
  } else if (move.kind & InterfaceEnPassantBit) {
    type = TypeEnPassant;
  }
  return EncodeMove(move.from, move.to, type);
}

void StartNewGame() {
  ClearPonderNote();
  // The flag is set only when the clear reports success, so a clear that failed is tried again at
  // the next new game.
  if (!Lifecycle.tablesClean) Lifecycle.tablesClean = ClearLearnedTables() ? 1 : 0;
}

}  // namespace

std::uint8_t PieceFromInterface(std::uint8_t interfacePiece) {
  return PieceByInterfaceCode[interfacePiece & 15];
}

PositionRecord RequestPosition(const EngineRequest& request) {
  PositionRecord position{};
  for (Square s = 0; s < 64; ++s) position.board[s] = PieceFromInterface(request.board[s]);
  position.sideToMove = request.blackToMove != 0 ? Black : White;
  for (const CastlingRule& rule : CastlingRules) {
    if ((request.castling & rule.requestBit) && position.board[rule.king] == rule.kingCode &&
        position.board[rule.rook] == rule.rookCode)
      position.castling |= rule.recordBit;
  }
  // Must come last: it reads both the converted men and the side to move.
  position.epSquare = EnPassantSquare(position, request.epFile);
  return position;
}

BoardFault CheckRequestMen(const PositionRecord& position) {
  int count[16] = {};
  for (Square s = 0; s < 64; ++s) {
    const std::uint8_t man = position.board[s];
    ++count[man];
    if (KindOf(man) == WhitePawn && (RankOfSquare(s) == 0 || RankOfSquare(s) == 7))
      return BoardFault::PawnOnEdgeRank;
  }
  if (count[WhiteKing] != 1 || count[BlackKing] != 1) return BoardFault::KingCount;
  // Fifteen men of one kind pass and sixteen are refused. The range starts at WhitePawn, so the
  // count of empty squares is not tested.
  for (int man = WhitePawn; man <= BlackQueen; ++man)
    if (count[man] > MaxMenOfAKind) return BoardFault::TooManyOfAKind;
  return BoardFault::None;
}

bool SetupGame(const EngineRequest& request) {
  if (request.useStartPosition) {
    SetPosition(StartPosition);
    if (!GameSetup.gameFromStart) StartNewGame();
    GameSetup.gameFromStart = true;
  } else {
    const PositionRecord position = RequestPosition(request);
    // A refused board changes nothing remembered: the tables still belong to
    // the game set up last, and the engine holds a board it can search.
    BoardFault fault = CheckRequestMen(position);
    if (fault == BoardFault::None) {
      // The men are checked before this because the board relies on one king a side; the check
      // test comes after it because it reads the root record.
      SetPosition(position);
      if (IsMoverInCheck(*MainRoot())) fault = BoardFault::OpponentInCheck;
    }
    if (fault != BoardFault::None) {
      // The refused position may already be on the board, so the initial one replaces it.
      SetPosition(StartPosition);
      ReportRefusedBoard(fault);
      return false;
    }
    // The raw request bytes are compared, not the converted position, and the moves are left out:
    // the same board with a longer move list keeps the tables.
    const bool sameGame = !GameSetup.gameFromStart && request.blackToMove == GameSetup.lastCustomSide &&
                          request.castling == GameSetup.lastCustomCastling &&
                          request.epFile == GameSetup.lastCustomEpFile &&
                          std::memcmp(request.board, GameSetup.lastCustomBoard, 64) == 0;
    if (!sameGame) {
      std::memcpy(GameSetup.lastCustomBoard, request.board, 64);
      GameSetup.lastCustomSide = request.blackToMove;
      GameSetup.lastCustomCastling = request.castling;
      GameSetup.lastCustomEpFile = request.epFile;
      StartNewGame();
    }
    GameSetup.gameFromStart = false;
  }
  // 4. The game moves; a refused one is reported and skipped, and the rest
  // are tried from the position reached before it.
  for (int i = 0; i < request.moveCount && i < RequestMoveCapacity; ++i) {
    const InterfaceMove& move = request.moves[i];
    // Equal squares mean a pass. The root is read afresh each time round, so the check test
    // applies to the position after the moves already played.
    if (move.from == move.to) {
      if (MainRoot()->checkSquare == NotInCheck)
        PlayNullMove();
      else
        ReportRefusedMove(move);
    } else if (!PlayGameMove(MoveFromInterface(move))) {
      ReportRefusedMove(move);
    }
  }
  // Refused moves do not change the result; only a refused board returns false.
  return true;
}

}  // namespace dravon

/*
 * Turns a FEN and a list of coordinate moves into the position part of an EngineRequest.
 * FillRequestPosition replays the game on a GameBoard, whose Play matches each text against
 * LegalMoves, and writes to the request only after the whole list is accepted. GameBoard holds the
 * current position in root_ and lends thread_ to MakeMove. Squares are numbered file by file as 8
 * * file + rank, so a1 is 0, a2 is 1 and b1 is 8: a step of 1 changes the rank, a step of 8 the
 * file.
 */
#include "frontend/request_builder.h"

#include <cstring>

#include "engine/board/attacks.h"
#include "engine/board/fen.h"
#include "engine/board/makemove.h"
#include "engine/board/movegen.h"
#include "engine/board/notation.h"
#include "engine/board/tables.h"

namespace dravon {

namespace {

// Engine man -> InterfacePiece, indexed by PieceCode.
constexpr std::uint8_t InterfaceByPiece[14] = {
    InterfaceEmpty,       InterfaceEmpty,       InterfaceWhitePawn,   InterfaceBlackPawn,
    InterfaceWhiteKnight, InterfaceBlackKnight, InterfaceWhiteBishop, InterfaceBlackBishop,
    InterfaceWhiteRook,   InterfaceBlackRook,   InterfaceWhiteQueen,  InterfaceBlackQueen,
    InterfaceWhiteKing,   InterfaceBlackKing,
};

// Promotion type of a move word -> the InterfacePiece code of the white piece.
std::uint8_t InterfacePromotion(std::uint32_t type) {
  switch (type) {
    case TypePromoQueen:
      return InterfaceWhiteQueen;
    case TypePromoRook:
      return InterfaceWhiteRook;
    case TypePromoBishop:
      return InterfaceWhiteBishop;
    case TypePromoKnight:
      return InterfaceWhiteKnight;
    default:
      return 0;
  }
}

// Takes generated moves and merely parsed ones alike, so the result says nothing about legality.
// The promotion code is the white piece's for both colours.
InterfaceMove ToInterface(Move m) {
  const std::uint8_t promotion = InterfacePromotion(MoveType(m));
  return {static_cast<std::uint8_t>(MoveFrom(m)), static_cast<std::uint8_t>(MoveTo(m)),
          promotion ? InterfacePromotionBit : std::uint8_t{0}, promotion};
}

// A text promotion letter must name the generated promotion; a pawn reaching
// the last rank without one becomes a queen, as the engine's game moves do.
bool SameMove(Move generated, Move parsed) {
  if (MoveSquares(generated) != MoveSquares(parsed)) return false;
  const std::uint32_t type = MoveType(generated);
  const std::uint32_t wanted = MoveType(parsed);
  // Relies on the promotion types being the highest type values. "e7e8" matches only the generated
  // queen promotion, "e7e8n" only the knight's.
  if (type >= TypePromoQueen) return type == (wanted ? wanted : TypePromoQueen);
  // The generated move may carry a special type such as a double step, which the text cannot
  // express, so only a promotion letter is refused here: "e2e4q" matches nothing.
  return wanted == 0;
}

// The square a double-stepping pawn passed over, when a pawn of the side to
// move stands beside it and could take; -1 otherwise. The engine keeps only
// such squares from a request, so the copy does the same.
Square CapturableEnPassant(const PositionRecord& p) {
  // With White to move and e6 (37) given, the passed pawn is on e5 (36) and the captors are sought
  // on d5 (28) and f5 (44). The file tests keep the lookup on the board for the a and h files.
  // Whether the capture would be legal is not tested.
  const int e = p.epSquare;
  const bool whiteToMove = p.sideToMove == White;
  if (RankOfSquare(e) != (whiteToMove ? 5 : 2)) return -1;
  const Square passer = whiteToMove ? e - 1 : e + 1;
  const std::uint8_t captor = whiteToMove ? WhitePawn : BlackPawn;
  const int file = FileOfSquare(e);
  if (file > 0 && p.board[passer - 8] == captor) return e;
  if (file < 7 && p.board[passer + 8] == captor) return e;
  return -1;
}

}  // namespace

std::string InterfaceMoveText(const InterfaceMove& move) {
  // Equal squares mark a pass, which Play records as all zeros.
  if (move.from == move.to || move.from > 63 || move.to > 63) return "0000";
  std::string text = SquareName(move.from) + SquareName(move.to);
  switch (move.promotion) {
    case InterfaceWhiteQueen:
      return text + 'q';
    case InterfaceWhiteRook:
      return text + 'r';
    case InterfaceWhiteBishop:
      return text + 'b';
    case InterfaceWhiteKnight:
      return text + 'n';
    default:
      return text;
  }
}

// The promotion is left out: a refused "e7e8q" reads "Error: e7e8".
std::string RefusedMoveText(const InterfaceMove& move) {
  // Squares beyond the board still print as letters and digits, never as garbage bytes.
  const auto square = [](std::uint8_t s) {
    return std::string{static_cast<char>('a' + s / 8), static_cast<char>('1' + s % 8)};
  };
  return "Error: " + square(move.from) + square(move.to);
}

GameBoard::GameBoard() {
  std::memset(&thread_, 0, sizeof(thread_));
  Load(StartFen);
}

// Builds the new position in a local record and assigns root_ last, so a refused FEN leaves the
// board as it was.
std::string GameBoard::Load(std::string_view fen) {
  const FenReading reading = ReadFen(fen);
  if (!reading.ok()) return reading.error;
  const PositionRecord& p = reading.position;

  PlyRecord r;
  std::memset(&r, 0, sizeof(r));
  std::memcpy(r.board, p.board, 64);
  r.flags = p.castling & 0x0F;
  r.sideToMove = p.sideToMove;
  // The en-passant square is stored as the double step that created it: e6 (37) with White to move
  // becomes a move from e7 (38) to e5 (36). WriteBoardInto recovers the square from the two ends.
  if (const Square e = CapturableEnPassant(p); e >= 0) {
    r.lastMove = r.sideToMove == White ? EncodeMove(e + 1, e - 1, TypeDoubleStep)
                                       : EncodeMove(e - 1, e + 1, TypeDoubleStep);
    r.flags |= EpPossible;
  }
  RebuildDerivedState(r);
  r.halfmoveClock = static_cast<std::uint8_t>(reading.halfmoveClock);

  root_ = r;
  fullmoveNumber_ = reading.fullmoveNumber;
  return {};
}

// The generators may yield moves that leave the king in check, so each one is tested with
// IsLegalMove before it is kept.
std::vector<Move> GameBoard::LegalMoves() const {
  Move list[256];
  const Move* end = InCheck() ? GenEvasionsUnordered(root_, list) : GenAllUnordered(root_, list);
  std::vector<Move> legal;
  for (const Move* m = list; m != end; ++m)
    if (IsLegalMove(root_, *m)) legal.push_back(*m);
  return legal;
}

std::string GameBoard::Play(std::string_view text, InterfaceMove& played) {
  if (text == "0000") {
    // Passing in check would leave the side that passed in check: no position the engine can search.
    if (InCheck()) return "cannot pass (0000) while in check";
    // A pass changes no men: it flips the side, drops the en-passant right and finds the check
    // square anew for the side now to move.
    PlyRecord next = root_;
    next.lastMove = 0;
    next.sideToMove ^= 1;
    next.flags &= ~EpPossible;
    next.checkSquare = NotInCheck;
    ComputeCheckSquare(next);
    if (root_.sideToMove == Black) ++fullmoveNumber_;
    root_ = next;
    played = {0, 0, 0, 0};
    return {};
  }
  const Move parsed = ParseMoveText(text);
  if (parsed == 0) return "bad move text " + QuotedText(text);
  for (const Move m : LegalMoves()) {
    if (!SameMove(m, parsed)) continue;
    PlyRecord child;
    std::memset(&child, 0, sizeof(child));
    // Set before every move because a copied GameBoard carries a pointer to the thread_ of the
    // object it was copied from. Ply 0 here and in the child keeps the index from growing with the
    // length of the game.
    root_.threadRecord = &thread_;
    root_.plyIndex = 0;
    MakeMove(root_, child, m);
    SanitizeCastling(child);
    child.plyIndex = 0;
    // Reads the side that just moved, so it must run before root_ is replaced.
    if (root_.sideToMove == Black) ++fullmoveNumber_;
    root_ = child;
    played = ToInterface(m);
    return {};
  }
  return "illegal move " + QuotedText(text);
}

std::string GameBoard::Fen() const { return WriteFen(root_, fullmoveNumber_); }

// Points the copy at the caller's thread and move buffer, so work on it leaves this board's own
// records alone.
PlyRecord GameBoard::RootFor(SearchThread& thread) const {
  PlyRecord r = root_;
  r.threadRecord = &thread;
  r.plyIndex = 0;
  r.moveListEnd = thread.moveBuffer;
  return r;
}

void GameBoard::WriteBoardInto(EngineRequest& request) const {
  for (Square s = 0; s < 64; ++s) {
    const std::uint8_t code = root_.board[s];
    request.board[s] = code < 14 ? InterfaceByPiece[code] : std::uint8_t{InterfaceEmpty};
  }
  request.blackToMove = root_.sideToMove == Black;
  request.castling = 0;
  if (root_.flags & CastleWhiteQueen) request.castling |= RequestCastleA1;
  if (root_.flags & CastleWhiteKing) request.castling |= RequestCastleH1;
  if (root_.flags & CastleBlackQueen) request.castling |= RequestCastleA8;
  if (root_.flags & CastleBlackKing) request.castling |= RequestCastleH8;
  request.epFile = 0;
  if (root_.flags & EpPossible) {
    // The passed square is the midpoint of the double step: (38 + 36) / 2 is 37, e6. Its file 4 is
    // sent as 5, because 0 means no en passant.
    const Square e = (MoveFrom(root_.lastMove) + MoveTo(root_.lastMove)) / 2;
    request.epFile = static_cast<std::uint8_t>(FileOfSquare(e) + 1);
  }
}

RequestPositionResult FillRequestPosition(EngineRequest& request, std::string_view fen,
                                          const std::vector<std::string>& moves) {
  RequestPositionResult result;
  if (!fen.empty()) {
    if (std::string error = result.board.Load(fen); !error.empty()) {
      result.error = "bad FEN: " + error;
      return result;
    }
  }
  const std::size_t count = moves.size();
  // Rounds the excess up to a multiple of 256: 1 to 256 moves too many skip 256, and 257 skip 512.
  const std::size_t skip =
      count > RequestMoveCapacity ? (count - RequestMoveCapacity + 255) / 256 * 256 : std::size_t{0};
  GameBoard base = result.board;
  std::vector<InterfaceMove> played(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Taken before move number skip is played, so base is the position from which the remaining
    // moves follow.
    if (i == skip && skip > 0) base = result.board;
    if (std::string error = result.board.Play(moves[i], played[i]); !error.empty()) {
      result.error = error;
      // Only text that reads as a move is reported as refused; unreadable text and a pass while in
      // check give just the error.
      if (const Move parsed = ParseMoveText(moves[i]); parsed != 0 && moves[i] != "0000") {
        result.refusedMove = true;
        result.refused = ToInterface(parsed);
      }
      return result;
    }
  }

  // After skipping moves the request must carry a board even if the game began at the initial
  // position.
  const bool fromStart = fen.empty() && skip == 0;
  request.useStartPosition = fromStart ? 1 : 0;
  if (fromStart) {
    std::memset(request.board, 0, sizeof(request.board));
    request.blackToMove = request.epFile = request.castling = 0;
  } else {
    base.WriteBoardInto(request);
  }
  result.movesInRequest = static_cast<int>(count - skip);
  // Shifts the list so that the first move kept lands at index 0.
  for (int i = 0; i < result.movesInRequest; ++i) request.moves[i] = played[skip + i];
  request.moveCount = static_cast<std::int16_t>(result.movesInRequest);
  return result;
}

}  // namespace dravon

// From the text a front end is given (a FEN or the initial position, and
// coordinate moves such as "e2e4" and "e7e8q") to the position part of an
// EngineRequest. The CLI and the UCI adapter both set positions up this way.
//
// Moves are checked here, on the front end's own copy of the game, so a bad
// list is refused before the engine sees it and the engine's board is never
// touched: the copy can be replayed while a search runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/board/position.h"
#include "engine/board/thread_record.h"
#include "engine/interface/engine.h"

namespace dravon {

// The message a front end shows for a game move the engine cannot play:
// "Error: " and the move in coordinates, e.g. "Error: e2e5".
std::string RefusedMoveText(const InterfaceMove& move);

// Coordinates of a request or report move: "e2e4", "e7e8q"; "0000" for a pass.
std::string InterfaceMoveText(const InterfaceMove& move);

// One game position with its derived state, kept by the front end. Copyable;
// every operation works on the copy's own records only.
class GameBoard {
 public:
  GameBoard();  // the initial position

  // Loads a FEN (strictly read); returns an error text, empty on success.
  std::string Load(std::string_view fen);

  // Plays one coordinate move ("0000" passes). On success returns empty and
  // sets `played` to the move as a request carries it; otherwise the board is
  // unchanged and the text says why.
  std::string Play(std::string_view text, InterfaceMove& played);

  // The legal moves, in generator order, with their type bytes.
  std::vector<Move> LegalMoves() const;

  const PlyRecord& Record() const { return root_; }
  bool InCheck() const { return root_.checkSquare != NotInCheck; }
  int SideToMove() const { return root_.sideToMove; }
  int FullmoveNumber() const { return fullmoveNumber_; }
  std::string Fen() const;

  // The record with sight, check square and a key history of its own, ready
  // for the board routines (perft): the caller's copy must not outlive `thread`.
  PlyRecord RootFor(SearchThread& thread) const;

  // The request's view of this board: men as InterfacePiece codes, side,
  // castling bits and en-passant file.
  void WriteBoardInto(EngineRequest& request) const;

 private:
  PlyRecord root_;
  SearchThread thread_;  // key history for make-move; never read
  int fullmoveNumber_ = 1;
};

struct RequestPositionResult {
  std::string error;         // empty when the position and every move were accepted
  bool refusedMove = false;  // the error is an illegal move: `refused` holds it
  InterfaceMove refused{};
  GameBoard board;  // the position reached after the moves
  int movesInRequest = 0;

  bool ok() const { return error.empty(); }
};

// Fills `board`, `useStartPosition`, `blackToMove`, `epFile`, `castling`,
// `moves` and `moveCount` of `request` (the other fields are the caller's)
// from `fen` (empty: the initial position) and `moves`. The request is left
// untouched when anything is refused. A list longer than the request holds
// starts from a later position of the same game, chosen in steps of 256 plies
// so that a long game changes its request board (and clears the tables) rarely.
RequestPositionResult FillRequestPosition(EngineRequest& request, std::string_view fen,
                                          const std::vector<std::string>& moves);

}  // namespace dravon

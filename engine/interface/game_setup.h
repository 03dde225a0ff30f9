// Turning the position part of an EngineRequest into the engine's board, and
// deciding whether a different game begins (which clears the learned tables).
#pragma once

#include <cstdint>

#include "engine/board/position.h"
#include "engine/interface/engine.h"

namespace dravon {

// The last set-up, so that a run from the same position keeps its tables.
struct GameSetupState {
  bool gameFromStart = true;  // the last set-up began from the initial position
  std::uint8_t lastCustomBoard[64] = {};
  std::uint8_t lastCustomSide = 0;
  std::uint8_t lastCustomCastling = 0;
  std::uint8_t lastCustomEpFile = 0;
};

extern GameSetupState GameSetup;

// Engine man for the low four bits of an InterfacePiece byte.
std::uint8_t PieceFromInterface(std::uint8_t interfacePiece);

// The request's own board as a PositionRecord. A castling right is kept only
// when king and rook stand at home; the en-passant square only when a pawn of
// the side to move stands beside the pawn that made the double step.
PositionRecord RequestPosition(const EngineRequest& request);

// Told of each request move that SetupGame refuses (the move is skipped), on
// the thread that runs EngineRun. The wording and the showing of the message
// are the front end's; with no handler a refusal passes silently.
using RefusedMoveHandler = void (*)(const InterfaceMove& move);
void SetRefusedMoveHandler(RefusedMoveHandler handler);
void ReportRefusedMove(const InterfaceMove& move);

// Request boards that no game can reach and that the engine cannot hold: its
// counters, king squares and make-move all assume a real game position.
enum class BoardFault : std::uint8_t {
  None,
  KingCount,        // not exactly one king of each colour
  PawnOnEdgeRank,   // a pawn on rank 1 or 8
  TooManyOfAKind,   // more men of one kind and colour than a 4-bit counter holds
  OpponentInCheck,  // the side not to move is in check
};

// The faults visible from the men alone (all but OpponentInCheck).
BoardFault CheckRequestMen(const PositionRecord& position);

// Told when SetupGame refuses the request board, like a refused move; the
// wording is the front end's. With no handler a refusal passes silently.
using RefusedBoardHandler = void (*)(BoardFault fault);
void SetRefusedBoardHandler(RefusedBoardHandler handler);
void ReportRefusedBoard(BoardFault fault);

// Sets the board the request describes; clears the learned tables when the
// game is not the one set up last time. A request board with a BoardFault is
// reported and not set up: the engine keeps the initial position, plays none
// of the moves and the result is false (nothing to search). A pass while in
// check would leave the passer's king attacked, so it is refused like an
// illegal move.
bool SetupGame(const EngineRequest& request);

}  // namespace dravon

// Turning the position part of an EngineRequest into the engine's board, and
// deciding whether a different game begins (which clears the learned tables).
// Internal to the interface: front ends see the set-up through
// engine/interface/engine_setup.h.
#pragma once

#include <cstdint>

#include "engine/board/position.h"
#include "engine/interface/engine.h"
#include "engine/interface/engine_setup.h"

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

// Tells the front end's handler (engine/interface/engine_setup.h), if one is
// set, of a refused request move or board.
void ReportRefusedMove(const InterfaceMove& move);
void ReportRefusedBoard(BoardFault fault);

// The faults visible from the men alone (all but OpponentInCheck).
BoardFault CheckRequestMen(const PositionRecord& position);

// Sets the board the request describes; clears the learned tables when the
// game is not the one set up last time. A request board with a BoardFault is
// reported and not set up: the engine keeps the initial position, plays none
// of the moves and the result is false (nothing to search). A pass while in
// check would leave the passer's king attacked, so it is refused like an
// illegal move.
bool SetupGame(const EngineRequest& request);

}  // namespace dravon

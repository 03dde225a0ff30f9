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

// Sets the board the request describes; clears the learned tables when the
// game is not the one set up last time.
void SetupGame(const EngineRequest& request);

}  // namespace dravon
